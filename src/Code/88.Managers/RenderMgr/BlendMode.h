// BlendMode, the blend factors and equations an object is drawn with, and the four presets that scripts
// select by keyword. Applied only by the render manager; the factors and equations are the GL layer's blend numbers.
#pragma once

#include <cstdint>
#include <string_view>

#include "90.Utility/GL/GLTypes.h"

// The blend numbers, as the GL layer names them.
namespace GlBlendEnum = qor::GL::BlendNumber;

struct BlendMode {
  std::uint32_t rgbSrcFactor = GlBlendEnum::SRC_ALPHA;
  std::uint32_t rgbDstFactor = GlBlendEnum::ONE_MINUS_SRC_ALPHA;
  std::uint32_t rgbEquation = GlBlendEnum::FUNC_ADD;
  std::uint32_t alphaSrcFactor = GlBlendEnum::ONE;
  std::uint32_t alphaDstFactor = GlBlendEnum::ONE_MINUS_SRC_ALPHA;
  std::uint32_t alphaEquation = GlBlendEnum::FUNC_ADD;

  // Alpha blending, the same as BlendAlpha.
  constexpr BlendMode() = default;
  constexpr BlendMode(std::uint32_t rgb_src, std::uint32_t rgb_dst, std::uint32_t rgb_equation, std::uint32_t alpha_src,
                      std::uint32_t alpha_dst, std::uint32_t alpha_equation)
      : rgbSrcFactor(rgb_src),
        rgbDstFactor(rgb_dst),
        rgbEquation(rgb_equation),
        alphaSrcFactor(alpha_src),
        alphaDstFactor(alpha_dst),
        alphaEquation(alpha_equation) {}
  // One factor pair and one equation for colour and alpha alike.
  constexpr BlendMode(std::uint32_t src, std::uint32_t dst, std::uint32_t equation)
      : BlendMode(src, dst, equation, src, dst, equation) {}

  friend constexpr bool operator==(const BlendMode&, const BlendMode&) = default;
};

inline constexpr BlendMode BlendAlpha{GlBlendEnum::SRC_ALPHA, GlBlendEnum::ONE_MINUS_SRC_ALPHA, GlBlendEnum::FUNC_ADD,
                                      GlBlendEnum::ONE,       GlBlendEnum::ONE_MINUS_SRC_ALPHA, GlBlendEnum::FUNC_ADD};
inline constexpr BlendMode BlendAdd{GlBlendEnum::SRC_ALPHA, GlBlendEnum::ONE, GlBlendEnum::FUNC_ADD,
                                    GlBlendEnum::ONE,       GlBlendEnum::ONE, GlBlendEnum::FUNC_ADD};
inline constexpr BlendMode BlendMultiply{GlBlendEnum::DST_COLOR, GlBlendEnum::ZERO, GlBlendEnum::FUNC_ADD};
inline constexpr BlendMode BlendNone{GlBlendEnum::ONE, GlBlendEnum::ZERO, GlBlendEnum::FUNC_ADD};

// The preset a script keyword ("BlendAlpha", "BlendAdd", "BlendMultiply", "BlendNone") selects; null for any other.
const BlendMode* FindBlendPreset(std::wstring_view keyword);
