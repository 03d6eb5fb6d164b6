// The alpha-texture fade's save element "NShader_FadeAlphaTex".
#include <pugixml.hpp>
#include <string_view>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/FadeAlphaTex/Shader_FadeAlphaTex.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

// Writes a running fade as attributes and rebuilds it from the same names, so that it goes on from
// the saved passed_ms. Loading fills the fields directly instead of going through Init, so it
// neither looks up the alpha texture nor takes hold of a waiting line. The program is built last,
// from the restored name.
void NShader_FadeAlphaTex::SaveToData(pugi::xml_node parent) const {
  pugi::xml_node node = parent.append_child("NShader_FadeAlphaTex");
  SaveBaseAttributes(node);
  SaveAlphaTextureName(node);
  node.append_attribute("vague").set_value(vague);
  node.append_attribute("duration_ms").set_value(duration_ms);
  node.append_attribute("passed_ms").set_value(passed_ms);
  node.append_attribute("sync_cmd").set_value(sync_cmd);
  node.append_attribute("src_script_idx").set_value(src_script_idx);
}

std::unique_ptr<NShader> NShader_FadeAlphaTex::CreateFromData(pugi::xml_node shader_node) {
  if (std::string_view(shader_node.name()) != "NShader_FadeAlphaTex") {
    TECORE_REPORT_FAILED("tstring(shader_node.name()) == L\"NShader_FadeAlphaTex\"");
    return nullptr;
  }
  auto obj = std::make_unique<NShader_FadeAlphaTex>(NHelperXML::ToTString(shader_node.attribute("_name").as_string()));
  obj->LoadBaseAttributes(shader_node);
  obj->LoadAlphaTextureName(shader_node);
  obj->vague = NHelperXML::SavedFloat(shader_node.attribute("vague"), 0);
  // Where this falls back to 0, the fade counts as done and finishes at its first update.
  obj->duration_ms = NHelperXML::SavedFloat(shader_node.attribute("duration_ms"), 0);
  obj->passed_ms = NHelperXML::SavedFloat(shader_node.attribute("passed_ms"), 0);
  obj->sync_cmd = shader_node.attribute("sync_cmd").as_bool(false);
  obj->src_script_idx = NHelperXML::SavedInt(shader_node.attribute("src_script_idx"), 0);
  // The program's text depends on the saved name, so a name that is neither of the two fades
  // rejects the whole element.
  if (!obj->create_shader()) {
    TECORE_REPORT_FAILED("obj->create_shader()");
    return nullptr;
  }
  return obj;
}

}  // namespace qor
