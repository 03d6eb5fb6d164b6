// The sprite program: its GLSL, uniforms and fixed sampler units.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00_SpriteAnimationImpl.h"

#include <fmt/format.h>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <string>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/SpriteMaskGlsl.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "90.Utility/GL/Texture2D.h"

namespace qor {
namespace {

// Draws a sprite from two images and blends between them, either by a cross-fade or by the
// threshold of a transition texture. The vertex stage sends on three sets of coordinates: one per
// image, each through its own matrix, and the untouched ones for the transition texture and the
// mask. The constructor builds the program, then looks up locations and sets fixed sampler units;
// the setters later change only uniforms and the transition binding.
constexpr const char* kVertexSource = R"(//#version 100
uniform highp mat4 transformationProjectionMatrix;
uniform lowp vec4 colour;
uniform mediump mat3 textureMatrix_texture_first;
uniform mediump mat3 textureMatrix_texture_next;
layout(location = 0) in highp vec3 position;
layout(location = 1) in mediump vec2 textureCoordinates;
out mediump vec2 v_texCoords_texture_first;
out mediump vec2 v_texCoords_texture_next;
out mediump vec2 v_texCoords;
out lowp vec4 v_colour;
void main() {
  gl_Position = transformationProjectionMatrix * vec4(position.x, position.y, position.z, 1.0);
  vec3 uv = vec3(textureCoordinates, 1.0);
  v_texCoords_texture_first = (textureMatrix_texture_first * uv).xy;
  v_texCoords_texture_next = (textureMatrix_texture_next * uv).xy;
  v_texCoords = textureCoordinates;
  v_colour = colour;
}
)";

constexpr const char* kFragmentHead = R"(//#version 100
precision mediump float;
uniform sampler2D texture_first;
uniform sampler2D texture_next;
uniform bool texture_use_alpha_transition;
uniform sampler2D texture_alpha_transition;
uniform float time_passed_fraction;
in mediump vec2 v_texCoords_texture_first;
in mediump vec2 v_texCoords_texture_next;
in mediump vec2 v_texCoords;
in lowp vec4 v_colour;
out vec4 FragColor;
)";

// With a transition texture, a texel of red 0.3 switches to the next image once the fraction
// reaches 0.3. The cross-fade lays the next image over the first: for two opaque samples at 0.25,
// out_a is 0.25 + 0.75 * 0.75 = 0.8125. As their own alphas differ by less than 0.05, the result
// takes src.a, here 1, so the sprite does not turn translucent midway. The discard also keeps
// out_a = 0 from reaching the division. The mask position flips y: (0.5, 0.25) on a 100 by 200
// target gives (50, 150).
constexpr const char* kFragmentMain = R"(
void main() {
  vec4 dest = texture(texture_first, v_texCoords_texture_first);
  vec4 src = texture(texture_next, v_texCoords_texture_next);
  if (texture_use_alpha_transition) {
    float a = texture(texture_alpha_transition, v_texCoords).r;
    FragColor = a <= time_passed_fraction ? v_colour * src : v_colour * dest;
  } else {
    float f = time_passed_fraction;
    vec4 s = vec4(src.rgb, src.a * f);
    vec4 d = vec4(dest.rgb, dest.a * (1.0 - f));
    float out_a = s.a + d.a * (1.0 - s.a);
    if (out_a <= 0.01) discard;
    vec3 out_rgb = (s.rgb * s.a + d.rgb * d.a * (1.0 - s.a)) / out_a;
    FragColor = vec4(out_rgb, out_a);
    if (abs(dest.a - src.a) < 0.05) FragColor.a = src.a;
    FragColor = FragColor * v_colour;
  }
  if (texture_use_alpha_mask != 0) apply_alpha_mask(vec2(v_texCoords.x, 1.0 - v_texCoords.y) * target_size);
}
)";

}  // namespace

NShader_SpriteAnimationImpl::NShader_SpriteAnimationImpl() {
  // The mask step stands between the two parts because GLSL needs apply_alpha_mask declared before
  // main calls it.
  const std::string fragment = fmt::format("{}{}{}", kFragmentHead, SpriteMaskGlsl::kMaskStep, kFragmentMain);
  buildOrAbort(kVertexSource, fragment,
               "src/Code/88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00_SpriteAnimationImpl");
  initBaseUniforms();
  initMaskUniforms(kAlphaMaskUnit);
  _texture_matrix_first = uniformLocation("textureMatrix_texture_first");
  _texture_matrix_next = uniformLocation("textureMatrix_texture_next");
  _use_alpha_transition = uniformLocation("texture_use_alpha_transition");
  _time_passed_fraction = uniformLocation("time_passed_fraction");

  setUniform(uniformLocation("texture_first"), kFirstUnit);
  setUniform(uniformLocation("texture_next"), kNextUnit);
  setUniform(uniformLocation("texture_alpha_transition"), kAlphaTransitionUnit);

  setTextureMatrixFirst(glm::mat3(1.0f));
  setTextureMatrixNext(glm::mat3(1.0f));
  // The cross-fade is the starting mode. The fraction is not set here and stays at the 0 that GL
  // gives a uniform at link, which weights the next image with nothing.
  setUniform(_use_alpha_transition, 0);
}

void NShader_SpriteAnimationImpl::bindAlphaTransitionTexture(Texture* texture) {
  // A null texture and one that yields no GL texture end alike: the switch goes to 0 and the
  // cross-fade is used. The unit then keeps its earlier binding, which that branch does not
  // sample.
  std::shared_ptr<GL::Texture2D> gl = texture ? texture->getTextureToRender() : nullptr;
  if (gl) gl->bind(kAlphaTransitionUnit);
  setUniform(_use_alpha_transition, gl ? 1 : 0);
}

void NShader_SpriteAnimationImpl::setTextureMatrixFirst(const glm::mat3& matrix) {
  setUniform(_texture_matrix_first, matrix);
}

void NShader_SpriteAnimationImpl::setTextureMatrixNext(const glm::mat3& matrix) {
  setUniform(_texture_matrix_next, matrix);
}

void NShader_SpriteAnimationImpl::setTimePassedFraction(float fraction) { setUniform(_time_passed_fraction, fraction); }

bool NShader_SpriteAnimationImpl::set_mask_variables(const CMask& mask, const glm::vec2& target_size,
                                                     const glm::mat4& target_wvp) {
  // On false the size and matrix keep their old values; main reads target_size only behind
  // texture_use_alpha_mask.
  if (!SetMaskObjectVariables(mask, "set_mask_variables")) return false;
  setTargetSize(target_size);
  setTargetWvpMatrix(target_wvp);
  return true;
}

}  // namespace qor
