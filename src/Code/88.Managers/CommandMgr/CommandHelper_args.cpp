// CommandHelper's argument reader: how every command handler reads its text, name and number arguments.
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <limits>

#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"

namespace CommandHelper {

namespace {
// A double holds every int32_t value exactly, so comparing against these bounds loses nothing to
// rounding.
constexpr double kIntMin = std::numeric_limits<int32_t>::min();
constexpr double kIntMax = std::numeric_limits<int32_t>::max();
}  // namespace

tstring StringArg(const tstring& token) { return qor::CVarParserMgr::StringOfToken(token); }

bool IsNumberAt(std::span<const tstring> tokens, size_t index) {
  return index < tokens.size() && NHelper::checkStringIsNumber(tokens[index]);
}

bool AreNumbersAt(std::span<const tstring> tokens, size_t first, size_t count) {
  // A count of 0 gives true even when first is past the end.
  for (size_t i = first; i < first + count; ++i)
    if (!IsNumberAt(tokens, i)) return false;
  return true;
}

double NumberArg(const tstring& token) {
  const double value = std::wcstod(token.c_str(), nullptr);
  // "nan" parses as a NaN, which would slip past both range checks in IntArg and make its cast
  // undefined. Infinity is let through.
  return std::isnan(value) ? 0.0 : value;
}

float FloatArg(const tstring& token) { return static_cast<float>(NumberArg(token)); }

// Flooring comes before narrowing: 2.9999999999 gives 2, but as a float it would first round to 3.
float FlooredArg(const tstring& token) { return static_cast<float>(std::floor(NumberArg(token))); }

int32_t IntArg(const tstring& token) {
  const double value = NumberArg(token);
  // Both limits are tested before the cast, since converting an out-of-range double to int32_t is
  // undefined.
  if (value <= kIntMin) return std::numeric_limits<int32_t>::min();
  if (value >= kIntMax) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

int32_t LeadingIntArg(const tstring& token) {
  // On overflow wcstoll returns the nearest long long limit, so even a very long digit run is
  // still clamped correctly below.
  const long long value = std::wcstoll(token.c_str(), nullptr, 10);
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

}  // namespace CommandHelper
