// qortests::CVNLayerMgr: normal text reading for scenarios.
#include "Utilities/88.ManagersOverride/VNLayerMgr/VNLayerMgr.h"

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/ParserMgr/ParserMgr.h"

namespace qortests {

// Pushes a new variable table, writes the five text-reading variables into it, and sets the
// current parser to PARSE_CONT. A current parser must already exist, so ObjCreationFixture calls
// this after ResetWithParser. Variables added later go into the table pushed here.
bool CVNLayerMgr::SetupNormalRead() {
  qor::VNVarTable& vars = qor::CoreHelper::SysVars().user_vars.PushNewVal().el;
  vars[L"vn_sysTextNormalForce"] = qor::VNVar(false, qor::VNVarRange::SYSTEM);
  vars[L"vn_sysTextReadVersion"] = qor::VNVar(0.0f, qor::VNVarRange::SYSTEM);
  vars[L"vn_sysTextSkipOn"] = qor::VNVar(false, qor::VNVarRange::SYSTEM);
  vars[L"vn_sysTextAutoOn"] = qor::VNVar(false, qor::VNVarRange::SYSTEM);
  vars[L"vn_sysAutoWait"] = qor::VNVar(0.0f, qor::VNVarRange::TEMP_LOCAL);
  qor::CParserMgr::GetInstance().CurParser().setParserState(qor::ParserState::PARSE_CONT);
  return true;
}

}  // namespace qortests
