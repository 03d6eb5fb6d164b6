// The user shader's save element "NShader_UserCustom".
#include <algorithm>
#include <pugixml.hpp>
#include <string_view>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/UserCustom/Shader_UserCustom.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

// Writes a user shader to its save element and rebuilds it from there. Only names, variables,
// times and the waiting state are stored; the program, the variables' kinds and their textures are
// made again on loading, by the same ClassifyVars, Init and ResolveImages steps that Create uses.
void NShader_UserCustom::SaveToData(pugi::xml_node parent) const {
  pugi::xml_node node = parent.append_child("NShader_UserCustom");
  SaveBaseAttributes(node);
  node.append_attribute("shader_filename_in_shaders")
      .set_value(NHelperXML::ToXmlText(shader_filename_in_shaders).c_str());
  pugi::xml_node vars = node.append_child("shader_vars");
  // The order matters: a numeric variable's position picks its uniform, so the third one sets
  // "var2".
  for (const tstring& var : shader_vars)
    vars.append_child("val").append_attribute("val").set_value(NHelperXML::ToXmlText(var).c_str());
  node.append_attribute("duration_ms").set_value(duration_ms);
  node.append_attribute("passed_ms").set_value(passed_ms);
  node.append_attribute("sync_cmd").set_value(sync_cmd);
  node.append_attribute("src_script_idx").set_value(src_script_idx);
}

// The parser is not touched: a waiting one was saved waiting and is released by index when the time is over.
std::unique_ptr<NShader> NShader_UserCustom::CreateFromData(pugi::xml_node shader_node) {
  if (std::string_view(shader_node.name()) != "NShader_UserCustom") {
    TECORE_REPORT_FAILED("tstring(shader_node.name()) == L\"NShader_UserCustom\"");
    return nullptr;
  }
  auto obj = std::make_unique<NShader_UserCustom>(NHelperXML::ToTString(shader_node.attribute("_name").as_string()));
  obj->LoadBaseAttributes(shader_node);
  obj->shader_filename_in_shaders =
      NHelperXML::ToTString(shader_node.attribute("shader_filename_in_shaders").as_string());
  for (pugi::xml_node val : shader_node.child("shader_vars").children())
    obj->shader_vars.push_back(NHelperXML::ToTString(val.attribute("val").as_string()));
  obj->duration_ms = NHelperXML::SavedInt(shader_node.attribute("duration_ms"), 0);
  // A negative saved time becomes 0, while a negative duration is kept, because Update and
  // GetTimePassedFraction handle one of 0 or less.
  obj->passed_ms = std::max(NHelperXML::SavedInt(shader_node.attribute("passed_ms"), 0), 0);
  obj->sync_cmd = shader_node.attribute("sync_cmd").as_bool(false);
  obj->src_script_idx = NHelperXML::SavedInt(shader_node.attribute("src_script_idx"), 0);
  // Must follow the reading of the variables: var_kinds gets one entry for each, and ResolveImages
  // and UpdateShaderVars index both lists with the same number.
  obj->ClassifyVars();
  if (!obj->Init()) {
    TECORE_REPORT_FAILED("obj->Init()");
    return nullptr;
  }
  // Comes after Init, so that pictures are fetched, and missing ones logged, only for a shader
  // that has its program.
  obj->ResolveImages();
  return obj;
}

}  // namespace qor
