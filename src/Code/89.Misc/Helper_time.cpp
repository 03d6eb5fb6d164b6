// NHelper's time, clamping and random helpers: local time stamps for save slots, screenshots and scripts,
// the timing log line, bounded values, and the engine's random source (the random integers of scripts and particle
// makers, the list shuffle) with the seed a check gives it.
#include <fmt/xchar.h>
#include <sys/types.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>  // srand, srandom
#include <ctime>
#include <random>

#include "89.Misc/Helper.h"
#include "89.Misc/Helper_random.h"
#include "90.Utility/Log/Log.h"
#include "90.Utility/Time/SteadyClock.h"

namespace NHelper {

namespace {

// strftime with a buffer that grows until the text fits; "" when it never does (or the text is empty).
std::string FormatLocalTime(const std::string& pattern, const std::tm& local) {
  if (pattern.empty()) return {};
  const size_t largest = 256 + pattern.size() * 64;
  for (size_t size = 80; size <= largest; size *= 2) {
    std::string buffer(size, '\0');
    const size_t length = std::strftime(buffer.data(), buffer.size(), pattern.c_str(), &local);
    if (length > 0) return buffer.substr(0, length);
  }
  return {};
}

struct RandomSource {
  std::mt19937 generator;  // default seed 5489 until the first draw seeds it
  std::uniform_int_distribution<int> share{0, 10000};
  bool seeded = false;
};

RandomSource& Source() {
  static RandomSource source;
  return source;
}

void SeedOnce(RandomSource& source) {
  if (source.seeded) return;
  source.seeded = true;
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  try {
    std::random_device device;
    source.generator.seed(device());
  } catch (const std::exception&) {
    // No nondeterministic source on this system: keep the default sequence.
  }
}

}  // namespace

tstring getTime(const tstring& format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) {
    LogOrConsole(kLogError, fmt::format(L"error getting time for format: {}", format));
    return {};
  }
  return s2ws(FormatLocalTime(ws2s(format), local));
}

void CalcTimePassed(int64_t start_ns, const tstring& label) {
  const int64_t nanoseconds = qor::SteadyNowNs() - start_ns;
  LogOrConsole(kLogInfo, fmt::format(L"CalcTimePassed: {} ms ({})", nanoseconds / 1000000, label));
}

std::mt19937& RandomEngine() {
  RandomSource& source = Source();
  SeedOnce(source);
  return source.generator;
}

void SeedRandomSources(uint32_t seed) {
  RandomSource& source = Source();
  source.seeded = true;
  source.generator.seed(seed);
  source.share.reset();
  std::srand(seed);
  // Lua's math.random draws from random() where the system has it, from rand() elsewhere (glibc keeps one
  // generator for both).
  srandom(seed);
}

int GetRandomVar(int a, int b) {
  RandomSource& source = Source();
  SeedOnce(source);
  const int low = std::min(a, b);
  const int high = std::max(a, b);
  const int u = source.share(source.generator);
  // In 64 bits so that the widest bounds neither overflow nor step past `high`.
  const double span = static_cast<double>(static_cast<std::int64_t>(high) - low);
  const auto offset = static_cast<std::int64_t>(std::round(u / 10000.0 * span));
  return static_cast<int>(low + offset);
}

int clamp(int value, int bound1, int bound2) {
  return std::min(std::max(value, std::min(bound1, bound2)), std::max(bound1, bound2));
}

float clamp(float value, float bound1, float bound2) {
  return std::min(std::max(value, std::min(bound1, bound2)), std::max(bound1, bound2));
}

}  // namespace NHelper
