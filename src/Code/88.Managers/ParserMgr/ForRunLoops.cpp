// ForRunLoops: queuing a script's loop with the start of its passes in the event queue, running the passes within
// the frame's reading budget, and the loops' saved form in their script's element.
#include "88.Managers/ParserMgr/ForRunLoops.h"

#include <fmt/xchar.h>

#include <charconv>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string_view>
#include <utility>

#include "00.Core/CoreHelper.h"
#include "00.Core/FrameLoop.h"
#include "88.Managers/CommandMgr/ParseInfo.h"
#include "88.Managers/GameStateMgr/GameStateMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "89.Misc/Helper_xml.h"
#include "89.Misc/SafeFormat.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace qor::ForRunLoops {

namespace {

// The event queue's entry where the passes start: merged, so one stands for every loop queued behind it.
constexpr const wchar_t* kStartName = L"forRun";

// While Run runs passes, a loop that a pass gives follows the loops running now, without a start of its own.
bool running = false;

// Whether the frame's reading budget is used, as the scripts' reading loop decides it: only while the game is
// played by a host that yields.
bool ReadingBudgetUsed() {
  const CoreVariables& vars = CoreHelper::CoreVars();
  if (!LineTrackHelper::IsGameplayMode() || vars.run_mode == NConstants::kCheckRunMode || !CTimeMgr::Exists())
    return false;
  return CTimeMgr::GetInstance().IsScriptReadingOverBudget();
}

// The passes' time counts as the scripts' reading of the frame, not as the frame's own work.
class ReadingTime {
 public:
  ReadingTime() : _start(CTimeMgr::Exists() ? CTimeMgr::GetInstance().Now() : 0) {}
  ~ReadingTime() {
    if (CTimeMgr::Exists()) CTimeMgr::GetInstance().AddScriptReadingTime(_start);
  }
  ReadingTime(const ReadingTime&) = delete;
  ReadingTime& operator=(const ReadingTime&) = delete;

 private:
  CTimeMgr::TimePoint _start;
};

// The first script in stack order with passes left.
std::shared_ptr<Parser> NextWithPasses() {
  if (!CParserMgr::Exists()) return nullptr;
  for (const std::shared_ptr<Parser>& parser : CParserMgr::GetInstance().GetParsers())
    if (parser && !parser->for_run_loops.empty()) return parser;
  return nullptr;
}

std::optional<int64_t> ReadNumber(pugi::xml_node node, const char* name) {
  const std::string_view text = node.attribute(name).value();
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The line reads as the same line read by the script: the line runner works its groups and calls out once.
void RunLine(tstring line, int32_t parser_unique_id) {
  ParseHandler::ParseLine_Actual(ParseHandler::ParseInfo::CreateWithLine(std::move(line)), parser_unique_id, true,
                                 ::ParseInfo::kRunAtOnce, CommandResult::success);
}

}  // namespace

void RunPass(const tstring& pattern, int64_t number, int32_t parser_unique_id) {
  RunLine(SafeFormatEveryField(pattern, number), parser_unique_id);
}

void Queue(Parser& parser, Loop loop) {
  parser.for_run_loops.push_back(std::move(loop));
  if (running || !CoreHelper::CoreExists()) return;
  EventFunction start;
  start.type = kEventWaitedFor;
  start.name = kStartName;
  start.function = [] { Run(); };
  CoreHelper::GetFrameLoop().PushEventFunction(std::move(start));
}

bool AnyLeft() { return NextWithPasses() != nullptr; }

int64_t PassesLeft() {
  int64_t left = 0;
  if (!CParserMgr::Exists()) return left;
  for (const std::shared_ptr<Parser>& parser : CParserMgr::GetInstance().GetParsers())
    for (const Loop& loop : parser->for_run_loops) left += loop.last - loop.next + 1;
  return left;
}

bool Run() {
  const ReadingTime reading;
  const uint64_t loads_before = CGameStateMgr::LoadsCompleted();
  const bool outer = std::exchange(running, true);
  bool ran = false;
  while (std::shared_ptr<Parser> parser = NextWithPasses()) {
    if (ran && ReadingBudgetUsed()) break;
    Loop& loop = parser->for_run_loops.front();
    tstring line = SafeFormatEveryField(loop.pattern, loop.next++);
    // Done before its last pass runs: what that pass sees (a save among it) holds no loop.
    if (loop.next > loop.last) parser->for_run_loops.pop_front();
    RunLine(std::move(line), parser->GetData().unique_id);
    ran = true;
    // The passes left belong to the game a load has just replaced.
    if (CGameStateMgr::LoadsCompleted() != loads_before) break;
  }
  running = outer;
  return ran;
}

void DropLoops(const std::function<bool(const tstring& pattern)>& keep,
               const std::function<void(const tstring& pattern, int64_t passes)>& dropped) {
  if (!CParserMgr::Exists()) return;
  for (const std::shared_ptr<Parser>& parser : CParserMgr::GetInstance().GetParsers()) {
    std::erase_if(parser->for_run_loops, [&](const Loop& loop) {
      if (keep(loop.pattern)) return false;
      dropped(loop.pattern, loop.last - loop.next + 1);
      return true;
    });
  }
}

void SaveToData(const std::deque<Loop>& loops, pugi::xml_node parser_node) {
  for (const Loop& loop : loops) {
    pugi::xml_node node = parser_node.append_child("forRun");
    node.append_attribute("pattern").set_value(NHelperXML::ToXmlText(loop.pattern).c_str());
    node.append_attribute("next").set_value(static_cast<long long>(loop.next));
    node.append_attribute("last").set_value(static_cast<long long>(loop.last));
  }
}

bool LoadFromData(pugi::xml_node parser_node, std::deque<Loop>& loops) {
  for (pugi::xml_node node : parser_node.children("forRun")) {
    const std::optional<int64_t> next = ReadNumber(node, "next");
    const std::optional<int64_t> last = ReadNumber(node, "last");
    // Only what a line can hold: a save from elsewhere cannot hand the game more passes.
    const auto beyond = [](int64_t number) { return number < -kLargestNumber || number > kLargestNumber; };
    if (next && last && *next <= *last && (beyond(*next) || beyond(*last))) {
      LogOrConsole(kLogError,
                   fmt::format(L"saved parser: a forRun runs from {} to {}, beyond the {} either way that a "
                               L"forRun line can hold: '{}'",
                               *next, *last, kLargestNumber, NHelperXML::ToTString(node.attribute("pattern").value())));
      return false;
    }
    if (!next || !last || *next > *last) {
      LogOrConsole(kLogError, fmt::format(L"saved parser: a forRun's passes left are damaged: next '{}', last '{}'",
                                          NHelperXML::ToTString(node.attribute("next").value()),
                                          NHelperXML::ToTString(node.attribute("last").value())));
      return false;
    }
    loops.push_back({NHelperXML::ToTString(node.attribute("pattern").value()), *next, *last});
  }
  return true;
}

}  // namespace qor::ForRunLoops
