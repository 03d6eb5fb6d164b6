// Checks of the loop check of user shaders: counted loops within the limits pass, endless, long or hidden loops
// are refused with their reason.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/UserCustom/UserShaderLoops.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qor::UserShaderLoops::Refusal;

// A fragment shader around the given body of main().
std::string Shader(const std::string& head, const std::string& body) {
  // GLSL ES wants the #version line before everything else, so `head` (macros, uniforms,
  // constants) goes in after the fixed lines and before main(). `c` is declared ahead of `body`,
  // so a case only has to change it.
  return "#version 300 es\nprecision mediump float;\nout vec4 FragColor;\n" + head +
         "\nvoid main() {\n  vec4 c = vec4(0.0);\n" + body + "\n  FragColor = c;\n}\n";
}

// An accepted shader gives std::nullopt, not an empty text.
TEST(UserShaderLoopsTest, CountedLoopsWithinTheLimitsPass) {
  // The nested case makes 9 passes outside and 5 inside (4, 2, 0, -2, -4), 45 in all. Counting k
  // down from 1024 to 1 makes exactly 1024 passes, the most one loop may make. With `i != 12` a
  // step of 3 lands on 12 after 4 passes, so the loop ends.
  const std::string kept[] = {
      Shader("", ""),
      Shader("", "for (int i = 0; i < 9; i++) c += vec4(0.01);"),
      Shader("", "for (int i = -4; i <= 4; ++i) { for (int j = 4; j >= -4; j -= 2) c.r += 0.01; }"),
      Shader("#define TAPS 16", "for (int i = 0; i < TAPS; i += 1) c.g += 0.01;"),
      Shader("const int N = 1024;", "for (highp int k = N; k > 0; k--) c.b += 0.0001;"),
      Shader("", "for (int i = 0; i != 12; i += 3) c.a += 0.1;"),
      Shader("", "// while (true) {}\n/* for (;;) {} */ c.r = 1.0;"),
      Shader("#define saturate(x) clamp(x, 0.0, 1.0)", "c = saturate(c);"),
      Shader("#if 0\n#define N 100000\n#else\n#define N 0x10\n#endif", "for (int i = 0; i < N; i++) c.r += 0.01;"),
  };
  for (const std::string& source : kept) {
    EXPECT_EQ(Refusal(source), std::nullopt) << source;
  }
}

// Reasons are compared as whole texts, so rewording a message in the checker means changing it
// here too.
TEST(UserShaderLoopsTest, EndlessLongOrHiddenLoopsAreRefused) {
  struct Case {
    std::string source;
    const char* reason;
  };
  // With `i != 10` a step of 3 goes 0, 3, 6, 9, 12 and jumps over the bound. The two nested loops
  // of 100 each stay within 1024, but together make 10000 passes, over 4096. JOIN spells `while`
  // only once the macro is expanded.
  const Case refused[] = {
      {Shader("", "while (true) { c.r += 0.1; }"), "a 'while' loop has no fixed number of passes"},
      {Shader("", "do { c.r += 0.1; } while (c.r < 2.0);"), "a 'do' loop has no fixed number of passes"},
      {Shader("", "for (;;) { c.r += 0.1; }"), "a 'for' loop has no fixed number of passes"},
      {Shader("", "for (float x = 0.0; x < 1.0; x += 0.1) c.r += x;"), "a 'for' loop has no fixed number of passes"},
      {Shader("uniform int n;", "for (int i = 0; i < n; i++) c.r += 0.1;"),
       "a 'for' loop has no fixed number of passes"},
      {Shader("", "for (int i = 0; i < 10; i--) c.r += 0.1;"), "a 'for' loop has no fixed number of passes"},
      {Shader("", "for (int i = 0; i != 10; i += 3) c.r += 0.1;"), "a 'for' loop has no fixed number of passes"},
      {Shader("", "for (int i = 0; i < 100000000; i++) c.r += 0.1;"),
       "a loop makes 100000000 passes, more than the 1024 a loop may make"},
      {Shader("", "for (int i = 0; i < 100; i++) for (int j = 0; j < 100; j++) c.r += 0.1;"),
       "its loops make more than 4096 passes together"},
      {Shader("", "for (int i = 0; i < 10; i++) { c.r += 0.1; i = 0; }"),
       "the counter 'i' of a loop is changed inside it"},
      {Shader("#define LOOP for (int i = 0; i < 1000; i++)", "LOOP LOOP LOOP c.r += 0.1;"),
       "a macro holds a loop or joins words"},
      {Shader("#define JOIN(a, b) a##b", "JOIN(wh, ile) (true) {}"), "a macro holds a loop or joins words"},
      // The bound the compiler sees, not the one of a part switched off.
      {Shader("#if 1\n#define N 100000\n#else\n#define N 1\n#endif", "for (int i = 0; i < N; i++) c.r += 0.1;"),
       "a loop makes 100000 passes, more than the 1024 a loop may make"},
      {Shader("#ifdef GL_ES\n#define N 2000\n#endif\n#define N2 N", "for (int i = 0; i < N2; i++) c.r += 0.1;"),
       "a loop makes 2000 passes, more than the 1024 a loop may make"},
  };
  for (const Case& c : refused) {
    // A shader wrongly let through gives std::nullopt, which equals no text, so it fails here as
    // well.
    EXPECT_EQ(Refusal(c.source), std::string(c.reason)) << c.source;
  }
}

// A shader of thousands of short loops, as long as a shader may be, is read in one pass over its words.
TEST(UserShaderLoopsTest, ManyLoopsAreReadInOnePass) {
  std::string body;
  // These loops stand side by side, one pass each. Their 6000 passes exceed 4096 and are still
  // accepted, unlike the nested 100 by 100 above.
  for (int i = 0; i < 6000; ++i) body += "for (int i = 0; i < 1; i++) c.r += 0.1;\n";
  EXPECT_EQ(Refusal(Shader("", body)), std::nullopt);
  // The assignment follows the last loop, outside every body, and is still refused: a counter's
  // name counts beyond its own loop.
  EXPECT_EQ(Refusal(Shader("", body + "i = 2;")), std::string("the counter 'i' of a loop is changed inside it"));
}

}  // namespace
