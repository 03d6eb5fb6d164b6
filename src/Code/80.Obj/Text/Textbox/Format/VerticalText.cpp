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

// The small kana (hiragana, katakana and the small katakana extension) and the long-vowel mark, sorted.
constexpr wchar_t kSmallKanaAndLongVowel[] = {
    0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x3095, 0x3096, 0x30A1, 0x30A3,
    0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6, 0x30FC, 0x31F0, 0x31F1, 0x31F2,
    0x31F3, 0x31F4, 0x31F5, 0x31F6, 0x31F7, 0x31F8, 0x31F9, 0x31FA, 0x31FB, 0x31FC, 0x31FD, 0x31FE, 0x31FF,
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

wchar_t fromVerticalForm(wchar_t c) {
  for (const FormPair& pair : kVerticalForms)
    if (pair.to == c) return pair.from;
  return c;
}

bool hasVerticalShape(wchar_t c) {
  return toVerticalForm(c) != c ||
         std::binary_search(std::begin(kSmallKanaAndLongVowel), std::end(kSmallKanaAndLongVowel), c);
}

VerticalOrientation getVerticalOrientation(wchar_t c) {
  // wchar_t is 32 bits here, so the cast keeps every bit (the check takes any signed character type for a
  // signed char, whose sign extension it warns of).
  const auto code = static_cast<uint32_t>(c);  // NOLINT(bugprone-signed-char-misuse)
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
