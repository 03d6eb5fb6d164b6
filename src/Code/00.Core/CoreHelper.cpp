// CoreHelper's accessors of the core's state, the two state-stack operations of the editor's play mode,
// the run variables record and the line helpers that per-line values ask.
#include "00.Core/CoreHelper.h"

#include <atomic>
#include <cstdlib>

#include "00.Core/App/MyAppAbstract.h"
#include "00.Core/Core.h"
#include "00.Core/FrameLoop.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/Text/Backlog/Backlog.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"

namespace qor {

namespace {
// The method of parsers that run while no game state exists; never read while one does.
std::atomic<TextReadMethod>& MethodWithoutGameState() {
  static std::atomic<TextReadMethod> method{TextReadMethod::normal};
  return method;
}

// The core answers the per-line values' questions and shows failed checks made while no logger exists, from
// the program's start: the run variables exist before any core does.
bool ShowFailedCheckAsSystemMessage(const std::string& report) {
  if (!CoreMgr::Exists()) return false;
  CoreHelper::App().ShowSystemMessage(report, "");
  return true;
}

const bool core_hooks_installed = [] {
  LineTrackHelper::SetCoreLineSource(
      {&CoreHelper::CoreVars().gameplaymode, &CoreHelper::CoreVars().gamemode_triggerline});
  SetFailedCheckFallback(&ShowFailedCheckAsSystemMessage);
  return true;
}();

// After a reported broken requirement no caller can go on: like the singletons' accessor, stop here
// rather than hand out a reference to nothing.
[[noreturn]] void StopOnMissingState() { std::abort(); }

void ResetKeyStates() {
  if (CInputMgr::Exists()) CInputMgr::GetInstance().ResetKeyStates();
}
}  // namespace

bool CoreHelper::CoreExists() { return CoreMgr::Exists(); }

FrameLoop& CoreHelper::GetFrameLoop() { return CoreMgr::GetInstance(); }

CoreApp::MyAppAbstract& CoreHelper::App() {
  TECORE_CHECK(CoreMgr::Exists());
  return CoreMgr::GetInstance().GetApp();
}

CoreVariables& CoreHelper::CoreVars() {
  static CoreVariables vars;
  return vars;
}

size_t CoreHelper::VNStateCount() { return CoreMgr::GetInstance().vnstates.size(); }

VNState& CoreHelper::CurVNState() {
  std::deque<std::shared_ptr<VNState>>& vnstates = CoreMgr::GetInstance().vnstates;
  TECORE_CHECK(vnstates.empty() == false);
  if (vnstates.empty()) StopOnMissingState();
  return *vnstates.back();
}

qor::Entities& CoreHelper::Entities() { return *CurVNState().entities; }

qor::SysVars& CoreHelper::SysVars() {
  // Asked many times for every line read: the state is looked up once on the way that finds it.
  if (qor::SysVars* const sys = SysVarsIfAny()) [[likely]]
    return *sys;
  TECORE_CHECK(SysVars_Exists());
  StopOnMissingState();
}

bool CoreHelper::SysVars_Exists() { return SysVarsIfAny() != nullptr; }

qor::SysVars* CoreHelper::SysVarsIfAny() {
  if (!CoreMgr::Exists()) return nullptr;
  const std::deque<std::shared_ptr<VNState>>& vnstates = CoreMgr::GetInstance().vnstates;
  return vnstates.empty() ? nullptr : vnstates.back()->sysvars.get();
}

void CoreHelper::PushVNStateCopy() {
  std::deque<std::shared_ptr<VNState>>& vnstates = CoreMgr::GetInstance().vnstates;
  TECORE_CHECK(vnstates.empty() == false);
  if (vnstates.empty()) StopOnMissingState();
  LogOrConsole(kLogInfo, L"CoreMgr::PUSH NOVEL STATE COPY");
  vnstates.push_back(std::make_shared<VNState>(*vnstates.back()));
  ResetKeyStates();
}

void CoreHelper::RevertVNState() {
  std::deque<std::shared_ptr<VNState>>& vnstates = CoreMgr::GetInstance().vnstates;
  TECORE_CHECK(vnstates.empty() == false);
  if (vnstates.empty()) StopOnMissingState();
  LogOrConsole(kLogInfo, L"CoreMgr::REVERT NOVEL STATE");
  vnstates.erase(vnstates.begin() + 1, vnstates.end());
  if (const std::shared_ptr<NBacklog>& backlog = vnstates.front()->entities->pBacklog) backlog->ClearLines();
  ResetKeyStates();
  CoreMgr::GetInstance().KeepEventFunctionsOfTypes({});
  if (CVNLayerMgr::Exists()) CVNLayerMgr::GetInstance()._update_enabled = true;
  if (CRenderMgr::Exists()) CRenderMgr::GetInstance().ClearPostShaders();
}

TextReadMethod CoreHelper::GetTextReadMethod() {
  if (const qor::SysVars* const sys = SysVarsIfAny()) return sys->sysTextReadMethod;
  return MethodWithoutGameState().load(std::memory_order_relaxed);
}

void CoreHelper::SetTextReadMethod(TextReadMethod method) {
  if (qor::SysVars* const sys = SysVarsIfAny()) {
    sys->sysTextReadMethod = method;
    return;
  }
  MethodWithoutGameState().store(method, std::memory_order_relaxed);
}

bool CoreHelper::IsInstantTweenMode() {
  return !LineTrackHelper::IsGameplayMode() || GetTextReadMethod() == TextReadMethod::read_skip;
}

}  // namespace qor
