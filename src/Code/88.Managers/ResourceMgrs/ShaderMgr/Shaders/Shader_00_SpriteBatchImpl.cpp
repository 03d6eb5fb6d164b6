// The instanced plain sprite program: its GLSL and sampler unit.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00_SpriteBatchImpl.h"

namespace qor {
namespace {

// The sprite program's vertex stage with its uniforms read per instance.
constexpr const char* kVertexSource = R"(//#version 100
layout(location = 0) in highp vec3 position;
layout(location = 1) in mediump vec2 textureCoordinates;
layout(location = 2) in highp mat4 transformationProjectionMatrix;
layout(location = 6) in lowp vec4 colour;
layout(location = 7) in mediump mat3 textureMatrix_texture_first;
out mediump vec2 v_texCoords_texture_first;
out lowp vec4 v_colour;
void main() {
  gl_Position = transformationProjectionMatrix * vec4(position.x, position.y, position.z, 1.0);
  vec3 uv = vec3(textureCoordinates, 1.0);
  v_texCoords_texture_first = (textureMatrix_texture_first * uv).xy;
  v_colour = colour;
}
)";

// The sprite program's cross-fade at fraction 0 between a picture and itself: the picture, dropped where its
// alpha is at most 0.01, times the colour.
constexpr const char* kFragmentSource = R"(//#version 100
precision mediump float;
uniform sampler2D texture_first;
in mediump vec2 v_texCoords_texture_first;
in lowp vec4 v_colour;
out vec4 FragColor;
void main() {
  vec4 dest = texture(texture_first, v_texCoords_texture_first);
  if (dest.a <= 0.01) discard;
  FragColor = vec4((dest.rgb * dest.a) / dest.a, dest.a) * v_colour;
}
)";

// The same arithmetic without the drop.
constexpr const char* kNeverDroppedFragmentSource = R"(//#version 100
precision mediump float;
uniform sampler2D texture_first;
in mediump vec2 v_texCoords_texture_first;
in lowp vec4 v_colour;
out vec4 FragColor;
void main() {
  vec4 dest = texture(texture_first, v_texCoords_texture_first);
  FragColor = vec4((dest.rgb * dest.a) / dest.a, dest.a) * v_colour;
}
)";

// An opaque sample times the colour (x * 1 / 1 is x).
constexpr const char* kOpaqueFragmentSource = R"(//#version 100
precision mediump float;
uniform sampler2D texture_first;
in mediump vec2 v_texCoords_texture_first;
in lowp vec4 v_colour;
out vec4 FragColor;
void main() {
  FragColor = texture(texture_first, v_texCoords_texture_first) * v_colour;
}
)";

const char* FragmentSource(NShader_SpriteBatchImpl::Fragment fragment) {
  switch (fragment) {
    case NShader_SpriteBatchImpl::Fragment::never_dropped:
      return kNeverDroppedFragmentSource;
    case NShader_SpriteBatchImpl::Fragment::opaque:
      return kOpaqueFragmentSource;
    default:
      return kFragmentSource;
  }
}

}  // namespace

NShader_SpriteBatchImpl::NShader_SpriteBatchImpl(Fragment fragment) {
  buildOrAbort(kVertexSource, FragmentSource(fragment),
               "src/Code/88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00_SpriteBatchImpl");
  setUniform(uniformLocation("texture_first"), kPictureUnit);
}

}  // namespace qor
