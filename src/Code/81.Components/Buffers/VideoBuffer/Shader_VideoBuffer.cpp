// The movie program's sources and uniforms.
#include "81.Components/Buffers/VideoBuffer/Shader_VideoBuffer.h"

#include <glm/vec2.hpp>
#include <string>
#include <string_view>

#include "90.Utility/Math/Colour.h"

namespace qor {
namespace {

// The sampled chroma is studio range (16 to 240 around 128); the key's chroma is full range around 0, so the
// samples are centred and scaled to full range before they are compared. The divisors of the key's edge are
// kept above 0: a smoothness or spill of 0 means a hard edge.
constexpr std::string_view kFragmentHead = R"(//#version 100
precision highp float;
uniform sampler2D y_tex;
uniform sampler2D cb_tex;
uniform sampler2D cr_tex;
uniform bool chromakey_use;
uniform bool chromakey_debug;
uniform vec2 keyCC;
uniform float similarity;
uniform float smoothness;
uniform float spill;
in mediump vec4 v_texCoords;
in lowp vec4 v_colour;
out vec4 FragColor;

float chromaDistance(vec2 uv) {
  vec2 cc = (vec2(texture(cb_tex, uv).r, texture(cr_tex, uv).r) - vec2(128.0 / 255.0)) * (255.0 / 224.0);
  return distance(cc, keyCC);
}

void main() {
  vec2 uv = v_texCoords.xy;
  float y = texture(y_tex, uv).r;
  float cb = texture(cb_tex, uv).r;
  float cr = texture(cr_tex, uv).r;
  vec4 colour = vec4(1.16438 * y + 1.59603 * cr - 0.87079,
                     1.16438 * y - 0.39176 * cb - 0.81297 * cr + 0.52959,
                     1.16438 * y + 2.01723 * cb - 1.08139,
                     1.0);
#if CHROMAKEY
  if (chromakey_use) {
    float centre = chromaDistance(uv);
    if (chromakey_debug) {
      colour = vec4(centre, centre, centre, 1.0);
    } else {
      const vec2 p0 = vec2(1.0 / 1920.0, 1.0 / 2160.0);
      const vec2 p1 = vec2(1.0 / 3840.0, -1.0 / 1080.0);
      float d0 = chromaDistance(uv - p0);
      float d1 = chromaDistance(uv + p0);
      float d2 = chromaDistance(uv - p1);
      float d3 = chromaDistance(uv + p1);
      if (d0 <= similarity || d1 <= similarity || d2 <= similarity || d3 <= similarity || centre <= similarity)
        discard;
      float d = (2.0 * (d0 + d1 + d2 + d3) + centre) / 9.0;
      float base = d - similarity;
      float alpha = pow(clamp(base / max(smoothness, 1e-5), 0.0, 1.0), 1.5);
      float spillAmount = pow(clamp(base / max(spill, 1e-5), 0.0, 1.0), 1.5);
      vec3 rgb = colour.rgb;
      float grey = clamp(dot(rgb, vec3(0.2126, 0.7152, 0.0722)), 0.0, 1.0);
      colour = vec4(vec3(grey) + (rgb - vec3(grey)) * spillAmount, alpha);
    }
  }
#endif
  FragColor = colour * v_colour;
}
)";

}  // namespace

// Render builds the program without the key step up front and the keyed one on the first draw that
// asks for a key, then calls setChromakey on whichever it draws with.
Shader_VideoBuffer::Shader_VideoBuffer(bool with_key) {
  // The define has to stand ahead of the shared source, because its #if CHROMAKEY is resolved when
  // the shader is compiled.
  const std::string fragment =
      std::string(with_key ? "#define CHROMAKEY 1\n" : "#define CHROMAKEY 0\n") + std::string(kFragmentHead);
  buildOrAbort(getVertexShaderSource(), fragment, "src/Code/81.Components/Buffers/VideoBuffer/Shader_VideoBuffer");
  initBaseUniforms();
  // A program keeps its sampler values, so the units are set once here; Render must bind the three
  // planes to these same units before drawing.
  setUniform(uniformLocation("y_tex"), kYUnit);
  setUniform(uniformLocation("cb_tex"), kCbUnit);
  setUniform(uniformLocation("cr_tex"), kCrUnit);
  // Without the key step nothing in the shader reads these six uniforms, so GL has no active
  // location for them. GL ignores a write to location -1, which lets setChromakey serve both
  // programs.
  _chromakey_use = uniformLocation("chromakey_use");
  _chromakey_debug = uniformLocation("chromakey_debug");
  _key_cc = uniformLocation("keyCC");
  _similarity = uniformLocation("similarity");
  _smoothness = uniformLocation("smoothness");
  _spill = uniformLocation("spill");
  setUniform(_chromakey_use, 0);
}

// The debug view shows only while `use` is on, since the shader tests it inside that branch.
void Shader_VideoBuffer::setChromakey(bool use, bool debug, const CoreMath::Colour& key, float similarity,
                                      float smoothness, float spill) {
  setUniform(_chromakey_use, use ? 1 : 0);
  setUniform(_chromakey_debug, debug ? 1 : 0);
  // Scaled to 0 to 1, so that the chroma computed below spans about -0.5 to 0.5, the range to
  // which the shader stretches its samples.
  const float r = key.r / 255.0f;
  const float g = key.g / 255.0f;
  const float b = key.b / 255.0f;
  const float luma = 0.299f * r + 0.587f * g + 0.114f * b;
  // Cb goes in x and Cr in y, the order in which chromaDistance samples the planes. Pure green (0,
  // 255, 0) has luma 0.587 and gives about (-0.332, -0.419).
  setUniform(_key_cc, glm::vec2((b - luma) * 0.565f, (r - luma) * 0.713f));
  // A distance in that chroma plane: a pixel is dropped when it or one of its four sampled
  // neighbours lies within it. At 0 an exact match is still dropped.
  setUniform(_similarity, similarity);
  // The distance beyond similarity over which alpha rises from 0 to 1. With similarity 0.4 and
  // smoothness 0.1, an averaged distance of 0.45 gives 0.5 to the power 1.5, about 0.35.
  setUniform(_smoothness, smoothness);
  // The same ramp for saturation: pixels just past similarity are drawn grey and regain their full
  // colour at similarity plus spill.
  setUniform(_spill, spill);
}

}  // namespace qor
