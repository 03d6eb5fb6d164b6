// Checks of the logging front before any log manager exists: lines and failed checks reach the console.
#include "90.Utility/Log/Log.h"

#include <gtest/gtest.h>

#include "Code/89.Misc/ConsoleLogCapture.h"

namespace {

using helper_checks::ConsoleLogOf;

// The condition is false on purpose. The report must carry the condition's own source text as well
// as the message given with it, so respacing the expression here also means changing the text
// searched for.
TEST(LogFront, FailedCheckBeforeAnyLogManagerGoesToTheConsole) {
  const auto log = ConsoleLogOf(kLogError, [] { TECORE_CHECK(1 + 1 == 3, std::string("sums")); });
  // Asserted rather than expected, because the lines below dereference the optional.
  ASSERT_TRUE(log.has_value()) << "a log manager of the check's own took the report";
  EXPECT_NE(log->find("FAILED CHECK: 1 + 1 == 3"), std::string::npos) << *log;
  EXPECT_NE(log->find("INFO: sums"), std::string::npos) << *log;
}

TEST(LogFront, LinesBeforeAnyLogManagerGoToTheirConsoleChannel) {
  // The wide line is looked up as narrow text below, so it must arrive on the console converted.
  const auto plain = ConsoleLogOf(kLogInfo, [] { LogOrConsole(kLogInfo, L"plain line"); });
  const auto warned = ConsoleLogOf(kLogWarning, [] { LogOrConsole(kLogWarning, std::string("warned")); });
  ASSERT_TRUE(plain.has_value() && warned.has_value());
  EXPECT_NE(plain->find("plain line"), std::string::npos);
  EXPECT_NE(warned->find("warned"), std::string::npos);
}

}  // namespace
