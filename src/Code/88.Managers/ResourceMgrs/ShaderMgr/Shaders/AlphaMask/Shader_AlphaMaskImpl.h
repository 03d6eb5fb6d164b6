// NShader_AlphaMaskImpl: the program of the alpha-mask effect: the target's picture on unit 0, the mask's on
// unit 1, and the two pictures matched in screen space through the target's and the inverse of the mask's
// world-view-projection.
#pragma once

#include <glm/fwd.hpp>
#include <memory>
#include <string_view>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_SpriteImpl.h"
#include "Common.h"

namespace qor {

class NShader_AlphaMaskImpl : public NShader_SpriteImpl {
 public:
  NShader_AlphaMaskImpl(tstring name, std::string_view fragment_source);

  // The target's picture on unit 0, and the mask's again on unit 1 (other draws use that unit in between).
  void bindTexture(const GL::Texture2D& texture) override;
  // The mask picture drawn with from now on; null: the target is drawn unmasked.
  void setMaskTexture(std::shared_ptr<GL::Texture2D> texture);
  void setMaskSize(const glm::vec2& size);
  void setTargetSize(const glm::vec2& size);
  void setMaskAlpha(float alpha);
  void setTargetWvpMatrix(const glm::mat4& matrix);
  void setInverseMaskWvpMatrix(const glm::mat4& matrix);

  const tstring& GetName() const { return _name; }

  static constexpr int kTargetUnit = 0;
  static constexpr int kMaskUnit = 1;

 private:
  tstring _name;
  int _mask_size = -1;
  int _target_size = -1;
  int _mask_alpha = -1;
  int _target_wvp_matrix = -1;
  int _inverse_mask_wvp_matrix = -1;
  int _mask_enabled = -1;
  std::shared_ptr<GL::Texture2D> _mask_texture;
};

}  // namespace qor
