// CoreMgr's start-up and close: the managers in their fixed order, the first game state, the run
// variables and the clock rates; at the end the managers go in their own order and the host exits.
#include "00.Core/Core.h"

#include <fmt/xchar.h>
#include <unistd.h>

#include "00.Core/App/MyAppAbstract.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/Camera/NCamera.h"
#include "80.Obj/System/Cursor/NCursor.h"
#include "81.Components/Buffers/BufferMgr.h"
#include "81.Components/Buffers/TilemapBuffer/TilemapBufferMgr.h"
#include "88.Managers/CSVMgr/CSVMgr.h"
#include "88.Managers/ColliderMgr/ColliderMgr.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/ExternScriptMgr/ExternScriptMgr.h"
#include "88.Managers/GameStateMgr/GameStateMgr.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ObjMgr/PickingMgr.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/AudioMgr.h"
#include "88.Managers/ResourceMgrs/FontMgr/FontMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/ShaderMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "88.Managers/TweenMgr/TweenMgr.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper_path.h"

namespace qor {

namespace {

using NConstants::kCheckRunMode;
using NConstants::kPlayerRunMode;

template <class T>
bool Create() {
  T::CreateInstance();
  return true;
}

template <class T>
bool Destroy() {
  T::DestroyInstance();
  return true;
}

// The player may have created the stream manager already; it is then used as it is.
bool StartStreamMgr() {
  if (CStreamLoadMgr::Exists()) return true;
  CStreamLoadMgr::CreateInstance(uint8_t{1});
  if (!CStreamLoadMgr::GetInstance().Init(L"", L"")) {
    TECORE_REPORT_FAILED("CStreamLoadMgr::GetInstance().Init()");
    return false;
  }
  return true;
}

bool StartLogMgr() {
  if (CLogMgr::Exists())
    LogOrConsole(kLogWarning, L"CoreMgr::InitManagers: logmgr created before here!");
  else
    CLogMgr::CreateInstance(CStreamLoadMgr::GetInstance());
  return true;
}

bool LogDirectories() {
  CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
  LogOrConsole(kLogInfo, fmt::format(L"qor read directory: '{}'", streams.GetReadDirectory()));
  LogOrConsole(kLogInfo, fmt::format(L"qor write directory: '{}'", streams.GetWriteDirectory()));
  return true;
}

bool StartShaderMgr() {
  CShaderMgr::CreateInstance();
  if (!CShaderMgr::GetInstance().Init()) {
    TECORE_REPORT_FAILED("CShaderMgr::GetInstance().Init()");
    return false;
  }
  return true;
}

// An existing command manager keeps its table.
bool StartCommandMgr() {
  if (CCommandMgr::Exists()) return true;
  CCommandMgr::CreateInstance();
  if (!CCommandMgr::GetInstance().Init()) {
    TECORE_REPORT_FAILED("CCommandMgr::GetInstance().Init()");
    return false;
  }
  return true;
}

bool StartGameStateMgr() {
  CGameStateMgr::CreateInstance();
  if (!CGameStateMgr::GetInstance().Init()) {
    TECORE_REPORT_FAILED("CGameStateMgr::GetInstance().Init()");
    return false;
  }
  return true;
}

// Fetch jobs still queued are dropped and running ones finish; queued writes all end (while the log is still
// there for their failures); the stream manager itself stays.
bool StopStreamWorkers() {
  if (!CStreamLoadMgr::Exists()) return true;
  CStreamLoadMgr::GetInstance().StopWorkers();
  CStreamLoadMgr::GetInstance().wait_for_background_writes();
  return true;
}

constexpr CoreMgr::ManagerStep kManagerStartSteps[] = {
    {"CStreamLoadMgr", &StartStreamMgr},
    {"CLogMgr", &StartLogMgr},
    {"qor directories", &LogDirectories},
    {"CTimeMgr", &Create<CTimeMgr>},
    {"CRenderMgr", &Create<CRenderMgr>},
    {"CBufferMgr", &Create<CBufferMgr>},
    {"CTextureMgr", &Create<CTextureMgr>},
    {"CFontMgr", &Create<CFontMgr>},
    {"CTilemapBufferMgr", &Create<CTilemapBufferMgr>},
    {"CAudioMgr", &Create<CAudioMgr>},
    {"CShaderMgr", &StartShaderMgr},
    {"CCSVMgr", &Create<CCSVMgr>},
    {"CCommandMgr", &StartCommandMgr},
    {"CVNLayerMgr", &Create<CVNLayerMgr>},
    {"CObjMgr", &Create<CObjMgr>},
    {"CInputMgr", &Create<CInputMgr>},
    {"CPickingMgr", &Create<CPickingMgr>},
    {"CGameStateMgr", &StartGameStateMgr},
    {"CColliderMgr", &Create<CColliderMgr>},
    {"CPathfinderMgr", &Create<CPathfinderMgr>},
    {"CVarParserMgr", &Create<CVarParserMgr>},
    {"CTweenMgr", &Create<CTweenMgr>},
    {"CExternScriptMgr", &Create<CExternScriptMgr>},
};

// Destroying a manager that was never created (after a failed start-up) does nothing.
constexpr CoreMgr::ManagerStep kManagerCloseSteps[] = {
    {"CObjMgr", &Destroy<CObjMgr>},
    {"CCommandMgr", &Destroy<CCommandMgr>},
    {"CParserMgr", &Destroy<CParserMgr>},
    {"CRenderMgr", &Destroy<CRenderMgr>},
    {"CStreamLoadMgr workers", &StopStreamWorkers},
    {"CTextureMgr", &Destroy<CTextureMgr>},
    {"CTilemapBufferMgr", &Destroy<CTilemapBufferMgr>},
    {"CFontMgr", &Destroy<CFontMgr>},
    {"CAudioMgr", &Destroy<CAudioMgr>},
    {"CShaderMgr", &Destroy<CShaderMgr>},
    {"CBufferMgr", &Destroy<CBufferMgr>},
    {"CColliderMgr", &Destroy<CColliderMgr>},
    {"CPathfinderMgr", &Destroy<CPathfinderMgr>},
    {"CLogMgr", &Destroy<CLogMgr>},
};

}  // namespace

CoreMgr::CoreMgr(CoreApp::MyAppAbstract& app) : _app(app) {}

CoreMgr::~CoreMgr() = default;

std::span<const CoreMgr::ManagerStep> CoreMgr::ManagerStartSteps() { return kManagerStartSteps; }

std::span<const CoreMgr::ManagerStep> CoreMgr::ManagerCloseSteps() { return kManagerCloseSteps; }

bool CoreMgr::Init() {
  const int32_t run_mode = _app._run_mode;
  if (run_mode != kCheckRunMode && !InitManagers()) return false;

  vnstates.push_back(std::make_shared<VNState>());
  CoreHelper::SysVars();

  CoreVariables& vars = CoreHelper::CoreVars();
  vars.run_mode = run_mode;
  vars.gameplaymode = run_mode == kPlayerRunMode;
  vars.close_requested = false;
  vars.main_thread_id = static_cast<uint32_t>(gettid());
  if (run_mode == kCheckRunMode) return true;

  CTimeMgr& time = CTimeMgr::GetInstance();
  time.SetRenderFPS(120);
  time.SetUpdateFPS(500);
  time.SetFixedUpdateFPS(50);

  if (!CVNLayerMgr::GetInstance().Init()) {
    TECORE_REPORT_FAILED("qor::CVNLayerMgr::GetInstance().Init()");
    return false;
  }
  CoreHelper::Entities().pMouseCursor = NCursor::Create();
  CoreHelper::Entities().pCamera = NCamera::Create();
  // The game area is set: a save in the first turn, before the first frame, finds a target made for its picture.
  if (CRenderMgr::Exists()) CRenderMgr::GetInstance().MakeSpareTargetAhead();

  LogOrConsole(kLogInfo, L"CoreMgr::Init complete");
  return true;
}

// A failure leaves the managers made so far in place.
bool CoreMgr::InitManagers() {
  for (const ManagerStep& step : kManagerStartSteps)
    if (!step.run()) return false;
  return true;
}

void CoreMgr::CloseEngine() {
  if (_app._run_mode == kCheckRunMode || _engine_closed) return;
  _engine_closed = true;
  RunQueuedWorkBeforeClose();

  qor::FlushLog();
  LogToSink(kLogInfo, L"\nCloseEngine \n");
  {
    std::lock_guard lock(_eventFunctionMutex);
    _eventFunctionQueue.Clear();
  }
  SaveMainParserReadTracker();
  vnstates.clear();
  for (const ManagerStep& step : kManagerCloseSteps) step.run();
  _app.Exit();
}

// The read tracker belongs to the main parser: nothing to save while no parser manager holds one (also
// after a failed start-up).
void CoreMgr::SaveMainParserReadTracker() {
  if (!CParserMgr::Exists() || !CParserMgr::GetInstance().HasMainParser()) return;
  CParserMgr::GetInstance().MainParser().SaveCurReadlineTracker();
}

bool CoreMgr::SysMsgboxScriptExists() {
  if (!CoreHelper::SysVars_Exists()) return false;
  const tstring script = CoreHelper::SysVars().sysMsgboxScript.getCurVal();
  if (script.empty() || !CStreamLoadMgr::Exists()) return false;
  const tstring path = NHelper::GetFilepathFromValue(L"Scripts/", script);
  return CStreamLoadMgr::GetInstance().get_stream(path) != nullptr;
}

}  // namespace qor
