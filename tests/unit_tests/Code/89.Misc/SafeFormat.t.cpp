// Checks of SafeFormat: patterns from scripts filled with texts and numbers, and malformed patterns handed back
// unchanged with one log line, also while no log manager exists.
#include "89.Misc/SafeFormat.h"

#include <gtest/gtest.h>

#include <vector>

#include "Code/88.Managers/ResourceMgrs/00/TempProject.h"
#include "Utilities/RunManagers.h"

namespace {

struct PatternCase {
  const wchar_t* pattern;
  const wchar_t* expected;  // null: the pattern cannot be formatted and comes back unchanged
};

TEST(SafeFormat, TwoTextArguments) {
  const std::vector<PatternCase> cases = {
      {L"a{}b", L"axb"},  // the second argument is not used
      {L"{} hits {}", L"x hits y"},
      {L"{1}{0}", L"yx"},
      {L"{{literal}} {}", L"{literal} x"},
      {L"{:>3}|", L"  x|"},
      {L"no placeholder", L"no placeholder"},
      {L"{} {} {}", nullptr},  // more placeholders than arguments
      {L"a{", nullptr},        // a lone "{"
      {L"a}b", nullptr},       // a lone "}"
      {L"{:d}", nullptr},      // a format spec that does not fit a text
      {L"{2}", nullptr},
      {L"{x}", nullptr},
  };
  corvane_check::WithoutRunLogMgr without_run_log;
  for (const PatternCase& c : cases) {
    corvane_test::ConsoleLog log;
    const tstring result = SafeFormat(c.pattern, tstring(L"x"), tstring(L"y"));
    const std::string logged = log.Take();
    if (c.expected) {
      EXPECT_EQ(result, c.expected) << NHelper::ws2s(c.pattern);
      EXPECT_EQ(logged.find("could not format"), std::string::npos) << NHelper::ws2s(c.pattern);
    } else {
      EXPECT_EQ(result, c.pattern);
      EXPECT_NE(logged.find("could not format: '" + NHelper::ws2s(c.pattern) + "'"), std::string::npos) << logged;
    }
  }
}

TEST(SafeFormat, NumbersAndQuotedNames) {
  EXPECT_EQ(SafeFormat(L"Images/frame_{:03}.png", 7), L"Images/frame_007.png");
  EXPECT_EQ(SafeFormat(L"loop {} of {}", 2, 3.5), L"loop 2 of 3.5");
  EXPECT_EQ(SafeFormat(L"hit {} {}", tstring(L"\"a\""), tstring(L"\"b\"")), L"hit \"a\" \"b\"");
}

// Frame numbers: printf-style patterns take exactly one whole-number conversion, filled by the engine itself; any
// other conversion (or a second one) is refused with the failure line and the pattern comes back unchanged; patterns
// without "%" are filled as SafeFormat fills them.
TEST(SafeFormat, FrameNumbers) {
  const std::vector<PatternCase> cases = {
      {L"mirel_h%02d.png", L"mirel_h07.png"},
      {L"f%d.png", L"f7.png"},
      {L"f%3d.png", L"f  7.png"},
      {L"100%%_%04d.png", L"100%_0007.png"},
      {L"f{:03}.png", L"f007.png"},
      {L"plain.png", L"plain.png"},
      {L"f%s.png", nullptr},
      {L"f%n.png", nullptr},
      {L"f%x.png", nullptr},
      {L"f%ld.png", nullptr},
      {L"f%-2d.png", nullptr},
      {L"f%d_%d.png", nullptr},
      {L"f%", nullptr},
      {L"f%99999d.png", nullptr},
      {L"f{:q}.png", nullptr},
  };
  corvane_check::WithoutRunLogMgr without_run_log;
  for (const PatternCase& c : cases) {
    corvane_test::ConsoleLog log;
    const tstring result = SafeFormatFrameNumber(c.pattern, 7);
    const std::string logged = log.Take();
    if (c.expected) {
      EXPECT_EQ(result, c.expected) << NHelper::ws2s(c.pattern);
      EXPECT_EQ(logged.find("could not format"), std::string::npos) << NHelper::ws2s(c.pattern);
    } else {
      EXPECT_EQ(result, c.pattern);
      EXPECT_NE(logged.find("could not format: '" + NHelper::ws2s(c.pattern) + "'"), std::string::npos) << logged;
    }
  }
  EXPECT_EQ(SafeFormatFrameNumber(L"n%03d", -5), L"n-05");
}

// Widths and precisions are bounded and the result may not pass a line's length: such a pattern comes back
// unchanged with the reason and the usual failure line, before any text of that size is made.
TEST(SafeFormat, WidthsAndResultsAreBounded) {
  const tstring too_long_result = [] {
    tstring pattern;
    for (int i = 0; i < 300; ++i) pattern += L"{0:>4000}";
    return pattern;
  }();
  struct BoundCase {
    tstring pattern;
    int64_t argument;
    const char* reason;  // null: formatted
    size_t size;
  };
  const std::vector<BoundCase> cases = {
      {L"{:>100000000}", 1, "a width or precision is too large", 0},
      {L"{:.99999}", 1, "a width or precision is too large", 0},
      {L"{0:x>99999999999999999999}", 1, "a width or precision is too large", 0},
      {L"{:{}}", 100000000, "taken from an argument is too large", 0},
      {too_long_result, 1, "the result would be longer than the 1048576 characters", 0},
      {L"{:>4096}", 1, nullptr, 4096},
      {L"{:{}}", 4096, nullptr, 4096},
      {L"{{:>100000000}} {}", 7, nullptr, 15},
  };
  corvane_check::WithoutRunLogMgr without_run_log;
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.pattern.substr(0, 40)));
    corvane_test::ConsoleLog log;
    const tstring result = c.reason && std::string(c.reason).starts_with("taken")
                               ? SafeFormat(c.pattern, 1, c.argument)
                               : SafeFormat(c.pattern, c.argument, 4096);
    const std::string logged = log.Take();
    if (c.reason) {
      EXPECT_EQ(result, c.pattern);
      EXPECT_NE(logged.find(c.reason), std::string::npos) << logged.substr(0, 300);
      EXPECT_NE(logged.find("could not format: '"), std::string::npos);
    } else {
      EXPECT_EQ(result.size(), c.size);
      EXPECT_EQ(logged.find("could not format"), std::string::npos) << logged.substr(0, 300);
    }
  }
}

}  // namespace
