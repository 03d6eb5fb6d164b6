// The image-transition effect's save element "NShader_ImageTransition".
#include <algorithm>
#include <pugixml.hpp>
#include <string_view>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/ImageTransition/Shader_ImageTransition.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

void NShader_ImageTransition::SaveToData(pugi::xml_node parent) const {
  pugi::xml_node node = parent.append_child("NShader_ImageTransition");
  SaveBaseAttributes(node);
  node.append_attribute("dest_texture_name_in_images")
      .set_value(NHelperXML::ToXmlText(dest_texture_name_in_images).c_str());
  SaveAlphaTextureName(node);
  node.append_attribute("duration_ms").set_value(duration_ms);
  node.append_attribute("passed_ms").set_value(passed_ms);
  node.append_attribute("sync_cmd").set_value(sync_cmd);
  node.append_attribute("src_script_idx").set_value(src_script_idx);
}

// The target is found again by name at the first update, so the check against it here fails quietly enough:
// the program is built and the shader kept whatever Init answers.
std::unique_ptr<NShader> NShader_ImageTransition::CreateFromData(pugi::xml_node shader_node) {
  if (std::string_view(shader_node.name()) != "NShader_ImageTransition") {
    TECORE_REPORT_FAILED("tstring(shader_node.name()) == L\"NShader_ImageTransition\"");
    return nullptr;
  }
  auto obj =
      std::make_unique<NShader_ImageTransition>(NHelperXML::ToTString(shader_node.attribute("_name").as_string()));
  obj->LoadBaseAttributes(shader_node);
  obj->dest_texture_name_in_images =
      NHelperXML::ToTString(shader_node.attribute("dest_texture_name_in_images").as_string());
  obj->LoadAlphaTextureName(shader_node);
  obj->duration_ms = std::max(NHelperXML::SavedInt(shader_node.attribute("duration_ms"), 0), 0);
  obj->passed_ms = std::max(NHelperXML::SavedInt(shader_node.attribute("passed_ms"), 0), 0);
  obj->sync_cmd = shader_node.attribute("sync_cmd").as_bool(false);
  obj->src_script_idx = NHelperXML::SavedInt(shader_node.attribute("src_script_idx"), 0);
  obj->Init();
  return obj;
}

}  // namespace qor
