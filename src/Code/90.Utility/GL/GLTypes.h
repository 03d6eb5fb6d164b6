// The GL layer's plain types: object names, and the layer's own names for what its users choose (storage formats,
// filters, wrap modes, framebuffer targets, blend numbers), so that no header or source outside this folder needs
// the GL headers or GL's enum values; a second backend would change this folder only.
#pragma once

#include <cstdint>

namespace qor::GL {

// GLuint: the name of a GL object; 0 is "none" (and the window's framebuffer).
using Id = unsigned int;
// GLenum: values that only pass through the layer's users (errors, framebuffer states, blend numbers).
using Enum = unsigned int;

// The pixel formats of images and of texture storage, numbered as the engine saves and logs them (1 grey, 2 grey +
// alpha, 3 RGB, 4 RGBA; one byte per channel).
enum class PixelFormat : uint32_t {
  R8 = 1,
  RG8 = 2,
  RGB8 = 3,
  RGBA8 = 4,
};

// Depth storage of a renderbuffer.
enum class DepthFormat : uint8_t { float32, float32_stencil8 };

// Texture filters; the mipmap ones only for minification.
enum class Filter : uint8_t {
  nearest,
  linear,
  nearest_mipmap_nearest,
  linear_mipmap_nearest,
  nearest_mipmap_linear,
  linear_mipmap_linear,
};

// Texture wrap modes.
enum class Wrap : uint8_t { repeat, clamp_to_edge, mirrored_repeat };

// The binding a framebuffer's completeness is checked for.
enum class FramebufferTarget : uint8_t { read, draw };

// Blend factors and equations, numbered as scripts and save files hold them: these are GL's own numbers (GLState.cpp
// proves it), so SetBlendFunctions and SetBlendEquations take them as they are.
namespace BlendNumber {
inline constexpr uint32_t ZERO = 0;
inline constexpr uint32_t ONE = 1;
inline constexpr uint32_t SRC_ALPHA = 0x0302;
inline constexpr uint32_t ONE_MINUS_SRC_ALPHA = 0x0303;
inline constexpr uint32_t DST_COLOR = 0x0306;
inline constexpr uint32_t FUNC_ADD = 0x8006;
}  // namespace BlendNumber

}  // namespace qor::GL
