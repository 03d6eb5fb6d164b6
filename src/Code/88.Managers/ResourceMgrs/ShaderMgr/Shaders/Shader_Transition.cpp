// The transition effects' shared picture look-up, clock step and alpha texture attribute.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_Transition.h"

#include <algorithm>
#include <pugixml.hpp>
#include <utility>

#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "89.Misc/Helper_path.h"
#include "89.Misc/Helper_xml.h"

namespace qor {

// Gives transition effects their common helpers: finding a picture under "Images/", limiting the
// first clock step, and carrying the alpha texture's name through a save. Only the name is saved,
// not the picture, so a loaded effect has to look its texture up again.
NShader_Transition::NShader_Transition(tstring name) : NShader(std::move(name)) {}

std::shared_ptr<Texture> NShader_Transition::ImageTexture(const tstring& name) {
  if (name.empty() || !CTextureMgr::Exists()) return nullptr;
  const tstring path = NHelper::GetFilepathFromValue(L"Images/", name);
  if (path.empty()) return nullptr;
  return CTextureMgr::GetInstance().GetResource(path, StreamLifetime::temporary);
}

// With nothing passed, a 40 ms frame moves the clock by 1 ms and a 0.4 ms frame by 0.4; afterwards
// 40 ms counts in full.
float NShader_Transition::ClockStep(bool nothing_passed, float ms) { return nothing_passed ? std::min(ms, 1.0f) : ms; }

void NShader_Transition::SaveAlphaTextureName(pugi::xml_node node) const {
  node.append_attribute("alpha_texture_name_in_images")
      .set_value(NHelperXML::ToXmlText(alpha_texture_name_in_images).c_str());
}

void NShader_Transition::LoadAlphaTextureName(pugi::xml_node node) {
  alpha_texture_name_in_images = NHelperXML::ToTString(node.attribute("alpha_texture_name_in_images").as_string());
}

}  // namespace qor
