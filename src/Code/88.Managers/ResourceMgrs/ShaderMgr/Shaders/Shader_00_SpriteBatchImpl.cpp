// The instanced plain sprite program: its GLSL and sampler unit.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00_SpriteBatchImpl.h"

#include <string_view>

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

// The sprite program's fragment stage for all three forms, chosen by the lines FragmentSource puts before it.
// Without them: the sprite program's cross-fade at fraction 0 between a picture and itself, the picture times the
// colour. SPRITE_DROP drops a sample of alpha at most 0.01 first; SPRITE_OPAQUE takes the sample times the colour
// (x * 1 / 1 is x for an opaque sample); SPRITE_MARK samples nothing.
constexpr std::string_view kFragmentBody = R"(//#version 100
precision mediump float;
uniform sampler2D texture_first;
in mediump vec2 v_texCoords_texture_first;
in lowp vec4 v_colour;
out vec4 FragColor;
void main() {
#if defined(SPRITE_MARK)
  FragColor = vec4(0.0);
#elif defined(SPRITE_OPAQUE)
  FragColor = texture(texture_first, v_texCoords_texture_first) * v_colour;
#else
  vec4 dest = texture(texture_first, v_texCoords_texture_first);
#ifdef SPRITE_DROP
  if (dest.a <= 0.01) discard;
#endif
  FragColor = vec4((dest.rgb * dest.a) / dest.a, dest.a) * v_colour;
#endif
}
)";

std::string_view SwitchLines(NShader_SpriteBatchImpl::Fragment fragment) {
  switch (fragment) {
    case NShader_SpriteBatchImpl::Fragment::never_dropped:
      return "";
    case NShader_SpriteBatchImpl::Fragment::opaque:
      return "#define SPRITE_OPAQUE\n";
    case NShader_SpriteBatchImpl::Fragment::mark:
      return "#define SPRITE_MARK\n";
    default:
      return "#define SPRITE_DROP\n";
  }
}

}  // namespace

std::string NShader_SpriteBatchImpl::FragmentSource(Fragment fragment) {
  std::string source(SwitchLines(fragment));
  source += kFragmentBody;
  return source;
}

NShader_SpriteBatchImpl::NShader_SpriteBatchImpl(Fragment fragment) {
  buildOrAbort(kVertexSource, FragmentSource(fragment),
               "src/Code/88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00_SpriteBatchImpl");
  setUniform(uniformLocation("texture_first"), kPictureUnit);
}

}  // namespace qor
