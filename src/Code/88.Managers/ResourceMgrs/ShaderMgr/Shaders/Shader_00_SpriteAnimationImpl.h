// NShader_SpriteAnimationImpl: the sprite program the shader manager hands to the sprite buffer: the first
// image, a cross-fade or alpha-texture transition to the next, and an optional alpha mask.
#pragma once

#include <glm/fwd.hpp>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_MaskedImpl.h"

namespace qor {

class CMask;
class Texture;

class NShader_SpriteAnimationImpl : public NShader_MaskedImpl {
 public:
  // Compiles and links (a failure ends the process), then sets the sampler units and initial values.
  NShader_SpriteAnimationImpl();

  // Binds the texture's GL texture to unit 2 when one is given; the transition follows it or the cross-fade.
  void bindAlphaTransitionTexture(Texture* texture);
  void setTextureMatrixFirst(const glm::mat3& matrix);
  void setTextureMatrixNext(const glm::mat3& matrix);
  void setTimePassedFraction(float fraction);

  // The mask uniforms from the drawn object's CMask (switched off when it names no running mask): the target
  // is the drawn image of `target_size` pixels placed by `target_wvp` (local pixels to the target). True when a
  // mask cuts the draw.
  bool set_mask_variables(const CMask& mask, const glm::vec2& target_size, const glm::mat4& target_wvp);

  // Sampler units of the program's textures.
  static constexpr int kFirstUnit = 0;
  static constexpr int kNextUnit = 1;
  static constexpr int kAlphaTransitionUnit = 2;
  static constexpr int kAlphaMaskUnit = 3;

 private:
  int _texture_matrix_first = -1;
  int _texture_matrix_next = -1;
  int _use_alpha_transition = -1;
  int _time_passed_fraction = -1;
};

}  // namespace qor
