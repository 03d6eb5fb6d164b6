// Fuzzes the save data of variables and system variables: a slot save's SysVars section and a global-variables
// file are read as the loader reads them, and what was read is written back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/VarParserMgr/VNVar.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "FuzzHarness.h"

namespace {

// A variable of the DATA range holding the expression's value.
qor::VNVar DataVar(const tstring& expression) {
  qor::VNVar var;
  var.range = qor::VNVarRange::DATA;
  var.value = qor::CVarParserMgr::GetInstance().GetVarParser()->Evaluate(expression, false);
  return var;
}

// With CORVANE_FUZZ_SEED_DIR set, writes two seeds there (a slot save's SysVars section and a global-variables
// file) from the engine's own writer, so the seeds follow the save format as it is.
void WriteSeeds(const char* folder) {
  corvane_fuzz::InstallEngineCore();
  qor::CoreHelper::CoreVars().gameplaymode = false;
  qor::SysVars sysvars;
  qor::VNVarTable& vars = sysvars.user_vars.getCurValToModify().el;
  const tstring expressions[] = {L"3", L"-2.5", L"true", L"\"text {{n}}\"", L"[1, \"two\", [3, 4.5], []]"};
  int index = 0;
  for (const tstring& expression : expressions) vars[L"v" + std::to_wstring(index++)] = DataVar(expression);
  pugi::xml_document slot;
  sysvars.SaveToData(slot);
  slot.save_file((std::string(folder) + "/slot.xml").c_str());
  pugi::xml_document global;
  pugi::xml_node list = global.append_child("GlobalVars");
  for (const auto& [name, var] : vars) var.SaveObjToData(list, name);
  global.save_file((std::string(folder) + "/global.xml").c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("CORVANE_FUZZ_SEED_DIR")) {
    WriteSeeds(folder);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvane_fuzz::InstallEngineCore();
  pugi::xml_document doc;
  if (!doc.load_buffer(data, size)) return 0;

  if (std::shared_ptr<qor::SysVars> sysvars = qor::SysVars::CreateFromData(doc)) {
    pugi::xml_document out;
    const qor::VNVarTable& vars = sysvars->user_vars.getCurVal(true).el;
    for (const auto& [name, var] : vars) var.SaveObjToData(out, name);
  }

  pugi::xml_document out;
  for (pugi::xml_node var_node : doc.child("GlobalVars").children()) {
    const qor::VNVar var = qor::VNVar::CreateFromData(var_node);
    var.SaveObjToData(out, L"v");
  }
  return 0;
}
