// The per-letter reveal alpha.
#include "81.Components/Buffers/TextboxBuffer/TextboxBuffer.h"

#include "88.Managers/LogMgr/LogMgr.h"

namespace qor {

uint8_t CalcAlphaLetter(int i, int length, int alpha, int start, int count, int elapsed, int strength, int speed) {
  const auto full = static_cast<uint8_t>(alpha);
  if (i < start || count == -1) return full;
  const int flow_letter_idx = i - start;
  const int flow_text_length = length - start;
  TECORE_CHECK(flow_letter_idx >= 0 && flow_text_length >= 0);
  const int flow_text_strength = strength;
  TECORE_CHECK(flow_text_strength >= 0);
  const int64_t begin = static_cast<int64_t>(flow_letter_idx) * speed;
  if (elapsed <= begin) return 0;
  const int64_t window = strength == 0 ? speed : static_cast<int64_t>(strength) * speed;
  const int64_t d = elapsed - begin;
  if (d >= window || strength == 0) return full;
  return static_cast<uint8_t>(
      static_cast<int>(static_cast<float>(d) / static_cast<float>(window) * static_cast<float>(alpha)));
}

}  // namespace qor
