// A parser's save form: the `Parser` element with its attributes, the object names and stacked scripts it waits
// for and its local variables; the parser is rebuilt by loading its script again and walking to the saved line
// (from a running parser's line marks when it holds the same text). Also the read tracker's ranges per script.
#include <fmt/xchar.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/Parser/ReadTrackerStore.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "89.Misc/Helper_xml_known.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"
#include "90.Utility/Time/SteadyClock.h"

namespace qor {

namespace {

using NHelperXML::ToTString;
using NHelperXML::ToXmlText;

constexpr int kLastParserState = static_cast<int>(ParserState::ENGINE_STATE_YIELD);
constexpr int kLastScriptType = static_cast<int>(ScriptType::PARALLEL_SCRIPT);

void SetText(pugi::xml_node node, const char* name, const tstring& value) {
  node.append_attribute(name).set_value(ToXmlText(value).c_str());
}

void SetInt(pugi::xml_node node, const char* name, int value) { node.append_attribute(name).set_value(value); }

void SetBool(pugi::xml_node node, const char* name, bool value) {
  node.append_attribute(name).set_value(value ? "true" : "false");
}

// An integer attribute: a missing one reads as `missing`; one that is there but not a whole number in the int
// range is a damaged save, never 0.
std::optional<int> ReadInt(pugi::xml_node node, const char* name, int missing = 0) {
  const pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) return missing;
  const std::string_view text = attribute.value();
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  int value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || first == last) {
    LogOrConsole(kLogError, fmt::format(L"saved parser: '{}' is not a number: '{}'", ToTString(name),
                                        ToTString(attribute.value())));
    return std::nullopt;
  }
  return value;
}

}  // namespace

bool Parser::SaveToData(pugi::xml_node parsers_node) {
  pugi::xml_node node = parsers_node.append_child("Parser");
  SetText(node, "starting_point", _data.starting_point);
  SetText(node, "script_custom_id", _custom_id);
  SetText(node, "script_filepath", _filepath_from_qor_top);
  SetInt(node, "readlineno", _data.readlineno);
  SetInt(node, "_previous_command_result", static_cast<int>(_previous_command_result.getCurVal(true)));
  SetInt(node, "script_type", static_cast<int>(_script_type));
  SetInt(node, "parser_state", static_cast<int>(_parser_state));
  SetBool(node, "parsing_scenario", parsing_scenario.getCurVal(true));
  SetText(node, "wait_btn_prefix", wait_btn_prefix.getCurVal(true));
  SetBool(node, "using_macros", _data.using_macros.getCurVal(true));
  SetInt(node, "source_script_id", _data.source_script_id);
  SetInt(node, "unique_id", _data.unique_id);
  // What is left of a timed wait, so that it goes on for that long after a load.
  if (_parser_state == ParserState::WAIT_TIME)
    SetInt(node, "wait_time_left_ms", static_cast<int>(std::clamp<int64_t>(_wait_ms - WaitElapsedMs(), 0, _wait_ms)));

  pugi::xml_node names = node.append_child("_wait_obj_names");
  for (const tstring& name : _wait_obj_names.getCurVal(true)) SetText(names.append_child("name"), "val", name);
  pugi::xml_node branches = node.append_child("waiting_for_branch_script_ids");
  for (const int32_t id : _data.waiting_for_branch_script_ids) SetInt(branches.append_child("name"), "val", id);

  // A loop whose passes are left goes on after a load where it stood.
  ForRunLoops::SaveToData(for_run_loops, node);

  pugi::xml_node vars_node = node.append_child("Variables");
  for (const auto& [name, var] : _vars.getCurVal(true)) {
    if (var.range != VNVarRange::TEMP_LOCAL) {
      TECORE_REPORT_FAILED("varPair.second.range == VNVarRange::TEMP_LOCAL");
      return false;
    }
    if (!var.SaveObjToData(vars_node, name)) {
      TECORE_REPORT_FAILED("varPair.second.SaveObjToData(varsNode, varPair.first.c_str())");
      return false;
    }
  }
  return true;
}

// Save data comes from the player's write directory: a state or script type outside the known values is
// refused rather than stored, and the script path goes through the stream manager's confinement.
std::shared_ptr<Parser> Parser::CreateFromData(pugi::xml_node parser_node) {
  if (std::string_view(parser_node.name()) != "Parser") {
    TECORE_REPORT_FAILED("tstring(parser_node.name()) == L\"Parser\"");
    return nullptr;
  }
  // Every number is read before anything is built: a damaged field refuses the parser.
  const std::optional<int> script_type = ReadInt(parser_node, "script_type");
  const std::optional<int> parser_state = ReadInt(parser_node, "parser_state");
  const std::optional<int> readlineno = ReadInt(parser_node, "readlineno");
  const std::optional<int> previous_result = ReadInt(parser_node, "_previous_command_result");
  const std::optional<int> source_script_id = ReadInt(parser_node, "source_script_id");
  const std::optional<int> unique_id = ReadInt(parser_node, "unique_id");
  const std::optional<int> wait_left_ms = ReadInt(parser_node, "wait_time_left_ms", -1);
  std::deque<ForRunLoops::Loop> loops;
  if (!ForRunLoops::LoadFromData(parser_node, loops)) return nullptr;
  std::vector<int32_t> branch_ids;
  for (pugi::xml_node child : parser_node.child("waiting_for_branch_script_ids").children()) {
    const std::optional<int> id = ReadInt(child, "val");
    if (!id) return nullptr;
    branch_ids.push_back(*id);
  }
  if (!script_type || !parser_state || !readlineno || !previous_result || !source_script_id || !unique_id ||
      !wait_left_ms)
    return nullptr;
  if (*script_type < 0 || *script_type > kLastScriptType || *parser_state < 0 || *parser_state > kLastParserState) {
    LogOrConsole(kLogError, fmt::format(L"saved parser has an unknown script type ({}) or parser state ({})",
                                        *script_type, *parser_state));
    return nullptr;
  }
  std::shared_ptr<Parser> obj =
      Create(ToTString(parser_node.attribute("script_custom_id").value()),
             ToTString(parser_node.attribute("script_filepath").value()), static_cast<ScriptType>(*script_type));
  if (!obj) {
    TECORE_REPORT_FAILED("obj");
    return nullptr;
  }
  Data& data = obj->_data;
  data.starting_point = ToTString(parser_node.attribute("starting_point").value());
  // Made again beside a running parser of the same text, the walk to the saved line starts at that one's marks.
  if (CParserMgr::Exists()) {
    for (const std::shared_ptr<Parser>& running : CParserMgr::GetInstance().GetParsers())
      if (running && obj->TakeLineMarksOf(*running)) break;
  }
  obj->GotoLineSafe(*readlineno + 1);

  obj->_previous_command_result.PushNewVal(static_cast<CommandResult>(*previous_result));
  obj->setParserState(static_cast<ParserState>(*parser_state));
  // A timed wait goes on for what was left of it (a save without that ends it at the next update).
  if (obj->_parser_state == ParserState::WAIT_TIME && *wait_left_ms > 0) obj->SetWaitTime(*wait_left_ms);
  obj->parsing_scenario.PushNewVal(parser_node.attribute("parsing_scenario").as_bool());
  obj->wait_btn_prefix.PushNewVal(ToTString(parser_node.attribute("wait_btn_prefix").value()));
  data.using_macros.PushNewVal(parser_node.attribute("using_macros").as_bool());

  std::unordered_set<tstring>& names = obj->_wait_obj_names.getCurValToModify();
  for (pugi::xml_node child : parser_node.child("_wait_obj_names").children())
    names.insert(ToTString(child.attribute("val").value()));
  data.source_script_id = *source_script_id;
  data.unique_id = *unique_id;
  data.waiting_for_branch_script_ids.insert(branch_ids.begin(), branch_ids.end());
  obj->for_run_loops = std::move(loops);

  obj->_vars.DiscardFutureEntries();
  Vars& vars = obj->_vars.getCurValToModify();
  for (pugi::xml_node child : parser_node.child("Variables").children())
    vars[ToTString(child.attribute("name").value())] = VNVar::CreateFromData(child);
  return obj;
}

}  // namespace qor

// ---- the read tracker's record in the global save file ----
namespace qor {

namespace {

// The `Script` element of the tracker for that path, or an empty node.
pugi::xml_node FindTrackerScript(pugi::xml_node tracker, const std::string& path) {
  for (pugi::xml_node script : tracker.children("Script"))
    if (path == script.attribute("name").value()) return script;
  return {};
}

// Replaces the script's element with one holding the ranges, after every other script's.
void WriteTrackerScript(pugi::xml_node tracker, const std::string& path, const ReadTrackerStore::Ranges& ranges) {
  if (const pugi::xml_node old = FindTrackerScript(tracker, path)) tracker.remove_child(old);
  pugi::xml_node script = tracker.append_child("Script");
  script.append_attribute("name").set_value(path.c_str());
  for (const auto& [start, end] : ranges) {
    pugi::xml_node range = script.append_child("start-end");
    range.append_attribute("start").set_value(start);
    range.append_attribute("end").set_value(end);
  }
}

// Records kept since the file was last written, by script path in the order they were last kept (so that the
// file's elements come out in the order one write per jump gave them), and when the oldest of them was kept.
struct KeptRecords {
  std::vector<std::pair<std::string, ReadTrackerStore::Ranges>> scripts;
  ReadTrackerStore::Clock::time_point oldest{};
};

KeptRecords& Kept() {
  static KeptRecords kept;
  return kept;
}

// The global save file as a save of a script's record last found it in place (the merge gave back the very bytes
// stored, so nothing was written): those bytes, and that record. While the file still holds exactly those bytes,
// a save of the same record would find them in place again, and the record reads back as those ranges: neither
// needs the file parsed. Saves write it from the stream manager's writer thread, loads read it on the main one.
struct FileInPlace {
  std::mutex mutex;
  bool known = false;
  std::string stored;
  std::string script_path;
  ReadTrackerStore::Ranges ranges;
};

FileInPlace& InPlace() {
  static FileInPlace in_place;
  return in_place;
}

bool HoldsInPlace(const std::string& stored, const std::string& script_path, const ReadTrackerStore::Ranges* ranges,
                  ReadTrackerStore::Ranges* ranges_in_place = nullptr) {
  FileInPlace& in_place = InPlace();
  std::lock_guard lock(in_place.mutex);
  if (!in_place.known || in_place.stored != stored || in_place.script_path != script_path) return false;
  if (ranges && in_place.ranges != *ranges) return false;
  if (ranges_in_place) *ranges_in_place = in_place.ranges;
  return true;
}

void ReportTrackerCheck(const std::string& what) { CRenderMgr::ReportFrameCheck("read tracker check: " + what); }

void LogSaved(const tstring& script) {
  LogOrConsole(kLogInfo, fmt::format(L"\n\n[Parser::SaveCurReadlineTracker] saved. filename: {}\n\n", script));
}

}  // namespace

namespace ReadTrackerStore {

void KeepCurrentOf(Parser& parser) {
  if (!qor::LineTrackHelper::IsGameplayMode() || !parser.IsMainParser()) return;
  KeptRecords& kept = Kept();
  if (kept.scripts.empty()) kept.oldest = qor::SteadyNow();
  std::string path = ToXmlText(parser.getCurScriptFilepath());
  std::erase_if(kept.scripts, [&path](const auto& record) { return record.first == path; });
  kept.scripts.emplace_back(std::move(path), parser.GetData().readline_tracker);
}

const Ranges* Find(const std::string& script_path) {
  for (const auto& [path, ranges] : Kept().scripts)
    if (path == script_path) return &ranges;
  return nullptr;
}

bool HasKept() { return !Kept().scripts.empty(); }

bool WriteIfDue(Clock::time_point now) {
  if (!HasKept() || now - Kept().oldest < kWriteDelay) return false;
  return WriteKept();
}

bool WriteKept() {
  if (!HasKept()) return true;
  SaveOfParser save;
  save.due = true;
  save.file = NHelperXML::GetGlobalSaveFilepath();
  save.kept = std::move(Kept().scripts);
  Kept().scripts.clear();
  return WriteSave(save, false);
}

bool TakeSaveOf(Parser& parser, SaveOfParser& save) {
  save = {};
  if (!qor::LineTrackHelper::IsGameplayMode()) return true;
  if (parser.GetData().idx != 0) return false;
  save.due = true;
  save.file = NHelperXML::GetGlobalSaveFilepath();
  save.kept = std::move(Kept().scripts);
  Kept().scripts.clear();
  save.shown_name = parser.getCurScriptFilepath();
  save.script_path = ToXmlText(save.shown_name);
  save.ranges = parser.GetData().readline_tracker;
  return true;
}

void RememberInPlace(const std::string& stored, const std::string& script_path, const Ranges& ranges) {
  FileInPlace& in_place = InPlace();
  std::lock_guard lock(in_place.mutex);
  in_place.known = true;
  in_place.stored = stored;
  in_place.script_path = script_path;
  in_place.ranges = ranges;
}

void ForgetInPlace() {
  FileInPlace& in_place = InPlace();
  std::lock_guard lock(in_place.mutex);
  in_place.known = false;
  in_place.stored.clear();
  in_place.script_path.clear();
  in_place.ranges.clear();
}

bool WriteSave(const SaveOfParser& save, bool with_current_script) {
  if (!save.due || (!with_current_script && save.kept.empty())) return true;
  const tstring& filepath = save.file;
  pugi::xml_document doc;
  // Read once: the save below compares with these bytes instead of reading the file again. The current script's
  // record alone, saved into the file as it was last found in place, leaves it as it is: no parse, no merge (the
  // checking mode merges all the same and reports a file that would change).
  const bool record_alone = with_current_script && save.kept.empty();
  bool in_place = false;
  std::string stored;
  NHelperXML::LoadFile_FromWriteDirectoryUnlessKnown(doc, filepath, &stored, [&](const std::string& bytes) {
    in_place = record_alone && !NHelperXML::IsMarkedToKeepAside(filepath) &&
               HoldsInPlace(bytes, save.script_path, &save.ranges);
    return in_place && !CRenderMgr::check_unchanged_frames;
  });
  if (in_place && !CRenderMgr::check_unchanged_frames) {
    if (NHelperXML::KeepStoredAsSaved(filepath, stored)) {
      LogSaved(save.shown_name);
      return true;
    }
    // Marked to be kept aside meanwhile: saved the plain way.
    NHelperXML::LoadFile_FromWriteDirectory(doc, filepath, stored);
  }
  pugi::xml_node tracker = NHelperXML::getOrAddChild(doc, "ReadTracker");
  for (const auto& [path, ranges] : save.kept) WriteTrackerScript(tracker, path, ranges);
  if (with_current_script) WriteTrackerScript(tracker, save.script_path, save.ranges);
  bool found_in_place = false;
  const bool saved = NHelperXML::SaveFile(doc, filepath, stored, found_in_place);
  if (in_place && !found_in_place)
    ReportTrackerCheck(fmt::format("'{}' was taken to hold the record of '{}' already, but saved plainly it changed",
                                   NHelper::ws2s(filepath), save.script_path));
  if (saved && found_in_place && record_alone) RememberInPlace(stored, save.script_path, save.ranges);
  // Said once the file holds them; SaveFile has said why it does not.
  if (saved) {
    for (const auto& kept : save.kept) LogSaved(ToTString(kept.first.c_str()));
    if (with_current_script) LogSaved(save.shown_name);
  }
  return saved;
}

}  // namespace ReadTrackerStore

bool Parser::LoadCurReadlineTracker() {
  _data.readline_tracker.clear();
  const std::string path = ToXmlText(_filepath_from_qor_top);
  // A record kept since the last write is newer than the file's.
  if (const ReadTrackerStore::Ranges* kept = ReadTrackerStore::Find(path)) {
    _data.readline_tracker = *kept;
  } else {
    // The record of a file as a save last found it in place is those ranges (the checking mode reads the file all
    // the same and reports a difference).
    pugi::xml_document doc;
    std::optional<ReadTrackerStore::Ranges> in_place;
    if (!NHelperXML::LoadFile_FromWriteDirectoryUnlessKnown(
            doc, NHelperXML::GetGlobalSaveFilepath(), nullptr, [&path, &in_place](const std::string& bytes) {
              ReadTrackerStore::Ranges ranges;
              if (HoldsInPlace(bytes, path, nullptr, &ranges)) in_place = std::move(ranges);
              return in_place.has_value() && !CRenderMgr::check_unchanged_frames;
            }))
      return false;
    if (in_place && !CRenderMgr::check_unchanged_frames) {
      _data.readline_tracker = std::move(*in_place);
    } else {
      const pugi::xml_node script = FindTrackerScript(NHelperXML::getOrAddChild(doc, "ReadTracker"), path);
      if (!script) {
        if (in_place)
          ReportTrackerCheck(fmt::format("the record of '{}' was taken to be in the file, but it is not", path));
        return false;
      }
      for (pugi::xml_node range : script.children()) {
        if (range.type() != pugi::node_element) continue;
        const int32_t end = range.attribute("end").as_int(0);
        _data.readline_tracker.emplace(range.attribute("start").as_int(0), end);
      }
      if (in_place && *in_place != _data.readline_tracker)
        ReportTrackerCheck(
            fmt::format("the record of '{}' was taken as found in place, but read plainly it differs", path));
    }
  }
  LogOrConsole(kLogInfo,
               fmt::format(L"\n\n[Parser::LoadCurReadlineTracker] loaded. filename: {}\n\n", _filepath_from_qor_top));
  return true;
}

// Every other script's ranges and the global variables of the file are kept; a file that exists but cannot be
// read is kept beside as .bak by SaveFile before it is replaced. Records kept by jumps go with this write.
bool Parser::SaveCurReadlineTracker() {
  ReadTrackerStore::SaveOfParser save;
  if (!ReadTrackerStore::TakeSaveOf(*this, save)) return false;
  ReadTrackerStore::WriteSave(save);
  return true;
}

}  // namespace qor
