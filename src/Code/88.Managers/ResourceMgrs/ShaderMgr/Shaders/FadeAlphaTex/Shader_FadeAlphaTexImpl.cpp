// The alpha-texture fade program.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/FadeAlphaTex/Shader_FadeAlphaTexImpl.h"

#include <utility>

#include "90.Utility/GL/Image.h"
#include "90.Utility/GL/Texture2D.h"

namespace qor {
namespace {

constexpr int kOriginalUnit = 0;
constexpr int kAlphaUnit = 1;

// One white pixel: where no alpha texture is at hand every pixel turns at once, never with a foreign texture.
std::shared_ptr<GL::Texture2D> MakeWhiteTexture() {
  GL::Image image;
  image.format = GL::PixelFormat::RGBA8;
  image.size = {1, 1};
  image.bytes = {255, 255, 255, 255};
  auto texture = std::make_shared<GL::Texture2D>();
  texture->setWrappingClampToEdge().setStorage(1, GL::PixelFormat::RGBA8, image.size);
  texture->setImage(image);
  return texture;
}

}  // namespace

NShader_FadeAlphaTexImpl::NShader_FadeAlphaTexImpl(tstring name, std::string_view fragment_source)
    : _name(std::move(name)) {
  buildOrAbort(getVertexShaderSource(), fragment_source,
               "src/Code/88.Managers/ResourceMgrs/ShaderMgr/Shaders/FadeAlphaTex/Shader_FadeAlphaTexImpl");
  initBaseUniforms();
  _texture_original = uniformLocation("texture_original");
  _var0 = uniformLocation("var0");
  _g_min = uniformLocation("g_min");
  _g_max = uniformLocation("g_max");
  setUniform(_texture_original, kOriginalUnit);
  setUniform(_var0, kAlphaUnit);
}

NShader_FadeAlphaTexImpl::~NShader_FadeAlphaTexImpl() = default;

void NShader_FadeAlphaTexImpl::bindTexture(const GL::Texture2D& texture) {
  if (!_alpha_texture) _alpha_texture = MakeWhiteTexture();
  _alpha_texture->bind(kAlphaUnit);
  texture.bind(kOriginalUnit);
}

void NShader_FadeAlphaTexImpl::setMin(float value) { setUniform(_g_min, value); }

void NShader_FadeAlphaTexImpl::setMax(float value) { setUniform(_g_max, value); }

void NShader_FadeAlphaTexImpl::bindTextureUnit1(std::shared_ptr<GL::Texture2D> texture) {
  _alpha_texture = std::move(texture);
}

}  // namespace qor
