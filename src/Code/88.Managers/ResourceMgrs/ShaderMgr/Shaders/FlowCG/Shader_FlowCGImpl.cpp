// The scrolling-image program: the scrolled look-up, then the shared alpha-mask step.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/FlowCG/Shader_FlowCGImpl.h"

#include <fmt/format.h>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <string>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/SpriteMaskGlsl.h"
#include "90.Utility/GL/Texture2D.h"

namespace qor {
namespace {

// Samples a picture at shifted, wrapped coordinates and then, if the mask is on, cuts the result
// with the shared mask step. The fragment text is joined as head, mask step and main, in that
// order, because main uses names that the mask step declares and GLSL wants them declared first.
constexpr const char* kFragmentHead = R"(//#version 100
precision mediump float;
uniform sampler2D target_tex;
uniform highp vec2 uv_offset;
in mediump vec4 v_texCoords;
in lowp vec4 v_colour;
out vec4 FragColor;
)";

// The mask cuts where the object stands, not where its picture has scrolled to.
constexpr const char* kFragmentMain = R"(
void main() {
  highp vec2 uv = fract(v_texCoords.xy + uv_offset);
  FragColor = v_colour * texture(target_tex, uv);
  if (texture_use_alpha_mask != 0) apply_alpha_mask(vec2(v_texCoords.x, 1.0 - v_texCoords.y) * target_size);
}
)";

}  // namespace

NShader_FlowCGImpl::NShader_FlowCGImpl() {
  // The GLSL parts are arguments, not the format string, so their braces are copied as they stand.
  const std::string fragment = fmt::format("{}{}{}", kFragmentHead, SpriteMaskGlsl::kMaskStep, kFragmentMain);
  buildOrAbort(getVertexShaderSource(), fragment,
               "src/Code/88.Managers/ResourceMgrs/ShaderMgr/Shaders/FlowCG/Shader_FlowCGImpl");
  initBaseUniforms();
  _uv_offset = uniformLocation("uv_offset");
  setUniform(uniformLocation("target_tex"), kTargetUnit);
  setUvOffset(glm::vec2(0.0f));
  initMaskUniforms(kAlphaMaskUnit);
}

void NShader_FlowCGImpl::bindTexture(const GL::Texture2D& texture) { texture.bind(kTargetUnit); }

// With an offset of 0.25 the coordinate 0.9 becomes 1.15 and wraps to 0.15; with -0.25, 0.1 wraps
// to 0.85. Whole numbers in the offset change nothing.
void NShader_FlowCGImpl::setUvOffset(const glm::vec2& offset) { setUniform(_uv_offset, offset); }

void NShader_FlowCGImpl::set_mask_variables(const CMask& mask, const glm::vec2& target_size,
                                            const glm::mat4& target_wvp) {
  // Without a mask to apply, the target's size and matrix can stay stale, since main skips the
  // step that needs them.
  if (!SetMaskObjectVariables(mask, "set_mask_variables")) return;
  setTargetSize(target_size);
  setTargetWvpMatrix(target_wvp);
}

}  // namespace qor
