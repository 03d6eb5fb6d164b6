// The save-slot functions: whether a slot holds a save, its screenshot's path, its Info texts, and reading and
// writing one data variable stored in it, for load and save screens. Registered by
// CVarParserMgr::RegisterFuncs_Save.
#include <fmt/xchar.h>

#include <pugixml.hpp>

#include "88.Managers/GameStateMgr/GameStateMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/VarParserMgr/VNVar.h"
#include "88.Managers/VarParserMgr/VarParserMgr_funcs.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/Log/Log.h"

namespace qor {

namespace {

using namespace funcs;
using Calc::TokenType;

// The slot number of the first argument: a number, truncated toward zero, never negative.
std::optional<int32_t> SlotOf(const Args& args) {
  // The empty test lets callers ask for the slot before they check their argument count.
  if (args.empty() || !IsNumber(args[0])) return std::nullopt;
  const int32_t slot = AsInt(*args[0]);
  // The sign is tested after truncation: -0.5 becomes 0 and is accepted as slot 0, while -1 is
  // refused.
  if (slot < 0) return std::nullopt;
  return slot;
}

// The screenshot and the XML document of a slot share one stem and differ in the extension, so
// both paths must be built here to stay a pair.
tstring SlotPath(int32_t slot, const wchar_t* extension) {
  return NHelper::s2ws(CGameStateMgr::SlotStem(slot)) + extension;
}

// The slot's screenshot path when it can be loaded from the write directory.
std::optional<tstring> LoadableScreenshot(int32_t slot) {
  const tstring path = SlotPath(slot, L".png");
  if (!CStreamLoadMgr::Exists()) return std::nullopt;
  // The stream is requested only to see whether it can be had; it is dropped at once and the path
  // is what the callers get.
  if (!CStreamLoadMgr::GetInstance().get_stream(path, StreamLifetime::temporary, CStreamLoadMgr::GetPath::write_dir))
    return std::nullopt;
  return path;
}

bool LoadSlotDocument(pugi::xml_document& doc, int32_t slot) {
  return NHelperXML::LoadFile_FromWriteDirectory(doc, SlotPath(slot, L".xml"));
}

TokenPtr process_qoSaveExists(const Args& args, Calc::VarParser& varparser) {
  // Checks for a number itself instead of relying on SlotOf, so that a negative slot answers false
  // here, where the other save functions call it invalid input.
  if (args.size() != 1 || !IsNumber(args[0])) return InvalidInput(varparser);
  // No slot below 0 holds a save.
  const std::optional<int32_t> slot = SlotOf(args);
  // The screenshot decides whether a save exists; the XML document is not opened.
  return Bool(slot && LoadableScreenshot(*slot).has_value());
}

TokenPtr process_qoSaveImagePath(const Args& args, Calc::VarParser& varparser) {
  const std::optional<int32_t> slot = SlotOf(args);
  if (args.size() != 1 || !slot) return InvalidInput(varparser);
  const std::optional<tstring> path = LoadableScreenshot(*slot);
  // The path gets a leading slash. A slot without a loadable screenshot gives an empty text and no
  // error, so a load screen can ask about empty slots.
  return Text(path ? L"/" + *path : tstring());
}

TokenPtr process_qoSaveInfo(const Args& args, Calc::VarParser& varparser) {
  const std::optional<int32_t> slot = SlotOf(args);
  if (args.size() != 2 || !slot || !Is(args[1], TokenType::STRING)) return InvalidInput(varparser);
  pugi::xml_document doc;
  if (!LoadSlotDocument(doc, *slot)) return Text(L"");
  const std::string name = NHelperXML::ToXmlText(TextOf(*args[1]));
  // In pugixml a missing child is an empty node whose attributes are empty as well, so no check is
  // needed between the two steps. No document, no Info element and no such attribute all read as
  // an empty text.
  const pugi::xml_attribute attribute = doc.child("Info").attribute(name.c_str());
  return Text(attribute ? NHelperXML::ToTString(attribute.value()) : tstring());
}

// For reading only: a missing level yields an empty node. process_qoSaveSetDataVar walks the same
// path itself because it has to create what is missing.
pugi::xml_node SlotVariables(pugi::xml_document& doc) { return doc.child("SysVars").child("Variables"); }

TokenPtr process_qoSaveGetDataVar(const Args& args, Calc::VarParser& varparser) {
  const std::optional<int32_t> slot = SlotOf(args);
  if (args.size() != 2 || !slot || !Is(args[1], TokenType::STRING)) return InvalidInput(varparser);
  pugi::xml_document doc;
  if (!LoadSlotDocument(doc, *slot)) return Text(L"");
  const std::string name = NHelperXML::ToXmlText(TextOf(*args[1]));
  const pugi::xml_node node = SlotVariables(doc).find_child_by_attribute("vnvar", "name", name.c_str());
  if (!node) return Text(L"");
  VNVar var = VNVar::CreateFromData(node);
  // The stored token is returned as it is, so it need not be a text; the empty text stands in only
  // when the element yields no value.
  return var.value ? var.value : Text(L"");
}

// The variable replaces an element of the same name, so that reading it back gives what was written.
TokenPtr process_qoSaveSetDataVar(const Args& args, Calc::VarParser& varparser) {
  const std::optional<int32_t> slot = SlotOf(args);
  // The value may be a token of any type, but it must not be null.
  if (args.size() != 3 || !slot || !Is(args[1], TokenType::STRING) || !args[2]) return InvalidInput(varparser);
  pugi::xml_document doc;
  // A variable can be written only into a slot whose document loads. No new save is created; the
  // result is UNDEFINED, unlike the false of a failed write.
  if (!LoadSlotDocument(doc, *slot)) return Undefined();

  const tstring name = TextOf(*args[1]);
  pugi::xml_node sysvars = doc.child("SysVars");
  if (!sysvars) sysvars = doc.append_child("SysVars");
  pugi::xml_node variables = sysvars.child("Variables");
  if (!variables) variables = sysvars.append_child("Variables");
  const std::string xml_name = NHelperXML::ToXmlText(name);
  // The search returns one element at a time, so the loop runs until no namesake is left. It must
  // come before SaveObjToData, or it would delete the new element too.
  while (pugi::xml_node old = variables.find_child_by_attribute("vnvar", "name", xml_name.c_str()))
    variables.remove_child(old);

  VNVar var;
  var.range = VNVarRange::DATA;
  var.value = args[2];
  const tstring path = SlotPath(*slot, L".xml");
  // The file is written only if the variable went into the document; until then the changes exist
  // in memory alone. Either failure is logged with the path and gives false.
  if (!var.SaveObjToData(variables, name) || !NHelperXML::SaveFile(doc, path)) {
    LogOrConsole(kLogError, fmt::format(L"could not save: '{}'", path));
    return Bool(false);
  }
  return Bool(true);
}

}  // namespace

void CVarParserMgr::RegisterFuncs_Save() {
  const std::pair<const wchar_t*, BuiltinFunction> functions[] = {
      {L"qoSaveExists", process_qoSaveExists},
      {L"qoSaveImagePath", process_qoSaveImagePath},
      {L"qoSaveInfo", process_qoSaveInfo},
      {L"qoSaveGetDataVar", process_qoSaveGetDataVar},
      {L"qoSaveSetDataVar", process_qoSaveSetDataVar},
  };
  for (const auto& [name, function] : functions) _functions.emplace(name, function);
}

}  // namespace qor
