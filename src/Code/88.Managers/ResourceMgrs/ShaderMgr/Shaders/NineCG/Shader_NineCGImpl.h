// NShader_NineCGImpl: the program of one nine-patch image: the quad's coordinates are mapped region by region
// (four unscaled corners, four edges stretched one way, a centre stretched both ways) onto the picture, then
// the optional alpha mask cuts the result.
#pragma once

#include <glm/fwd.hpp>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_MaskedImpl.h"
#include "Common.h"

namespace qor {

class CMask;

class NShader_NineCGImpl : public NShader_MaskedImpl {
 public:
  // Compiles and links (a failure ends the process); picture on unit 0, mask on unit 1, mask off.
  NShader_NineCGImpl();
  ~NShader_NineCGImpl() override = default;

  void bindTexture(const GL::Texture2D& texture) override;

  // The cuts in the picture's texture coordinates and in the drawn quad's (worked out by NNineCG::Setup).
  void set_x_cuts_u(const glm::vec2& cuts);
  void set_y_cuts_v(const glm::vec2& cuts);
  void set_x_cuts_u_in_extended(const glm::vec2& cuts);
  void set_y_cuts_v_in_extended(const glm::vec2& cuts);

  // The mask uniforms from the drawn object's CMask (switched off when it names no running mask); the target is
  // the drawn rectangle of `target_size` pixels placed by `target_wvp` (local pixels to the target).
  void set_mask_variables(const CMask& mask, const glm::vec2& target_size, const glm::mat4& target_wvp);

  const tstring& GetName() const { return _name; }

  static constexpr int kTargetUnit = 0;
  static constexpr int kAlphaMaskUnit = 1;

 private:
  tstring _name = L"NShader_NineCGImpl";
  int _x_cuts_u = -1;
  int _y_cuts_v = -1;
  int _x_cuts_u_in_extended = -1;
  int _y_cuts_v_in_extended = -1;
};

}  // namespace qor
