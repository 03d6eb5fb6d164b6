// Fuzzes a whole save slot as a load checks it before the running game is replaced: the input is the slot
// document; its parsers, system variables and every saved object (through the object loader table, with their
// components) are rebuilt aside under the damaged-number check, and dropped again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <pugixml.hpp>
#include <string>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "87.CmdHandlers/CmdHandlerEntities.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ObjMgr/SavedObjects.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/FontMgr/FontMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "88.Managers/TweenMgr/TweenMgr.h"
#include "90.Utility/Xml/SavedNumbers.h"
#include "FuzzHarness.h"

namespace {

// The engine core and the managers that saved objects reach while they are rebuilt (the object tree, pictures,
// fonts, tweens, time); nothing is drawn.
void InstallSlotManagers() {
  corvane_fuzz::InstallEngineCore();
  if (qor::CObjMgr::Exists()) return;
  const corvane_fuzz::TimerSignalBlocked threads_started_here;
  qor::CTimeMgr::CreateInstance();
  qor::CTextureMgr::CreateInstance();
  qor::CFontMgr::CreateInstance();
  qor::CTweenMgr::CreateInstance();
  qor::CObjMgr::CreateInstance();
}

// With CORVANE_FUZZ_SEED_DIR set, writes a seed slot there from the engine's own writer: a few objects with their
// components, the system variables and the parsers.
void WriteSeed(const char* folder) {
  InstallSlotManagers();
  for (const wchar_t* name : {L"first", L"second"}) {
    ParseInfo info;
    info.tokens = {L"empty", name, L"10", L"20", L"5"};
    NCommands::Execute_empty(info);
  }
  pugi::xml_document slot;
  qor::CParserMgr::GetInstance().SaveToData(slot);
  qor::CObjMgr::GetInstance().SaveToData(slot);
  qor::CoreHelper::SysVars().SaveToData(slot);
  slot.save_file((std::string(folder) + "/slot.xml").c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("CORVANE_FUZZ_SEED_DIR")) {
    WriteSeed(folder);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InstallSlotManagers();
  pugi::xml_document doc;
  if (!doc.load_buffer(data, size)) return 0;
  NHelperXML::SavedNumberCheck numbers;
  qor::CParserMgr::ParsersFromData(doc);
  qor::SysVars::CreateFromData(doc);
  qor::BuildSavedObjects(doc);
  return 0;
}
