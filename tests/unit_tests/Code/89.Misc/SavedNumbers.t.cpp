// Numbers written into saves: the fast writer gives the very text pugixml's own writer gives, so slots written
// before and after read back the same and compare equal byte for byte.
#include "89.Misc/SavedNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <pugixml.hpp>
#include <random>
#include <string>
#include <vector>

namespace {

// Each call builds its own document, so the text depends only on the value and the chosen writer.
// The return copies the text into a string before the document that owns it is destroyed.
template <class T>
std::string Written(T value, bool through_pugixml) {
  pugi::xml_document doc;
  pugi::xml_attribute attribute = doc.append_child("n").append_attribute("v");
  if (through_pugixml) {
    attribute.set_value(value);
  } else {
    NHelperXML::SetSavedNumber(attribute, value);
  }
  return attribute.value();
}

template <class T>
std::vector<T> Samples() {
  using limits = std::numeric_limits<T>;
  // The zero is negated after conversion to T, which gives a true negative zero; negating the
  // integer 0 would lose the sign.
  std::vector<T> values = {0,
                           -T(0),
                           1,
                           -1,
                           T(0.1),
                           T(1) / 3,
                           T(255),
                           T(1280.5),
                           T(-640.25),
                           T(1e-7),
                           T(123456789),
                           T(1e21),
                           limits::max(),
                           limits::lowest(),
                           limits::min(),
                           limits::denorm_min(),
                           limits::epsilon(),
                           limits::infinity(),
                           -limits::infinity(),
                           limits::quiet_NaN(),
                           -limits::quiet_NaN()};
  // The fixed seed repeats the same draws on every run, so a mismatch can be reproduced.
  std::mt19937_64 random(84);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-40, 40);
  // Drawing the exponent separately spreads values over many magnitudes: 0.5 with exponent -3
  // gives 0.0005.
  for (int i = 0; i < 5000; ++i) values.push_back(static_cast<T>(unit(random) * std::pow(10.0, exponent(random))));
  for (int i = 0; i < 2000; ++i) {
    // Any bit pattern, NaNs and subnormals included.
    using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
    // For float the cast keeps the low 32 bits of the 64-bit draw.
    const Bits bits = static_cast<Bits>(random());
    T value;
    std::memcpy(&value, &bits, sizeof value);
    values.push_back(value);
  }
  return values;
}

TEST(SavedNumbersWrite, FloatsAndDoublesAreWrittenAsPugixmlWritesThem) {
  for (float value : Samples<float>()) {
    // Comparing texts rather than numbers lets NaN, which never equals itself, be checked and
    // tells 0 from -0. The first mismatch ends the test.
    ASSERT_EQ(Written(value, false), Written(value, true)) << "float " << value;
  }
  for (double value : Samples<double>()) {
    ASSERT_EQ(Written(value, false), Written(value, true)) << "double " << value;
  }
}

}  // namespace
