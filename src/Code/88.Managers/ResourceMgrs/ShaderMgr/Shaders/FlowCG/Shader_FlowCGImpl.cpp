// The scrolling-image program.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/FlowCG/Shader_FlowCGImpl.h"

#include <glm/vec2.hpp>

#include "90.Utility/GL/Texture2D.h"

namespace qor {
namespace {

constexpr int kTargetUnit = 0;

constexpr const char* kFragmentSource = R"(//#version 100
precision mediump float;
uniform sampler2D target_tex;
uniform highp vec2 uv_offset;
in mediump vec4 v_texCoords;
in lowp vec4 v_colour;
out vec4 FragColor;
void main() {
  highp vec2 uv = fract(v_texCoords.xy + uv_offset);
  FragColor = v_colour * texture(target_tex, uv);
}
)";

}  // namespace

NShader_FlowCGImpl::NShader_FlowCGImpl() {
  buildOrAbort(getVertexShaderSource(), kFragmentSource,
               "src/Code/88.Managers/ResourceMgrs/ShaderMgr/Shaders/FlowCG/Shader_FlowCGImpl");
  initBaseUniforms();
  _uv_offset = uniformLocation("uv_offset");
  setUniform(uniformLocation("target_tex"), kTargetUnit);
  setUvOffset(glm::vec2(0.0f));
}

void NShader_FlowCGImpl::bindTexture(const GL::Texture2D& texture) { texture.bind(kTargetUnit); }

void NShader_FlowCGImpl::setUvOffset(const glm::vec2& offset) { setUniform(_uv_offset, offset); }

}  // namespace qor
