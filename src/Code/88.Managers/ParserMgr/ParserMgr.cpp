// CParserMgr: admission of parsers to the stack, their removal and the per-frame step of the stack.
#include "88.Managers/ParserMgr/ParserMgr.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>
#include <utility>

#include "00.Core/CoreHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/ReadTrackerStore.h"
#include "88.Managers/ParserMgr/ParserSysVars.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace qor {

namespace {
// The manager whose main parser gives the line of per-line values; a manager that replaces another takes over
// before the old one goes. Read without the singleton's lock, so that no log line or event push made while the
// singleton is being replaced can wait on it.
std::atomic<CParserMgr*> line_owner{nullptr};
// Written before line_owner's release store, so a reader that has acquired that pointer sees this
// id with a relaxed load.
std::atomic<std::thread::id> owner_thread{};
// The main parser's line as last seen on the owner's thread, for readers on other threads (event queues).
std::atomic<int32_t> published_main_line{0};

// The scripts' turn of one frame, timed for the time manager's reading budget.
class ScriptsTurn {
 public:
  ScriptsTurn() {
    if (CTimeMgr::Exists()) CTimeMgr::GetInstance().StartScriptReading();
  }
  // Being a destructor, this also ends the timing when Continue returns early on an empty stack.
  ~ScriptsTurn() {
    if (CTimeMgr::Exists()) CTimeMgr::GetInstance().EndScriptReading();
  }
  ScriptsTurn(const ScriptsTurn&) = delete;
  ScriptsTurn& operator=(const ScriptsTurn&) = delete;
};

// Only the owner's thread follows the pointer to the parser stack, which has no lock. Other
// threads use the pointer just to learn that a manager exists and take the published number.
int32_t MainParserLineSource() {
  CParserMgr* owner = line_owner.load(std::memory_order_acquire);
  if (owner == nullptr) return 0;
  if (std::this_thread::get_id() != owner_thread.load(std::memory_order_relaxed)) {
    return published_main_line.load(std::memory_order_acquire);
  }
  const int32_t line = owner->GetMainParserLine();
  // Refreshes the number on each read here, so other threads lag no further than the owner's last
  // read or publish.
  published_main_line.store(line, std::memory_order_release);
  return line;
}
}  // namespace

// The order matters: thread id and line are set before line_owner, so a thread that sees the new
// manager cannot still get the replaced manager's line.
CParserMgr::CParserMgr() {
  owner_thread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  published_main_line.store(0, std::memory_order_release);
  line_owner.store(this, std::memory_order_release);
  LineTrackHelper::SetMainParserLineSource(&MainParserLineSource);
}

CParserMgr::~CParserMgr() {
  CParserMgr* self = this;
  // Clears the line source only while it still points here; a replacement that has already
  // registered keeps its own. The exchange overwrites its first argument on failure, hence the
  // local copy.
  if (line_owner.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel)) {
    LineTrackHelper::SetMainParserLineSource(nullptr);
    published_main_line.store(0, std::memory_order_release);
  }
  // Parsers log their destruction; they go after the line source no longer points at this manager.
  _parserDeque.clear();
  // Reading progress kept by jumps is not lost with the parsers.
  ReadTrackerStore::WriteKept();
}

bool CParserMgr::Init(const tstring& initial) {
  TECORE_CHECK(_parserDeque.empty());
  if (!_parserDeque.empty()) return false;
  const tstring path = NHelper::GetFilepathFromValue(L"Scripts/", initial);
  std::shared_ptr<Parser> parser =
      path.empty() ? nullptr : Parser::Create(path, path, ScriptType::MAIN_STACK_BASE_SCRIPT);
  if (!parser) {
    LogOrConsole(kLogError, fmt::format(L"main parser could not be created. filepath: '{}'", path));
    return false;
  }
  // The main parser takes index 0 and unique id 0, the id a default ParserBinding names; later
  // scripts count from 1.
  parser->GetData().idx = 0;
  parser->GetData().unique_id = 0;
  _parserDeque.push_back(std::move(parser));
  _next_unique_id = 1;
  PublishMainParserLine();
  return true;
}

// The slow path of CurParser. Instead of failing, a bad index or an empty stack yields the inert
// parser, so the caller always gets a valid reference, though one to a parser that is not on the
// stack.
Parser& CParserMgr::CurParserAtIndex() {
  const size_t count = _parserDeque.size();
  if (_cur_parsing_parser_index >= 0 && static_cast<size_t>(_cur_parsing_parser_index) < count) {
    return *_parserDeque[static_cast<size_t>(_cur_parsing_parser_index)];
  }
  TECORE_CHECK(!_parserDeque.empty());
  if (_parserDeque.empty()) return InertParser();
  TECORE_CHECK(static_cast<int32_t>(_parserDeque.size()) > _cur_parsing_parser_index);
  return InertParser();
}

Parser& CParserMgr::MainParser() {
  TECORE_CHECK(!_parserDeque.empty());
  if (_parserDeque.empty()) return InertParser();
  return *_parserDeque.front();
}

std::shared_ptr<Parser> CParserMgr::GetParserAtIndex_Optional(int idx) const {
  if (idx < 0 || static_cast<size_t>(idx) >= _parserDeque.size()) return nullptr;
  return _parserDeque[static_cast<size_t>(idx)];
}

// For callers that expect the parser to be there: a missing one trips the check, yet null can
// still come back.
std::shared_ptr<Parser> CParserMgr::GetParserAtIndex(int idx) const {
  std::shared_ptr<Parser> parser = GetParserAtIndex_Optional(idx);
  TECORE_CHECK(parser);
  return parser;
}

std::shared_ptr<Parser> CParserMgr::FindParserByScriptId(const tstring& id) const {
  const auto it = std::find_if(_parserDeque.begin(), _parserDeque.end(),
                               [&](const std::shared_ptr<Parser>& p) { return p->GetCustomId() == id; });
  return it == _parserDeque.end() ? nullptr : *it;
}

std::shared_ptr<Parser> CParserMgr::FindParserByUniqueId(int unique_id) const {
  // Negative ids stand for no parser: PushParser replaces them before a parser joins the stack.
  if (unique_id < 0) return nullptr;
  // Asked for every command a line runs, mostly about the main parser: the first one, which the search finds first.
  if (!_parserDeque.empty() && _parserDeque.front()->GetData().unique_id == unique_id) return _parserDeque.front();
  const auto it = std::find_if(_parserDeque.begin(), _parserDeque.end(),
                               [&](const std::shared_ptr<Parser>& p) { return p->GetData().unique_id == unique_id; });
  return it == _parserDeque.end() ? nullptr : *it;
}

Parser* CParserMgr::FindParserPtrByUniqueId(int unique_id) const {
  if (unique_id < 0) return nullptr;
  if (!_parserDeque.empty() && _parserDeque.front()->GetData().unique_id == unique_id)
    return _parserDeque.front().get();
  for (const std::shared_ptr<Parser>& parser : _parserDeque)
    if (parser->GetData().unique_id == unique_id) return parser.get();
  return nullptr;
}

ParserBinding CParserMgr::CurrentBinding() {
  // Tested before CurParser is called, since the inert parser it would return must not be bound to
  // a line.
  if (_parserDeque.empty()) return ParserBinding{};
  const Parser& cur = CurParser();
  return ParserBinding{cur.GetData().unique_id, cur.GetCustomId()};
}

int32_t CParserMgr::BoundParserId(const ParserBinding& binding) const {
  if (_parserDeque.empty()) return -1;
  const int32_t main_id = _parserDeque.front()->GetData().unique_id;
  // The main parser stays for the whole game, whatever script it reads now.
  if (binding.unique_id == main_id) return main_id;
  const Parser* parser = FindParserPtrByUniqueId(binding.unique_id);
  // The script id is compared because unique ids are given out again. A line bound to id 1 of
  // script A must not run for script B that later got id 1; it falls back to the main parser.
  return parser && parser->GetCustomId() == binding.script_id && !HasEnded(*parser) ? binding.unique_id : main_id;
}

ParserBinding CParserMgr::BindingOfCurrentScript() {
  return Exists() ? GetInstance().CurrentBinding() : ParserBinding{};
}

int32_t CParserMgr::ParserIdOfBinding(const ParserBinding& binding) {
  return Exists() ? GetInstance().BoundParserId(binding) : -1;
}

bool CParserMgr::HasEnded(const Parser& parser) {
  // The main parser never counts as ended, even at the end of its script, so lines bound to it
  // keep their target.
  if (parser.IsMainParser()) return false;
  return parser.getParserState() == ParserState::PARSE_SCRIPT_FIN || parser.IsAtEndOfScript();
}

int32_t CParserMgr::HandedOnParserId(int32_t unique_id) const {
  if (unique_id < 0 || _parserDeque.empty()) return unique_id;
  const Parser* parser = FindParserPtrByUniqueId(unique_id);
  // A parser that has ended but still sits on the stack already counts as gone here; its lines go
  // to the main parser.
  return parser && !HasEnded(*parser) ? unique_id : _parserDeque.front()->GetData().unique_id;
}

int32_t CParserMgr::LineParserId(int32_t unique_id) const {
  if (unique_id < 0 || _parserDeque.empty()) return unique_id;
  // Only presence on the stack is tested, so unlike in HandedOnParserId an ended parser keeps its
  // lines until it is taken off.
  return FindParserPtrByUniqueId(unique_id) ? unique_id : _parserDeque.front()->GetData().unique_id;
}

Parser* CParserMgr::FindWaitingParser(ParserState state) const {
  // Walks from the top down, so of several parsers waiting in the same state the most recently
  // stacked one is found.
  for (auto it = _parserDeque.rbegin(); it != _parserDeque.rend(); ++it)
    if ((*it)->getParserState() == state) return it->get();
  return nullptr;
}

CParserMgr::CurParserScope::CurParserScope(int32_t unique_id) {
  if (unique_id < 0 || !CParserMgr::Exists()) return;
  CParserMgr& manager = CParserMgr::GetInstance();
  std::deque<std::shared_ptr<Parser>>& parsers = manager._parserDeque;
  const size_t count = parsers.size();
  const int32_t index = manager._cur_parsing_parser_index;
  // Most lines run for the parser that is current already.
  const bool valid_index = index >= 0 && static_cast<size_t>(index) < count;
  // Returning with _manager still null tells the destructor that there is nothing to restore.
  if (valid_index && parsers[static_cast<size_t>(index)]->GetData().unique_id == unique_id) return;
  for (size_t i = 0; i < count; ++i) {
    if (parsers[i]->GetData().unique_id != unique_id) continue;
    _manager = &manager;
    _previous_index = index;
    // Both id and index are kept: the id finds the parser again if the stack has shifted, the
    // index is the fallback when it has left. An invalid index stores -1.
    _previous_unique_id = valid_index ? parsers[static_cast<size_t>(index)]->GetData().unique_id : -1;
    manager._cur_parsing_parser_index = static_cast<int32_t>(i);
    return;
  }
}

CParserMgr::CurParserScope::~CurParserScope() {
  if (!_manager || !CParserMgr::Exists() || &CParserMgr::GetInstance() != _manager) return;
  std::deque<std::shared_ptr<Parser>>& parsers = _manager->_parserDeque;
  // The stack may have changed while the line ran: the parser that was current is found again by its id.
  for (size_t i = 0; i < parsers.size(); ++i) {
    if (parsers[i]->GetData().unique_id == _previous_unique_id) {
      _manager->_cur_parsing_parser_index = static_cast<int32_t>(i);
      return;
    }
  }
  // The old parser is gone, so its old place is limited to the stack. With previous index 3 and
  // two parsers left, last is 1 and index 1 becomes current; an empty stack gives 0, as clamp
  // needs a high bound not below the low one.
  const auto last = static_cast<int32_t>(parsers.size()) - 1;
  _manager->_cur_parsing_parser_index = std::clamp(_previous_index, 0, std::max(last, 0));
}

CParserMgr::LentStackScope::LentStackScope(const std::vector<std::shared_ptr<Parser>>& parsers) {
  if (parsers.empty() || !CParserMgr::Exists()) return;
  _manager = &CParserMgr::GetInstance();
  // Swaps the whole deque, so the running parsers stay alive in _own, untouched, while lookups see
  // the lent ones.
  _own = std::exchange(_manager->_parserDeque, std::deque<std::shared_ptr<Parser>>(parsers.begin(), parsers.end()));
  _own_index = std::exchange(_manager->_cur_parsing_parser_index, 0);
}

CParserMgr::LentStackScope::~LentStackScope() {
  // If the manager was replaced meanwhile, its stack is not overwritten; the parsers in _own are
  // released with this scope.
  if (!_manager || !CParserMgr::Exists() || &CParserMgr::GetInstance() != _manager) return;
  _manager->_parserDeque = std::move(_own);
  _manager->_cur_parsing_parser_index = _own_index;
}

// More than a query: an ended script with this id may be taken off the stack here, even if a
// pattern then refuses the load.
bool CParserMgr::CanLoadScript(const tstring& id) {
  if (const std::shared_ptr<Parser> found = FindParserByScriptId(id); found && !TakeOffEndedParser(found)) {
    LogOrConsole(kLogWarning, fmt::format(L"script id: '{}' already exists + running. prevent load", id));
    return false;
  }
  for (const tstring& pattern : ParserSysVars::ScriptsToPreventLoad()) {
    // Patterns match as prefixes: "Scripts/a" also stops "Scripts/ab", and an empty pattern would
    // stop every script.
    if (id.starts_with(pattern)) {
      LogOrConsole(kLogWarning, fmt::format(L"script path: '{}' prevented by pattern: '{}'", id, pattern));
      return false;
    }
  }
  return true;
}

bool CParserMgr::PushParser(std::shared_ptr<Parser> parser) {
  if (!parser) {
    LogOrConsole(kLogError, L"attempting to push invalid parser");
    return false;
  }
  // Comes before the size test because it can free a place: with 64 parsers, one of them an ended
  // script of the same id, the stack drops to 63 and the push goes through.
  if (!CanLoadScript(parser->GetCustomId())) return false;
  if (_parserDeque.size() >= max_parsers) {
    LogOrConsole(kLogError,
                 fmt::format(L"script refused: {} scripts run already, the most that can run at once. script: {}",
                             _parserDeque.size(), parser->GetCustomId()));
    return false;
  }
  // The first parser on an empty stack becomes the main one and so must get id 0.
  if (_parserDeque.empty()) _next_unique_id = 0;
  // Stops before the highest value is handed out, so the increment below cannot overflow.
  if (_next_unique_id == std::numeric_limits<int32_t>::max()) {
    LogOrConsole(kLogError, L"we have reached the maximum possible parsers. ");
    return false;
  }
  parser->GetData().idx = static_cast<int32_t>(_parserDeque.size());
  // A parser that brings an id, such as one rebuilt from a save, keeps it; only a negative id
  // takes the next number.
  if (parser->GetData().unique_id < 0) parser->GetData().unique_id = _next_unique_id++;
  _parserDeque.push_back(std::move(parser));
  PublishMainParserLine();
  return true;
}

void CParserMgr::PopParser() {
  TECORE_CHECK(!_parserDeque.empty());
  if (_parserDeque.empty()) return;
  // The main parser is the line axis of every per-line value: it stays.
  TECORE_CHECK(_parserDeque.size() > 1, L"the main parser is not popped");
  if (_parserDeque.size() <= 1) return;
  // Held here so that the parser's ids can still be read when it is unlinked from its source.
  std::shared_ptr<Parser> top = std::move(_parserDeque.back());
  _parserDeque.pop_back();
  ReleaseFromSourceParsers({top});
  // If the popped parser was current, the new top takes over: with three parsers and index 2, two
  // remain and the index becomes 1.
  if (_cur_parsing_parser_index >= static_cast<int32_t>(_parserDeque.size())) {
    _cur_parsing_parser_index = static_cast<int32_t>(_parserDeque.size()) - 1;
  }
}

bool CParserMgr::TakeOffEndedParser(const std::shared_ptr<Parser>& parser) {
  // During the pass Continue walks the stack by place, so removing a lower parser would make it
  // skip one. The current parser stays because the running command may still use it.
  if (_stepping || !HasEnded(*parser) || !parser->for_run_loops.empty() ||
      !parser->GetData().waiting_for_branch_script_ids.empty() || parser.get() == &CurParser())
    return false;
  const auto it = std::find(_parserDeque.begin() + 1, _parserDeque.end(), parser);
  if (it == _parserDeque.end()) return false;
  // Remembered by id, since the erase shifts places: if the parser at 1 goes while 3 is current,
  // the current one is found again at 2.
  const int32_t cur_unique_id = CurParser().GetData().unique_id;
  _parserDeque.erase(it);
  ReleaseFromSourceParsers({parser});
  RenumberStackIndices();
  const auto cur = std::find_if(_parserDeque.begin(), _parserDeque.end(), [&](const std::shared_ptr<Parser>& p) {
    return p->GetData().unique_id == cur_unique_id;
  });
  _cur_parsing_parser_index = cur == _parserDeque.end() ? 0 : static_cast<int32_t>(cur - _parserDeque.begin());
  return true;
}

void CParserMgr::RemoveFinishedParsers() {
  if (_parserDeque.size() <= 1) return;
  const int32_t cur_unique_id = CurParser().GetData().unique_id;
  std::vector<std::shared_ptr<Parser>> removed;
  // Starts above the main parser, which is never removed. The erase returns the next parser, so
  // the iterator advances only when one is kept.
  for (auto it = _parserDeque.begin() + 1; it != _parserDeque.end();) {
    // A script ends once the passes of its loops have run, as after a loop run at once.
    const bool ended = (*it)->getParserState() == ParserState::PARSE_SCRIPT_FIN || (*it)->IsAtEndOfScript();
    if (ended && (*it)->for_run_loops.empty()) {
      removed.push_back(std::move(*it));
      it = _parserDeque.erase(it);
    } else {
      ++it;
    }
  }
  // Runs after the whole sweep, so a source removed in the same pass is simply not found and
  // skipped.
  ReleaseFromSourceParsers(removed);
  if (!removed.empty()) {
    RenumberStackIndices();
    const auto cur = std::find_if(_parserDeque.begin(), _parserDeque.end(), [&](const std::shared_ptr<Parser>& p) {
      return p->GetData().unique_id == cur_unique_id;
    });
    // Falls back to the main parser when the current one was among those removed.
    _cur_parsing_parser_index = cur == _parserDeque.end() ? 0 : static_cast<int32_t>(cur - _parserDeque.begin());
  }
  // Numbering restarts once only the main parser is left, so unique ids repeat over a game;
  // BoundParserId therefore compares script ids too.
  if (_parserDeque.size() == 1) _next_unique_id = 1;
}

void CParserMgr::Continue() {
  const ScriptsTurn turn;
  // Ended parsers go before the pass begins, so places on the stack are settled while it steps
  // them.
  RemoveFinishedParsers();
  TECORE_CHECK(!_parserDeque.empty());
  if (_parserDeque.empty()) return;

  int32_t run_from_id = ParserSysVars::GetPreventScriptsUnderUniqueId();
  // If the parser named by the setting has left the stack, the setting is dropped; otherwise
  // run_started would never turn true and no script would run again.
  if (run_from_id >= 0 && !FindParserByUniqueId(run_from_id)) {
    ParserSysVars::SetPreventScriptsUnderUniqueId(-1);
    run_from_id = -1;
  }

  // Parsers pushed during this loop get their first step next frame; a stack that shrinks ends it early.
  const size_t count = _parserDeque.size();
  bool run_started = run_from_id < 0;
  // Makes TakeOffEndedParser refuse until the pass is over.
  _stepping = true;
  for (size_t i = 0; i < count && i < _parserDeque.size(); ++i) {
    _cur_parsing_parser_index = static_cast<int32_t>(i);
    _lines_read = 0;
    // The copied pointer keeps the parser alive even if its own step takes it off the stack.
    const std::shared_ptr<Parser> parser = _parserDeque[i];
    // Parsers below the named one are passed over. With ids 0, 2, 5 and the setting at 2, the main
    // parser waits while 2 and 5 run.
    if (!run_started && parser->GetData().unique_id == run_from_id) run_started = true;
    if (run_started) parser->Continue();
  }
  _stepping = false;
  // Between passes the top parser is current, including one pushed during this pass.
  _cur_parsing_parser_index = static_cast<int32_t>(_parserDeque.size()) - 1;
  PublishMainParserLine();
}

void CParserMgr::SetParserIndex(int idx) {
  TECORE_CHECK(static_cast<int>(_parserDeque.size()) > idx);
  // An index outside the stack leaves the current parser as it was.
  if (idx >= 0 && idx < static_cast<int>(_parserDeque.size())) _cur_parsing_parser_index = idx;
}

Parser& CParserMgr::TopMostParserForRead() {
  TECORE_CHECK(!_parserDeque.empty());
  if (_parserDeque.empty()) return InertParser();
  // Also makes the top parser current, and nothing puts the former one back; CurParserScope is the
  // way to switch for a limited time.
  _cur_parsing_parser_index = static_cast<int32_t>(_parserDeque.size()) - 1;
  return *_parserDeque.back();
}

tstring CParserMgr::GetStackString() const {
  tstring text = L"[Stack]\n" + ParseHandler::GetCurParseInfoString() + L"\n\n";
  for (auto it = _parserDeque.rbegin(); it != _parserDeque.rend(); ++it) {
    const Parser& p = **it;
    text += fmt::format(L"Script {}: {} line: {}\ncmd: {}\n\n", p.GetData().idx, p.getCurScriptFilepath(),
                        p.GetData().readlineno, p.GetCurLine());
  }
  return text;
}

void CParserMgr::PopToMainParser() {
  if (qor::LineTrackHelper::IsGameplayMode()) {
    ReportFailedCheck("!qor::LineTrackHelper::IsGameplayMode()", __FILE__, __LINE__, "pop_to_MainParser");
    return;
  }
  if (_parserDeque.size() <= 1) return;
  // Copied out before the erase, so that the parsers outlive it and can be unlinked from their
  // sources.
  std::vector<std::shared_ptr<Parser>> removed(_parserDeque.begin() + 1, _parserDeque.end());
  _parserDeque.erase(_parserDeque.begin() + 1, _parserDeque.end());
  std::reverse(removed.begin(), removed.end());
  ReleaseFromSourceParsers(removed);
  _cur_parsing_parser_index = 0;
}

void CParserMgr::FinishParsersAboveMain() {
  // Only marks them, so the stack keeps its shape and this can be called during a pass. HasEnded
  // is true for them at once; RemoveFinishedParsers takes them off later, after any remaining loop
  // passes.
  for (size_t i = 1; i < _parserDeque.size(); ++i) _parserDeque[i]->setParserState(ParserState::PARSE_SCRIPT_FIN);
}

int CParserMgr::GetMainParserLine() const {
  return _parserDeque.empty() ? 0 : _parserDeque.front()->GetData().readlineno;
}

// The question changes with the stack: with scripts above the main one it asks whether the current
// parser has finished, with the main parser alone whether it is reading or waiting for a command
// to end.
bool CParserMgr::IsCurParserDoneOrReading() {
  Parser& cur = CurParser();
  if (_parserDeque.size() > 1) {
    return cur.getParserState() == ParserState::PARSE_SCRIPT_FIN || cur.IsAtEndOfScript();
  }
  return cur.getParserState() == ParserState::PARSE_CONT || cur.getParserState() == ParserState::WAIT_CMDFIN;
}

void CParserMgr::ReleaseFromSourceParsers(const std::vector<std::shared_ptr<Parser>>& removed) {
  for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
    // Looks only at the parsers still on the stack, so callers must take the removed ones off
    // first. A negative source id finds nothing.
    const std::shared_ptr<Parser> source = FindParserByUniqueId((*it)->GetData().source_script_id);
    if (source) source->GetData().waiting_for_branch_script_ids.erase((*it)->GetData().unique_id);
  }
}

void CParserMgr::RenumberStackIndices() {
  // Needed after an erase from the middle; taking parsers off the top leaves the remaining indices
  // right.
  for (size_t i = 0; i < _parserDeque.size(); ++i) _parserDeque[i]->GetData().idx = static_cast<int32_t>(i);
}

Parser& CParserMgr::InertParser() {
  // Made on first need and shared by later calls, so what one caller sets on it the next one sees.
  if (!_inert_parser) _inert_parser = std::make_unique<Parser>(L"");
  return *_inert_parser;
}

void CParserMgr::PublishMainParserLine() { published_main_line.store(GetMainParserLine(), std::memory_order_release); }

}  // namespace qor
