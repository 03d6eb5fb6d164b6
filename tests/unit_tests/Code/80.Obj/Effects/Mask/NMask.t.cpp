// The recorded scenario of the mask object: a registered case with nothing to check of its own (the mask's
// behaviour is checked with its commands, in CmdHandlerEffects_shader.t.cpp).
#include <gtest/gtest.h>

TEST(NMask, Basic) {}
