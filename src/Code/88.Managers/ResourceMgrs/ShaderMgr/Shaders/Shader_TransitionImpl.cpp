// The shared construction of the transition programs and their stand-in picture.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_TransitionImpl.h"

#include <utility>

#include "90.Utility/GL/Image.h"
#include "90.Utility/GL/Texture2D.h"

namespace qor {

// Builds a transition program in a fixed order: link, find the base uniforms, then point the two
// samplers at their units, since uniforms can be set only on a linked program. The sampler units
// stay with the program, so later draws need only bind textures to them.
NShader_TransitionImpl::NShader_TransitionImpl(tstring name, std::string_view fragment_source,
                                               std::string_view source_unit)
    : _name(std::move(name)) {
  buildOrAbort(getVertexShaderSource(), fragment_source, source_unit);
  initBaseUniforms();
  setUniform(uniformLocation("texture_original"), kOriginalUnit);
  setUniform(uniformLocation("var0"), kVar0Unit);
}

std::shared_ptr<GL::Texture2D> NShader_TransitionImpl::MakePixelTexture(const std::array<uint8_t, 4>& rgba) {
  GL::Image image;
  image.format = GL::PixelFormat::RGBA8;
  image.size = {1, 1};
  // One RGBA8 pixel takes exactly these four bytes, matching the 1 x 1 size.
  image.bytes.assign(rgba.begin(), rgba.end());
  auto texture = std::make_shared<GL::Texture2D>();
  // Storage has to exist before setImage fills it; a single level is enough for one pixel.
  texture->setWrappingClampToEdge().setStorage(1, GL::PixelFormat::RGBA8, image.size);
  texture->setImage(image);
  return texture;
}

}  // namespace qor
