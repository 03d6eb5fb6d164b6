// Reads long scripts through the parser stack, frame by frame as the engine does, and prints lines per second
// for each kind of script: the floor of the interpreter and what each layer of line handling adds to it. With each
// figure: the build, the instructions per line where the processor counts them, and how much of the time the
// reading thread was on the processor.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/CommandMgr/Commands/CommandList.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ParserMgr/ParserSysVars.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "90.Utility/Platform/DebugStream.h"
#include "90.Utility/Platform/Process.h"
#include "BenchReport.h"
#include "CountingAllocator.h"
#include "HeadlessHost.h"

namespace {

constexpr int kLines = 200000;

// A script of `kLines` lines, line i given by `make_line(i)`.
tstring MakeScript(const std::function<tstring(int)>& make_line) {
  tstring text;
  text.reserve(static_cast<size_t>(kLines) * 24);
  for (int i = 0; i < kLines; ++i) {
    text += make_line(i);
    text += L'\n';
  }
  return text;
}

// Reads of each script: the first warms the caches and the allocator's pools; the figures are the best and the
// median of all.
constexpr int kRuns = 5;

struct ReadFigures {
  int32_t lines = 0;
  int frames = 0;
  double seconds = 0;
  double thread_seconds = 0;  // CPU time of the reading thread; below `seconds` when it was taken off the processor
  double allocations = 0;
  std::optional<uint64_t> instructions;
};

// Runs `text` as the main script to its end, one parser-stack step per frame. A turn that reads the most
// lines a turn may read is stopped by the parser as a probable endless loop; the next frame reads on, as a
// wait released by the engine would. Only the reading is timed: the text is made and the parser pushed before.
ReadFigures ReadOnce(const tstring& text, corvane_bench::InstructionCounter& counter) {
  qor::CParserMgr::CreateInstance();
  std::shared_ptr<qor::Parser> main =
      qor::Parser::CreateWithContent(L"bench", text, qor::ScriptType::MAIN_STACK_BASE_SCRIPT);
  qor::CParserMgr::GetInstance().PushParser(main);

  ReadFigures figures;
  const uint64_t allocations_before = corvane_bench::allocation_count.load();
  const double thread_start = corvane_bench::ThreadCpuSeconds();
  counter.Start();
  const auto start = std::chrono::steady_clock::now();
  while (!main->IsAtEndOfScript() && figures.frames < kLines) {
    main->setParserState(qor::ParserState::PARSE_CONT);
    qor::CParserMgr::GetInstance().Continue();
    ++figures.frames;
  }
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.instructions = counter.Stop();
  figures.thread_seconds = corvane_bench::ThreadCpuSeconds() - thread_start;
  figures.allocations = static_cast<double>(corvane_bench::allocation_count.load() - allocations_before);
  figures.lines = main->GetData().readlineno;
  main.reset();
  qor::CParserMgr::DestroyInstance();
  return figures;
}

void RunScript(const char* label, const tstring& text) {
  corvane_bench::InstructionCounter counter;
  std::vector<ReadFigures> runs;
  for (int i = 0; i < kRuns; ++i) runs.push_back(ReadOnce(text, counter));
  std::vector<double> rates;
  double on_cpu = 1.0;
  for (const ReadFigures& run : runs) {
    rates.push_back(run.lines / run.seconds);
    on_cpu = std::min(on_cpu, run.thread_seconds / run.seconds);
  }
  std::sort(rates.begin(), rates.end());
  const ReadFigures& last = runs.back();
  std::string per_line = "instructions/line n/a (" + counter.Error() + ")";
  if (last.instructions) per_line = fmt::format("{:.0f} instructions/line", *last.instructions / double(last.lines));
  std::printf(
      "%-34s %7d lines, %5d frames: %5.2f M lines/s best of %d (median %.2f), %s, %.2f allocations/line, "
      "on the processor %.0f%% of the time at least\n",
      label, last.lines, last.frames, rates.back() / 1e6, kRuns, rates[rates.size() / 2] / 1e6, per_line.c_str(),
      last.allocations / last.lines, on_cpu * 100);
}

// Stands in for a command table whose every command does nothing: the line is split into its tokens
// and succeeds.
CommandResult RunNoOpLine(const ParseHandler::ParseInfo& info, int32_t, bool, int32_t, CommandResult) {
  thread_local std::vector<tstring> tokens;
  ParseHandler::Line2QorTokens(info.line, tokens);
  return tokens.empty() ? CommandResult::success_empty_line : CommandResult::success;
}

// Hands each line, as one command, to the command dispatcher: the line's first word is looked up among all the
// engine's command words and the command's token limits are checked before its handler runs.
CommandResult RunCommandLine(const ParseHandler::ParseInfo& line, int32_t parser_unique_id, bool, int32_t parse_type,
                             CommandResult previous_result) {
  thread_local ParseInfo info;
  ParseHandler::Line2QorTokens(line.line, info.tokens);
  if (info.tokens.empty()) return CommandResult::success_empty_line;
  info.line = line.line;
  info.line_non_parsed = line.line;
  info.parse_type = parse_type;
  info.source_parser_unique_id = parser_unique_id;
  info.previous_result = previous_result;
  return CommandHelper::ExecuteCommand(info);
}

// The full command table, with `bg` (and its suffix form) handled by a handler that does nothing.
void MakeCommandTableWithNoOpBg(std::unique_ptr<qor::CommandList>& table) {
  qor::CCommandMgr::CreateInstance();
  table = std::make_unique<qor::CommandList>();
  auto noop = std::make_shared<qor::NCommand>(
      L"bg", [](const ParseInfo&) { return CommandResult::success; }, std::vector<tstring>{L"0"}, 3, 7,
      qor::CommandMatchType::equal);
  auto& words = qor::CCommandMgr::GetInstance().GetDataToModify().command_equal_map;
  words.insert_or_assign(L"bg", noop);
  words.insert_or_assign(L"bg0", noop);
}

// ---- Variable expressions and jumps through line execution ----

// Blocks of 1,000 lines: a bookmark, lines whose "( )" groups, "{{ }}" brackets and command chains are worked
// out before a command that does nothing runs, and a jump to the next block's bookmark. Every jump reads the
// script again from its first line up to the bookmark.
constexpr int kJumpBlockLines = 1000;

tstring MakeExpressionAndJumpScript() {
  return MakeScript([](int i) -> tstring {
    const int block = i / kJumpBlockLines;
    const int in_block = i % kJumpBlockLines;
    if (in_block == 0) return L"bookmark b" + std::to_wstring(block);
    if (in_block == kJumpBlockLines - 1) return L"jump b" + std::to_wstring(block + 1);
    switch (in_block % 4) {
      case 0:
        return L"calc (x + " + std::to_wstring(in_block) + L") (y * 2)";
      case 1:
        return L"calc {{x}} \"{{y}} left\" // " + std::to_wstring(i);
      case 2:
        return L"calc (x == y) | calc ((x - 1) / 2)";
      default:
        return L"calc x y " + std::to_wstring(in_block);
    }
  });
}

// `calc` and `bookmark` do nothing; `jump` goes to its bookmark as the jump command does.
void RegisterExpressionBenchCommands() {
  auto& words = qor::CCommandMgr::GetInstance().GetDataToModify().command_equal_map;
  const auto noop = [](const ParseInfo&) { return CommandResult::success; };
  words.insert_or_assign(L"calc", std::make_shared<qor::NCommand>(L"calc", noop, std::vector<tstring>{}, 1, -1,
                                                                  qor::CommandMatchType::equal));
  words.insert_or_assign(L"bookmark", std::make_shared<qor::NCommand>(L"bookmark", noop, std::vector<tstring>{}, 2, -1,
                                                                      qor::CommandMatchType::equal));
  const auto jump = [](const ParseInfo& info) {
    std::shared_ptr<qor::Parser> parser =
        qor::CParserMgr::GetInstance().FindParserByUniqueId(info.source_parser_unique_id);
    if (!parser || !parser->GotoBookmark(info.tokens[1])) return CommandResult::failure_error_handled;
    parser->setParserState(qor::ParserState::PARSE_CONT);
    return CommandResult::success;
  };
  words.insert_or_assign(L"jump", std::make_shared<qor::NCommand>(L"jump", jump, std::vector<tstring>{}, 2, -1,
                                                                  qor::CommandMatchType::equal));
}

// What line execution needs while it lives: a check-mode core (whose game state holds the variables), the
// expression manager, the command manager and the full command table.
class LineEngine {
 public:
  LineEngine() {
    qor::CoreMgr::CreateInstance(_host).Init();
    qor::CoreHelper::CoreVars().gameplaymode = true;  // check mode switched it off; the parsers read only in it
    qor::CVarParserMgr::CreateInstance();
    qor::CCommandMgr::CreateInstance();
    _table = std::make_unique<qor::CommandList>();
  }
  ~LineEngine() {
    _table.reset();
    qor::CCommandMgr::DestroyInstance();
    qor::CVarParserMgr::DestroyInstance();
    qor::CoreMgr::DestroyInstance();
  }
  LineEngine(const LineEngine&) = delete;
  LineEngine& operator=(const LineEngine&) = delete;

 private:
  corvane_bench::HeadlessHost _host{3};  // check mode: a game state without managers
  std::unique_ptr<qor::CommandList> _table;
};

void RunExpressionsAndJumps() {
  const LineEngine engine;
  RegisterExpressionBenchCommands();
  qor::VNVarTable& vars = qor::CoreHelper::SysVars().user_vars.PushNewVal().el;
  vars[L"x"] = qor::VNVar(3.0f, qor::VNVarRange::TEMP_GLOBAL);
  vars[L"y"] = qor::VNVar(7.0f, qor::VNVarRange::TEMP_GLOBAL);

  RunScript("variable expressions and jumps", MakeExpressionAndJumpScript());
}

// ---- Jump chains: a bookmark and a jump to the next one, over scripts of 1,000 and 10,000 bookmarks ----

tstring MakeJumpChainScript(int bookmarks) {
  tstring text;
  for (int k = 0; k < bookmarks; ++k) {
    text += L"bookmark b" + std::to_wstring(k) + L"\n";
    if (k + 1 < bookmarks) text += L"jump b" + std::to_wstring(k + 1) + L"\n";
  }
  return text;
}

void RunJumpChains() {
  const LineEngine engine;
  RegisterExpressionBenchCommands();
  for (const int bookmarks : {1000, 10000}) {
    const std::string label = "jump chain, " + std::to_string(bookmarks) + " bookmarks";
    RunScript(label.c_str(), MakeJumpChainScript(bookmarks));
  }
}

// ---- Matched commands through the whole line path: macros, "{{ }}", command chains and the dispatcher ----

void RunCommandsThroughTheLinePath(const tstring& command_script) {
  const LineEngine engine;
  auto& words = qor::CCommandMgr::GetInstance().GetDataToModify().command_equal_map;
  auto noop = std::make_shared<qor::NCommand>(
      L"bg", [](const ParseInfo&) { return CommandResult::success; }, std::vector<tstring>{L"0"}, 3, 7,
      qor::CommandMatchType::equal);
  words.insert_or_assign(L"bg", noop);
  words.insert_or_assign(L"bg0", noop);
  RunScript("matched commands, whole line path", command_script);
}

// ---- Assignment lines and condition lines on their own ----

// `var a = b + n` over and over: the figure for a plain assignment line.
tstring MakeAssignmentScript() {
  return MakeScript([](int i) -> tstring {
    if (i == 0) return L"var b = 7";
    return L"var a = b + " + std::to_wstring(i % 100);
  });
}

// `if (a > n) var c = 1`, true for n below 50 and false above: the figure for a condition line (the then-part is a
// plain assignment, the line an author writes most).
tstring MakeConditionScript() {
  return MakeScript([](int i) -> tstring {
    if (i == 0) return L"var a = 50";
    if (i == 1) return L"var c = 0";
    return L"if (a > " + std::to_wstring(i % 100) + L") var c = 1";
  });
}

void RunAssignmentAndConditionLines() {
  {
    const LineEngine engine;
    RunScript("assignment lines (var a = b + n)", MakeAssignmentScript());
  }
  {
    const LineEngine engine;
    qor::CCommandMgr::GetInstance().GetDataToModify().cmdOptionMap.insert_or_assign(L"else", L"else");
    RunScript("condition lines (if (a > n) ...)", MakeConditionScript());
  }
}

// ---- Assignments that call a built-in function ----

void RunBuiltInCalls() {
  const LineEngine engine;
  RunScript("var lines calling a built-in", MakeScript([](int i) -> tstring {
              if (i == 0) return L"var x = 0";
              return i % 2 == 0 ? L"var x = qoMax(x, " + std::to_wstring(i % 100) + L")"
                                : L"var y = qoMath::abs(x - " + std::to_wstring(i % 50) + L")";
            }));
}

// ---- Variable assignments and conditions through line execution and their command handlers ----

// `var` and `temp_globalvar` assignments ("=", "+=", a "( )" group on the right side) and `if` lines with and
// without an else part, each run by the engine's own handlers behind the full command table.
tstring MakeVariablesAndConditionsScript() {
  return MakeScript([](int i) -> tstring {
    if (i == 0) return L"var y = 0";
    if (i == 1) return L"temp_globalvar total = 0";
    if (i == 2) return L"var x = 0";
    const tstring n = std::to_wstring(i % 100);
    switch (i % 6) {
      case 0:
        return L"var x = " + n;
      case 1:
        return L"var y += 1";
      case 2:
        return L"if (x > 50) var z = x else var z = y";
      case 3:
        return L"temp_globalvar total += x";
      case 4:
        return L"if (y == 3) var y = 0";
      default:
        return L"var w = (x * 2) - " + n;
    }
  });
}

void RunVariablesAndConditions() {
  const LineEngine engine;
  // The option word that the command file gives `if` lines.
  qor::CCommandMgr::GetInstance().GetDataToModify().cmdOptionMap.insert_or_assign(L"else", L"else");

  RunScript("var assignments and if lines", MakeVariablesAndConditionsScript());
  // Every line ran when the sum comes out right: x is (i - 3) % 100 at each line i = 3 (mod 6).
  long long expected_total = 0;
  for (int i = 9; i < kLines; i += 6) expected_total += (i - 3) % 100;
  const qor::VNVarTable& vars = qor::CoreHelper::SysVars().user_vars.getCurVal(true).el;
  const auto total = vars.find(L"total");
  const double got = total != vars.end() && total->second.value ? total->second.value->number : -1;
  std::printf("%-34s total %.0f (expected %lld)\n", "", got, expected_total);
}

}  // namespace

// "--lines" runs only the assignment and condition lines.
int main(int argc, char** argv) {
  qor::Process::PinLocalTimeZone();
  qor::CoreHelper::CoreVars().gameplaymode = true;
  qor::CoreHelper::CoreVars().run_mode =
      NConstants::kCheckRunMode;  // a check run: no frame budget, lines are read to the cap
  qor::ParserSysVars::Reset();
  // The per-turn cap writes a line per turn; keep it out of the figures.
  qor::DebugCapture quiet;
  const qor::DebugRedirect quiet_debug(qor::DebugChannel::debug, &quiet);
  const qor::DebugRedirect quiet_warning(qor::DebugChannel::warning, &quiet);
  const qor::DebugRedirect quiet_error(qor::DebugChannel::error, &quiet);

  corvane_bench::PrintBuild();
  std::printf(
      "timed: the reading of each script only (its text is made and its parser pushed before); %d reads "
      "of each\n",
      kRuns);
  if (argc > 1 && std::string_view(argv[1]) == "--lines") {
    RunAssignmentAndConditionLines();
    return 0;
  }

  const tstring floor_script = MakeScript([](int i) -> tstring {
    switch (i % 3) {
      case 0:
        return L"// a comment line between the story's lines";
      case 1:
        return L"";
      default:
        return L"noop";
    }
  });
  {
    ParseHandler::ScopedLineRunner runner(RunNoOpLine);
    RunScript("comment, blank and no-op lines", floor_script);
  }

  const tstring command_script = MakeScript(
      [](int i) -> tstring { return i % 2 == 0 ? L"bg0 black.png 0 0" : L"bg white.png " + std::to_wstring(i % 100); });
  {
    std::unique_ptr<qor::CommandList> table;
    MakeCommandTableWithNoOpBg(table);
    ParseHandler::ScopedLineRunner runner(RunCommandLine);
    RunScript("matched commands, no-op handler", command_script);
    table.reset();
    qor::CCommandMgr::DestroyInstance();
  }

  RunCommandsThroughTheLinePath(command_script);
  RunExpressionsAndJumps();
  RunJumpChains();
  RunVariablesAndConditions();
  RunBuiltInCalls();
  RunAssignmentAndConditionLines();
  return 0;
}
