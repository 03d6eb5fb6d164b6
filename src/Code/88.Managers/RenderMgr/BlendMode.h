// BlendMode, the blend factors and equations an object is drawn with, and the four presets that scripts
// select by keyword. Applied only by the render manager; the GL values are plain numbers here.
#pragma once

#include <cstdint>
#include <string_view>

namespace GlBlendEnum {
inline constexpr std::uint32_t ZERO = 0;
inline constexpr std::uint32_t ONE = 1;
inline constexpr std::uint32_t SRC_ALPHA = 0x0302;
inline constexpr std::uint32_t ONE_MINUS_SRC_ALPHA = 0x0303;
inline constexpr std::uint32_t DST_COLOR = 0x0306;
inline constexpr std::uint32_t FUNC_ADD = 0x8006;
}  // namespace GlBlendEnum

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
