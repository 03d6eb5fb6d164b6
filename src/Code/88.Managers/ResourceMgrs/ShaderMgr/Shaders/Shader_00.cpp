// NShader's base operations (first form).
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00.h"

#include <pugixml.hpp>

#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

void NShader::SaveToData(pugi::xml_node parent) const {
  parent.append_child("NShader").append_attribute("name").set_value(NHelper::ws2s(_name).c_str());
}

NShader_SpriteImpl* NShader::GetImpl() const {
  TECORE_CHECK(m_shaderfile);
  return m_shaderfile.get();
}

// TODO(effect shaders): build the kind the element names.
std::unique_ptr<NShader> NShader::CreateFromData(pugi::xml_node) {
  TECORE_CHECK(false);
  return nullptr;
}

}  // namespace qor
