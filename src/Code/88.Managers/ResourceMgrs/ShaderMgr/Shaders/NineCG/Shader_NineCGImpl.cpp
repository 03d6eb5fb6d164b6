// The nine-patch program: region look-up, then the shared alpha-mask step.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/NineCG/Shader_NineCGImpl.h"

#include <fmt/format.h>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <string>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/SpriteMaskGlsl.h"
#include "90.Utility/GL/Texture2D.h"

namespace qor {
namespace {

// Draws a stretched picture whose borders keep their shape, by remapping each fragment's quad
// coordinates to picture coordinates. The constructor joins this head, the shared mask step and
// the main text into one fragment program and looks up its uniforms; the setters then supply two
// cuts per axis, in picture and in quad coordinates. With picture cuts 0.25 and 0.75 and quad cuts
// 0.1 and 0.9, u = 0.05 reads the picture at 0.25 * 0.5 = 0.125, and u = 0.5 reads it at 0.5. Cuts
// stay in the program until set again, so an image with other cuts must set its own before
// drawing.
constexpr const char* kFragmentHead = R"(//#version 100
precision highp float;
uniform sampler2D target_tex;
uniform vec2 x_cuts_u;
uniform vec2 y_cuts_v;
uniform vec2 x_cuts_u_in_extended;
uniform vec2 y_cuts_v_in_extended;
in mediump vec4 v_texCoords;
in lowp vec4 v_colour;
out vec4 FragColor;
)";

// Cuts at or past the picture's far edge leave a band of no width: its divisions give the band's start.
constexpr const char* kFragmentMain = R"(
float ratio(float n, float d) { return d > 0.0 ? n / d : 0.0; }

void main() {
  vec2 uv = v_texCoords.xy;
  float u = uv.x;
  float v = uv.y;
  float tx0 = x_cuts_u.x;
  float tx1 = x_cuts_u.y;
  float ty0 = y_cuts_v.x;
  float ty1 = y_cuts_v.y;
  float ex0 = x_cuts_u_in_extended.x;
  float ex1 = x_cuts_u_in_extended.y;
  float ey0 = y_cuts_v_in_extended.x;
  float ey1 = y_cuts_v_in_extended.y;
  float left = tx0 * ratio(u, ex0);
  float right = tx1 + (1.0 - tx1) * ratio(u - ex1, 1.0 - ex1);
  float bottom = ty0 * ratio(v, ey0);
  float top = ty1 + (1.0 - ty1) * ratio(v - ey1, 1.0 - ey1);
  float middle_x = tx0 + (tx1 - tx0) * ratio(u - ex0, ex1 - ex0);
  float middle_y = ty0 + (ty1 - ty0) * ratio(v - ey0, ey1 - ey0);
  vec2 lookup;
  if (u <= ex0 && v <= ey0) lookup = vec2(left, bottom);
  else if (u >= ex1 && v <= ey0) lookup = vec2(right, bottom);
  else if (u <= ex0 && v >= ey1) lookup = vec2(left, top);
  else if (u >= ex1 && v >= ey1) lookup = vec2(right, top);
  else if (u > ex0 && u < ex1 && v <= ey0) lookup = vec2(middle_x, bottom);
  else if (u > ex0 && u < ex1 && v > ey1) lookup = vec2(middle_x, top);
  else if (u < ex0 && v > ey0 && v < ey1) lookup = vec2(left, middle_y);
  else if (u > ex1 && v > ey0 && v < ey1) lookup = vec2(right, middle_y);
  else lookup = vec2(middle_x, middle_y);
  FragColor = v_colour * texture(target_tex, lookup);
  if (texture_use_alpha_mask != 0) apply_alpha_mask(vec2(u, 1.0 - v) * target_size);
}
)";

}  // namespace

NShader_NineCGImpl::NShader_NineCGImpl() {
  // The mask step has to stand in the middle: the main text uses apply_alpha_mask,
  // texture_use_alpha_mask and target_size without declaring them, and GLSL needs a declaration
  // before the first use.
  const std::string fragment = fmt::format("{}{}{}", kFragmentHead, SpriteMaskGlsl::kMaskStep, kFragmentMain);
  buildOrAbort(getVertexShaderSource(), fragment,
               "src/Code/88.Managers/ResourceMgrs/ShaderMgr/Shaders/NineCG/Shader_NineCGImpl");
  // Uniform locations exist only once the program is linked, so every look-up follows the build.
  initBaseUniforms();
  _x_cuts_u = uniformLocation("x_cuts_u");
  _y_cuts_v = uniformLocation("y_cuts_v");
  _x_cuts_u_in_extended = uniformLocation("x_cuts_u_in_extended");
  _y_cuts_v_in_extended = uniformLocation("y_cuts_v_in_extended");
  setUniform(uniformLocation("target_tex"), kTargetUnit);
  initMaskUniforms(kAlphaMaskUnit);
}

void NShader_NineCGImpl::bindTexture(const GL::Texture2D& texture) { texture.bind(kTargetUnit); }

void NShader_NineCGImpl::set_x_cuts_u(const glm::vec2& cuts) { setUniform(_x_cuts_u, cuts); }

void NShader_NineCGImpl::set_y_cuts_v(const glm::vec2& cuts) { setUniform(_y_cuts_v, cuts); }

void NShader_NineCGImpl::set_x_cuts_u_in_extended(const glm::vec2& cuts) { setUniform(_x_cuts_u_in_extended, cuts); }

void NShader_NineCGImpl::set_y_cuts_v_in_extended(const glm::vec2& cuts) { setUniform(_y_cuts_v_in_extended, cuts); }

void NShader_NineCGImpl::set_mask_variables(const CMask& mask, const glm::vec2& target_size,
                                            const glm::mat4& target_wvp) {
  // When this answers false, the target's size and matrix are not sent and keep their earlier
  // values.
  if (!SetMaskObjectVariables(mask, "set_mask_variables")) return;
  setTargetSize(target_size);
  setTargetWvpMatrix(target_wvp);
}

}  // namespace qor
