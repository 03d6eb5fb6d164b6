// NShader_FlowCGImpl: the program of one scrolling image: the picture sampled at the quad's coordinates plus a
// scroll offset, wrapped with fract so what leaves one edge comes back in at the other; the optional alpha mask then
// cuts the result where the object stands.
#pragma once

#include <glm/fwd.hpp>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_MaskedImpl.h"
#include "Common.h"

namespace qor {

class CMask;

class NShader_FlowCGImpl : public NShader_MaskedImpl {
 public:
  // Compiles and links (a failure ends the process); picture on unit 0, mask on unit 1, mask off.
  NShader_FlowCGImpl();
  ~NShader_FlowCGImpl() override = default;

  void bindTexture(const GL::Texture2D& texture) override;
  // The scroll offset in texture coordinates (0 to 1 per image length).
  void setUvOffset(const glm::vec2& offset);
  // The mask uniforms from the drawn object's CMask (switched off when it names no running mask); the target is
  // the drawn rectangle of `target_size` pixels placed by `target_wvp` (local pixels to the target).
  void set_mask_variables(const CMask& mask, const glm::vec2& target_size, const glm::mat4& target_wvp);

  static constexpr int kTargetUnit = 0;
  static constexpr int kAlphaMaskUnit = 1;

  const tstring& GetName() const { return _name; }

 private:
  tstring _name = L"NShader_FlowCGImpl";
  int _uv_offset = -1;
};

}  // namespace qor
