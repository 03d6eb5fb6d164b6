// Parser: creation from a script file or text, replacement of the script, the reading state and the timed wait.
#include "88.Managers/ParserMgr/Parser/Parser.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>

#include "00.Core/CoreHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/Parser/BookmarkIndex.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"
#include "90.Utility/Time/LogClock.h"
#include "90.Utility/Time/SteadyClock.h"

namespace qor {

namespace {
// One row per state, in the order of their numbers.
constexpr std::array<const wchar_t*, 23> parser_state_names = {
    L"FORBID_READ",
    L"PARSE_CONT",
    L"PARSE_FIN",
    L"PARSE_SCRIPT_FIN",
    L"WAIT_TIME",
    L"TRY_WAIT_CMDFIN",
    L"WAIT_CMDFIN",
    L"WAIT_BTNSEL",
    L"WAIT_TWEEN_FINISH",
    L"WAIT_OBJECT_DESTRUCTION",
    L"WAIT_MSGBOXSEL",
    L"WAIT_TEXTDISPLAYFIN",
    L"WAIT_MOVIEFIN",
    L"WAIT_MOVIEFIN_FREE",
    L"WAIT_TEXTINPUT",
    L"WAIT_CORE_UPDATE",
    L"WAIT_ASYNC_RESOURCE_FETCH",
    L"WAIT_THREADED_RESOURCE_FETCH",
    L"WAIT_PREVENTCONTINUEREAD",
    L"WAIT_PARSE_EVENT",
    L"WAIT_HIGHER_SCRIPT_FIN",
    L"PARALLEL_SCRIPT_YIELD",
    L"ENGINE_STATE_YIELD",
};

}  // namespace

tstring GetParserStateString(ParserState state) {
  const size_t value = static_cast<size_t>(state);
  if (value < parser_state_names.size()) return parser_state_names[value];
  return fmt::format(L"INVALID: {}", value);
}

namespace {

// Timed waits are measured on the time manager's clock (the steady clock, or the one a check drives), the clock the
// frames and the player's sleep through idle frames are paced by.
int64_t WaitClockNs() { return qor::CTimeMgr::Exists() ? qor::CTimeMgr::GetInstance().Now() : SteadyNowNs(); }

}  // namespace

Parser::Parser(tstring custom_id) : _custom_id(std::move(custom_id)), _wait_start_ns(WaitClockNs()) {}

Parser::~Parser() {
  _script.clear();
  _script.str(tstring{});
  LogOrConsole(kLogInfo,
               fmt::format(L"Parser destroyed. filename: '{}'. id: '{}'", _filepath_from_qor_top, _custom_id));
  LogOrConsole(kLogInfo, L"--------------------------------------\n\n");
}

namespace {
// A script is UTF-8 text; bytes that are not are read as U+FFFD and the script reads on, with one log line.
void ReportInvalidUtf8(const tstring& path, const NStream& stream) {
  const tstring& text = stream.GetWText();
  const auto replaced = std::count(text.begin(), text.end(), L'\uFFFD');
  if (replaced == 0) return;
  const std::string& bytes = stream.getData();
  const std::string_view encoded_replacement = "\xEF\xBF\xBD";
  std::ptrdiff_t written_replacements = 0;
  for (size_t at = bytes.find(encoded_replacement); at != std::string::npos;
       at = bytes.find(encoded_replacement, at + encoded_replacement.size()))
    ++written_replacements;
  if (replaced > written_replacements)
    LogOrConsole(kLogError, fmt::format(L"{} is not UTF-8 text: {} invalid byte sequence(s) read as U+FFFD", path,
                                        replaced - written_replacements));
}
}  // namespace

bool Parser::FitsBeforeDecoding(const tstring& path, const NStream& stream) {
  // The characters the UTF-8 text decodes to (each byte that does not continue a character begins one).
  const std::string& bytes = stream.getData();
  const auto characters = static_cast<uint64_t>(
      std::count_if(bytes.begin(), bytes.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  return DecodeBudget::Fits(DecodeBudget::Kind::script_values, characters * sizeof(wchar_t),
                            "the text of script " + NHelper::ws2s(path));
}

bool Parser::TakeScriptText(const tstring& path, const tstring& text) {
  const uint64_t bytes = text.size() * sizeof(wchar_t);
  if (!DecodeBudget::Fits(DecodeBudget::Kind::script_values, bytes, "the text of script " + NHelper::ws2s(path),
                          _text_charge.Held())) {
    return false;
  }
  _script.clear();
  _script.str(text);
  _text_charge.Set(bytes);
  _bookmark_index.reset();
  _line_marks.Clear();
  return true;
}

std::shared_ptr<Parser> Parser::Create(const tstring& custom_id, const tstring& filepath, ScriptType type) {
  const tstring path = NHelper::ConvertToForwardSlashes(filepath.starts_with(L'/') ? filepath : L"/" + filepath);
  LogClock clock(fmt::format(L"Parser::Create: {}", path), 0.5f);
  std::shared_ptr<NStream> stream;
  if (CStreamLoadMgr::Exists()) {
    stream = CStreamLoadMgr::GetInstance().get_stream(path, StreamLifetime::temporary,
                                                      CStreamLoadMgr::GetPath::read_data_dir);
  }
  if (!stream) {
    LogOrConsole(kLogError, fmt::format(L"{} does not exist", path));
    return nullptr;
  }
  if (!FitsBeforeDecoding(path, *stream)) return nullptr;
  ReportInvalidUtf8(path, *stream);
  std::shared_ptr<Parser> parser = CreateWithContent(custom_id, stream->GetWText(), type);
  if (!parser) return nullptr;
  parser->_filepath_from_qor_top = path;
  LogOrConsole(kLogInfo, L"\n\n--------------------------------------\n");
  LogOrConsole(kLogInfo, fmt::format(L"Parser created. filepath: {}", path));
  return parser;
}

std::shared_ptr<Parser> Parser::CreateWithContent(const tstring& custom_id, const tstring& text, ScriptType type) {
  std::shared_ptr<Parser> parser = std::make_shared<Parser>(custom_id);
  parser->_filepath_from_qor_top = L"UNSET";
  parser->_parser_state = ParserState::PARSE_FIN;
  parser->_script_type = type;
  parser->parsing_scenario.PushNewVal(false);
  if (!parser->TakeScriptText(custom_id, text) || !parser->CheckStreamUsable()) return nullptr;
  return parser;
}

void Parser::setScriptText(const tstring& filepath, const tstring& text) {
  if (!TakeScriptText(filepath, text)) return;
  _path_before_last_replace = _filepath_from_qor_top;
  ++_script_generation;
  _custom_id = NHelper::ConvertToForwardSlashes(filepath);
  _filepath_from_qor_top = _custom_id;
  _data.readlineno = 1;
  parsing_scenario.ClearHistory();
  parsing_scenario.PushNewVal(false);
  LogOrConsole(kLogInfo, fmt::format(L"[Parser::setScriptText] filename: '{}'", _filepath_from_qor_top));
}

void Parser::setParserState(ParserState state) {
  if (state != ParserState::PARSE_CONT && state != ParserState::PARSE_FIN && state != ParserState::PARSE_SCRIPT_FIN) {
    LogOrConsole(kLogInfo,
                 fmt::format(L"setting parser idx: {} to new state: {}", _data.idx, GetParserStateString(state)));
  }
  if (_parser_state == ParserState::PARSE_SCRIPT_FIN) {
    LogOrConsole(kLogWarning,
                 L"[Parser::setParserState] parser state currently: PARSE_SCRIPT_FIN. preventing state change");
    return;
  }
  _parser_state = state;
}

void Parser::SetWaitTime(int ms) {
  if (!qor::LineTrackHelper::IsGameplayMode() || ms < 0) return;
  if (CoreHelper::GetTextReadMethod() == TextReadMethod::read_skip) return;
  _wait_start_ns = WaitClockNs();
  _wait_ms = ms;
  _parser_state = ParserState::WAIT_TIME;
}

bool Parser::GotoLineSafe(int num) { return GotoLine(num < 1 ? 1 : num); }

// Outside gameplay mode the entries after the main parser's line are dropped first; no entry left: false.
bool Parser::IsParsingScenario() { return parsing_scenario.getCurVal(); }

bool Parser::CheckStreamUsable() const {
  if (_script.rdstate() == std::ios_base::goodbit) return true;
  LogOrConsole(kLogWarning,
               fmt::format(L"[Parser] SCRIPT CORRUPTED OR NOT LOADED!!! filepath: '{}'", _filepath_from_qor_top));
  return false;
}

bool Parser::ScriptReplacedSince(uint32_t generation) const {
  if (_script_generation == generation) return false;
  return _script_generation - generation > 1 || _filepath_from_qor_top != _path_before_last_replace;
}

void Parser::ReadNextLine() { _script.getline(_cur_line); }

int64_t Parser::WaitElapsedMs() const { return (WaitClockNs() - _wait_start_ns) / 1'000'000; }

// The wait ends once its whole milliseconds have passed, that is at its length to the nanosecond: what is left is
// counted to there, not to the next whole millisecond (a sleep to that would end the wait late).
double Parser::TimedWaitLeftMs() const {
  const int64_t left_ns = static_cast<int64_t>(_wait_ms) * 1'000'000 - (WaitClockNs() - _wait_start_ns);
  return left_ns > 0 ? static_cast<double>(left_ns) / 1e6 : 0.0;
}

void Parser::EndTimedWait() {
  _parser_state = ParserState::PARSE_CONT;
  _wait_start_ns = WaitClockNs();
  _wait_ms = 0;
}

}  // namespace qor
