// The vertical-form pairs and the look-up in the generated orientation ranges.
#include "80.Obj/Text/Textbox/Format/VerticalText.h"

#include <algorithm>
#include <iterator>

namespace qor {
namespace {

struct FormPair {
  wchar_t from;
  wchar_t to;
};

// Sorted by `from`.
constexpr FormPair kVerticalForms[] = {
    {L'!', 0xFE15},   {L'(', 0xFE35},   {L')', 0xFE36},   {L',', 0xFE10},   {L':', 0xFE13},   {L';', 0xFE14},
    {L'?', 0xFE16},   {L'[', 0xFE47},   {L']', 0xFE48},   {L'_', 0xFE33},   {L'{', 0xFE37},   {L'}', 0xFE38},
    {0x2013, 0xFE32}, {0x2014, 0xFE31}, {0x3001, 0xFE11}, {0x3002, 0xFE12}, {0x3008, 0xFE3F}, {0x3009, 0xFE40},
    {0x300A, 0xFE3D}, {0x300B, 0xFE3E}, {0x300C, 0xFE41}, {0x300D, 0xFE42}, {0x300E, 0xFE43}, {0x300F, 0xFE44},
    {0x3010, 0xFE3B}, {0x3011, 0xFE3C}, {0x3014, 0xFE39}, {0x3015, 0xFE3A}, {0x3016, 0xFE17}, {0x3017, 0xFE18},
};

struct OrientationRange {
  uint32_t first;
  uint32_t last;
  uint8_t value;
};

constexpr OrientationRange kOrientationRanges[] = {
#include "80.Obj/Text/Textbox/Format/VerticalOrientationTable.inc"
};

}  // namespace

wchar_t toVerticalForm(wchar_t c) {
  const auto* end = std::end(kVerticalForms);
  const auto* found =
      std::lower_bound(std::begin(kVerticalForms), end, c, [](const FormPair& p, wchar_t v) { return p.from < v; });
  return found != end && found->from == c ? found->to : c;
}

VerticalOrientation getVerticalOrientation(wchar_t c) {
  const auto code = static_cast<uint32_t>(c);
  if (code > 0xFFFF) return VerticalOrientation::R;
  const auto* found = std::upper_bound(std::begin(kOrientationRanges), std::end(kOrientationRanges), code,
                                       [](uint32_t v, const OrientationRange& r) { return v < r.first; });
  return static_cast<VerticalOrientation>(std::prev(found)->value);
}

bool isRotatedInVertical(wchar_t c) {
  const VerticalOrientation o = getVerticalOrientation(c);
  return o == VerticalOrientation::R || o == VerticalOrientation::Tr;
}

}  // namespace qor
