// NShader_MaskedImpl: the textured-quad programs that can be cut by an alpha mask (sprite animation, glyph,
// nine-patch): the mask uniforms of the shared GLSL mask step, looked up once, their setters and the mask
// texture's unit. Derived programs link first, then call initMaskUniforms with their mask unit.
#pragma once

#include <glm/fwd.hpp>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_SpriteImpl.h"

namespace qor {

class CMask;

class NShader_MaskedImpl : public NShader_SpriteImpl {
 public:
  // 0 no mask, 1 multiply, 2 inverse.
  void setUseAlphaMask(int mode);
  void setMaskSize(const glm::vec2& size);
  void setTargetSize(const glm::vec2& size);
  void setMaskAlpha(float alpha);
  void setTargetWvpMatrix(const glm::mat4& matrix);
  void setInverseMaskWvpMatrix(const glm::mat4& matrix);
  void bindAlphaMaskTexture(const GL::Texture2D& texture);
  int GetAlphaMaskUnit() const { return _alpha_mask_unit; }

 protected:
  // The steps every variant of set_mask_variables shares: the CMask's running mask object (none: the mask is
  // switched off), its picture bound as the mask texture, its size, its colour's alpha as the strength and the
  // inverse of its world-view-projection. True when the mask applies; the variant then sets the target's size
  // and matrix.
  bool SetMaskObjectVariables(const CMask& mask, const char* function);
  // After linking: finds the mask uniforms, puts the mask sampler on `unit` and switches the mask off.
  void initMaskUniforms(int unit);

 private:
  int _alpha_mask_unit = -1;
  int _use_alpha_mask = -1;
  int _mask_size = -1;
  int _target_size = -1;
  int _target_wvp_matrix = -1;
  int _inverse_mask_wvp_matrix = -1;
  int _mask_alpha = -1;
};

}  // namespace qor
