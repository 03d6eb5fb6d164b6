// NShader_Transition: the base of the effects that carry a picture over in the pattern of an alpha texture (the
// alpha-texture fades and the image transitions): the alpha texture's name under "Images/" and its save
// attribute, the look-up of such a picture, and the clock's rule for the first step after creation.
#pragma once

#include <memory>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00.h"

namespace qor {

class Texture;

class NShader_Transition : public NShader {
 public:
  // Relative to "Images/"; empty for none.
  const tstring& GetAlphaTextureName() const { return alpha_texture_name_in_images; }

 protected:
  explicit NShader_Transition(tstring name);

  // The picture of an image name under "Images/" from the texture manager; null for an empty or refused name,
  // without the manager, or when it cannot be had.
  static std::shared_ptr<Texture> ImageTexture(const tstring& name);
  // How far the clock moves in a frame of `ms`: at most 1 ms while nothing has passed yet, so that an effect made
  // during a long frame starts from its beginning.
  static float ClockStep(bool nothing_passed, float ms);

  // The attribute "alpha_texture_name_in_images" of the effect's save element.
  void SaveAlphaTextureName(pugi::xml_node node) const;
  void LoadAlphaTextureName(pugi::xml_node node);

  tstring alpha_texture_name_in_images;
};

}  // namespace qor
