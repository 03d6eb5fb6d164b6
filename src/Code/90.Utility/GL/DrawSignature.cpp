// The draw signature's byte and fresh-number steps (the word step is inline in the header).
#include "90.Utility/GL/DrawSignature.h"

#include <cstring>

namespace qor::GL::DrawSignature {

void AddBytes(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  AddWord(size);
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + i, 8);
    AddWord(word);
  }
  if (i < size) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + i, size - i);
    AddWord(word);
  }
}

void AddFreshWord() {
  static uint64_t counter = 0;
  AddWord(++counter);
}

}  // namespace qor::GL::DrawSignature
