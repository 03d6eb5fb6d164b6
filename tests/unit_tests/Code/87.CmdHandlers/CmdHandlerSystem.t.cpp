// Scenarios of the system command handlers.
#include <gtest/gtest.h>

namespace {

class CmdHandlerSystemTest : public testing::Test {};

TEST_F(CmdHandlerSystemTest, Basic) {}

}  // namespace
