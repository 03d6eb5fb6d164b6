// The strict readers of saved numbers and the per-thread check that a slot load runs them under.
#include "90.Utility/Xml/SavedNumbers.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <pugixml.hpp>
#include <string_view>
#include <type_traits>

#include "90.Utility/Log/Log.h"

namespace NHelperXML {

namespace {

thread_local SavedNumberCheck* t_current_check = nullptr;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A missing or empty attribute reads its default and a number reads as it is; anything else is logged and counted,
// and reads what pugixml makes of it (the slot check refuses the slot anyway).
pugi::xml_attribute Checked(pugi::xml_attribute attribute) {
  if (attribute && !IsSavedNumberText(attribute.value())) ReportDamagedSavedNumber(attribute);
  return attribute;
}

}  // namespace

bool IsSavedNumberText(const char* text) {
  std::string_view view(text);
  while (!view.empty() && IsSpace(view.front())) view.remove_prefix(1);
  while (!view.empty() && IsSpace(view.back())) view.remove_suffix(1);
  if (view.empty()) return true;
  std::string_view digits = view;
  if (digits.front() == '-' || digits.front() == '+') digits.remove_prefix(1);
  // What a float of no finite value is written as.
  for (std::string_view word : {"inf", "infinity", "nan"}) {
    if (digits.size() == word.size() &&
        std::equal(digits.begin(), digits.end(), word.begin(), [](char a, char b) { return (a | 0x20) == b; }))
      return true;
  }
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    for (char c : digits.substr(2))
      if (!IsHexDigit(c)) return false;
    return true;
  }
  // Decimal digits, at most one point, an optional exponent: what the engine writes and strtod reads whole.
  bool any_digit = false;
  size_t i = 0;
  for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i) any_digit = true;
  if (i < digits.size() && digits[i] == '.')
    for (++i; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i) any_digit = true;
  if (!any_digit) return false;
  if (i < digits.size() && (digits[i] == 'e' || digits[i] == 'E')) {
    ++i;
    if (i < digits.size() && (digits[i] == '-' || digits[i] == '+')) ++i;
    const size_t exponent_start = i;
    for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i) {
    }
    if (i == exponent_start) return false;
  }
  return i == digits.size();
}

void NoteDamagedSavedNumber() {
  if (t_current_check != nullptr) t_current_check->_damaged = true;
}

void NoteDamagedSavedPath() {
  if (t_current_check != nullptr) t_current_check->_damaged = true;
}

void ReportDamagedSavedNumber(pugi::xml_attribute attribute) {
  LogOrConsole(kLogError, fmt::format("saved game: '{}' is not a number: '{}'", attribute.name(), attribute.value()));
  NoteDamagedSavedNumber();
}

namespace {

// The text of a plain decimal number as the engine writes it (an optional "-", then a digit or a point), read
// whole by from_chars. Such a text is a valid saved number, and from_chars rounds it as strtod (pugixml's reader)
// does; any other text (spaces, "+", hexadecimal, inf, nan, out of range) goes through pugixml's own reader.
template <class T>
bool ReadPlainDecimal(pugi::xml_attribute attribute, T& value) {
  if (!attribute) return false;
  const char* text = attribute.value();
  const char* first = text[0] == '-' ? text + 1 : text;
  if (!((*first >= '0' && *first <= '9') || (std::is_floating_point_v<T> && *first == '.'))) return false;
  if constexpr (std::is_floating_point_v<T>) {
    // Most saved values are whole numbers ("0", "1", "600"): one of up to 15 digits is exact in a double, so summing
    // its digits gives the value from_chars would round it to.
    constexpr std::ptrdiff_t kExactDigits = 15;
    uint64_t whole = 0;
    const char* at = first;
    for (; at - first <= kExactDigits && *at >= '0' && *at <= '9'; ++at) whole = whole * 10 + (*at - '0');
    if (*at == '\0' && at - first <= kExactDigits) {
      const double magnitude = static_cast<double>(whole);
      value = static_cast<T>(first == text ? magnitude : -magnitude);
      return true;
    }
  }
  const char* last = first + std::strlen(first);
  T read{};
  const std::from_chars_result result = std::from_chars(text, last, read);
  if (result.ec != std::errc{} || result.ptr != last) return false;
  value = read;
  return true;
}

}  // namespace

int32_t SavedInt(pugi::xml_attribute attribute, int32_t missing) {
  if (int32_t value; ReadPlainDecimal(attribute, value)) return value;
  return Checked(attribute).as_int(missing);
}
uint32_t SavedUint(pugi::xml_attribute attribute, uint32_t missing) {
  if (uint32_t value; ReadPlainDecimal(attribute, value)) return value;
  return Checked(attribute).as_uint(missing);
}
int64_t SavedLlong(pugi::xml_attribute attribute, int64_t missing) {
  if (int64_t value; ReadPlainDecimal(attribute, value)) return value;
  return Checked(attribute).as_llong(missing);
}
// pugixml reads a float as a double narrowed to float.
float SavedFloat(pugi::xml_attribute attribute, float missing) {
  if (double value; ReadPlainDecimal(attribute, value)) return static_cast<float>(value);
  return Checked(attribute).as_float(missing);
}
double SavedDouble(pugi::xml_attribute attribute, double missing) {
  if (double value; ReadPlainDecimal(attribute, value)) return value;
  return Checked(attribute).as_double(missing);
}

// A plain decimal is a saved number, so only another text needs the full check.
std::optional<int32_t> UnreportedSavedInt(pugi::xml_attribute attribute, int32_t missing) {
  if (int32_t value; ReadPlainDecimal(attribute, value)) return value;
  if (attribute && !IsSavedNumberText(attribute.value())) return std::nullopt;
  return attribute.as_int(missing);
}
std::optional<double> UnreportedSavedDouble(pugi::xml_attribute attribute, double missing) {
  if (double value; ReadPlainDecimal(attribute, value)) return value;
  if (attribute && !IsSavedNumberText(attribute.value())) return std::nullopt;
  return attribute.as_double(missing);
}

SavedNumberCheck::SavedNumberCheck() : _outer(t_current_check) { t_current_check = this; }

SavedNumberCheck::~SavedNumberCheck() {
  t_current_check = _outer;
  if (_outer != nullptr && _damaged) _outer->_damaged = true;
}

namespace {

// "%.*g" in the C locale, as the standard specifies the general format with a precision, into [text, text + room);
// its end, or null when it needs more room.
char* WriteGeneral(char* text, size_t room, double value, int precision) {
  // A whole number of fewer digits than the precision is written as its digits alone, with its sign (also that of
  // a negative zero); most saved numbers are such.
  constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const double limit = kPowersOfTen[std::clamp(precision, 1, 15)];
  if (value == std::trunc(value) && std::fabs(value) < limit) {
    if (value == 0 && std::signbit(value)) {
      if (room < 2) return nullptr;
      text[0] = '-';
      text[1] = '0';
      return text + 2;
    }
    const std::to_chars_result end = std::to_chars(text, text + room, static_cast<int64_t>(value));
    return end.ec == std::errc{} ? end.ptr : nullptr;
  }
  const std::to_chars_result end = std::to_chars(text, text + room, value, std::chars_format::general, precision);
  return end.ec == std::errc{} ? end.ptr : nullptr;
}

void SetGeneral(pugi::xml_attribute attribute, double value, int precision) {
  char text[64];
  char* end = WriteGeneral(text, sizeof text - 1, value, precision);
  if (end == nullptr) {
    attribute.set_value(value, precision);
    return;
  }
  *end = '\0';
  attribute.set_value(text);
}

}  // namespace

void SetSavedNumber(pugi::xml_attribute attribute, float value) {
  SetGeneral(attribute, static_cast<double>(value), pugi::default_float_precision);
}

void SetSavedNumber(pugi::xml_attribute attribute, double value) {
  SetGeneral(attribute, value, pugi::default_double_precision);
}

char* WriteSavedNumber(char* text, size_t room, double value) {
  if (char* end = WriteGeneral(text, room, value, pugi::default_double_precision)) return end;
  if (room == 0) return text;
  // As pugixml's own set_value writes it.
  const int written = std::snprintf(text, room, "%.*g", pugi::default_double_precision, value);
  return text + std::clamp(written, 0, static_cast<int>(room) - 1);
}

}  // namespace NHelperXML
