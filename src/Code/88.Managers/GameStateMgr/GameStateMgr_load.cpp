// CGameStateMgr's load of a slot: the request (deferred to the frame's queued work), the check of the whole slot
// document before anything is replaced, then the managers rebuilt in their fixed order.
#include <fmt/xchar.h>

#include <atomic>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <utility>
#include <vector>

#include "00.Core/App/MyAppAbstract.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/FrameLoop.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/Camera/NCamera.h"
#include "80.Obj/System/Cursor/NCursor.h"
#include "80.Obj/Text/Backlog/Backlog.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "87.CmdHandlers/CmdHandlerEntryPoints.h"
#include "88.Managers/CSVMgr/CSVMgr.h"
#include "88.Managers/ColliderMgr/ColliderMgr.h"
#include "88.Managers/GameStateMgr/GameStateMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ObjMgr/SavedObjects.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "88.Managers/TweenMgr/TweenMgr.h"
#include "88.Managers/VNLayerMgr/ScriptEvents.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser_token.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

namespace {

std::atomic<uint64_t> loads_completed{0};
// How the copy of a refused slot is named in the log when a save replaces the slot.
constexpr const char* kRefusedSlot = "was refused by a load";
// Main thread only, like the load itself.
bool load_steps_running = false;

// What a slot document must hold before the running game is given up for it.
struct CheckedSlot {
  std::vector<std::shared_ptr<Parser>> parsers;
  std::unique_ptr<CCSVMgr> tables;
  std::shared_ptr<SysVars> sysvars;
  // Rebuilt aside in play mode, where every per-line value is written at one line; outside it the objects are
  // rebuilt in place after the parsers, at the new main line.
  std::optional<SavedObjects> objects;
  // The saved backlog, camera and cursor, rebuilt aside with the objects (a null one could not be rebuilt).
  struct SysEntities {
    std::optional<std::shared_ptr<NBacklog>> backlog;
    std::shared_ptr<NCamera> camera;
    std::shared_ptr<NCursor> cursor;
  };
  std::optional<SysEntities> sys_entities;
  // The screen-wide wipe that ran when the game was saved; null when none did (and in a save made without them).
  std::shared_ptr<NShader> screen_fade;
};

// While it lives, the slot's own system variables are the current ones: the saved objects are rebuilt against
// the definitions the slot holds (frame animations, composed textures), which a game just started has not made.
// A slot holds only the game's variables; the player's settings (vn_sys...), which the load takes back from the
// settings right after, are lent to it for the rebuild, so that a slider on a setting comes back. So are the
// global variables, which the load reads back from the global file (where the running game keeps them): they are
// taken out again afterwards, so that the global file's read finds none of them there.
class SlotSysVarsInPlace {
 public:
  explicit SlotSysVarsInPlace(std::shared_ptr<SysVars> slot_sysvars) {
    if (!CoreHelper::CoreExists() || CoreHelper::VNStateCount() == 0) return;
    _state = &CoreHelper::CurVNState();
    if (_state->sysvars && slot_sysvars) {
      LendSettings(*_state->sysvars, *slot_sysvars);
      _lent_globals = LendGlobals(*_state->sysvars, *slot_sysvars);
    }
    _running = std::exchange(_state->sysvars, std::move(slot_sysvars));
  }
  ~SlotSysVarsInPlace() {
    if (_state == nullptr) return;
    if (_state->sysvars && !_lent_globals.empty()) {
      VNVarTable& vars = _state->sysvars->user_vars.getCurValToModify().el;
      for (const tstring& name : _lent_globals) vars.erase(name);
    }
    _state->sysvars = std::move(_running);
  }
  SlotSysVarsInPlace(const SlotSysVarsInPlace&) = delete;
  SlotSysVarsInPlace& operator=(const SlotSysVarsInPlace&) = delete;

 private:
  // The running game's setting variables the slot lacks, into the slot's table.
  static void LendSettings(SysVars& running, SysVars& slot) {
    running.user_vars.DiscardFutureEntries();
    const VNVarTable& settings = running.user_vars.getCurVal(false).el;
    VNVarTable& vars = slot.user_vars.getCurValToModify().el;
    for (const VNVarTable::value_type* entry : settings.SystemEntries()) vars.try_emplace(entry->first, entry->second);
  }

  // The running game's global variables the slot lacks, into the slot's table; their names.
  static std::vector<tstring> LendGlobals(SysVars& running, SysVars& slot) {
    const VNVarTable& globals = running.user_vars.getCurVal(false).el;
    VNVarTable& vars = slot.user_vars.getCurValToModify().el;
    std::vector<tstring> lent;
    for (const auto& [name, var] : globals)
      if (var.range == VNVarRange::GLOBAL && vars.try_emplace(name, var).second) lent.push_back(name);
    return lent;
  }

  VNState* _state = nullptr;
  std::shared_ptr<SysVars> _running;
  std::vector<tstring> _lent_globals;
};

// The backlog, camera and cursor the slot saved, each built from its `obj` node when it has one.
CheckedSlot::SysEntities BuildSavedSysEntities(pugi::xml_node sys_entities) {
  CheckedSlot::SysEntities built;
  if (const pugi::xml_node backlog_node = sys_entities.child("Backlog").child("obj"))
    built.backlog = NBacklog::CreateFromData(backlog_node);
  if (const pugi::xml_node camera_node = sys_entities.child("Camera").child("obj"))
    built.camera = NCamera::CreateFromData(camera_node);
  if (const pugi::xml_node cursor_node = sys_entities.child("MouseCursor").child("obj"))
    built.cursor = NCursor::CreateFromData(cursor_node);
  return built;
}

// Everything read from the document that can fail; empty, with the reason logged, when the slot is damaged.
// The variables are built in the nodes of `spare` where it has them.
std::optional<CheckedSlot> CheckSlotDocument(pugi::xml_document& doc, const tstring& filename,
                                             ReplacedVariables& spare) {
  const auto refuse = [&filename](const wchar_t* reason) {
    LogOrConsole(kLogError, fmt::format(L"saved game '{}' is not loaded: {}", filename, reason));
    return std::nullopt;
  };
  for (const char* element : {"Parsers", "TextTables", "Entities", "SysEntities", "SysVars"})
    if (!doc.child(element)) return refuse(L"an element of the slot is missing");
  CheckedSlot slot;
  slot.parsers = CParserMgr::ParsersFromData(doc);
  if (slot.parsers.empty()) return refuse(L"its scripts cannot be resumed");
  slot.tables = std::make_unique<CCSVMgr>();
  pugi::xml_node root = doc;
  if (!slot.tables->InitFromData(root)) return refuse(L"its text tables cannot be read");
  // A number that is no number refuses the slot, wherever the variables or objects hold it.
  NHelperXML::SavedNumberCheck numbers;
  spare.Warm();
  slot.sysvars = SysVars::CreateFromData(doc, spare.Kept());
  if (!slot.sysvars) return refuse(L"its system variables cannot be read");
  if (numbers.Damaged()) return refuse(L"a number of its system variables is damaged");
  if (qor::LineTrackHelper::IsGameplayMode()) {
    // The saved scripts' and the global variables are there for the objects that name one (a slider's).
    const SlotSysVarsInPlace slot_definitions(slot.sysvars);
    const CParserMgr::LentStackScope slot_scripts(slot.parsers);
    slot.objects = BuildSavedObjects(doc);
    if (!slot.objects) return refuse(L"an object of it is damaged");
    if (numbers.Damaged()) return refuse(L"a number or a file name of its objects is damaged");
    slot.sys_entities = BuildSavedSysEntities(doc.child("SysEntities"));
    if (numbers.Damaged()) return refuse(L"a number of its camera, backlog or cursor is damaged");
  }
  std::optional<std::shared_ptr<NShader>> screen_fade = CRenderMgr::PostShaderFromData(doc);
  if (!screen_fade) return refuse(L"its screen effect is damaged");
  if (numbers.Damaged()) return refuse(L"a number of its screen effect is damaged");
  slot.screen_fade = std::move(*screen_fade);
  return slot;
}

// The saved camera, or the running one when the slot's cannot be rebuilt.
void RestoreSysEntities(CheckedSlot::SysEntities saved) {
  Entities& entities = CoreHelper::Entities();
  // A saved backlog replaces the running one, even when it cannot be rebuilt: the game then goes on without one.
  if (saved.backlog) entities.pBacklog = std::move(*saved.backlog);
  if (saved.camera) entities.pCamera = std::move(saved.camera);
  // A cursor that cannot be rebuilt leaves the running one in place, so its command keeps working.
  if (saved.cursor) entities.pMouseCursor = std::move(saved.cursor);
}

// The loaded backlog starts with what the text box in use shows.
void PushShownTextToBacklog() {
  const std::shared_ptr<NBacklog>& backlog = CoreHelper::Entities().pBacklog;
  if (!backlog || !CoreHelper::SysVars_Exists()) return;
  const std::shared_ptr<NObj> obj = CObjHelper::getObjWithName(CoreHelper::SysVars().GetCurUseTextareaName());
  if (!obj || (obj->GetNType() != NType::textbox && obj->GetNType() != NType::text)) return;
  if (auto* box = dynamic_cast<NTextbox*>(obj.get())) backlog->pushNewLine(box->GetState().getFormattedString(), true);
}

bool HasLoadEvent() {
  return CoreHelper::SysVars_Exists() && CoreHelper::SysVars().events.getCurVal().contains(L"load");
}

// Runs a switch command as the load's last steps do, reporting a refusal by its text.
void RunSwitchCommand(CommandResult (*handler)(const ParseInfo&), const tstring& value, const char* check_text) {
  ParseInfo info;
  info.tokens = {L"", value};
  if (handler(info) != CommandResult::success) TECORE_REPORT_FAILED(check_text);
}

}  // namespace

uint64_t CGameStateMgr::LoadsCompleted() { return loads_completed.load(std::memory_order_acquire); }

bool CGameStateMgr::RunsLoadSteps() { return load_steps_running; }

bool CGameStateMgr::loadSaveData(const std::string& stem) {
  EngineState& state = CoreHelper::CoreVars().engineState;
  if (state != EngineState::normal) {
    TECORE_REPORT_FAILED("qor::CoreHelper::CoreVars().engineState == EngineState::normal");
    return false;
  }
  state = EngineState::loading;
  // A load replaces the parser stack and its manager: asked for by a script line, it runs once that line (and the
  // read it belongs to) has returned, with the frame's queued work, as in the player.
  const bool asked_by_a_line = CParserMgr::Exists() && CParserMgr::GetInstance().IsReadingALine();
  if (!CoreHelper::CoreExists() || (CoreHelper::CoreVars().run_mode == NConstants::kCheckRunMode && !asked_by_a_line)) {
    LoadSlotDocument(stem);
    return true;
  }
  EventFunction load;
  // Kept by every clean-up of the queues (screen-space changes clear the rest), so an accepted load always runs
  // and the engine never stays `loading`.
  load.type = kEventAlwaysKept;
  load.name = L"vn_load_save_slot";
  load.function = [stem]() {
    if (CGameStateMgr::Exists()) {
      CGameStateMgr::GetInstance().LoadSlotDocument(stem);
    } else {
      CoreHelper::CoreVars().engineState = EngineState::normal;
    }
  };
  CoreHelper::GetFrameLoop().PushEventFunction(std::move(load));
  return true;
}

void CGameStateMgr::LoadSlotDocument(const std::string& stem) {
  EngineState& state = CoreHelper::CoreVars().engineState;
  // The load's burst of lines wakes the log writer a few times, not once a line (every line a wake in the checking
  // mode).
  const CLogMgr::QuietStretch quiet_log(!CRenderMgr::check_unchanged_frames);
  // Reading progress made before the load is kept.
  if (CParserMgr::Exists() && CParserMgr::GetInstance().HasMainParser())
    CParserMgr::GetInstance().MainParser().SaveCurReadlineTracker();
  LogOrConsole(kLogInfo, L"\nLOAD STARTED");

  const tstring filename = NHelper::s2ws(stem) + L".xml";
  pugi::xml_document doc;
  // A slot that is refused is kept as it is beside its name before a save replaces it, whatever refused it.
  if (!NHelperXML::LoadFile_FromWriteDirectory(doc, filename)) {
    LogOrConsole(kLogError, fmt::format(L"saved game '{}' could not be read", filename));
    NHelperXML::KeepAsideBeforeNextSave(filename, kRefusedSlot);
    state = EngineState::normal;
    return;
  }
  std::optional<CheckedSlot> slot = CheckSlotDocument(doc, filename, _replaced_variables);
  if (!slot) NHelperXML::KeepAsideBeforeNextSave(filename, kRefusedSlot);
  if (!slot || !CoreHelper::CoreExists() || CoreHelper::VNStateCount() == 0 || !CObjMgr::Exists()) {
    state = EngineState::normal;
    return;
  }

  // From here on the running game is replaced. Its screen-wide wipe ends first, while the script it holds is
  // still there to be let go: its end must not clear the loaded scene or release a loaded script.
  if (CRenderMgr::Exists()) CRenderMgr::GetInstance().ClearPostShaders();
  CObjMgr::GetInstance().RemoveEntities();
  CParserMgr::RecreateInstance().InitFromParsers(std::move(slot->parsers));
  CCSVMgr::DestroyInstance();
  CCSVMgr::SetInstance(std::move(slot->tables));
  _replaced_variables.Release(std::exchange(CoreHelper::CurVNState().sysvars, std::move(slot->sysvars)));
  if (CVNLayerMgr::Exists()) CVNLayerMgr::GetInstance().LoadSettings();
  if (slot->objects) {
    PlaceSavedObjects(*slot->objects);
  } else {
    CObjMgr::GetInstance().CreateFromData(doc);
  }
  slot->objects.reset();
  CTweenMgr::RecreateInstance().CreateFromData(doc);
  // Emptied in place: the installed manager (the check program's own among them) stays.
  CColliderMgr::GetInstance().ResetToNew();
  if (!CColliderMgr::GetInstance().CreateFromData(doc))
    LogOrConsole(kLogError, tstring(L"the collision checks of the save could not be restored"));
  if (CPathfinderMgr::Exists()) CPathfinderMgr::GetInstance().CreateFromData(doc);
  RestoreSysEntities(slot->sys_entities ? std::move(*slot->sys_entities)
                                        : BuildSavedSysEntities(doc.child("SysEntities")));
  // The saved wipe goes on from the time it had run, and lets its waiting script read on when it ends.
  NCommands::ResumeScreenFade(slot->screen_fade);
  CParserMgr::GetInstance().MainParser().LoadCurReadlineTracker();
  doc.reset();
  LogOrConsole(kLogInfo, L"LOAD COMPLETE \n\n");
  state = EngineState::normal;
  loads_completed.fetch_add(1, std::memory_order_acq_rel);

  // Work queued for the game that was replaced is not run.
  CoreHelper::GetFrameLoop().KeepEventFunctionsOfTypes({});
  CObjMgr::GetInstance().Update();
  PushShownTextToBacklog();
  if (CPathfinderMgr::Exists()) CPathfinderMgr::GetInstance().Update();
  // A game with a "load" event shows itself in that event's line: drawing and input wait for it. Without one the
  // load turns them back on, whether a script's `load` or the quick-load key asked for it.
  const bool game_shows_itself = HasLoadEvent();
  RunSwitchCommand(&NCommands::Execute_allowRender,
                   (game_shows_itself ? Calc::Token::FalseToken() : Calc::Token::TrueToken()).literal,
                   "NCommands::Execute_allowRender(info) == CommandResult::success");
  RunSwitchCommand(&NCommands::Execute_inputLock,
                   (game_shows_itself ? Calc::Token::TrueToken() : Calc::Token::FalseToken()).literal,
                   "NCommands::Execute_inputLock(info) == CommandResult::success");
  if (CTimeMgr::Exists()) {
    CTimeMgr::GetInstance().ResetClocks();
    CTimeMgr::GetInstance().ResetClocksAtNextUpdate();
  }
  if (CVNLayerMgr::Exists()) CVNLayerMgr::GetInstance().TriggerEvent(ScriptEvent::kLoad, 1);
  const bool outer_load_steps = std::exchange(load_steps_running, true);
  CoreHelper::GetFrameLoop().RunEventFunctions();
  load_steps_running = outer_load_steps;
}

}  // namespace qor
