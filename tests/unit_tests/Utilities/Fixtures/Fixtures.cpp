// The scenario fixtures' set-up and tear-down, in their fixed creation and destruction orders.
#include "Utilities/Fixtures/Fixtures.h"

#include <memory>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/System/Dialog/NDialog.h"
#include "81.Components/Buffers/BufferMgr.h"
#include "81.Components/Buffers/TilemapBuffer/TilemapBufferMgr.h"
#include "88.Managers/CSVMgr/CSVMgr.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/ExternScriptMgr/ExternScriptMgr.h"
#include "88.Managers/GameStateMgr/GameStateMgr.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ObjMgr/PickingMgr.h"
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"
#include "88.Managers/ResourceMgrs/FontMgr/FontMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/ShaderMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "88.Managers/TweenMgr/TweenMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "Utilities/88.ManagersOverride/ColliderMgr/ColliderMgr.h"
#include "Utilities/88.ManagersOverride/InputMgr/InputMgr.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/88.ManagersOverride/RenderMgr/RenderMgr.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/88.ManagersOverride/VNLayerMgr/VNLayerMgr.h"

namespace {

using namespace qor;

// Installs a check version in its engine manager's singleton (a manager already there is reported and replaced).
template <class Engine, class Check>
Check& InstallCheckVersion() {
  // SetInstance takes over the new object and returns it as the engine's type. The downcast is
  // valid because that object was made as a Check in this very expression.
  return static_cast<Check&>(Engine::SetInstance(std::make_unique<Check>()));
}

// Every manager a scenario's fixture may create, with how to ask for and remove it.
struct ScenarioManager {
  // Printed in the failure message when the manager is left behind.
  const char* name;
  bool (*exists)();
  void (*destroy)();
};

template <class T>
constexpr ScenarioManager Row(const char* name) {
  // Takes the addresses of static functions, so a row needs no instance and the whole table can be
  // built at compile time.
  return {name, &T::Exists, &T::DestroyInstance};
}

// DestroyLeftoverManagers goes through this table from top to bottom. A manager without a row is
// neither reported nor removed, so one added to a fixture needs a row here. The log and stream
// managers have none because they must outlive the scenarios.
constexpr ScenarioManager kScenarioManagers[] = {
    Row<CoreMgr>("CoreMgr"),
    Row<CCommandMgr>("CCommandMgr"),
    Row<CInputMgr>("CInputMgr"),
    Row<CVNLayerMgr>("CVNLayerMgr"),
    Row<CVarParserMgr>("CVarParserMgr"),
    Row<CParserMgr>("CParserMgr"),
    Row<CBufferMgr>("CBufferMgr"),
    Row<CTextureMgr>("CTextureMgr"),
    Row<CShaderMgr>("CShaderMgr"),
    Row<CFontMgr>("CFontMgr"),
    Row<CTilemapBufferMgr>("CTilemapBufferMgr"),
    Row<CObjMgr>("CObjMgr"),
    Row<CTimeMgr>("CTimeMgr"),
    Row<CTweenMgr>("CTweenMgr"),
    Row<CCSVMgr>("CCSVMgr"),
    Row<CRenderMgr>("CRenderMgr"),
    Row<CCameraMgr>("CCameraMgr"),
    Row<CPickingMgr>("CPickingMgr"),
    Row<CGameStateMgr>("CGameStateMgr"),
    Row<CColliderMgr>("CColliderMgr"),
    Row<CPathfinderMgr>("CPathfinderMgr"),
    Row<CExternScriptMgr>("CExternScriptMgr"),
};

// Holds nothing but a comment, so the parser made from it has no command to run.
constexpr const wchar_t* kTestScript = L"//just a random script s.t. we have at least 1 script\n            ";

}  // namespace

// Returns the names of the managers that were still installed, in table order, after removing each
// of them. An empty result means that there was nothing to clean up; the names are string literals
// and stay valid.
std::vector<const char*> corvane_check::DestroyLeftoverManagers() {
  std::vector<const char*> left;
  for (const ScenarioManager& manager : kScenarioManagers) {
    if (!manager.exists()) continue;
    left.push_back(manager.name);
    manager.destroy();
  }
  return left;
}

// Relies on the run having installed the check log manager; the cast does not verify it.
qortests::CLogMgr& SysVarsFixture::CheckLogMgr() { return static_cast<qortests::CLogMgr&>(::CLogMgr::GetInstance()); }

qortests::CStreamLoadMgr& SysVarsFixture::CheckStreamLoadMgr() {
  return static_cast<qortests::CStreamLoadMgr&>(::CStreamLoadMgr::GetInstance());
}

// Creates the core and the managers that variables and parsers need. ObjCreationFixture calls this
// first and builds on it.
void SysVarsFixture::SetUp() {
  // Saved before anything is created, so that the tear-down can bring back the values from before
  // this scenario.
  _saved_core_vars = CoreHelper::CoreVars();
  _saved_text_read_method = CoreHelper::GetTextReadMethod();
  ::CLogMgr::GetInstance().SetActive(false);
  // Errors from earlier scenarios are dropped, so whatever is in the list later was logged during
  // this set-up or this scenario.
  CheckLogMgr()._error_logs.clear();

  CCommandMgr::CreateInstance();
  CoreMgr::CreateInstance(_app);
  CoreMgr::GetInstance().Init();
  CCommandMgr::GetInstance().Init();

  InstallCheckVersion<CInputMgr, qortests::CInputMgr>();
  InstallCheckVersion<CVNLayerMgr, qortests::CVNLayerMgr>();
  CVarParserMgr::CreateInstance();
  InstallCheckVersion<CParserMgr, qortests::CParserMgr>();

  // Opens a new table of variables for the scenario. Under ObjCreationFixture another one is
  // pushed on top by SetupNormalRead.
  VNVarTable& vars = CoreHelper::SysVars().user_vars.PushNewVal().el;
  vars[L"vn_sysTextSkipOn"] = VNVar(false, VNVarRange::TEMP_LOCAL);
}

// googletest calls the tear-down even after a fatal failure in SetUp, so some of the managers
// destroyed here may never have been created.
void SysVarsFixture::TearDown() {
  CheckStreamLoadMgr().ClearVirtualFiles();

  CVarParserMgr::DestroyInstance();
  CParserMgr::DestroyInstance();
  CVNLayerMgr::DestroyInstance();
  NDialog::DestroyInstance();
  CInputMgr::DestroyInstance();
  CoreMgr::DestroyInstance();
  CCommandMgr::DestroyInstance();

  ::CLogMgr::GetInstance().ClearRemainingLogs();
  // Restored only after the managers are destroyed, so that nothing they change on their way out
  // stays behind.
  CoreHelper::CoreVars() = _saved_core_vars;
  CoreHelper::SetTextReadMethod(_saved_text_read_method);
  // Streams this scenario read (its virtual files among them) and the fetches it saw fail are not the next
  // scenario's: a file of the same name there must be read afresh.
  CheckStreamLoadMgr().ReleaseUnusedStreams();

  // The next scenario must find no manager of this one.
  for (const char* name : corvane_check::DestroyLeftoverManagers())
    ADD_FAILURE() << "manager left installed after the scenario: " << name;
}

void ObjCreationFixture::SetUp() {
  SysVarsFixture::SetUp();
  // An ASSERT that fails in the base's SetUp returns from that function only. Without this check
  // the set-up would go on with a half-built core.
  if (HasFatalFailure()) return;

  CBufferMgr::CreateInstance();
  CTextureMgr::CreateInstance();
  CShaderMgr::CreateInstance();
  CFontMgr::CreateInstance();
  CTilemapBufferMgr::CreateInstance();
  CObjMgr::CreateInstance();
  // The dialog joins here once it exists.
  InstallCheckVersion<CTimeMgr, qortests::CTimeMgr>();
  CTweenMgr::CreateInstance();
  CCSVMgr::CreateInstance();
  // The camera belongs to the core's entities, so the base set-up must have run. Its viewport of 1
  // by 1 matches the size given to the render manager below.
  CCameraMgr::CreateInstance(CoreHelper::Entities().pCamera).SetViewportSize({1, 1});
  InstallCheckVersion<CRenderMgr, qortests::CRenderMgr>();
  // On failure this leaves SetUp at once and googletest skips the scenario's body; the managers
  // below are then never created.
  ASSERT_TRUE(CRenderMgr::GetInstance().Init(1, 1));
  // The mouse cursor joins here once it exists.
  CPickingMgr::CreateInstance();
  CGameStateMgr::CreateInstance();
  ASSERT_TRUE(CGameStateMgr::GetInstance().Init());
  InstallCheckVersion<CColliderMgr, qortests::CColliderMgr>();
  CPathfinderMgr::CreateInstance();

  // Leaves exactly one parser, with the id "test". It must come before SetupNormalRead, which sets
  // the state of the current parser.
  static_cast<qortests::CParserMgr&>(CParserMgr::GetInstance())
      .ResetWithParser(Parser::CreateWithContent(L"test", kTestScript, ScriptType::MAIN_STACK_SCRIPT));
  static_cast<qortests::CVNLayerMgr&>(CVNLayerMgr::GetInstance()).SetupNormalRead();

  // Works on the table that SetupNormalRead has just pushed: the volume variables are added to it,
  // and the text flags stay in place.
  LineTrackVar<SysVars::UserVars>& user_vars = CoreHelper::SysVars().user_vars;
  user_vars.DiscardFutureEntries();
  VNVarTable& vars = user_vars.getCurValToModify().el;
  for (const wchar_t* name :
       {L"vn_sysMasterVolumeOn", L"vn_sysBgmVolumeOn", L"vn_sysSfxVolumeOn", L"vn_sysVoiceVolumeOn"})
    vars[name] = VNVar(true, VNVarRange::TEMP_LOCAL);
  // The sound switches are on but each volume is 0.
  for (const wchar_t* name : {L"vn_sysMasterVolume", L"vn_sysBgmVolume", L"vn_sysSfxVolume", L"vn_sysVoiceVolume"})
    vars[name] = VNVar(0.0f, VNVarRange::TEMP_LOCAL);
}

// Removes the render manager and the camera first, then the objects, and only later the fonts,
// shaders, textures and buffers created before them.
void ObjCreationFixture::TearDown() {
  CRenderMgr::DestroyInstance();
  CCameraMgr::DestroyInstance();
  // The dialog goes here once it exists.
  CObjMgr::DestroyInstance();
  CTweenMgr::DestroyInstance();
  CTimeMgr::DestroyInstance();
  CCSVMgr::DestroyInstance();
  CTilemapBufferMgr::DestroyInstance();
  CFontMgr::DestroyInstance();
  CShaderMgr::DestroyInstance();
  CTextureMgr::DestroyInstance();
  CBufferMgr::DestroyInstance();
  CGameStateMgr::DestroyInstance();
  CPickingMgr::DestroyInstance();
  CColliderMgr::DestroyInstance();
  CPathfinderMgr::DestroyInstance();

  // Must come last: the base reports each manager that is still installed as a failure, which
  // would include those of this fixture if they were not yet gone.
  SysVarsFixture::TearDown();
}
