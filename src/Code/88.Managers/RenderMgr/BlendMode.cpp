// The keyword table of the blend presets, and the proof that the plain GL numbers in BlendMode.h
// are the ones the GL headers define.
#include "88.Managers/RenderMgr/BlendMode.h"

#include <GLES3/gl3.h>

#include <array>

static_assert(GlBlendEnum::ZERO == GL_ZERO);
static_assert(GlBlendEnum::ONE == GL_ONE);
static_assert(GlBlendEnum::SRC_ALPHA == GL_SRC_ALPHA);
static_assert(GlBlendEnum::ONE_MINUS_SRC_ALPHA == GL_ONE_MINUS_SRC_ALPHA);
static_assert(GlBlendEnum::DST_COLOR == GL_DST_COLOR);
static_assert(GlBlendEnum::FUNC_ADD == GL_FUNC_ADD);

namespace {

struct BlendPreset {
  std::wstring_view keyword;
  const BlendMode* mode;
};

constexpr std::array<BlendPreset, 4> blend_presets{{
    {L"BlendAlpha", &BlendAlpha},
    {L"BlendAdd", &BlendAdd},
    {L"BlendMultiply", &BlendMultiply},
    {L"BlendNone", &BlendNone},
}};

}  // namespace

const BlendMode* FindBlendPreset(std::wstring_view keyword) {
  for (const BlendPreset& preset : blend_presets) {
    if (preset.keyword == keyword) return preset.mode;
  }
  return nullptr;
}
