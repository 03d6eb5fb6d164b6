// Numbers written into saves: the fast writer gives the very text pugixml's own writer gives, so slots written
// before and after read back the same and compare equal byte for byte; the fast readers give the very values
// pugixml's own readers give.
#include "90.Utility/Xml/SavedNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <pugixml.hpp>
#include <random>
#include <string>
#include <vector>

namespace {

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
  std::mt19937_64 random(84);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-40, 40);
  for (int i = 0; i < 5000; ++i) values.push_back(static_cast<T>(unit(random) * std::pow(10.0, exponent(random))));
  for (int i = 0; i < 2000; ++i) {
    // Any bit pattern, NaNs and subnormals included.
    using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
    const Bits bits = static_cast<Bits>(random());
    T value;
    std::memcpy(&value, &bits, sizeof value);
    values.push_back(value);
  }
  // Whole numbers, which are written by their digits: around the digits each precision holds, and any size.
  for (double whole : {999999999.0, 1e9, 1e9 + 1, 16777217.0, -16777217.0, 999999999999999.0, 1e15, 1e15 + 1,
                       9007199254740993.0, 1e16, 1e17, -1e17, 123456789012345678.0})
    values.push_back(static_cast<T>(whole));
  std::uniform_int_distribution<int> digits(0, 20);
  for (int i = 0; i < 3000; ++i)
    values.push_back(static_cast<T>(std::trunc(unit(random) * std::pow(10.0, digits(random)))));
  return values;
}

TEST(SavedNumbersWrite, FloatsAndDoublesAreWrittenAsPugixmlWritesThem) {
  for (float value : Samples<float>()) {
    ASSERT_EQ(Written(value, false), Written(value, true)) << "float " << value;
  }
  for (double value : Samples<double>()) {
    ASSERT_EQ(Written(value, false), Written(value, true)) << "double " << value;
    // The text of a double written on its own, for a writer that puts together a whole element's text.
    char text[32];
    ASSERT_EQ(std::string(text, NHelperXML::WriteSavedNumber(text, sizeof text, value)), Written(value, true))
        << "double " << value;
  }
}

// The reader's value as bits, so that -0 and 0 (and NaN payloads) count as different.
template <class T>
std::vector<unsigned char> Bits(T value) {
  std::vector<unsigned char> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// Reads one attribute text with every saved-number reader and with pugixml's own; the damage flag must be what the
// text check says.
void ExpectReadAsPugixml(const std::string& text) {
  pugi::xml_document doc;
  pugi::xml_attribute attribute = doc.append_child("n").append_attribute("v");
  attribute.set_value(text.c_str());
  NHelperXML::SavedNumberCheck check;
  EXPECT_EQ(Bits(NHelperXML::SavedFloat(attribute, 7.0f)), Bits(attribute.as_float(7.0f))) << "float '" << text << "'";
  EXPECT_EQ(Bits(NHelperXML::SavedDouble(attribute, 7.0)), Bits(attribute.as_double(7.0))) << "double '" << text << "'";
  EXPECT_EQ(NHelperXML::SavedInt(attribute, 7), attribute.as_int(7)) << "int '" << text << "'";
  EXPECT_EQ(NHelperXML::SavedUint(attribute, 7), attribute.as_uint(7)) << "uint '" << text << "'";
  EXPECT_EQ(NHelperXML::SavedLlong(attribute, 7), attribute.as_llong(7)) << "llong '" << text << "'";
  EXPECT_EQ(check.Damaged(), !NHelperXML::IsSavedNumberText(text.c_str())) << "'" << text << "'";
  // The one-pass readers give what the reader gives where it reports nothing, and report nothing themselves.
  const bool damaged = check.Damaged();
  NHelperXML::SavedNumberCheck unreported;
  const std::optional<int32_t> as_int = NHelperXML::UnreportedSavedInt(attribute, 7);
  const std::optional<double> as_double = NHelperXML::UnreportedSavedDouble(attribute, 7.0);
  EXPECT_FALSE(unreported.Damaged()) << "'" << text << "'";
  EXPECT_EQ(as_int.has_value(), !damaged) << "int '" << text << "'";
  EXPECT_EQ(as_double.has_value(), !damaged) << "double '" << text << "'";
  if (!damaged && as_int && as_double) {
    EXPECT_EQ(*as_int, attribute.as_int(7)) << "int '" << text << "'";
    EXPECT_EQ(Bits(*as_double), Bits(attribute.as_double(7.0))) << "double '" << text << "'";
  }
}

TEST(SavedNumbersRead, EveryTextReadsAsPugixmlReadsIt) {
  const std::vector<std::string> texts = {
      "0", "-0", "7", "-7", "007", "1.5", "-1.5", ".5", "-.5", "5.", "1e5", "1E-5", "1e+5", "-2.5e-3", "1.e2",
      "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967295", "4294967296", "9223372036854775807",
      "9223372036854775808", "-9223372036854775808", "-9223372036854775809", "99999999999999999999999", "1e308",
      "1e309", "-1e309", "1e-320", "1e-400", "3.4028235e38", "3.5e38", "1.4e-45", "0.1", "0.30000000000000004", "+5",
      " 5", "5 ", "\t-1.5\n", "0x1F", "-0x10", "0X1f", "inf", "-inf", "Infinity", "nan", "-NaN", "", "-", ".", "e5",
      "1e", "1e+", "12abc", "1.5.2", "--1", "five", "1,5", "nan(1)",
      // whole numbers about the 15 digits read digit by digit
      "123456789012345", "-999999999999999", "1000000000000000", "-9007199254740993", "000000000000001",
      "0000000000000001", "99999999999999999", "12345678901234.", "42e0"};
  for (const std::string& text : texts) ExpectReadAsPugixml(text);
  // A missing attribute reads the default, unreported.
  EXPECT_EQ(NHelperXML::UnreportedSavedInt(pugi::xml_attribute(), 7), std::optional<int32_t>(7));
  EXPECT_EQ(NHelperXML::UnreportedSavedDouble(pugi::xml_attribute(), 7.5), std::optional<double>(7.5));
  // What the writer writes, for every kind of value.
  for (float value : Samples<float>()) ExpectReadAsPugixml(Written(value, false));
  for (double value : Samples<double>()) ExpectReadAsPugixml(Written(value, false));
  for (int64_t value : {int64_t{0}, int64_t{-1}, int64_t{255}, int64_t{INT32_MIN}, int64_t{UINT32_MAX},
                        std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()})
    ExpectReadAsPugixml(std::to_string(value));
}

}  // namespace
