// The alpha-mask effect's save element "NShader_AlphaMask".
#include <pugixml.hpp>
#include <string_view>

#include "80.Obj/00/Obj.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/AlphaMask/Shader_AlphaMask.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

void NShader_AlphaMask::SaveToData(pugi::xml_node parent) const {
  pugi::xml_node node = parent.append_child("NShader_AlphaMask");
  SaveBaseAttributes(node);
  // The mask's present name, so that a renamed mask is found again.
  const tstring name = mask_obj ? mask_obj->GetName() : mask_name;
  node.append_attribute("mask_name").set_value(NHelperXML::ToXmlText(name).c_str());
  node.append_attribute("apply_type").set_value(apply_type);
}

// The mask object is found again by name at the first update.
std::unique_ptr<NShader> NShader_AlphaMask::CreateFromData(pugi::xml_node shader_node) {
  if (std::string_view(shader_node.name()) != "NShader_AlphaMask") {
    TECORE_REPORT_FAILED("tstring(shader_node.name()) == L\"NShader_AlphaMask\"");
    return nullptr;
  }
  auto obj = std::make_unique<NShader_AlphaMask>(NHelperXML::ToTString(shader_node.attribute("_name").as_string()));
  obj->LoadBaseAttributes(shader_node);
  obj->mask_name = NHelperXML::ToTString(shader_node.attribute("mask_name").as_string());
  obj->apply_type = NHelperXML::SavedInt(shader_node.attribute("apply_type"), 0);
  obj->create_shader();
  return obj;
}

}  // namespace qor
