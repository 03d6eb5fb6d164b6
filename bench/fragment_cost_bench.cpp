// Benchmark of the fragment work of a sprite on whatever GL ES 3 context SDL gives (Mesa's software rasteriser
// when headless): 2,000 moving 64 x 64 quads and 10,000 moving 16 x 16 quads drawn by one instanced draw a frame
// into a 1280 x 720 RGBA8 target with a 32-bit float depth buffer, as the sprite batch draws them, then the same
// with one part of that work taken away at a time (the discard, the alpha division, blending, the depth test, the
// mipmap filter, the texture itself), and the quads drawn without instancing. The variants take turns, round after
// round; prints per variant the median of the rounds' process CPU milliseconds a frame (the rasteriser's threads
// included; a frame is finished on the GPU) and wall milliseconds a frame, and the CPU share of the sprite batch's way,
// so that each part's cost reads as the difference. Raw GL but for the sprite batch's fragment stages, which it takes
// from the engine (NShader_SpriteBatchImpl::FragmentSource); run it from a Release build; LP_NUM_THREADS sets
// the software rasteriser's thread count. A scene name's start ("2000", "10000") runs those scenes alone.
#include <GLES3/gl3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00_SpriteBatchImpl.h"
#include "HeadlessHost.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 12;
constexpr int kRounds = 7;

using Clock = std::chrono::steady_clock;

constexpr const char* kVertexSource = R"(#version 300 es
layout(location = 0) in highp vec2 corner;
layout(location = 1) in highp vec4 box;
layout(location = 2) in lowp vec4 colour;
uniform highp vec2 target_size;
out mediump vec2 v_texCoords_texture_first;
out lowp vec4 v_colour;
void main() {
  highp vec2 p = box.xy + corner * box.zw;
  gl_Position = vec4(p / target_size * 2.0 - 1.0, 0.0, 1.0);
  v_texCoords_texture_first = vec2(corner.x, 1.0 - corner.y);
  v_colour = colour;
}
)";

// The fragment stages: the sprite batch's own three forms (taken from the engine), and a colour-only one.
using SpriteFragment = qor::NShader_SpriteBatchImpl::Fragment;
constexpr auto kEngineFragment = SpriteFragment::general;
constexpr auto kNoDiscardFragment = SpriteFragment::never_dropped;
constexpr auto kPlainFragment = SpriteFragment::opaque;

constexpr const char* kColourFragment = R"(#version 300 es
precision mediump float;
in lowp vec4 v_colour;
out vec4 FragColor;
void main() { FragColor = v_colour; }
)";

// The colour-only stage, or else one of the sprite batch's.
struct FragmentStage {
  FragmentStage(SpriteFragment sprite) : sprite_form(sprite) {}
  FragmentStage(const char* own_source) : source(own_source) {}
  std::string Source() const {
    if (source != nullptr) return source;
    return "#version 300 es\n" + qor::NShader_SpriteBatchImpl::FragmentSource(sprite_form);
  }
  SpriteFragment sprite_form = SpriteFragment::general;
  const char* source = nullptr;
};

enum class Filter { mipmap_linear, linear, nearest };

struct Variant {
  const char* name;
  FragmentStage fragment;
  bool blend;
  bool depth;
  Filter filter;
  // Off: the quads' six corners each, in one plain draw of triangles (what one instance costs beyond its pixels).
  bool instanced = true;
};

// The first row is the sprite batch's way; each other row leaves one part out (the last rows more).
const Variant kVariants[] = {
    {"as the sprite batch draws", kEngineFragment, true, true, Filter::mipmap_linear},
    {"without the discard", kNoDiscardFragment, true, true, Filter::mipmap_linear},
    {"plain (texture x colour)", kPlainFragment, true, true, Filter::mipmap_linear},
    {"without blending", kEngineFragment, false, true, Filter::mipmap_linear},
    {"without the depth test", kEngineFragment, true, false, Filter::mipmap_linear},
    {"linear, no mipmap filter", kEngineFragment, true, true, Filter::linear},
    {"nearest filter", kEngineFragment, true, true, Filter::nearest},
    {"plain, no blending", kPlainFragment, false, true, Filter::mipmap_linear},
    {"plain, no blending, no depth", kPlainFragment, false, false, Filter::mipmap_linear},
    {"colour only (no texture)", kColourFragment, true, true, Filter::mipmap_linear},
    {"colour only, no blend, no depth", kColourFragment, false, false, Filter::mipmap_linear},
    {"the same, not instanced", kColourFragment, false, false, Filter::mipmap_linear, false},
    {"as the batch draws, not instanced", kEngineFragment, true, true, Filter::mipmap_linear, false},
};

GLuint Compile(GLenum type, const char* source) {
  const GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024];
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "shader: %s\n", log);
    std::exit(1);
  }
  return shader;
}

GLuint Link(const FragmentStage& fragment) {
  const GLuint program = glCreateProgram();
  glAttachShader(program, Compile(GL_VERTEX_SHADER, kVertexSource));
  glAttachShader(program, Compile(GL_FRAGMENT_SHADER, fragment.Source().c_str()));
  glLinkProgram(program);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    std::fprintf(stderr, "link failed\n");
    std::exit(1);
  }
  return program;
}

// A picture of side x side: a colour ramp, opaque or with a half-transparent 4-pixel border (as sprite_bench's).
GLuint MakePicture(int side, bool opaque) {
  std::vector<unsigned char> bytes;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const bool edge = x < 4 || y < 4 || x >= side - 4 || y >= side - 4;
      bytes.insert(bytes.end(), {static_cast<unsigned char>(x * 255 / side), static_cast<unsigned char>(y * 255 / side),
                                 200, static_cast<unsigned char>(edge && !opaque ? 128 : 255)});
    }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, side, side);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return texture;
}

struct Target {
  GLuint framebuffer = 0;
};

Target MakeTarget() {
  GLuint colour = 0;
  glGenTextures(1, &colour);
  glBindTexture(GL_TEXTURE_2D, colour);
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kWidth, kHeight);
  GLuint depth = 0;
  glGenRenderbuffers(1, &depth);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32F, kWidth, kHeight);
  Target target;
  glGenFramebuffers(1, &target.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    std::fprintf(stderr, "target incomplete\n");
    std::exit(1);
  }
  return target;
}

GLuint MakeSampler(Filter filter) {
  GLuint sampler = 0;
  glGenSamplers(1, &sampler);
  const GLint mag = filter == Filter::nearest ? GL_NEAREST : GL_LINEAR;
  const GLint min = filter == Filter::mipmap_linear ? GL_LINEAR_MIPMAP_LINEAR : mag;
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, mag);
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, min);
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return sampler;
}

struct Scene {
  const char* name;
  int count;
  int side;
  bool opaque;
};

struct Timing {
  double cpu_ms = 0;
  double wall_ms = 0;
};

// CPU and wall milliseconds a frame of the scene drawn as the variant says.
Timing TimeVariant(const Scene& scene, const Variant& variant, GLuint picture, GLuint vertex_array,
                   GLuint instance_buffer, GLuint corner_array, GLuint corner_buffer) {
  const GLuint program = Link(variant.fragment);
  glUseProgram(program);
  glUniform2f(glGetUniformLocation(program, "target_size"), kWidth, kHeight);
  const GLint unit = glGetUniformLocation(program, "texture_first");
  if (unit >= 0) glUniform1i(unit, 0);
  const GLuint sampler = MakeSampler(variant.filter);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, picture);
  glBindSampler(0, sampler);
  if (variant.blend) {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  if (variant.depth) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glBindVertexArray(variant.instanced ? vertex_array : corner_array);
  std::vector<float> instances(static_cast<size_t>(scene.count) * 8);
  // Not instanced: per corner of the two triangles (0 0, 0 1, 1 0; 1 0, 0 1, 1 1) its corner and its quad's values.
  std::vector<float> corners;
  static constexpr float kCorners[6][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 0}, {0, 1}, {1, 1}};
  const float side = static_cast<float>(scene.side);
  const auto frame_at = [&](int frame) {
    for (int i = 0; i < scene.count; ++i) {
      float* at = &instances[static_cast<size_t>(i) * 8];
      at[0] = static_cast<float>((i * 37 + frame * 3) % (kWidth - scene.side));
      at[1] = static_cast<float>((i * 53 + frame * 2) % (kHeight - scene.side));
      at[2] = side;
      at[3] = side;
      at[4] = at[5] = at[6] = at[7] = 1.0f;
    }
    if (variant.instanced) {
      glBindBuffer(GL_ARRAY_BUFFER, instance_buffer);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(float)), instances.data(),
                   GL_STREAM_DRAW);
    } else {
      corners.clear();
      for (int i = 0; i < scene.count; ++i)
        for (const auto& corner : kCorners) {
          corners.insert(corners.end(), {corner[0], corner[1]});
          const float* at = &instances[static_cast<size_t>(i) * 8];
          corners.insert(corners.end(), at, at + 8);
        }
      glBindBuffer(GL_ARRAY_BUFFER, corner_buffer);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(corners.size() * sizeof(float)), corners.data(),
                   GL_STREAM_DRAW);
    }
    glClearColor(0, 0, 0, 1);
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (variant.instanced) {
      glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, scene.count);
    } else {
      glDrawArrays(GL_TRIANGLES, 0, 6 * scene.count);
    }
    glFinish();
  };
  frame_at(0);
  const std::clock_t cpu_start = std::clock();
  const Clock::time_point start = Clock::now();
  for (int frame = 1; frame <= kFrames; ++frame) frame_at(frame);
  Timing timing;
  timing.wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kFrames;
  timing.cpu_ms = static_cast<double>(std::clock() - cpu_start) * 1000.0 / CLOCKS_PER_SEC / kFrames;
  glBindSampler(0, 0);
  glDeleteSamplers(1, &sampler);
  glDeleteProgram(program);
  return timing;
}

}  // namespace

int main(int argc, char** argv) {
  corvane_bench::HiddenGlContext context;
  if (!context.ok()) return 1;
  const char* threads = std::getenv("LP_NUM_THREADS");
  std::printf("%s, LP_NUM_THREADS %s; into %d x %d, medians of %d rounds of %d frames\n",
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)), threads ? threads : "unset", kWidth, kHeight,
              kRounds, kFrames);
  const Target target = MakeTarget();
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glViewport(0, 0, kWidth, kHeight);

  GLuint vertex_array = 0;
  glGenVertexArrays(1, &vertex_array);
  glBindVertexArray(vertex_array);
  GLuint quad = 0;
  glGenBuffers(1, &quad);
  glBindBuffer(GL_ARRAY_BUFFER, quad);
  const float corners[] = {0, 0, 0, 1, 1, 0, 1, 1};
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  GLuint instance_buffer = 0;
  glGenBuffers(1, &instance_buffer);
  glBindBuffer(GL_ARRAY_BUFFER, instance_buffer);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
  glVertexAttribDivisor(1, 1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<const void*>(4 * sizeof(float)));
  glVertexAttribDivisor(2, 1);
  GLuint corner_array = 0;
  glGenVertexArrays(1, &corner_array);
  glBindVertexArray(corner_array);
  GLuint corner_buffer = 0;
  glGenBuffers(1, &corner_buffer);
  glBindBuffer(GL_ARRAY_BUFFER, corner_buffer);
  constexpr GLsizei kCornerStride = 10 * sizeof(float);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, kCornerStride, nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, kCornerStride, reinterpret_cast<const void*>(2 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, kCornerStride, reinterpret_cast<const void*>(6 * sizeof(float)));

  const Scene scenes[] = {
      {"2000 sprites 64 x 64, half-transparent border", 2000, 64, false},
      {"2000 sprites 64 x 64, opaque", 2000, 64, true},
      {"10000 particles 16 x 16", 10000, 16, false},
  };
  const char* only = argc > 1 ? argv[1] : nullptr;
  for (const Scene& scene : scenes) {
    if (only && std::strncmp(scene.name, only, std::strlen(only)) != 0) continue;
    const GLuint picture = MakePicture(scene.side, scene.opaque);
    std::printf("%s (%.1f million pixels a frame):\n", scene.name,
                static_cast<double>(scene.count) * scene.side * scene.side / 1e6);
    constexpr size_t kCount = std::size(kVariants);
    std::vector<std::vector<Timing>> rounds(kCount);
    for (int round = 0; round < kRounds; ++round)
      for (size_t v = 0; v < kCount; ++v)
        rounds[v].push_back(
            TimeVariant(scene, kVariants[v], picture, vertex_array, instance_buffer, corner_array, corner_buffer));
    const auto median = [](std::vector<Timing> timings, double Timing::*field) {
      std::sort(timings.begin(), timings.end(),
                [field](const Timing& a, const Timing& b) { return a.*field < b.*field; });
      return timings[timings.size() / 2].*field;
    };
    const double engine_cpu = median(rounds[0], &Timing::cpu_ms);
    for (size_t v = 0; v < kCount; ++v) {
      const double cpu = median(rounds[v], &Timing::cpu_ms);
      std::printf("  %-34s CPU %7.2f ms/frame (%5.1f %%), wall %7.2f ms/frame\n", kVariants[v].name, cpu,
                  100.0 * cpu / engine_cpu, median(rounds[v], &Timing::wall_ms));
    }
    glDeleteTextures(1, &picture);
  }
  return 0;
}
