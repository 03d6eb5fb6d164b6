// The floor the machine's GL sets for drawing quads: N textured quads of one picture drawn by one instanced draw a
// frame into a 1280 x 720 target of its own, with nothing else (no scene, no sorting, no batching, one program of a
// texture read and a multiply), their places moved every frame as the sprite benchmarks move theirs, each frame
// finished on the GPU. A sprite or particle figure divided by this one, measured in the same process, tells how much
// of what the GL could do the engine reaches.
#pragma once

#include <GLES3/gl3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace corvane_bench {

struct FloorQuads {
  int count = 0;
  int side = 0;         // the quads are side x side pixels, as the picture is
  bool blended = true;  // straight alpha blending (as a sprite's normal blend), else opaque
  int frames = 60;
  int target_width = 1280;
  int target_height = 720;
};

namespace floor_detail {

inline GLuint Compile(GLenum kind, const char* source) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[512] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "floor shader: %s\n", log);
  }
  return shader;
}

constexpr const char* kVertex = R"(#version 300 es
layout(location = 0) in vec2 corner;
layout(location = 1) in vec2 place;
uniform vec2 pixel_to_clip;
uniform float side;
out vec2 uv;
void main() {
  uv = corner;
  vec2 pixel = place + corner * side;
  gl_Position = vec4(pixel * pixel_to_clip - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kFragment = R"(#version 300 es
precision mediump float;
in vec2 uv;
uniform sampler2D picture;
uniform vec4 tint;
out vec4 colour;
void main() { colour = texture(picture, uv) * tint; }
)";

}  // namespace floor_detail

// Frames per second of the floor for quads of the given RGBA picture (side x side pixels); 0 when the GL failed.
inline double FloorFramesPerSecond(const FloorQuads& quads, const std::vector<uint8_t>& rgba) {
  using namespace floor_detail;
  GLint previous_framebuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous_framebuffer);

  const GLuint program = glCreateProgram();
  const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertex);
  const GLuint fragment = Compile(GL_FRAGMENT_SHADER, kFragment);
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  glDeleteShader(vertex);
  glDeleteShader(fragment);

  GLuint target = 0, framebuffer = 0, picture = 0, corners = 0, places = 0, vertex_array = 0;
  glGenTextures(1, &target);
  glBindTexture(GL_TEXTURE_2D, target);
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, quads.target_width, quads.target_height);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);

  glGenTextures(1, &picture);
  glBindTexture(GL_TEXTURE_2D, picture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, quads.side, quads.side, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

  glGenVertexArrays(1, &vertex_array);
  glBindVertexArray(vertex_array);
  const float strip[] = {0, 0, 1, 0, 0, 1, 1, 1};
  glGenBuffers(1, &corners);
  glBindBuffer(GL_ARRAY_BUFFER, corners);
  glBufferData(GL_ARRAY_BUFFER, sizeof strip, strip, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glGenBuffers(1, &places);
  glBindBuffer(GL_ARRAY_BUFFER, places);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(float) * 2 * static_cast<size_t>(quads.count)), nullptr,
               GL_STREAM_DRAW);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glVertexAttribDivisor(1, 1);

  glUseProgram(program);
  glUniform2f(glGetUniformLocation(program, "pixel_to_clip"), 2.0f / static_cast<float>(quads.target_width),
              2.0f / static_cast<float>(quads.target_height));
  glUniform1f(glGetUniformLocation(program, "side"), static_cast<float>(quads.side));
  glUniform4f(glGetUniformLocation(program, "tint"), 1, 1, 1, 1);
  glUniform1i(glGetUniformLocation(program, "picture"), 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, picture);
  glViewport(0, 0, quads.target_width, quads.target_height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_SCISSOR_TEST);
  if (quads.blended) {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }

  std::vector<float> place(2 * static_cast<size_t>(quads.count));
  const auto draw = [&](int frame) {
    // The places the sprite benchmark gives its sprites in that frame.
    for (int i = 0; i < quads.count; ++i) {
      place[2 * static_cast<size_t>(i)] = static_cast<float>((i * 37 + frame * 3) % (quads.target_width - quads.side));
      place[2 * static_cast<size_t>(i) + 1] =
          static_cast<float>((i * 53 + frame * 2) % (quads.target_height - quads.side));
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(sizeof(float) * place.size()), place.data());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, quads.count);
    glFinish();
  };
  draw(0);  // the first frame builds the program's code in the driver
  const auto start = std::chrono::steady_clock::now();
  for (int frame = 1; frame <= quads.frames; ++frame) draw(frame);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const bool failed = glGetError() != GL_NO_ERROR;

  glDisable(GL_BLEND);
  glVertexAttribDivisor(1, 0);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glUseProgram(0);
  glDeleteBuffers(1, &places);
  glDeleteBuffers(1, &corners);
  glDeleteVertexArrays(1, &vertex_array);
  glDeleteTextures(1, &picture);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous_framebuffer));
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &target);
  glDeleteProgram(program);
  return failed || seconds <= 0 ? 0 : quads.frames / seconds;
}

}  // namespace corvane_bench
