// The batched glyph program: per-vertex colour and box-space position, coverage from the atlas page's red
// channel, the shared mask step.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_GlyphBatchImpl.h"

#include <fmt/format.h>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/SpriteMaskGlsl.h"

namespace qor {
namespace {

// Holds the programs for batched text: one shades glyph quads from a font texture, the other
// copies the texels of a finished picture to the target. The glyph constructor picks one of two
// fragment mains, and _masked remembers the choice so that later mask calls fit the program. Both
// constructors build first, since uniform locations exist only after linking, and then fix their
// sampler unit.
constexpr const char* kVertexSource = R"(
uniform highp mat4 transformationProjectionMatrix;
layout(location = 0) in highp vec3 position;
layout(location = 1) in mediump vec2 textureCoordinates;
layout(location = 2) in lowp vec4 colour;
out mediump vec2 v_texCoords;
flat out lowp vec4 v_colour;
out highp vec2 v_local;
void main() {
  gl_Position = transformationProjectionMatrix * vec4(position.x, position.y, position.z, 1.0);
  v_texCoords = textureCoordinates;
  v_colour = colour;
  v_local = position.xy;
}
)";

// A flat input takes the colour of one vertex per triangle without blending, so the vertices of a
// glyph must agree on it.
constexpr const char* kFragmentHead = R"(
precision mediump float;
uniform sampler2D font_tex;
in mediump vec2 v_texCoords;
flat in lowp vec4 v_colour;
in highp vec2 v_local;
out vec4 FragColor;
)";

// Coverage scales only alpha: red 0.5 under a colour of alpha 0.8 gives 0.4. Clear fragments are
// dropped before the mask step runs.
constexpr const char* kFragmentMain = R"(
void main() {
  float g = texture(font_tex, v_texCoords).r;
  FragColor = v_colour * vec4(1.0, 1.0, 1.0, g);
  if (FragColor.a <= 0.0) discard;
  if (texture_use_alpha_mask != 0) apply_alpha_mask(v_local);
}
)";

// Without a mask step. A fragment of alpha 0 is still discarded: under the depth test it would otherwise write the
// letter's depth where its quad is clear and hide what is drawn behind it later.
constexpr const char* kPlainFragmentMain = R"(
void main() {
  FragColor = v_colour * vec4(1.0, 1.0, 1.0, texture(font_tex, v_texCoords).r);
  if (FragColor.a <= 0.0) discard;
}
)";

constexpr const char* kPictureVertexSource = R"(
uniform highp mat4 transformationProjectionMatrix;
layout(location = 0) in highp vec3 position;
void main() {
  gl_Position = transformationProjectionMatrix * vec4(position.x, position.y, position.z, 1.0);
}
)";

// gl_FragCoord lies on pixel centres and the cast cuts the half off: window x 120.5 becomes 120,
// and with an origin of 100 it reads texel 20. texelFetch neither filters nor clamps, so the drawn
// area must stay inside the picture.
constexpr const char* kPictureFragmentSource = R"(
precision highp float;
uniform highp sampler2D picture;
uniform highp ivec2 picture_origin;
out vec4 FragColor;
void main() {
  FragColor = texelFetch(picture, ivec2(gl_FragCoord.xy) - picture_origin, 0);
  if (FragColor.a <= 0.0) discard;
}
)";

}  // namespace

NShader_GlyphPictureImpl::NShader_GlyphPictureImpl() {
  buildOrAbort(kPictureVertexSource, kPictureFragmentSource,
               "src/Code/88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_GlyphBatchImpl");
  initBaseUniforms();
  setUniform(uniformLocation("picture"), kPictureUnit);
  _origin = uniformLocation("picture_origin");
}

void NShader_GlyphPictureImpl::setPictureOrigin(int x, int y) { setUniform(_origin, glm::ivec2(x, y)); }

NShader_GlyphBatchImpl::NShader_GlyphBatchImpl(bool masked) : _masked(masked) {
  const std::string fragment = masked ? fmt::format("{}{}{}", kFragmentHead, SpriteMaskGlsl::kMaskStep, kFragmentMain)
                                      : fmt::format("{}{}", kFragmentHead, kPlainFragmentMain);
  buildOrAbort(kVertexSource, fragment, "src/Code/88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_GlyphBatchImpl");
  initBaseUniforms();
  if (masked) initMaskUniforms(kAlphaMaskUnit);
  setUniform(uniformLocation("font_tex"), kFontUnit);
}

void NShader_GlyphBatchImpl::set_mask_variables(const CMask& mask, const glm::mat4& box_wvp) {
  // The plain program was built without the mask step and its uniforms were not set up, so nothing
  // may be set here.
  if (!_masked) return;
  if (!SetMaskObjectVariables(mask, "set_mask_variables")) return;
  // v_local is already in box pixels, so a size of one leaves it unscaled.
  setTargetSize(glm::vec2(1.0f, 1.0f));
  setTargetWvpMatrix(box_wvp);
}

}  // namespace qor
