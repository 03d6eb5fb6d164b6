// The keyword table of the blend presets.
#include "88.Managers/RenderMgr/BlendMode.h"

#include <array>

namespace {

struct BlendPreset {
  std::wstring_view keyword;
  const BlendMode* mode;
};

// The entries point to inline constants, so a pointer handed out stays valid for the whole run; a
// fifth preset needs the written size raised.
constexpr std::array<BlendPreset, 4> blend_presets{{
    {L"BlendAlpha", &BlendAlpha},
    {L"BlendAdd", &BlendAdd},
    {L"BlendMultiply", &BlendMultiply},
    {L"BlendNone", &BlendNone},
}};

}  // namespace

// Whole keywords are compared, case included: L"blendadd" finds nothing and gives null.
const BlendMode* FindBlendPreset(std::wstring_view keyword) {
  for (const BlendPreset& preset : blend_presets) {
    if (preset.keyword == keyword) return preset.mode;
  }
  return nullptr;
}
