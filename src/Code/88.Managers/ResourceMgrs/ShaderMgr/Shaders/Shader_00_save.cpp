// NShader's save element, its common attributes and the factory that rebuilds any effect shader from its element.
#include <pugixml.hpp>
#include <string_view>

#include "80.Obj/00/Obj.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/AlphaMask/Shader_AlphaMask.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/FadeAlphaTex/Shader_FadeAlphaTex.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/ImageTransition/Shader_ImageTransition.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/UserCustom/Shader_UserCustom.h"
#include "89.Misc/Helper_xml.h"

namespace qor {

namespace {

using ShaderLoader = std::unique_ptr<NShader> (*)(pugi::xml_node);

// One row per saved element name. The base element stands for no shader.
struct ShaderLoaderRow {
  std::string_view element;
  ShaderLoader loader;
};
constexpr ShaderLoaderRow kShaderLoaders[] = {
    {"NShader", nullptr},
    {"NShader_AlphaMask", &NShader_AlphaMask::CreateFromData},
    {"NShader_FadeAlphaTex", &NShader_FadeAlphaTex::CreateFromData},
    {"NShader_ImageTransition", &NShader_ImageTransition::CreateFromData},
    {"NShader_UserCustom", &NShader_UserCustom::CreateFromData},
};

}  // namespace

void NShader::SaveToData(pugi::xml_node parent) const { parent.append_child("NShader"); }

void NShader::SaveBaseAttributes(pugi::xml_node shader_node) const {
  shader_node.append_attribute("_name").set_value(NHelperXML::ToXmlText(_name).c_str());
  // The target's present name: it may have been renamed since it was set.
  if (m_target != nullptr)
    shader_node.append_attribute("m_target_name").set_value(NHelperXML::ToXmlText(m_target->GetName()).c_str());
}

void NShader::LoadBaseAttributes(pugi::xml_node shader_node) {
  if (const pugi::xml_attribute name = shader_node.attribute("m_target_name"))
    m_target_name = NHelperXML::ToTString(name.as_string());
}

std::unique_ptr<NShader> NShader::CreateFromData(pugi::xml_node shader_node) {
  const std::string_view element = shader_node.name();
  for (const ShaderLoaderRow& row : kShaderLoaders) {
    if (row.element != element) continue;
    return row.loader != nullptr ? row.loader(shader_node) : nullptr;
  }
  TECORE_REPORT_FAILED("false");
  return nullptr;
}

}  // namespace qor
