// Scenarios of the miscellaneous command handlers.
#include <gtest/gtest.h>

namespace {

class CmdHandlerEtcTest : public testing::Test {};

TEST_F(CmdHandlerEtcTest, Basic) {}

}  // namespace
