// CVNLayerMgr: start-up from settings.xml, the settings and system-variable load with its write-back,
// and the per-frame step that lets the parsers read on.
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "00.Core/App/MyAppAbstract.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/Obj.h"
#include "80.Obj/System/Dialog/NDialog.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "87.CmdHandlers/CmdHandlerEntryPoints.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "88.Managers/VNLayerMgr/ScriptEvents.h"
#include "88.Managers/VarParserMgr/EngineVars.h"
#include "89.Misc/Helper_xml.h"
#include "89.Misc/SettingNames.h"

namespace qor {

namespace {

// The volume and text system variables that settings.xml keeps, in their load order, with defaults.
struct GameSettingVar {
  const wchar_t* name;
  bool is_switch;
  float number;
};

constexpr GameSettingVar kGameSettingVars[] = {
    {EngineVar::kMasterVolume, false, 100}, {EngineVar::kBgmVolume, false, 100},   {EngineVar::kSfxVolume, false, 100},
    {EngineVar::kVoiceVolume, false, 100},  {EngineVar::kMasterVolumeOn, true, 0}, {EngineVar::kBgmVolumeOn, true, 0},
    {EngineVar::kSfxVolumeOn, true, 0},     {EngineVar::kVoiceVolumeOn, true, 0},  {EngineVar::kTextSpeed, false, 30},
    {EngineVar::kAutoSpeed, false, 50},     {EngineVar::kAutoWait, false, 4500},
};

// Only these two have their value types tested: a wrong type means the stored format is outdated.
constexpr size_t kMasterVolumeRow = 0;
constexpr size_t kMasterVolumeOnRow = 4;

constexpr const char* kOutdatedTypes =
    "vnvars in settings.xml have incorrect types. likely due to update. resetting to default values";
constexpr const char* kConfigNotSaved = "config file could not be saved";

VNVar DefaultOf(const GameSettingVar& row) {
  return row.is_switch ? VNVar(true, VNVarRange::SYSTEM) : VNVar(row.number, VNVarRange::SYSTEM);
}

bool HasValueOfType(const VNVarTable& vars, const wchar_t* name, bool (Calc::Token::*is_type)() const) {
  const auto it = vars.find(name);
  return it != vars.end() && it->second.value && ((*it->second.value).*is_type)();
}

void RemoveChildElements(pugi::xml_node node) {
  while (pugi::xml_node child = node.first_child()) node.remove_child(child);
}

pugi::xml_node SectionOf(pugi::xml_document& doc, std::string_view section) {
  return NHelperXML::getOrAddChild(NHelperXML::getOrAddChild(doc, "Ferrowin"), section);
}

// The newest variable table at the current line, edited where it is kept: loading the settings must not
// record a new line of its own.
VNVarTable& NewestUserVarsInPlace(SysVars& sysvars) {
  sysvars.user_vars.DiscardFutureEntries();
  return sysvars.user_vars.ChangeNewestInPlace().el;
}

// Only ever switches a flag on; the settings never turn one off.
void SwitchOnWhenSet(pugi::xml_node settings, const char* key, bool& flag) {
  if (NHelperXML::getOrAddAttribute(settings, key).first.as_bool()) flag = true;
}

void ReadSettingsSection(pugi::xml_node settings) {
  CoreVariables& vars = CoreHelper::CoreVars();
  vars.NovelTitle = NHelperXML::ToTString(settings.attribute(qor::SettingName::kNovelTitle).value());
  SwitchOnWhenSet(settings, qor::SettingName::kDisplayFps, vars.displayFPS);
  SwitchOnWhenSet(settings, qor::SettingName::kCapUpdateDtToFixedUpdateDt, vars.cap_update_dt_to_fixed_update_dt);

  pugi::xml_attribute folder = NHelperXML::getOrAddAttribute(settings, qor::SettingName::kProjectFolder).first;
  if (std::string_view(folder.value()).empty())
    folder.set_value(NHelperXML::getOrAddAttribute(settings, qor::SettingName::kNovelTitle).first.value());
  vars.sysProjectFolder = NHelperXML::ToTString(folder.value());

  vars.sysMemoryManagementType = static_cast<uint8_t>(
      NHelperXML::getOrAddAttribute(settings, qor::SettingName::kMemoryManagementType).first.as_int(2));
  vars.FixedUpdateMethod = static_cast<uint8_t>(
      NHelperXML::getOrAddAttribute(settings, qor::SettingName::kFixedUpdateMethod).first.as_int(0));
  vars.copy_dialogue_to_clipboard =
      NHelperXML::getOrAddAttribute(settings, qor::SettingName::kCopyDialogueToClipboard).first.as_bool();
  DecodeBudget::ReadSettings(settings);
  const int64_t particles = DecodeBudget::CountFromSetting(
                                qor::SettingName::kMaxParticles,
                                NHelperXML::getOrAddAttribute(settings, qor::SettingName::kMaxParticles).first.value(),
                                CObjMgr::kDefaultMaxLiveParticles)
                                .value_or(CObjMgr::kDefaultMaxLiveParticles);
  if (CObjMgr::Exists()) CObjMgr::GetInstance().max_live_particles = particles;
}

// The values every start and every slot load begins with, whatever the file holds.
void SetFixedSystemVars(VNVarTable& vars) {
  vars[EngineVar::kTextReadVersion] = VNVar(0.0f, VNVarRange::SYSTEM);
  vars[EngineVar::kTextAutoOn] = VNVar(false, VNVarRange::SYSTEM);
  vars[EngineVar::kTextSkipOn] = VNVar(false, VNVarRange::SYSTEM);
  vars[EngineVar::kTextNormalForce] = VNVar(false, VNVarRange::SYSTEM);
}

void ReadPlainGameSettings(pugi::xml_node gameSettings, SysVars& sysvars) {
  sysvars.sysTextSkipMethod = static_cast<int8_t>(gameSettings.attribute("vn_sysTextSkipMethod").as_int(1));
  sysvars.sysVoicePlayType.PushNewVal(gameSettings.attribute("vn_sysVoicePlayType").as_int(1));
}

// The SYSTEM variables replace the stored ones, by name so the file reads the same at every start.
bool WriteSystemVars(pugi::xml_node gameSettings, const VNVarTable& vars) {
  RemoveChildElements(gameSettings);
  std::vector<const VNVarTable::value_type*> system_vars = vars.SystemEntries();
  std::sort(system_vars.begin(), system_vars.end(), [](const auto* a, const auto* b) { return a->first < b->first; });

  for (const VNVarTable::value_type* entry : system_vars) {
    if (!entry->second.SaveObjToData(gameSettings, entry->first)) {
      TECORE_REPORT_FAILED("varPair.second.SaveObjToData(gameSettings, varPair.first.c_str())");
      return false;
    }
  }
  return true;
}

// The read directory's settings file as stored, none when it gives no stream (it is never a scrambled file).
std::optional<std::string> StoredSettingsBytes() {
  if (!CStreamLoadMgr::Exists()) return std::nullopt;
  const tstring filepath = NHelperXML::getConfigFile_filepath_actual(L"settings.xml");
  if (filepath.empty()) return std::nullopt;
  const std::shared_ptr<NStream> stream = CStreamLoadMgr::GetInstance().get_stream_overwriteIfExists(
      filepath, StreamLifetime::temporary, CStreamLoadMgr::GetPath::read_dir);
  if (!stream) return std::nullopt;
  return stream->getData();
}

// A write directory of its own (the per-user folder) keeps the player's part of the settings, GameSettings (the
// volumes and text speeds saveSystemVars wrote, the window the `screen` command chose): the copy taken of the read
// directory's file takes it in place of the game's first values. Only a first start, with no copy there yet, takes
// the read directory's. A copy that does not parse is kept beside as .bak when the settings are written.
void KeepPlayersGameSettings(pugi::xml_document& settings_file) {
  if (!CStreamLoadMgr::Exists()) return;
  CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
  if (streams.GetWriteDirectory().empty() || streams.GetWriteDirectory() == streams.GetReadDirectory()) return;
  const tstring filepath = NHelperXML::getConfigFile_filepath_actual(L"settings.xml");
  pugi::xml_document players;
  if (filepath.empty() || !NHelperXML::LoadFile_FromWriteDirectory(players, filepath)) return;
  const pugi::xml_node kept = players.child("Ferrowin").child("GameSettings");
  if (!kept) return;
  pugi::xml_node ferrowin = NHelperXML::getOrAddChild(settings_file, "Ferrowin");
  if (const pugi::xml_node game = ferrowin.child("GameSettings")) {
    ferrowin.insert_copy_after(kept, game);
    ferrowin.remove_child(game);
  } else {
    ferrowin.append_copy(kept);
  }
}

// The parser that auto and skip reading move on: the one nearest the top that waits for the player to read on,
// else the current one (a side script may be current while the story waits).
Parser& ReadingParser() {
  CParserMgr& parsers = CParserMgr::GetInstance();
  Parser* waiting = parsers.FindWaitingParser(ParserState::PARSE_FIN);
  return waiting ? *waiting : parsers.CurParser();
}

void SaveConfigOrWarn(const pugi::xml_document& doc) {
  if (!NHelperXML::SaveConfigFile(doc)) LogOrConsole(kLogWarning, kConfigNotSaved);
}

}  // namespace

bool CVNLayerMgr::Init() {
  pugi::xml_document doc;
  if (!NHelperXML::LoadConfigFile(doc)) {
    TECORE_REPORT_FAILED("NHelperXML::LoadConfigFile(ConfigFile)");
    return false;
  }
  if (!LoadSettings()) return false;
  // The document read before LoadSettings rewrote the write directory's copy.
  const pugi::xml_node settings = doc.child("Ferrowin").child("Settings");

  CParserMgr::DestroyInstance();
  CParserMgr::CreateInstance();
  if (!CParserMgr::GetInstance().Init(
          NHelperXML::ToTString(settings.attribute(qor::SettingName::kInitialScript).value()))) {
    TECORE_REPORT_FAILED("CParserMgr::GetInstance().Init(initial_script)");
    return false;
  }
  CParserMgr::GetInstance().CurParser().setParserState(ParserState::PARSE_CONT);

  const CoreApp::MyAppAbstract::Size resolution{settings.attribute(qor::SettingName::kWidth).as_int(0),
                                                settings.attribute(qor::SettingName::kHeight).as_int(0)};
  if (!CoreHelper::App().setAppResolution(resolution)) return false;

  // The saved window mode (1, a window, when none is saved); only the player's host acts on it.
  NCommands::Execute_screenAtStart(NHelperXML::getOrAddAttribute_fromConfigGameSetting(EngineVar::kWindowMode));
  if (!NDialog::Exists()) NDialog::CreateInstance();
  return true;
}

struct CVNLayerMgr::SettingsFile {
  // The file's bytes as stored when it was parsed; empty when they could not be had, and then nothing is kept.
  std::string stored;
  bool kept = false;
  pugi::xml_document read;
  pugi::xml_document saved;
  bool saved_made = false;
};

CVNLayerMgr::CVNLayerMgr() = default;
CVNLayerMgr::~CVNLayerMgr() = default;

pugi::xml_document* CVNLayerMgr::SettingsAsRead() {
  std::optional<std::string> stored = StoredSettingsBytes();
  if (stored && _settings_file && _settings_file->kept && _settings_file->stored == *stored)
    return &_settings_file->read;
  _settings_file = std::make_unique<SettingsFile>();
  if (!NHelperXML::LoadConfigFile_FromReadDirectory(_settings_file->read)) {
    _settings_file.reset();
    return nullptr;
  }
  _settings_file->kept = stored.has_value();
  if (stored) _settings_file->stored = std::move(*stored);
  return &_settings_file->read;
}

bool CVNLayerMgr::CopySettingsAsSaved(const pugi::xml_document& read, pugi::xml_document& copy) {
  // The settings read again add nothing to a completed file, so its saved form stays the same.
  if (_settings_file && _settings_file->kept && _settings_file->saved_made) {
    copy.reset(_settings_file->saved);
    return true;
  }
  if (!NHelperXML::CopyAsSaved(read, copy)) return false;
  if (_settings_file && _settings_file->kept) {
    _settings_file->saved.reset(copy);
    _settings_file->saved_made = true;
  }
  return true;
}

bool CVNLayerMgr::LoadSettings() {
  SysVars& sysvars = CoreHelper::SysVars();
  VNVarTable& vars = NewestUserVarsInPlace(sysvars);

  pugi::xml_document* read = SettingsAsRead();
  if (read == nullptr) {
    TECORE_REPORT_FAILED("NHelperXML::LoadConfigFile_FromReadDirectory(ConfigFile)");
    return false;
  }
  pugi::xml_document& doc = *read;
  ReadSettingsSection(SectionOf(doc, "Settings"));

  // The completed file, as the write directory holds it once written, takes the system variables; it is written
  // once, with them. Without them it is written as completed.
  pugi::xml_document settings_file;
  if (!CopySettingsAsSaved(doc, settings_file)) {
    SaveConfigOrWarn(doc);
    _settings_file.reset();
    TECORE_REPORT_FAILED("NHelperXML::CopyAsSaved(doc, settings_file)");
    return false;
  }
  KeepPlayersGameSettings(settings_file);
  const pugi::xml_node gameSettings = SectionOf(settings_file, "GameSettings");
  // Scripts may branch on the system's name; games made for the engine know only this one.
  vars[EngineVar::kSystemName] = VNVar(tstring(L"Windows"), VNVarRange::SYSTEM_NON_MODIFABLE);
  LoadGameSettingVars(gameSettings, vars, false);
  SetFixedSystemVars(vars);
  ReadPlainGameSettings(gameSettings, sysvars);
  sysvars.SyncSystemVars();

  if (!WriteSystemVars(gameSettings, NewestUserVarsInPlace(sysvars))) {
    SaveConfigOrWarn(doc);
    return false;
  }
  SaveConfigOrWarn(settings_file);
  sysvars.LoadGlobalVars();
  return true;
}

// After a reset no stored element is left, so every variable takes its default and the types pass.
bool CVNLayerMgr::LoadGameSettingVars(pugi::xml_node gameSettings, VNVarTable& vars, bool reset) {
  if (reset) RemoveChildElements(gameSettings);
  for (size_t row = 0; row < std::size(kGameSettingVars); ++row) {
    const GameSettingVar& setting = kGameSettingVars[row];
    LoadGameSettingVar(gameSettings, vars, setting.name,
                       [&vars, &setting] { vars[setting.name] = DefaultOf(setting); });

    const bool outdated = (row == kMasterVolumeRow && !HasValueOfType(vars, setting.name, &Calc::Token::IsNumber)) ||
                          (row == kMasterVolumeOnRow && !HasValueOfType(vars, setting.name, &Calc::Token::IsBool));
    if (outdated) {
      LogOrConsole(kLogError, kOutdatedTypes);
      return LoadGameSettingVars(gameSettings, vars, true);
    }
  }
  return true;
}

// The first element of that name decides; one whose value cannot be read gives the default.
bool CVNLayerMgr::LoadGameSettingVar(pugi::xml_node gameSettings, VNVarTable& vars, const tstring& name,
                                     const std::function<void()>& setDefault) {
  const std::string xml_name = NHelperXML::ToXmlText(name);
  for (pugi::xml_node node = gameSettings.child("vnvar"); node; node = node.next_sibling("vnvar")) {
    if (xml_name != node.attribute("name").value()) continue;
    VNVar& var = vars[name] = VNVar::CreateFromData(node);
    if (var.value && var.value->type != Calc::TokenType::undefined) return true;
    break;
  }
  setDefault();
  return true;
}

void CVNLayerMgr::Update() {
  ProcessSystemSignals();
  if (NDialog::Exists()) NDialog::GetInstance().Update();
  ApplyTextreadMethod();
  CParserMgr::GetInstance().Continue();
}

void CVNLayerMgr::SetEvent(const tstring& name, int32_t type, const tstring& line) {
  if (!CoreHelper::SysVars_Exists()) return;
  CoreHelper::SysVars().events.getCurValToModify()[name][type] = {line, CParserMgr::BindingOfCurrentScript()};
}

bool CVNLayerMgr::TriggerEvent(const tstring& name, int32_t type) {
  if (!CoreHelper::SysVars_Exists()) return false;
  LineTrackVar<SysVars::Events>& events = CoreHelper::SysVars().events;
  events.DiscardFutureEntries();
  const SysVars::Events& store = events.getCurVal(false);
  const auto by_name = store.find(name);
  if (by_name == store.end()) return false;
  const auto by_type = by_name->second.find(type);
  if (by_type == by_name->second.end() || by_type->second.line.empty()) return false;

  ParseHandler::ParseInfo info{fmt::format(L"event: '{}' type: '{}'", name, type), by_type->second.line};
  ParseHandler::ParseCmdLineFromCallbackForBinding(by_type->second.bound_parser, std::move(info));
  return true;
}

void CVNLayerMgr::PushSystemSignal(uint32_t signal) { _system_signals.push_back(signal); }

// The window's close first writes the SYSTEM variables (volumes, text speeds) into the settings file, so what
// the player set survives the close whatever the scripts decide.
void CVNLayerMgr::ProcessSystemSignals(bool game_answers) {
  constexpr uint32_t kCloseSignal = 1;
  using NConstants::kPlayerRunMode;
  while (!_system_signals.empty()) {
    const uint32_t signal = _system_signals.front();
    _system_signals.pop_front();
    if (signal != kCloseSignal || CoreHelper::CoreVars().run_mode != kPlayerRunMode) continue;
    NCommands::Execute_saveSystemVars(ParseInfo{});
    // A registered "close_signal" lets the scripts decide; the signals after it wait for the next update.
    if (game_answers && TriggerEvent(ScriptEvent::kCloseSignal, 1)) return;
    if (!game_answers)
      LogOrConsole(kLogInfo,
                   "the window's close came while a loop held the frame: the game closes without asking "
                   "its scripts");
    CoreHelper::CoreVars().close_requested = true;
  }
}

// The text box named by the system variables' current text box, when it is one, holds auto and skip reading
// while it reveals its text.
void CVNLayerMgr::ApplyTextreadMethod() {
  CParserMgr::GetInstance().MainParser().CheckReadlineSkipState();
  const TextReadMethod method = CoreHelper::GetTextReadMethod();
  std::shared_ptr<NTextbox> textbox;
  if ((method == TextReadMethod::read_continue || method == TextReadMethod::read_skip) &&
      CoreHelper::SysVars_Exists()) {
    std::shared_ptr<NObj> obj = CObjHelper::getObjWithName(CoreHelper::SysVars().GetCurUseTextareaName());
    if (obj && obj->GetNType() == NType::textbox) textbox = std::dynamic_pointer_cast<NTextbox>(obj);
  }
  const bool has_textbox = textbox != nullptr;
  const bool textbox_revealing = has_textbox && textbox->IsDisplayingText();
  Parser& parser = ReadingParser();

  switch (static_cast<int>(method)) {
    case static_cast<int>(TextReadMethod::normal):
    case 3:  // accepted, reads like normal
      break;
    case static_cast<int>(TextReadMethod::read_skip):
      if (!(has_textbox && textbox_revealing) && parser.getParserState() == ParserState::PARSE_FIN)
        parser.setParserState(ParserState::PARSE_CONT);
      break;
    case static_cast<int>(TextReadMethod::read_continue):
      // Without a text box a waiting parser reads on at once.
      if (has_textbox && (textbox_revealing || parser.getParserState() != ParserState::PARSE_FIN)) break;
      ContinueAutoRead(has_textbox);
      break;
    default:
      LogOrConsole(kLogError,
                   fmt::format(L"(ApplyTextreadMethod) INVALID STEXT READ METHOD: {}", static_cast<int>(method)));
  }
}

// Auto reading waits while a voice plays; the auto wait counts from the frame the last voice went away.
void CVNLayerMgr::ContinueAutoRead(bool has_textbox) {
  const CTimeMgr& time = CTimeMgr::GetInstance();
  const int64_t now = time.Now();
  if (CObjHelper::getObjWithNType(NType::sound_voice)) {
    _auto_wait_start = now;
    _auto_wait_restart = false;
    return;
  }
  if (!_auto_wait_start || (has_textbox && _auto_wait_restart)) _auto_wait_start = now;
  const int64_t elapsed_ms = (now - *_auto_wait_start) / 1'000'000;
  const VNVarTable& vars = CoreHelper::SysVars().user_vars.getCurVal(true).el;
  const auto wait_it = vars.find(L"vn_sysAutoWait");
  const auto wait_ms = static_cast<int64_t>(wait_it != vars.end() ? wait_it->second.GetNumber() : 0);

  if (has_textbox && elapsed_ms < wait_ms) {
    _auto_wait_restart = false;
    return;
  }
  Parser& parser = ReadingParser();
  if (parser.getParserState() == ParserState::PARSE_FIN) {
    LogOrConsole(kLogInfo, fmt::format(L"TEXT AUTO. PARSE CONT. TIME PASSED:{}ms", static_cast<double>(elapsed_ms)));
    parser.setParserState(ParserState::PARSE_CONT);
  }
  _auto_wait_restart = true;
}

}  // namespace qor
