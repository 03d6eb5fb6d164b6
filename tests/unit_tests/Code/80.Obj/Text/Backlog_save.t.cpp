// The backlog's recorded scenario.
#include <gtest/gtest.h>

// The recorded scenario of the backlog suite has no body.
TEST(NBacklog, Basic) {}
