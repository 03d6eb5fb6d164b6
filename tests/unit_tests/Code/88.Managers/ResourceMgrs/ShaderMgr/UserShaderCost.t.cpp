// Checks of the cost check of user shaders: texture reads and operations counted as one pixel runs them (loops,
// calls, macros and switched-off parts), the engine's own and the checks' shaders within the limits, and shaders
// past them refused with their reason.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/UserCustom/UserShaderCost.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00_SpriteBatchImpl.h"
#include "Utilities/UserShader.h"

namespace {

using qor::UserShaderCost::Cost;
using qor::UserShaderCost::Count;
using qor::UserShaderCost::Refusal;

// A fragment shader around the given body of main().
std::string Shader(const std::string& head, const std::string& body) {
  return "#version 300 es\nprecision mediump float;\nuniform sampler2D s;\nin vec2 uv;\nout vec4 FragColor;\n" + head +
         "\nvoid main() {\n  vec4 c = vec4(0.0);\n" + body + "\n  FragColor = c;\n}\n";
}

std::string Repeat(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

Cost Counted(const std::string& source) {
  std::variant<Cost, std::string> counted = Count(source);
  if (const auto* refusal = std::get_if<std::string>(&counted)) {
    ADD_FAILURE() << *refusal << "\n" << source;
    return {};
  }
  return std::get<Cost>(counted);
}

const std::string kRead = "c += texture(s, uv);\n";

TEST(UserShaderCostTest, ReadsCountAsTheyRun) {
  const struct {
    const char* label;
    std::string source;
    int64_t reads;
  } cases[] = {
      {"none", Shader("", "c = vec4(1.0);"), 0},
      {"written out", Shader("", Repeat(kRead, 5)), 5},
      {"every kind of read",
       Shader("",
              "c = texelFetch(s, ivec2(0), 0) + textureLod(s, uv, 0.0) + "
              "textureProj(s, vec3(uv, 1.0)) + textureGrad(s, uv, uv, uv);"),
       4},
      {"the size is no read", Shader("", "c.xy = vec2(textureSize(s, 0));"), 0},
      {"a loop", Shader("", "for (int i = 0; i < 12; i++) " + kRead), 12},
      {"loops inside loops", Shader("", "for (int i = 0; i < 4; i++) { for (int j = 0; j < 3; ++j) { " + kRead + "} }"),
       12},
      {"a loop's header and body",
       Shader("", "for (int i = 0; i < 5; i++) { if (texture(s, uv).a > 0.5) " + kRead +
                      " else c -= texture(s, uv * 2.0); }"),
       15},
      {"calls",
       Shader("vec4 tap(vec2 p) { return texture(s, p); }\nvec4 two(vec2 p) { return tap(p) + tap(-p); }",
              "for (int i = 0; i < 3; i++) c += two(uv); c += tap(uv);"),
       7},
      {"every branch of a chain",
       Shader("", "if (uv.x < 0.1) " + kRead + "else if (uv.x < 0.2) { " + kRead + kRead + "} else if (uv.x < 0.3) " +
                      kRead + "else " + kRead),
       5},
      {"a switch's cases",
       Shader("", "switch (int(uv.x)) { case 0: { for (int i = 0; i < 6; i++) " + kRead + "} break; default: " + kRead +
                      "}"),
       7},
      {"macros",
       Shader("#define T texture(s, uv)\n#define T4 (T + T + T + T)\n#define TAP(p) texture(s, p)\n"
              "#define THRICE(x) (x + x + x)\n#define APPLY(f, x) f(x)",
              "c = T4 + T4 + THRICE(TAP(uv)) + APPLY(TAP, uv);"),
       12},
      {"the part switched on",
       Shader("#if 0\n#define T vec4(0.0)\n#elif defined(GL_ES) && __VERSION__ >= 300\n#define T (texture(s, uv) + "
              "texture(s, -uv))\n#else\n#define T vec4(1.0)\n#endif\n#ifdef T\nvec4 more() { return T; }\n#endif",
              "c = T + more();\n#ifndef GL_ES\n" + Repeat(kRead, 100) + "#endif\n#undef T\nvec4 T = c;"),
       4},
      {"a constant loop bound", Shader("const int N = 8;", "for (int i = N; i > 0; i -= 2) " + kRead), 4},
      {"overloads: the dearest",
       Shader("vec4 f(vec2 p) { return texture(s, p); }\nvec4 f(vec4 p) { return f(p.xy) + f(p.zw); }",
              "c = f(uv) + f(c);"),
       4},
      {"a recursion (the compiler refuses it) ends",
       Shader("vec4 f(vec2 p) { return texture(s, p) + f(p); }", "c = f(uv);"), 1},
      {"a function no pixel runs", Shader("vec4 unused() { return " + Repeat("texture(s, uv) + ", 99) + "c; }", kRead),
       1},
  };
  for (const auto& c : cases) EXPECT_EQ(Counted(c.source).texture_reads, c.reads) << c.label << "\n" << c.source;
}

TEST(UserShaderCostTest, OperationsAreWeighed) {
  // What each line adds to the three operations of the shader around it (the two assignments and vec4(0.0)).
  const int64_t around = Counted(Shader("", "")).operations;
  EXPECT_EQ(around, 3);
  const struct {
    const char* line;
    int64_t operations;
  } lines[] = {
      {"c = c * 0.5 + c.yzwx;", 3},
      {"c.x = c.x > 0.5 ? -c.y : c.z / 2.0;", 5},
      {"c = max(c, vec4(0.25));", 3},
      {"c = sin(c) + sqrt(c);", 66},
      {"c = texture(s, uv);", 33},
      {"c = smoothstep(vec4(0.0), vec4(1.0), c);", 131},
      {"c = pow(c, c.yzwx);", 257},
      {"c = atan(c, c.yzwx);", 513},
      {"mat4 m = mat4(1.0); c = m * c;", 17 + 32},
      {"for (int i = 0; i < 10; i++) c = c * 0.5;", 10 * (3 + 2)},
  };
  for (const auto& l : lines) EXPECT_EQ(Counted(Shader("", l.line)).operations - around, l.operations) << l.line;
}

// The engine's own fragment programs and those the checks give as games' shaders stay well within the limits.
TEST(UserShaderCostTest, TheEnginesAndTheChecksShadersPass) {
  using Fragment = qor::NShader_SpriteBatchImpl::Fragment;
  for (const Fragment form : {Fragment::general, Fragment::never_dropped, Fragment::opaque}) {
    const std::string source = "#version 300 es\n" + qor::NShader_SpriteBatchImpl::FragmentSource(form);
    EXPECT_EQ(Refusal(source), std::nullopt) << source;
    EXPECT_EQ(Counted(source).texture_reads, 1) << source;
  }
  const std::string checks =
      corvane_check::UserFragmentShader("vec4(p.rgb * mix(1.0, var0, time_passed_fraction), p.a)");
  EXPECT_EQ(Refusal(checks), std::nullopt);
}

TEST(UserShaderCostTest, ShadersPastTheLimitsAreRefused) {
  // Written out, as in a loop, a read counts as often as it runs.
  std::string written;
  for (int i = 0; i < 500; ++i) written += "c += texture(s, uv + vec2(" + std::to_string(i) + ".0 * 0.001)) * 0.002;\n";
  const struct {
    std::string source;
    std::string reason;
  } refused[] = {
      {Shader("", written), "it makes 500 texture reads a pixel, more than the 16 a shader may make"},
      {Shader("", Repeat(kRead, 17)), "it makes 17 texture reads a pixel, more than the 16 a shader may make"},
      {Shader("", "for (int i = 0; i < 1000; i++) " + kRead),
       "it makes 1000 texture reads a pixel, more than the 16 a shader may make"},
      {Shader("vec4 nine() { vec4 t = vec4(0.0); for (int i = 0; i < 9; i++) t += texture(s, uv); return t; }",
              "c = nine() + nine();"),
       "it makes 18 texture reads a pixel, more than the 16 a shader may make"},
      {Shader("#define T8 (" + Repeat("texture(s, uv) + ", 7) + "texture(s, uv))", "c = T8 * T8 + T8;"),
       "it makes 24 texture reads a pixel, more than the 16 a shader may make"},
      {Shader("", Repeat("c = sin(c);\n", 31)), "it runs 1026 operations a pixel, more than the 1024 a shader may run"},
      {Shader("", "for (int i = 0; i < 1024; i++) { c = c * 0.5 + 0.25; }"),
       "it runs 6147 operations a pixel, more than the 1024 a shader may run"},
      {Shader("", Repeat("{", 200) + "c = vec4(1.0);" + Repeat("}", 200)),
       "its blocks, statements and calls stand more than 64 deep inside each other"},
      {Shader("", Repeat("for (int i = 0; i < 1; i++) ", 100) + "c += vec4(1.0);"),
       "its blocks, statements and calls stand more than 64 deep inside each other"},
  };
  for (const auto& r : refused) EXPECT_EQ(Refusal(r.source), r.reason) << r.source.substr(0, 400);
  // At both limits a shader is taken.
  const std::string at_the_limits =
      Shader("", "for (int i = 0; i < 4; i++) for (int j = 0; j < 4; j++) c += texture(s, uv * float(i - j));\n" +
                     Repeat("c = c * 0.5 + c.yzwx;\n", 128) + "c.x += 1.0;");
  EXPECT_EQ(Counted(at_the_limits).texture_reads, 16);
  EXPECT_EQ(Counted(at_the_limits).operations, 1024);
  EXPECT_EQ(Refusal(at_the_limits), std::nullopt);
}

// Directives among a function-like macro's arguments are carried out as they are met; the macro is expanded whole
// however many macros they define meanwhile.
TEST(UserShaderCostTest, MacrosDefinedAmongAnotherMacrosArgumentsLeaveItWhole) {
  std::string defines;
  for (int i = 0; i < 40; ++i) defines += "\n#define M" + std::to_string(i) + " " + std::to_string(i) + "\n";
  const Cost plain = Counted(Shader("#define TAP(p) texture(s, p)", "c = TAP(uv) + vec4(39);"));
  const Cost defined = Counted(Shader("#define TAP(p) texture(s, p)", "c = TAP(" + defines + "uv) + vec4(M39);"));
  EXPECT_EQ(defined.texture_reads, 1);
  EXPECT_EQ(defined.operations, plain.operations);
}

// Every array a shader declares counts what it holds, each component of its type: constants, uniforms, locals,
// parameters, members of structures by each value of the structure, arrays of arrays, and arrays a constructor makes
// (an array's initialiser once, with its declaration); sizes are read from literals, macros and constants.
TEST(UserShaderCostTest, ArraysCountWhatTheyHold) {
  const struct {
    const char* label;
    std::string head;
    std::string body;
    int64_t numbers;
  } cases[] = {
      {"no array", "", "c = vec4(1.0);", 0},
      {"a constant array and its initialiser", "const float w[3] = float[3](0.25, 0.5, 0.25);", "c.x = w[1];", 3},
      {"sized by its initialiser", "const vec2 o[] = vec2[](vec2(0.0), vec2(1.0), vec2(2.0));", "c.xy = o[2];", 6},
      {"a nameless array", "", "c.x = float[](1.0, 2.0, 3.0, 4.0)[1];", 4},
      {"uniforms of a matrix type", "uniform mat3 m[2];", "c.xyz = m[1] * c.xyz;", 18},
      {"a local array and a parameter", "float first(float t[5]) { return t[0]; }",
       "float t[5]; t[0] = 1.0; c.x = first(t);", 10},
      {"names of one declaration", "uniform float a[2], b, d[3];", "c.x = a[0] + b + d[2];", 5},
      {"arrays of arrays", "uniform float g[2][3];\nuniform float[4] h[2];", "c.x = g[1][2] + h[1][3];", 14},
      {"members of a structure", "struct S { vec4 v[2]; float f, e[3]; };\nuniform S s[2];", "c = s[1].v[0];", 24},
      {"a structure declared with its names", "struct P { vec2 at; float w; } taps[4];", "c.xy = taps[0].at;", 12},
      {"sizes of macros and constants",
       "#define TAPS 3\nconst int N = TAPS * 2 + 1;\nconst int M = N << 1;\nuniform float w[N];\nuniform float v[M];",
       "c.x = w[0] + v[0];", 21},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Counted(Shader(c.head, c.body)).array_numbers, c.numbers) << c.label << "\n" << Shader(c.head, c.body);
}

// A read or a write at an index the pixel computes costs one operation for each number the array holds (the
// compiler chooses among all of them); at a whole number it costs nothing more.
TEST(UserShaderCostTest, AComputedIndexCostsWhatTheArrayHolds) {
  const std::string head = "const int N = 4;\nuniform vec4 u[16];\nstruct S { float f[8]; };\nuniform S s;";
  const int64_t around = Counted(Shader(head, "")).operations;
  const struct {
    const char* line;
    int64_t operations;
  } lines[] = {
      {"c = u[3];", 1},
      {"c = u[N * 2 - 1];", 1 + 2},
      {"c = u[int(uv.x)];", 1 + 64 + 1},
      {"c.x = s.f[int(uv.y)];", 1 + 8 + 1},
      {"for (int i = 0; i < 4; i++) c += u[i];", 4 * (3 + 1 + 64)},
      {"c.x = c[int(uv.x)];", 1 + 1},
  };
  for (const auto& l : lines) EXPECT_EQ(Counted(Shader(head, l.line)).operations - around, l.operations) << l.line;
}

TEST(UserShaderCostTest, ArraysPastTheLimitAreRefused) {
  std::string thousand;
  for (int i = 0; i < 1000; ++i) thousand += (i > 0 ? "," : "") + std::to_string(i) + ".0";
  const struct {
    std::string source;
    std::string reason;
  } refused[] = {
      {Shader("const float t[1000] = float[1000](" + thousand + ");", "c.x = t[int(uv.x * 999.0)];"),
       "its arrays hold 1000 numbers, more than the 64 a shader's arrays may hold"},
      {Shader("uniform vec4 u[100000000];", "c = u[0];"),
       "its arrays hold 400000000 numbers, more than the 64 a shader's arrays may hold"},
      {Shader("", "float a[33]; float b[32]; c.x = a[0] + b[0];"),
       "its arrays hold 65 numbers, more than the 64 a shader's arrays may hold"},
      {Shader("uniform float g[1099511627776][1099511627776];", "c.x = g[0][0];"),
       "its arrays hold 1099511627776 numbers, more than the 64 a shader's arrays may hold"},
      {Shader("uniform float w[int(3.5)];", "c.x = w[0];"),
       "the size of its array 'w' is no whole number of literals and constants"},
      {Shader("", "float a[0]; c.x = 1.0;"), "the size of its array 'a' is no whole number of literals and constants"},
      {Shader("uniform float w[64];", "for (int i = 0; i < 16; i++) c.x += w[(i * 7) % 64];"),
       "it runs 1123 operations a pixel, more than the 1024 a shader may run"},
  };
  for (const auto& r : refused) EXPECT_EQ(Refusal(r.source), r.reason) << r.source.substr(0, 400);
  // At the limit a shader is taken, read at a computed index.
  const std::string at_the_limit = Shader("uniform vec4 u[16];", "c = u[int(uv.x * 15.0)];");
  EXPECT_EQ(Counted(at_the_limit).array_numbers, 64);
  EXPECT_EQ(Refusal(at_the_limit), std::nullopt);
}

// Macros that grow without end, or stand in each other past the limit, are refused before anything is counted.
TEST(UserShaderCostTest, MacrosPastTheirLimitsAreRefused) {
  std::string doubling = "#define A0 1.0\n";
  for (int i = 1; i <= 24; ++i)
    doubling +=
        "#define A" + std::to_string(i) + " (A" + std::to_string(i - 1) + " + A" + std::to_string(i - 1) + ")\n";
  std::string chain;
  for (int i = 0; i < 100; ++i) chain += "#define B" + std::to_string(i) + " B" + std::to_string(i + 1) + "\n";
  const struct {
    std::string source;
    const char* reason;
  } refused[] = {
      {Shader(doubling, "c = vec4(A24);"), "its macros make more than 262144 words"},
      {Shader(chain, "c = vec4(B0);"), "its macros stand more than 64 deep inside each other"},
      {Shader("", "#if " + Repeat("(", 100) + "1" + Repeat(")", 100) + "\n#endif\n"),
       "an '#if' line nests more than 64 deep"},
  };
  for (const auto& r : refused) EXPECT_EQ(Refusal(r.source), std::string(r.reason)) << r.source.substr(0, 400);
  // A macro naming itself stays a word, as the compiler keeps it.
  EXPECT_EQ(Counted(Shader("#define c c", "c = texture(s, uv);")).texture_reads, 1);
}

}  // namespace
