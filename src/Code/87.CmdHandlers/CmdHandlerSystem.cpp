// The system commands: the window through the host and the settings file, the desktop opener, the end of the
// game, the editor's breakpoint, the voice play type and the global information file; the switches and filters
// of the system variables; the registration of script events.
#include "87.CmdHandlers/CmdHandlerSystem.h"

#include <fmt/xchar.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <system_error>

#include "00.Core/App/MyAppAbstract.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/Obj.h"
#include "80.Obj/00/StateObj.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/VNLayerMgr/ScriptEvents.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "89.Misc/SettingNames.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"
#include "90.Utility/Platform/DesktopOpen.h"
#include "90.Utility/Platform/DesktopRunKinds.h"

namespace NCommands {

namespace {

using qor::CoreHelper::CoreVars;
using qor::CoreHelper::SysVars;

using qor::LineTrackHelper::IsGameplayMode;
// Several commands branch on this: screen is refused outside the player, endGame is ignored there,
// and breakpoint works only there.
bool IsPlayer() { return CoreVars().run_mode == NConstants::kPlayerRunMode; }

using CommandHelper::LeadingIntArg;

using CommandHelper::IsNumberAt;

// Missing nodes are created on the way down, so merely reading a setting can add empty sections to
// the document. They reach the file only if the caller saves it. The returned node is a handle
// into doc and must not outlive it.
pugi::xml_node SectionOf(pugi::xml_document& doc, std::string_view section) {
  return NHelperXML::getOrAddChild(NHelperXML::getOrAddChild(doc, "Ferrowin"), section);
}

// A bool switch of the system variables, set at the current line.
CommandResult SetSwitch(const ParseInfo& info, qor::LineTrackVar<bool> qor::SysVars::*member) {
  // The size test comes first so that tokens[1] exists. The bool test matters because the value is
  // later read with isTrueToken, which on its own would not tell a wrong word from "false".
  if (info.tokens.size() < 2 || !NHelper::checkTokenIsBool(info.tokens[1]))
    return CommandResult::failure_invalid_tokens;
  // The system variables are reached only after this test, so a line that arrives before they
  // exist changes nothing.
  if (!qor::CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;
  (SysVars().*member).PushNewVal(NHelper::isTrueToken(info.tokens[1]));
  return CommandResult::success;
}

// Shared by clearRGB and windowClearRGB, which differ only in the member they pass. The colour is
// read from token 1 onwards, and a failed parse returns before any value is pushed.
CommandResult SetColour(const ParseInfo& info, qor::LineTrackVar<CoreMath::Colour> qor::SysVars::*member) {
  const NHelper::ColourFromTokens colour = NHelper::getColourFromTokens(info.tokens, 1);
  if (colour.parseFailed) return CommandResult::failure_invalid_tokens;
  if (!qor::CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;
  (SysVars().*member).PushNewVal(colour.parsedColour);
  return CommandResult::success;
}

// A distance filter measures from the object's place, so the object needs a transform in its current state.
bool HasTransform(qor::NObj& obj) { return obj.GetAbstractState().HasComponent<qor::CTransform>(); }

// "object distance": a distance filter around the named object. The square is computed in floating point and
// kept within the 32-bit range (a large distance filters nothing rather than wrapping to a negative square).
CommandResult SetDistanceFilter(const ParseInfo& info,
                                qor::LineTrackVar<qor::SysVars::DistanceFilterObj> qor::SysVars::*member) {
  // The line must carry a name: at() throws std::out_of_range when token 1 is missing.
  const tstring& name = info.tokens.at(1);
  const std::shared_ptr<qor::NObj> obj = qor::CObjHelper::getObjWithName(name);
  if (!obj) {
    LogError(fmt::format(L"obj: '{}' doesn't exist.", name));
    return CommandResult::failure_invalid_tokens;
  }
  if (!HasTransform(*obj)) {
    LogError(fmt::format(L"obj: '{}' doesn't have transform.", name));
    return CommandResult::failure_invalid_tokens;
  }
  if (!IsNumberAt(info.tokens, 2)) return CommandResult::failure_invalid_tokens;
  // Converting before multiplying keeps the square from overflowing. 300 gives 90000; 50000 gives
  // 2500000000, which the next line cuts to 2147483647. The cap takes effect from a distance of
  // 46341 upwards. A negative distance gives the same square as its positive twin.
  const double distance = static_cast<double>(LeadingIntArg(info.tokens[2]));
  const double square = std::min(distance * distance, static_cast<double>(std::numeric_limits<int32_t>::max()));
  qor::SysVars::DistanceFilterObj filter;
  // The filter keeps the object's name, not the pointer found above, so it does not prolong the
  // object's life.
  filter.name = name;
  // The cap above makes this cast well defined; converting a double outside the int32_t range is
  // undefined behaviour in C++.
  filter.distance_squared = static_cast<int32_t>(square);
  filter.includes_z = false;
  (SysVars().*member).PushNewVal(filter);
  return CommandResult::success;
}

// ---- screen ----

// The settings' integer attribute; a missing one is added (empty).
int32_t IntAttribute(pugi::xml_node section, std::string_view key) {
  // An attribute that was just added is empty and reads as 0, which the size checks in this file
  // treat as "not set".
  return NHelperXML::getOrAddAttribute(section, key).first.as_int(0);
}

// The size a `screen` line asks for: its own two numbers, else the saved window size, else the render size.
std::optional<CoreApp::MyAppAbstract::Size> ScreenSize(const ParseInfo& info, pugi::xml_document& doc) {
  // Both numbers must be present and positive to count. "screen 1 1280" and "screen 1 0 720"
  // therefore both go on to the saved size instead of failing.
  if (IsNumberAt(info.tokens, 2) && IsNumberAt(info.tokens, 3)) {
    const CoreApp::MyAppAbstract::Size given{LeadingIntArg(info.tokens[2]), LeadingIntArg(info.tokens[3])};
    if (given.x > 0 && given.y > 0) return given;
  }
  const pugi::xml_node game_settings = SectionOf(doc, "GameSettings");
  const CoreApp::MyAppAbstract::Size saved{IntAttribute(game_settings, "vn_win_width"),
                                           IntAttribute(game_settings, "vn_win_height")};
  if (saved.x > 0 && saved.y > 0) return saved;
  const pugi::xml_node settings = SectionOf(doc, "Settings");
  const CoreApp::MyAppAbstract::Size render{IntAttribute(settings, qor::SettingName::kWidth),
                                            IntAttribute(settings, qor::SettingName::kHeight)};
  // The last fallback. Negative sizes are caught here as well as zero, and the empty result makes
  // Execute_screen return before it writes anything.
  if (render.x < 1 || render.y < 1) {
    LogError(L"settings: Width == 0 || Height == 0");
    return std::nullopt;
  }
  return render;
}

// The host's window mode for a script's mode; none for a mode the engine does not know.
std::optional<int> HostWindowMode(int32_t mode) {
  // This switch also decides which modes count as known, since IsKnownWindowMode and
  // Execute_screen both ask it. A case added here is accepted in both places; the log text in
  // Execute_screen that names the range 0 to 4 has to follow by hand.
  switch (mode) {
    case 1:
      return 1;
    case 0:
    case 3:
      return 4;
    case 2:
    case 4:
      return 3;
    default:
      return std::nullopt;
  }
}

// The number test runs first, so text is never passed on to be parsed. "7" passes that test but
// has no host mode, so it is unknown too.
bool IsKnownWindowMode(const tstring& mode) {
  return NHelper::checkStringIsNumber(mode) && HostWindowMode(LeadingIntArg(mode)).has_value();
}

// The largest window the host can show; none when it sets no bound.
std::optional<CoreApp::MyAppAbstract::Size> LargestWindow() { return qor::CoreHelper::App().getLargestWindowSize(); }

// Without a bound every size fits, and a size equal to the bound fits as well. A false result
// implies that largest holds a value, and the callers rely on this when they dereference it for
// their log lines.
bool WindowFits(CoreApp::MyAppAbstract::Size size, const std::optional<CoreApp::MyAppAbstract::Size>& largest) {
  return !largest || (size.x <= largest->x && size.y <= largest->y);
}

// Unlike ScreenSize, this does not insist on positive values. If a zero ends up in a screen line,
// ScreenSize passes over it and tries the saved size next.
CoreApp::MyAppAbstract::Size GameSize(pugi::xml_document& doc) {
  const pugi::xml_node settings = SectionOf(doc, "Settings");
  return {IntAttribute(settings, qor::SettingName::kWidth), IntAttribute(settings, qor::SettingName::kHeight)};
}

// ---- open ----

bool StartsWith(const tstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

// Refuses (with its log line) anything but an http(s) address or a regular, non-executable file that stays
// inside the game's data folder once its path is made canonical.
std::optional<std::string> OpenTargetPath(const tstring& target) {
  // Web addresses leave here, before the file checks. The comparison is case-sensitive, so any
  // other spelling of the prefix is handled as a file name.
  if (StartsWith(target, L"http://") || StartsWith(target, L"https://")) return NHelper::ws2s(target);

  // The return type is spelled out so that each refusal can log its reason and return the empty
  // result in a single statement.
  const auto refuse = [&target](const wchar_t* why) -> std::optional<std::string> {
    LogError(fmt::format(L"open refused: '{}' {}", target, why));
    return std::nullopt;
  };
  // A null character inside the name would end the C string given to stat early, so the checks
  // would look at a shorter path than the one asked for.
  if (target.empty() || target.find(L'\0') != tstring::npos) return refuse(L"is not a file name");
  namespace fs = std::filesystem;
  const fs::path relative(NHelper::ws2s(target));
  // Joining an absolute path to the folder with operator/ would drop the folder altogether, hence
  // the test before the join.
  if (relative.is_absolute()) return refuse(L"is not inside the data folder");

  std::error_code error;
  // The folder is made canonical too, because the comparison below only works when links and ".."
  // are resolved on both sides. The error_code overload reports failure without throwing.
  const fs::path folder =
      fs::weakly_canonical(fs::path(NHelper::ws2s(CStreamLoadMgr::GetInstance().GetReadDataDirectory())), error);
  if (error) return refuse(L"is not inside the data folder");
  // Resolving before comparing means that "img/../../x" is judged by where it really leads. The
  // weak form accepts a path that does not exist, so a missing file is reported by the stat check
  // instead.
  const fs::path file = fs::weakly_canonical(folder / relative, error);
  if (error) return refuse(L"is not inside the data folder");
  // Paths are compared by whole components. With the folder /game/data, the file
  // /game/data/img/a.png uses up the folder and stops at "img", so it is inside. /game/data2/a.png
  // already differs at "data2", where a plain text prefix would have matched.
  const auto [end_of_folder, end_of_file] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  // The first half catches a path that leaves the folder; the second catches a target that is the
  // folder itself.
  if (end_of_folder != folder.end() || end_of_file == file.end()) return refuse(L"is not inside the data folder");

  struct stat info {};
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return refuse(L"is not a file");
  // One execute bit is enough to refuse, whether it belongs to the owner, the group or others.
  if ((info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) return refuse(L"is an executable file");
  // What the desktop would run or install rather than show, whatever its mode says.
  if (const std::optional<std::string_view> kind = qor::DesktopRunKinds::KindOf(file)) {
    LogError(fmt::format(L"open refused: '{}' is an executable file ({})", target, NHelper::s2ws(std::string(*kind))));
    return std::nullopt;
  }
  // The caller gets the resolved path that went through the checks, not the text written in the
  // script.
  return file.string();
}

// A settings file without this attribute leaves opening allowed. The document is bound next to the
// node because a pugixml node does not own the data it points into.
bool OpenIsDisallowed() {
  auto [settings, doc] = NHelperXML::getConfigSettings();
  return settings.attribute(qor::SettingName::kDisallowOpen).as_bool(false);
}

}  // namespace

// Nothing that a later start could not open is kept: an unknown mode or a window larger than the display (or than
// what the GL context can draw) is refused before the settings are written.
CommandResult Execute_screen(const ParseInfo& info) {
  if (!IsPlayer()) return CommandResult::failure_app_mode_only;
  if (!IsNumberAt(info.tokens, 1)) return CommandResult::failure_invalid_tokens;
  pugi::xml_document doc;
  // Without a readable settings file the command stops here, and the window keeps its present mode
  // and size.
  if (!NHelperXML::LoadConfigFile(doc)) return CommandResult::failure_no_error;

  const int32_t mode = LeadingIntArg(info.tokens[1]);
  const std::optional<int> host_mode = HostWindowMode(mode);
  if (!host_mode) {
    LogError(fmt::format(
        L"screen: unknown window mode {} (known: 0 to 4); the window and the settings stay as they are", mode));
    return CommandResult::failure_error_handled;
  }
  // Looking up the size may add empty nodes to doc, but doc is a local copy, so the refusals below
  // discard them.
  const std::optional<CoreApp::MyAppAbstract::Size> size = ScreenSize(info, doc);
  if (!size) return CommandResult::failure_error_handled;
  // The bound applies to whichever size was chosen, including one taken from the settings rather
  // than from the line.
  if (const std::optional<CoreApp::MyAppAbstract::Size> largest = LargestWindow(); !WindowFits(*size, largest)) {
    LogError(
        fmt::format(L"screen: a window of {} x {} is larger than this display can show ({} x {}); the window and "
                    L"the settings stay as they are",
                    size->x, size->y, largest->x, largest->y));
    return CommandResult::failure_error_handled;
  }

  // The script's own mode number is stored, not the host's. "screen 2 1280 720" saves 2, 1280 and
  // 720, while the host is given mode 3. The saved size then serves later screen lines that carry
  // no numbers.
  const pugi::xml_node game_settings = SectionOf(doc, "GameSettings");
  NHelperXML::getOrAddAttribute(game_settings, "vn_sysWindowMode").first.set_value(static_cast<long long>(mode));
  NHelperXML::getOrAddAttribute(game_settings, "vn_win_width").first.set_value(size->x);
  NHelperXML::getOrAddAttribute(game_settings, "vn_win_height").first.set_value(size->y);
  // A failed save only logs a warning. The window still changes for this run, but the next start
  // reads the old settings.
  if (!NHelperXML::SaveConfigFile(doc)) LogOrConsole(kLogWarning, "config file could not be saved");

  // The narrowing loses nothing, because HostWindowMode has already turned away everything outside
  // 0 to 4.
  CoreVars().window_mode = static_cast<uint8_t>(mode);
  CoreVars().window_size = *size;
  qor::CoreHelper::App().setWindowSizeByMode(*host_mode, *size);
  return CommandResult::success;
}

// Builds a screen line from the saved mode and runs it through Execute_screen, so startup obeys
// the same checks as a script. Two bad settings are repaired first: an unknown mode becomes mode 1
// at the game's size, and a saved size too large for the display is replaced by the game's size
// with the mode kept.
CommandResult Execute_screenAtStart(const tstring& saved_mode) {
  ParseInfo screen;
  screen.tokens = {L"screen", saved_mode.empty() ? tstring(L"1") : saved_mode};
  pugi::xml_document doc;
  // No repair is attempted in these cases; Execute_screen meets the same condition and returns the
  // matching failure code.
  if (!IsPlayer() || !NHelperXML::LoadConfigFile(doc)) return Execute_screen(screen);

  const CoreApp::MyAppAbstract::Size game = GameSize(doc);
  // Numbers on the line take precedence over the saved size in ScreenSize, so adding them is what
  // bypasses a bad saved size.
  const auto with_game_size = [&screen, game](const tstring& mode) {
    screen.tokens = {L"screen", mode, fmt::format(L"{}", game.x), fmt::format(L"{}", game.y)};
  };
  if (!IsKnownWindowMode(screen.tokens[1])) {
    LogOrConsole(kLogWarning, fmt::format(L"settings.xml: the saved window mode '{}' is unknown; the window opens at "
                                          L"the game's size ({} x {})",
                                          screen.tokens[1], game.x, game.y));
    with_game_size(L"1");
    return Execute_screen(screen);
  }
  const pugi::xml_node game_settings = SectionOf(doc, "GameSettings");
  const CoreApp::MyAppAbstract::Size saved{IntAttribute(game_settings, "vn_win_width"),
                                           IntAttribute(game_settings, "vn_win_height")};
  const std::optional<CoreApp::MyAppAbstract::Size> largest = LargestWindow();
  // With 2560 x 1440 saved, a bound of 1920 x 1080 and a game size of 1280 x 720, the line gets
  // 1280 and 720. Execute_screen then saves those, replacing the oversized values. A saved size of
  // zero skips this block and is left to the fallbacks in ScreenSize.
  if (saved.x > 0 && saved.y > 0 && !WindowFits(saved, largest)) {
    LogOrConsole(kLogWarning, fmt::format(L"settings.xml: the saved window size {} x {} is larger than this display "
                                          L"can show ({} x {}); the window opens at the game's size ({} x {})",
                                          saved.x, saved.y, largest->x, largest->y, game.x, game.y));
    // Copied because with_game_size replaces the token list that this string lives in.
    const tstring mode = screen.tokens[1];
    with_game_size(mode);
  }
  return Execute_screen(screen);
}

CommandResult Execute_open(const ParseInfo& info) {
  if (!IsGameplayMode()) return CommandResult::failure_play_mode_only;
  // When opening is disallowed the target is not even looked at. Scripts may react through the
  // kDisallowOpen event; the error is logged only if nothing handled it, and the command counts as
  // successful either way.
  if (OpenIsDisallowed()) {
    const bool handled =
        qor::CVNLayerMgr::Exists() && qor::CVNLayerMgr::GetInstance().TriggerEvent(qor::ScriptEvent::kDisallowOpen, 1);
    if (!handled) LogError(L"open disallowed on this platform");
    return CommandResult::success;
  }
  const tstring target = NHelper::RemoveQuotes(info.tokens.at(1));
  // OpenTargetPath asks this manager for the data folder, so it has to exist before the call.
  if (!CStreamLoadMgr::Exists()) return CommandResult::failure_error_handled;
  const std::optional<std::string> path = OpenTargetPath(target);
  if (!path) return CommandResult::failure_error_handled;
  if (!qor::DesktopOpen::Open(*path)) {
    LogError(fmt::format(L"could not execute: '{}'", target));
    return CommandResult::failure_error_handled;
  }
  return CommandResult::success;
}

CommandResult Execute_endGame(const ParseInfo&) {
  // Success is returned here so that a script tried out in the editor simply carries on past
  // endGame.
  if (!IsPlayer()) {
    LogOrConsole(kLogInfo, "[ExecuteEndGame] EDITOR MODE) IGNORING CMD: endGame.");
    return CommandResult::success;
  }
  LogOrConsole(kLogInfo, "[ExecuteEndGame] APPLICATION MODE) endGame.");
  // This only raises a flag; nothing is torn down inside the command. Blocking the main parser
  // below keeps the script from running further lines before the close happens.
  CoreVars().close_requested = true;
  if (qor::CParserMgr::Exists() && qor::CParserMgr::GetInstance().HasMainParser())
    qor::CParserMgr::GetInstance().MainParser().setParserState(qor::ParserState::FORBID_READ);
  return CommandResult::success;
}

CommandResult Execute_breakpoint(const ParseInfo&) {
  if (IsPlayer() || !IsGameplayMode()) return CommandResult::failure_no_error;
  CoreVars().engineState = qor::EngineState::paused;
  return CommandResult::success;
}

CommandResult Execute_voicePlayType(const ParseInfo& info) {
  if (!IsGameplayMode()) return CommandResult::failure_play_mode_only;
  if (!IsNumberAt(info.tokens, 1)) return CommandResult::failure_invalid_tokens;
  if (!qor::CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;
  const auto play_type = static_cast<qor::VoicePlayMethod>(LeadingIntArg(info.tokens[1]));
  qor::SysVars& sysvars = SysVars();
  // Asking for the current type again returns early, which avoids both a new tracked value and a
  // rewrite of the settings file.
  if (sysvars.sysVoicePlayType.getCurVal() == play_type) return CommandResult::success;

  sysvars.sysVoicePlayType.PushNewVal(play_type);
  sysvars.SyncSystemVars();
  pugi::xml_document doc;
  // The new type is already in effect at this point, so a failure to load the settings means only
  // that it is not stored.
  if (!NHelperXML::LoadConfigFile(doc)) return CommandResult::failure_no_error;
  NHelperXML::getOrAddAttribute(SectionOf(doc, "GameSettings"), "vn_sysVoicePlayType")
      .first.set_value(static_cast<unsigned>(play_type));
  if (!NHelperXML::SaveConfigFile(doc)) LogOrConsole(kLogWarning, "config file could not be saved");
  return CommandResult::success;
}

CommandResult Execute_deleteglobalinfo(const ParseInfo&) {
  if (!IsGameplayMode()) return CommandResult::failure_play_mode_only;
  // Success is returned even when there is no manager to remove the file. Only the file is
  // addressed here; variables already in memory are not touched.
  if (CStreamLoadMgr::Exists()) {
    CStreamLoadMgr::GetInstance().remove(NHelperXML::GetSaveFilepath(NHelperXML::GetGlobalSaveFilepath()),
                                         CStreamLoadMgr::GetPath::write_dir);
  }
  return CommandResult::success;
}

CommandResult Execute_waitSaveDataFetch(const ParseInfo&) { return CommandResult::failure_no_error; }

CommandResult Execute_allowRender(const ParseInfo& info) { return SetSwitch(info, &qor::SysVars::allow_render); }

CommandResult Execute_errorOnNoCommandMatch(const ParseInfo& info) {
  return SetSwitch(info, &qor::SysVars::errorOnNoCommandMatch);
}

CommandResult Execute_objectDepthTest(const ParseInfo& info) { return SetSwitch(info, &qor::SysVars::use_depth_test); }

// Sorting by camera distance cannot be switched on while an automatic shader draws a layer range.
CommandResult Execute_objectSortByCameraZ(const ParseInfo& info) {
  if (info.tokens.size() < 2 || !NHelper::checkTokenIsBool(info.tokens[1]))
    return CommandResult::failure_invalid_tokens;
  if (!qor::CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;
  const bool on = NHelper::isTrueToken(info.tokens[1]);
  // Only switching on is refused; switching off goes through even while such a shader is set. This
  // extra condition is why the command does not use SetSwitch.
  if (on && SysVars().shader_auto_applied.getCurVal().shader) {
    LogError(L"cannot use objectSortByCameraZ when shader_auto_applied true");
    return CommandResult::failure_error_handled;
  }
  SysVars().object_sort_by_camera_z.PushNewVal(on);
  return CommandResult::success;
}

CommandResult Execute_clearRGB(const ParseInfo& info) { return SetColour(info, &qor::SysVars::clear); }

CommandResult Execute_windowClearRGB(const ParseInfo& info) {
  return SetColour(info, &qor::SysVars::windowClearColour);
}

CommandResult Execute_renderFilterObj(const ParseInfo& info) {
  return SetDistanceFilter(info, &qor::SysVars::render_filter_from_obj);
}

CommandResult Execute_collisionFilterObj(const ParseInfo& info) {
  return SetDistanceFilter(info, &qor::SysVars::collision_filter_from_obj);
}

// The range of the topmost screen space, added when it has none yet.
CommandResult Execute_touchFilterRange(const ParseInfo& info) {
  if (!IsNumberAt(info.tokens, 1)) return CommandResult::failure_invalid_tokens;
  if (!qor::CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;
  qor::SysVars& sysvars = SysVars();
  const qor::SysVars::ScreenSpaceStack& stack = sysvars.screenSpaceStack.getCurVal();
  // Needed before back() below, which is undefined on an empty stack.
  if (stack.empty()) return CommandResult::failure_error_handled;
  // The picking manager knows two filters; any other value would be reported at every update step.
  const int32_t range = LeadingIntArg(info.tokens[1]);
  if (range != 0 && range != 1) {
    LogError(
        fmt::format(L"touchFilterRange: {} is not a filter range (0: every touched object, 1: the top one)", range));
    return CommandResult::failure_error_handled;
  }
  const tstring top = stack.back().name;
  // The entry is looked up by the name of the top screen space, so ranges held under other names
  // keep their values.
  sysvars.touchFilterRange.getCurValToModify()[top].range = range;
  return CommandResult::success;
}

CommandResult Execute_event(const ParseInfo& info) {
  // Four tokens are the minimum: the command, the event name, the position and at least one word
  // to run.
  if (info.tokens.size() < 4 || !qor::CVNLayerMgr::Exists()) return CommandResult::failure_invalid_tokens;
  const int32_t type = CommandHelper::IsCmdOptionAt(info.tokens, 2, L"after") ? 1 : 0;
  // The command line was split into tokens along with the rest, so everything from index 3 on is
  // joined again. In "event click after x y", the name is "click", the type is 1 and the text is
  // made from "x" and "y".
  qor::CVNLayerMgr::GetInstance().SetEvent(info.tokens[1], type, NHelper::joinTokens(info.tokens, 3));
  return CommandResult::success;
}

}  // namespace NCommands
