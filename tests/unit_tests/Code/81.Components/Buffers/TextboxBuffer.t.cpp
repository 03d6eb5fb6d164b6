// Checks of the letter reveal alpha: the flow over several letters, strength 0, letters before the start, the
// full draw, and the alpha taken modulo 256.
#include "81.Components/Buffers/TextboxBuffer/TextboxBuffer.h"

#include <gtest/gtest.h>

namespace {

TEST(CalcAlphaLetter, LettersFadeInOverTheStrengthsTime) {
  struct Case {
    int i;
    int strength;
    int expected;
  };
  // 40 ms per letter, start 0, 200 ms elapsed, 10 letters.
  for (const Case& c : {Case{0, 8, 159}, Case{1, 8, 127}, Case{2, 8, 95}, Case{4, 8, 31}, Case{5, 8, 0}, Case{9, 8, 0},
                        Case{0, 0, 255}, Case{4, 0, 255}, Case{5, 0, 0}, Case{6, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "letter " << c.i << " strength " << c.strength);
    EXPECT_EQ(qor::CalcAlphaLetter(c.i, 10, 255, 0, 5, 200, c.strength, 40), c.expected);
  }
  // Once the window has passed a letter is opaque.
  EXPECT_EQ(qor::CalcAlphaLetter(0, 10, 255, 0, 5, 320, 8, 40), 255);
}

TEST(CalcAlphaLetter, FullDrawsAndLettersBeforeTheStartAreOpaque) {
  EXPECT_EQ(qor::CalcAlphaLetter(7, 10, 200, -1, -1, -1, 8, 40), 200);
  EXPECT_EQ(qor::CalcAlphaLetter(2, 10, 200, 3, 1, 0, 8, 40), 200);
  // The reveal starts at letter 3: letter 3 is the first to flow in.
  EXPECT_EQ(qor::CalcAlphaLetter(3, 10, 255, 3, 1, 0, 8, 40), 0);
  EXPECT_EQ(qor::CalcAlphaLetter(3, 10, 255, 3, 1, 40, 8, 40), 31);
  // Alpha is an 8-bit value.
  EXPECT_EQ(qor::CalcAlphaLetter(0, 10, 300, -1, -1, -1, 8, 40), 44);
  // Speed 0: every letter is due at once.
  EXPECT_EQ(qor::CalcAlphaLetter(9, 10, 255, 0, 1, 1, 8, 0), 255);
}

}  // namespace
