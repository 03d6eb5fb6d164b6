// The glyph program: coverage from the red channel, the glyph's colour, the mask step.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_GlyphImpl.h"

#include <fmt/format.h>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/SpriteMaskGlsl.h"
#include "90.Utility/GL/Texture2D.h"

namespace qor {
namespace {

// Draws glyphs in one colour per draw call, with coverage from a font texture and an optional
// mask. Only the fragment stage is written here; the vertex stage comes from
// getVertexShaderSource, so the input names and types must match its outputs. After construction,
// a caller binds the font texture and sets the mask values.
constexpr const char* kFragmentHead = R"(//#version 100
precision mediump float;
uniform sampler2D font_tex;
in mediump vec4 v_texCoords;
in lowp vec4 v_colour;
out vec4 FragColor;
)";

// The mask position is the texture coordinate times the target size, without a y flip: (0.5, 0.25)
// on 40 by 80 gives (20, 20).
constexpr const char* kFragmentMain = R"(
void main() {
  float g = texture(font_tex, v_texCoords.xy).r;
  FragColor = v_colour * vec4(1.0, 1.0, 1.0, g);
  if (FragColor.a <= 0.0) discard;
  if (texture_use_alpha_mask != 0) apply_alpha_mask(v_texCoords.xy * target_size);
}
)";

}  // namespace

NShader_GlyphImpl::NShader_GlyphImpl() {
  const std::string fragment = fmt::format("{}{}{}", kFragmentHead, SpriteMaskGlsl::kMaskStep, kFragmentMain);
  buildOrAbort(getVertexShaderSource(), fragment,
               "src/Code/88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_GlyphImpl");
  initBaseUniforms();
  initMaskUniforms(kAlphaMaskUnit);
  setUniform(uniformLocation("font_tex"), kFontUnit);
}

void NShader_GlyphImpl::bindFontTexture(const GL::Texture2D& texture) { texture.bind(kFontUnit); }

void NShader_GlyphImpl::set_mask_variables(const CMask& mask, const glm::vec2& target_size,
                                           const glm::mat4& target_wvp) {
  // Without a running mask the size and matrix are left as they were.
  if (!SetMaskObjectVariables(mask, "set_mask_variables")) return;
  setTargetSize(target_size);
  setTargetWvpMatrix(target_wvp);
  TECORE_CHECK_RENDERER_STATUS_TESTMODE(__FILE__, __LINE__);
}

}  // namespace qor
