// The variable commands beyond assignment: erasing and clearing variables, emptying containers, saving the global
// and system variables, and running a command line once per integer of a range (its passes: ForRunLoops).
#include <fmt/xchar.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <span>
#include <unordered_set>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/System/VarChecker/VarChecker.h"
#include "87.CmdHandlers/CmdHandlerVar.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/GameStateMgr/GameStateMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/ForRunLoops.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/TweenMgr/Tween/TweenInfo.h"
#include "88.Managers/TweenMgr/TweenHelper.h"
#include "88.Managers/TweenMgr/TweenMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace {

using qor::VNVarRange;

using qor::LineTrackHelper::IsGameplayMode;

// The ranges `eraseVars` refuses to delete. `clearVars` does not ask this function; what it keeps
// is decided by ClearModeKeeps alone.
bool IsProtectedRange(VNVarRange range) {
  static const std::unordered_set<VNVarRange> kProtected{VNVarRange::SYSTEM, VNVarRange::SYSTEM_NON_MODIFABLE};
  return kProtected.contains(range);
}

// Which ranges of the user table a `clearVars` mode keeps.
bool ClearModeKeeps(int64_t mode, VNVarRange range) {
  // Modes 0 and 1 keep the same variables and differ only in what Execute_clearVars does with the
  // saves afterwards. A GLOBAL variable, for example, survives mode 1, is dropped by mode 2, and a
  // mode such as 3 keeps nothing at all.
  if (mode == 0 || mode == 1) return range == VNVarRange::GLOBAL || range == VNVarRange::SYSTEM;
  if (mode == 2) return range == VNVarRange::SYSTEM;
  return false;
}

using CommandHelper::LeadingIntArg;

// The variable of that name, for the change: the source parser's locals first, then the game's variables; the
// value is the current line's copy.
std::shared_ptr<Calc::Token> VariableToChange(const tstring& name, int32_t source_parser_id) {
  if (qor::CParserMgr::Exists()) {
    if (const std::shared_ptr<qor::Parser> parser =
            qor::CParserMgr::GetInstance().FindParserByUniqueId(source_parser_id)) {
      // A local hides a game variable of the same name. The table to modify is asked for only once
      // the name is known to be present, because at() throws on a missing key.
      if (parser->_vars.getCurVal(true).contains(name)) return parser->_vars.getCurValToModify().at(name).value;
    }
  }
  if (!qor::CoreHelper::SysVars_Exists()) return nullptr;
  qor::LineTrackVar<qor::SysVars::UserVars>& user_vars = qor::CoreHelper::SysVars().user_vars;
  if (!user_vars.getCurVal(true).el.contains(name)) return nullptr;
  return user_vars.getCurValToModify().el.at(name).value;
}

}  // namespace

namespace NCommands {

// Works through the names one by one and undoes nothing on an error. With `eraseVars a s b`, where
// `s` is a SYSTEM variable, `a` is already gone when the command stops and `b` is never reached.
CommandResult Execute_eraseVars(const ParseInfo& info) {
  if (!qor::CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;
  qor::VNVarTable& user = qor::CoreHelper::SysVars().user_vars.getCurValToModify().el;
  qor::VNVarTable* locals = nullptr;
  if (qor::CParserMgr::Exists() && qor::CParserMgr::GetInstance().HasMainParser())
    locals = &qor::CParserMgr::GetInstance().CurParser()._vars.getCurValToModify();
  // Naming no variable counts as success, not as a token error.
  if (info.tokens.size() < 2) return CommandResult::success;

  for (size_t i = 1; i < info.tokens.size(); ++i) {
    const tstring& name = info.tokens[i];
    // The game's table is searched first, and the current parser's locals are touched only when
    // the name is not found there. This is the reverse of the order in VariableToChange.
    if (const auto found = user.find(name); found != user.end()) {
      if (IsProtectedRange(found->second.range)) {
        LogError(fmt::format(L"cannot delete var: '{}' with range: '{}'", name,
                             qor::GetVNVarRangeString(found->second.range)));
        return CommandResult::failure_error_handled;
      }
      user.erase(found);
      continue;
    }
    if (locals) locals->erase(name);
  }
  return CommandResult::success;
}

CommandResult Execute_clearVars(const ParseInfo& info) {
  int64_t mode = 0;
  // Only a single numeric argument picks a mode. With no argument, a word that is not a number, or
  // more than one argument, the mode stays 0, so `clearVars 2 x` acts like plain `clearVars`.
  if (info.tokens.size() == 2 && NHelper::checkStringIsNumber(info.tokens[1])) mode = LeadingIntArg(info.tokens[1]);
  // Mode 0 is the one form that also runs outside play. This check comes before anything is
  // cleared, so a refused call leaves all variables as they were.
  if (mode != 0 && !IsGameplayMode()) return CommandResult::failure_app_mode_only;
  if (!qor::CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;

  if (qor::CParserMgr::Exists()) {
    for (const std::shared_ptr<qor::Parser>& parser : qor::CParserMgr::GetInstance().GetParsers())
      parser->_vars.PushNewVal();
  }
  qor::LineTrackVar<qor::SysVars::UserVars>& user_vars = qor::CoreHelper::SysVars().user_vars;
  user_vars.DiscardFutureEntries();
  // The survivors are gathered in a fresh object which is then pushed as the new value, instead of
  // erasing from the current one. Only `el` is carried over; anything else in UserVars starts from
  // its default.
  qor::SysVars::UserVars kept;
  for (const auto& [name, var] : user_vars.getCurVal(false).el) {
    // Entries with an empty name are dropped in every mode, whatever their range.
    if (!name.empty() && ClearModeKeeps(mode, var.range)) kept.el.emplace(name, var);
  }
  // From here on the variables are cleared for good: if removing the saves fails below, the
  // command reports an error but does not bring them back.
  user_vars.PushNewVal(std::move(kept));

  // The saves go with the variables: mode 1 keeps the global save file as it is, mode 2 removes it too.
  if ((mode == 1 || mode == 2) && !qor::CGameStateMgr::RemoveSaveFiles(mode == 1))
    return CommandResult::failure_error_handled;
  return CommandResult::success;
}

CommandResult Execute_clearVarContents(const ParseInfo& info) {
  if (!qor::CoreHelper::SysVars_Exists() || !qor::CVarParserMgr::Exists()) return CommandResult::failure_error_handled;
  // The container emptied below must be the current line's copy, never an earlier line's.
  if (qor::CParserMgr::Exists()) {
    // Called for its effect only, the returned table is ignored. Which table the expression will
    // reach is not known yet, so every parser and the game's table are prepared, and this has to
    // happen before Evaluate hands out the token to be emptied.
    for (const std::shared_ptr<qor::Parser>& parser : qor::CParserMgr::GetInstance().GetParsers())
      parser->_vars.getCurValToModify();
  }
  qor::CoreHelper::SysVars().user_vars.getCurValToModify();

  const size_t word_length = info.tokens.empty() ? 0 : info.tokens.front().size();
  // Cuts the command word off the raw line instead of joining the tokens again, so the expression
  // keeps its own spacing and quotes. For `clearVarContents a[0]` the word is 16 characters long
  // and " a[0]" is evaluated. This relies on the raw line starting with that same word.
  const tstring expression =
      info.line_non_parsed.size() > word_length ? info.line_non_parsed.substr(word_length) : tstring();
  const std::shared_ptr<Calc::Token> container =
      info.tokens.empty() ? nullptr : qor::CVarParserMgr::GetInstance().GetVarParser()->Evaluate(expression, true);
  if (!container) {
    TECORE_REPORT_FAILED("rhs");
    return CommandResult::failure_error_handled;
  }
  // The type tag is checked before the cast, and a null from either falls through to the next
  // test. Clearing `_content` keeps the token object itself, so whoever holds the same token sees
  // the emptied container.
  if (auto* list =
          container->type == Calc::TokenType::LIST ? dynamic_cast<Calc::ListToken*>(container.get()) : nullptr) {
    list->_content.clear();
    return CommandResult::success;
  }
  if (auto* map =
          container->type == Calc::TokenType::HASH_MAP ? dynamic_cast<Calc::HashMapToken*>(container.get()) : nullptr) {
    map->_content.clear();
    return CommandResult::success;
  }
  LogError(L"invalid type");
  return CommandResult::failure_error_handled;
}

CommandResult Execute_saveGlobalVars(const ParseInfo&) {
  if (!IsGameplayMode()) return CommandResult::failure_play_mode_only;
  if (!qor::CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;
  return qor::CoreHelper::SysVars().SaveGlobalVars() ? CommandResult::success : CommandResult::failure_error_handled;
}

// Loads the whole config document, replaces only the children of its settings node and writes
// everything back, so the other sections survive. All changes stay in memory until SaveConfigFile,
// so an earlier return leaves the file untouched.
CommandResult Execute_saveSystemVars(const ParseInfo&) {
  if (!IsGameplayMode()) return CommandResult::failure_play_mode_only;
  if (!qor::CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;
  pugi::xml_document doc;
  if (!NHelperXML::LoadConfigFile(doc)) return CommandResult::failure_error_handled;
  pugi::xml_node game_settings = doc.child("Ferrowin").child("GameSettings");
  // One check covers both levels: in pugixml, asking a missing node for a child gives an empty
  // node again.
  if (!game_settings) {
    TECORE_REPORT_FAILED("varPair.second.SaveObjToData(gameSettings, varPair.first.c_str())");
    return CommandResult::failure_error_handled;
  }
  while (pugi::xml_node child = game_settings.first_child()) game_settings.remove_child(child);

  // By name, so the file reads the same after every save.
  std::vector<const qor::VNVarTable::value_type*> system_vars;
  // Collects pointers to the entries to sort them without copying. They hold only as long as the
  // table is not changed before the loop below is done.
  for (const qor::VNVarTable::value_type& entry : qor::CoreHelper::SysVars().user_vars.getCurVal(true).el)
    if (entry.second.range == VNVarRange::SYSTEM) system_vars.push_back(&entry);
  std::sort(system_vars.begin(), system_vars.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  for (const qor::VNVarTable::value_type* entry : system_vars) {
    // A single variable that cannot be written gives up the whole save, so no partial list reaches
    // the file.
    if (!entry->second.SaveObjToData(game_settings, entry->first)) {
      TECORE_REPORT_FAILED("varPair.second.SaveObjToData(gameSettings, varPair.first.c_str())");
      return CommandResult::failure_error_handled;
    }
  }
  return NHelperXML::SaveConfigFile(doc) ? CommandResult::success : CommandResult::failure_error_handled;
}

CommandResult Execute_varChange(const ParseInfo& info) {
  if (info.tokens.size() < 3 || !NHelper::checkTokensAreNumbers(info.tokens, {2}))
    return CommandResult::failure_invalid_tokens;
  const std::span<const tstring> tokens(info.tokens);
  qor::TweenInfo::Duration duration;
  // The duration is optional: when none can be read from the fourth token on, the
  // default-constructed one stays.
  if (const std::optional<qor::TweenInfo::Duration> read = qor::TweenHelper::getDuration(tokens, 3)) duration = *read;
  const qor::TweenMethod method = qor::TweenHelper::getTweenMethod(info.tokens.back()).second;

  // The variable is looked up here to check that it exists and is a number, and to read its
  // starting value. The tween is given the name and the two numbers, not this token.
  const tstring name = NHelper::RemoveQuotes(info.tokens[1]);
  const std::shared_ptr<Calc::Token> value = VariableToChange(name, info.source_parser_unique_id);
  if (!value) {
    LogError(fmt::format(L"var: '{}' does not exist", name));
    return CommandResult::failure_error_handled;
  }
  if (!value->IsNumber()) {
    LogError(fmt::format(L"var: '{}' type is not a number", name));
    return CommandResult::failure_error_handled;
  }
  const auto current = static_cast<float>(value->number);
  float target = CommandHelper::FloatArg(info.tokens[2]);
  // A command word ending in "2" makes the amount relative. With a current value of 10 and an
  // argument of 5, `varChange2` heads for 15 and `varChange` for 5.
  if (NHelper::endsWithTwo(info.tokens[0])) target += current;

  qor::TweenInfo tween(name, qor::TweenType::VarChange, method, duration, {current}, {target},
                       qor::TweenHelper::isSyncCmd(), false);
  // The manager applies the first step at once: a change of 0 ms is complete when the command returns.
  if (qor::CTweenMgr::Exists()) qor::CTweenMgr::GetInstance().pushExternalTween(std::move(tween));
  return CommandResult::success;
}

CommandResult Execute_forRun(const ParseInfo& info) {
  if (info.tokens.size() < 4 || !NHelper::checkTokensAreNumbers(info.tokens, {1, 2}))
    return CommandResult::failure_invalid_tokens;
  // Everything from the fourth token on is the line to repeat, so it may be written with or
  // without quotes around it.
  const tstring pattern = NHelper::RemoveQuotes(NHelper::joinTokens(info.tokens, 3));
  const int64_t first = LeadingIntArg(info.tokens[1]);
  const int64_t last = LeadingIntArg(info.tokens[2]);
  // The range must grow: `forRun 3 3 ...` and `forRun 5 1 ...` are both refused before any pass
  // runs.
  if (first >= last) return CommandResult::failure_invalid_tokens;

  std::shared_ptr<qor::Parser> parser;
  if (qor::CParserMgr::Exists() && qor::CParserMgr::GetInstance().HasMainParser()) {
    qor::CParserMgr& parsers = qor::CParserMgr::GetInstance();
    parser = parsers.GetParserAtIndex_Optional(parsers.GetCurParserIndex());
  }
  // While the game is played the passes run after the frame's update, a frame's reading budget at a time, and the
  // script reads on once they have all run: a range of any size holds no frame and takes no memory per pass.
  if (IsGameplayMode() && qor::CoreHelper::CoreExists() && parser) {
    // The parser is set waiting before the passes are queued, so the lines after `forRun` see
    // their results. Success here means that the loop was queued; no pass has reported anything
    // yet.
    parser->setParserState(qor::ParserState::WAIT_PARSE_EVENT);
    qor::ForRunLoops::Queue(*parser, {pattern, first, last});
    return CommandResult::success;
  }
  // Without a current parser the passes get -1 as their parser id.
  const int32_t parser_id = parser ? parser->GetData().unique_id : -1;
  // Both ends are included, so `forRun 1 3 ...` runs with 1, 2 and 3. On this path all passes have
  // run when the command returns.
  for (int64_t i = first; i <= last; ++i) qor::ForRunLoops::RunPass(pattern, i, parser_id);
  return CommandResult::success;
}

CommandResult Execute_varChecker(const ParseInfo& info) {
  // At least a name, an expression and one command word are needed. The expression is a single
  // token, while all tokens after it are joined into the command.
  if (info.tokens.size() < 4) return CommandResult::failure_invalid_tokens;
  const tstring name = CommandHelper::StringArg(info.tokens[1]);
  const qor::ObjSearchResult search =
      qor::CObjHelper::searchObjWithName(name, qor::NTypeSet{qor::NType::var_checker}, true);
  if (name.empty() || !search.is_valid_search) return CommandResult::failure_error_handled;

  // The new watcher is created before the old one is destroyed, so when creation fails the
  // existing watcher of that name keeps running.
  std::shared_ptr<qor::NVarChecker> checker =
      qor::NVarChecker::Create(name, info.tokens[2], NHelper::joinTokens(info.tokens, 3));
  if (!checker) return CommandResult::failure_error_handled;
  if (search.foundEntity) search.foundEntity->Destroy();
  if (!qor::CObjMgr::Exists() || !qor::CObjMgr::GetInstance().AddToEntities(checker))
    return CommandResult::failure_error_handled;
  return CommandResult::success;
}

}  // namespace NCommands
