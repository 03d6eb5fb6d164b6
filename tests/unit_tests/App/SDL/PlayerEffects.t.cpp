// Objects given shaders, masks and fades, and turned tile maps, in the player, read back as a player sees them: each
// scene plays beside a
// side script that sets a counter text every frame and a state loop that walks a sprite, once plainly and once in
// the checking mode of frames left undrawn (every such frame is drawn anyway and must equal the one on screen).
// The player starts once per process, so each play runs in a child process of its own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "00.Core/Core.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "Code/00.Core/CoreTestHost.h"
#include "Code/88.Managers/ResourceMgrs/TextureMgr/ImageFiles.h"
#include "Utilities/PlayDriver.h"
#include "Utilities/PlayerRun.h"
#include "Utilities/SourceTree.h"
#include "Utilities/UserShader.h"

namespace {

namespace fs = std::filesystem;
using corvane_test::PlayDriver;

constexpr int kSide = 64;
using Rgba = std::array<uint8_t, 4>;

// A colour as the frame shows it, by its strong channels: "red", "green", "blue", "black" or "mixed".
std::string Seen(const CoreMath::Colour& c) {
  const auto high = [](float v) { return v > 190; };
  const auto low = [](float v) { return v < 60; };
  if (high(c.r) && low(c.g) && low(c.b)) return "red";
  if (low(c.r) && high(c.g) && low(c.b)) return "green";
  if (low(c.r) && low(c.g) && high(c.b)) return "blue";
  if (low(c.r) && low(c.g) && low(c.b)) return "black";
  return "mixed";
}

// The game of every scene: a red picture, a mask whose left half is opaque, a black alpha texture (every pixel of a
// wipe through it turns at once), shaders that keep the picture or paint it green, and beside the scene a counter
// that a side script sets each frame and a walker that a state loop moves (both far from the scene's pictures).
void WriteGame(const fs::path& dir, const std::string& scene) {
  PlayDriver::WriteGameWithSampleSettings(dir);
  PlayDriver::WritePicture(dir, "red.png", kSide, kSide, [](int) { return Rgba{255, 0, 0, 255}; });
  PlayDriver::WritePicture(dir, "half.png", kSide, kSide, [](int x) {
    return Rgba{255, 255, 255, static_cast<uint8_t>(x < kSide / 2 ? 255 : 0)};
  });
  PlayDriver::WritePicture(dir, "black.png", kSide, kSide, [](int) { return Rgba{0, 0, 0, 255}; });
  PlayDriver::WritePicture(dir, "dot.png", 16, 16, [](int) { return Rgba{0, 200, 255, 255}; });
  PlayDriver::WritePicture(dir, "sheet.png", 2 * kSide, kSide, [](int x) {
    return x < kSide ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255};
  });
  fs::create_directories(dir / "Data" / "Shaders");
  std::ofstream(dir / "Data" / "Shaders" / "keep.frag", std::ios::binary) << corvane_check::UserFragmentShader("p");
  std::ofstream(dir / "Data" / "Shaders" / "green.frag", std::ios::binary)
      << corvane_check::UserFragmentShader("vec4(0.0, 1.0, 0.0, p.a)");
  // A shader whose first variable is a picture.
  std::ofstream(dir / "Data" / "Shaders" / "picture.frag", std::ios::binary) << R"(#version 300 es
precision mediump float;
uniform sampler2D texture_original;
uniform sampler2D var0;
in mediump vec4 v_texCoords;
in lowp vec4 v_colour;
out vec4 FragColor;
void main() {
  FragColor = v_colour * texture(texture_original, v_texCoords.xy) * texture(var0, v_texCoords.xy);
}
)";
  std::ofstream(dir / "Data" / "Scripts" / "main.txt", std::ios::binary) << "clearRGB 0 0 0\n"
                                                                         << scene
                                                                         << "cg walker dot.png 40 660 90\n"
                                                                            "stateLoop walker states.txt st_ run\n"
                                                                            "parallel_script counter.txt\n"
                                                                            "~wait 1000000\n";
  std::ofstream counter(dir / "Data" / "Scripts" / "counter.txt", std::ios::binary);
  counter << "bookmark tick\n";
  for (int n = 1; n <= 100; ++n) counter << "text counter 900 660 90 sample_serif.otf 30 left \"frame " << n << "\"\n";
  counter << "jump tick\n";
  std::ofstream(dir / "Data" / "Scripts" / "states.txt", std::ios::binary) << "bookmark st_run\n"
                                                                              "move2 walker 1 0\n";
}

// The checking mode of frames left undrawn, on or off for the player started next in this child, whatever the check
// program was started with: the player turns it on when the environment asks for it, and never off.
void CheckFrames(bool on) {
  if (on)
    ::setenv("CORVANE_CHECK_FRAMES", "1", 1);
  else
    ::unsetenv("CORVANE_CHECK_FRAMES");
  qor::CRenderMgr::check_unchanged_frames = on;
  qor::CoreMgr::check_idle_frames = on;
}

// What one object of a scene must show: the colour seen at its picture's left quarter and at its right quarter.
struct Shown {
  const char* row;
  const wchar_t* name;
  const char* left;
  const char* right;
};

// What a scene brings beyond the game every scene has, and what is looked at beyond its table: files written into the
// game's folder before the player starts, the frame after the table's, and the game's log once it has ended.
struct Beyond {
  std::function<void(const fs::path& dir)> prepare;
  std::function<void()> look;
  std::function<void(const std::string& log)> read;
};

// Plays the scene in the mode and compares every object's pixels with the table; a frame check report fails it.
// `shaders` are more files for Data/Shaders/ (name and text); `log` receives what the game logged.
void PlayScene(const std::string& scene, const std::vector<Shown>& table, bool check_frames,
               const std::vector<std::pair<std::string, std::string>>& shaders = {}, std::string* log = nullptr,
               const Beyond& beyond = {}) {
  const fs::path dir = PlayDriver::SharedGameDir("corvane_effects", ::getpid());
  WriteGame(dir, scene);
  for (const auto& [name, text] : shaders) std::ofstream(dir / "Data" / "Shaders" / name, std::ios::binary) << text;
  if (beyond.prepare) beyond.prepare(dir);
  CheckFrames(check_frames);
  std::vector<std::string> reports;
  qor::CRenderMgr::report_frame_difference = [&reports](const std::string& report) { reports.push_back(report); };
  PlayDriver player(dir);
  ASSERT_TRUE(player.RunUntil([&] {
    for (const Shown& shown : table)
      if (!PlayDriver::Find(shown.name)) return false;
    return PlayDriver::Find(L"counter") != nullptr;
  })) << player.Stderr();
  ASSERT_EQ(qor::CRenderMgr::check_unchanged_frames, check_frames);
  // The wipes through the black texture have turned every pixel after a hundredth of their time.
  const CoreMath::Vector2<float> walker_start = PlayDriver::CentreOf(L"walker");
  const std::wstring counter_start = PlayDriver::Text(L"counter");
  player.RunFor(2.0);
  // On a loaded machine those seconds may hold a frame or two: the side script and the state loop are given the
  // frames a wait for a state is given.
  player.RunUntil([&] {
    return PlayDriver::CentreOf(L"walker").x > walker_start.x && PlayDriver::Text(L"counter") != counter_start;
  });
  EXPECT_GT(PlayDriver::CentreOf(L"walker").x, walker_start.x) << "the state loop stood still";
  EXPECT_NE(PlayDriver::Text(L"counter"), counter_start) << "the side script stood still";
  for (const Shown& shown : table) {
    const PlayDriver::Area area = PlayDriver::AreaOf(shown.name);
    const int y = (area.top + area.bottom) / 2;
    const int quarter = (area.right - area.left) / 4;
    EXPECT_EQ(Seen(PlayDriver::Pixel(area.left + quarter, y)), shown.left) << shown.row << ", left half";
    EXPECT_EQ(Seen(PlayDriver::Pixel(area.right - quarter, y)), shown.right) << shown.row << ", right half";
  }
  if (beyond.look) beyond.look();
  const std::string logged = player.Quit();
  if (beyond.read) beyond.read(logged);
  if (log) *log = logged;
  EXPECT_TRUE(reports.empty()) << reports.size() << " frame check reports, the first: " << reports.front();
  qor::CRenderMgr::report_frame_difference = nullptr;
}

class PlayerEffects : public testing::TestWithParam<bool> {
 protected:
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(PlayDriver::SharedGameDir("corvane_effects", ::getpid()), ignored);
  }
};

// The automatic shader's layers 5 to 20 paint everything green, whatever each object's own chain of effects; an
// object above the range keeps its picture.
TEST_P(PlayerEffects, EveryObjectInTheAutomaticShadersLayersGetsItsEffect) {
  const std::string scene =
      "shaderEffectAuto 5 20 green.frag\n"
      "cg plain red.png 40 100 6\n"
      "cg one red.png 140 100 7\n"
      "shaderEffect one keep.frag\n"
      "cg two red.png 240 100 8\n"
      "shaderEffect two keep.frag\n"
      "shaderEffectAdd two keep.frag\n"
      "cg three red.png 340 100 9\n"
      "shaderEffect three keep.frag\n"
      "shaderEffectAdd three keep.frag\n"
      "shaderEffectAdd three keep.frag\n"
      "cg wipe red.png 440 100 10\n"
      "fadein wipe 100000 black.png 0.01\n"
      "shaderEffectAdd wipe keep.frag\n"
      "mask cut half.png 540 100 1\n"
      "cg masked red.png 540 100 11\n"
      "applyMask masked cut\n"
      "shaderEffect masked keep.frag\n"
      "shaderEffectAdd masked keep.frag\n"
      "cg after_plain red.png 640 100 12\n"
      "cg after_one red.png 740 100 13\n"
      "shaderEffect after_one keep.frag\n"
      "cg above red.png 840 100 30\n"
      "shaderEffect above keep.frag\n"
      "shaderEffectAdd above keep.frag\n"
      "animationSheet cell 1 sheet.png 64 64 0 0 horizontal 1 100000\n"
      "cg cell_two cell 40 250 6\n"
      "shaderEffect cell_two keep.frag\n"
      "shaderEffectAdd cell_two keep.frag\n"
      "ninecg nine red.png 140 250 7 16 48 16 48 64 64\n"
      "flow_cg flow red.png 240 250 7 10\n"
      "button btn red.png red.png red.png 340 250 8 none\n"
      "shaderEffect btn keep.frag\n"
      "shaderEffectAdd btn keep.frag\n"
      "empty group 440 250 10\n"
      "cg kid red.png 0 0 1\n"
      "parentChild group kid\n"
      "shaderEffect kid keep.frag\n"
      "shaderEffectAdd kid keep.frag\n"
      "cg after_kid red.png 540 250 12\n"
      "cg timed red.png 640 250 13\n"
      "shaderEffect timed keep.frag 100000\n"
      "shaderEffectAdd timed keep.frag\n"
      "cg after_timed red.png 740 250 14\n";
  corvane_test::PlayInChild([&] {
    PlayScene(scene,
              {
                  {"no effect of its own", L"plain", "green", "green"},
                  {"one shader", L"one", "green", "green"},
                  {"two shaders", L"two", "green", "green"},
                  {"three shaders", L"three", "green", "green"},
                  {"an alpha-texture fade and a shader", L"wipe", "green", "green"},
                  {"a mask and two shaders", L"masked", "green", "black"},
                  {"drawn after them, no effect", L"after_plain", "green", "green"},
                  {"drawn after them, one shader", L"after_one", "green", "green"},
                  {"above the range, two shaders", L"above", "red", "red"},
                  {"a cell of a sheet, two shaders", L"cell_two", "green", "green"},
                  {"nine-patch picture", L"nine", "green", "green"},
                  {"scrolling picture", L"flow", "green", "green"},
                  {"button, two shaders", L"btn", "green", "green"},
                  {"an empty's child, two shaders", L"kid", "green", "green"},
                  {"drawn after the child", L"after_kid", "green", "green"},
                  {"a timed shader and one more", L"timed", "green", "green"},
                  {"drawn after the timed one", L"after_timed", "green", "green"},
              },
              GetParam());
  });
}

// A mask cuts the picture before the object's effects work on it: whatever the effects, the object shows only
// where the mask lets it through.
TEST_P(PlayerEffects, AMaskedObjectsEffectsWorkOnWhatTheMaskLetsThrough) {
  const std::string scene =
      "mask m_none half.png 40 300 1\n"
      "cg none red.png 40 300 40\n"
      "applyMask none m_none\n"
      "mask m_one half.png 140 300 1\n"
      "cg one red.png 140 300 41\n"
      "applyMask one m_one\n"
      "shaderEffect one green.frag\n"
      "mask m_inverse half.png 240 300 1\n"
      "cg inverse red.png 240 300 42\n"
      "applyMask2 inverse m_inverse\n"
      "shaderEffect inverse green.frag\n"
      "mask m_auto half.png 340 300 1\n"
      "autoApplyMask true m_auto\n"
      "cg automatic red.png 340 300 43\n"
      "autoApplyMask false\n"
      "shaderEffect automatic green.frag\n"
      "mask m_two half.png 440 300 1\n"
      "cg two red.png 440 300 44\n"
      "applyMask two m_two\n"
      "shaderEffect two green.frag\n"
      "shaderEffectAdd two keep.frag\n"
      "mask m_wipe half.png 540 300 1\n"
      "cg wipe red.png 540 300 45\n"
      "applyMask wipe m_wipe\n"
      "fadein wipe 100000 black.png 0.01\n"
      "mask m_wipe_shader half.png 640 300 1\n"
      "cg wipe_shader red.png 640 300 46\n"
      "applyMask wipe_shader m_wipe_shader\n"
      "fadein wipe_shader 100000 black.png 0.01\n"
      "shaderEffectAdd wipe_shader green.frag\n"
      "animationSheet cell 1 sheet.png 64 64 0 0 horizontal 1 100000\n"
      "mask m_cell half.png 740 300 1\n"
      "cg cell cell 740 300 47\n"
      "applyMask2 cell m_cell\n"
      "shaderEffect cell keep.frag\n"
      "mask m_flow half.png 840 300 1\n"
      "flow_cg flow red.png 840 300 48 10\n"
      "applyMask flow m_flow\n"
      "mask m_nine half.png 940 300 1\n"
      "ninecg nine red.png 940 300 49 16 48 16 48 64 64\n"
      "applyMask nine m_nine\n"
      "mask m_btn half.png 1040 300 1\n"
      "button btn red.png red.png red.png 1040 300 50 none\n"
      "applyMask btn m_btn\n"
      "shaderEffect btn green.frag\n"
      "mask m_words half.png 40 450 1\n"
      "text words 40 450 51 sample_serif.otf 50 left \"HHHHHHHH\"\n"
      "applyMask words m_words\n";
  corvane_test::PlayInChild([&] {
    PlayScene(scene,
              {
                  {"mask alone", L"none", "red", "black"},
                  {"mask and one shader", L"one", "green", "black"},
                  {"inverse mask and one shader", L"inverse", "black", "green"},
                  {"mask given when made, and one shader", L"automatic", "green", "black"},
                  {"mask and two shaders", L"two", "green", "black"},
                  {"mask and an alpha-texture fade", L"wipe", "red", "black"},
                  {"mask, an alpha-texture fade and a shader", L"wipe_shader", "green", "black"},
                  {"a cell of a sheet, inverse mask and a shader", L"cell", "black", "red"},
                  {"scrolling picture, mask", L"flow", "red", "black"},
                  {"nine-patch picture, mask", L"nine", "red", "black"},
                  {"button, mask and a shader", L"btn", "green", "black"},
              },
              GetParam(), {}, nullptr,
              {{},
               [] {
                 // The text's letters show only over the mask's opaque half (x 40 to 72).
                 const auto light = [](int, int, const CoreMath::Colour& c) { return c.r > 150 && c.g > 150; };
                 EXPECT_GT(PlayDriver::CountPixels(40, 440, 32, 90, light), 20) << "text, mask";
                 EXPECT_EQ(PlayDriver::CountPixels(76, 440, 500, 90, light), 0) << "text, mask";
               },
               {}});
  });
}

// ---- shaders whose arrays the driver's compiler cannot take ----

// The lines of the game's log (debug.txt and standard error) that hold both texts.
int LinesNaming(const std::string& log, const std::string& file, const std::string& saying = "") {
  std::istringstream lines(log);
  int count = 0;
  for (std::string line; std::getline(lines, line);)
    if (line.find(file) != std::string::npos && line.find(saying) != std::string::npos) ++count;
  return count;
}

// A shader around `head` (declarations) whose colour is green where `value` (a float expression of `i`, a whole
// number the pixel computes from its place, 0 to 63) is at least 0, else blue.
std::string ArrayShader(const std::string& head, const std::string& value) {
  return "#version 300 es\nprecision mediump float;\nuniform sampler2D texture_original;\n"
         "in mediump vec4 v_texCoords;\nin lowp vec4 v_colour;\nout vec4 FragColor;\n" +
         head +
         "\nvoid main() {\n  int i = int(v_texCoords.x * 63.0);\n"
         "  vec4 p = v_colour * texture(texture_original, v_texCoords.xy);\n"
         "  FragColor = " +
         value + " >= 0.0 ? vec4(0.0, 1.0, 0.0, p.a) : vec4(0.0, 0.0, 1.0, p.a);\n}\n";
}

// A constant array of `count` values of the type (0 to 96 in turn) named `name`, as `type[count](...)`.
std::string ConstantArray(const std::string& type, const std::string& name, int count, bool sized = true) {
  std::string values;
  for (int n = 0; n < count; ++n) values += (n > 0 ? "," : "") + type + "(" + std::to_string(n % 97) + ".0)";
  const std::string size = sized ? std::to_string(count) : "";
  return "const " + type + " " + name + "[" + size + "] = " + type + "[" + size + "](" + values + ");";
}

// A nameless array of `count` floats made where it is read, as `float[](...)`.
std::string MadeArray(int count) {
  std::string values;
  for (int n = 0; n < count; ++n) values += (n > 0 ? ", " : "") + std::to_string(n) + ".0";
  return "float[](" + values + ")";
}

// Shaders of large arrays, within every other limit (a few operations, one texture read, no loop or a short one),
// are refused before they reach the driver, whose compiler spends more than a frame on them (a constant array of
// 1,000 floats read at a computed index held the frame 85 s, of 5,000 it crashed): each with one line naming it, and
// its object is drawn without it (red) while the game goes on. An array at the limit, read at a computed index, is
// taken and drawn (green).
TEST_P(PlayerEffects, AShaderWhoseArraysPassTheLimitIsRefusedAndItsObjectDrawnWithout) {
  const std::string local_array =
      "float big[3000];\nfloat pick(int at) { for (int k = 0; k < 4; k++) big[k] = float(k); return big[at]; }";
  struct Hostile {
    const char* file;
    std::string text;
    std::string reason;
  };
  const std::vector<Hostile> hostile = {
      {"const_5000.frag", ArrayShader(ConstantArray("float", "t", 5000), "t[i]"),
       "its arrays hold 5000 numbers, more than the 64 a shader's arrays may hold"},
      {"const_1000.frag", ArrayShader(ConstantArray("float", "t", 1000, false), "t[i * 15]"),
       "its arrays hold 1000 numbers, more than the 64 a shader's arrays may hold"},
      {"local_3000.frag", ArrayShader(local_array, "pick(i)"),
       "its arrays hold 3000 numbers, more than the 64 a shader's arrays may hold"},
      {"uniform_huge.frag", ArrayShader("uniform vec4 u[100000000];", "u[i].x"),
       "its arrays hold 400000000 numbers, more than the 64 a shader's arrays may hold"},
      {"members.frag", ArrayShader("struct Row { vec4 cells[8]; float w; };\nuniform Row rows[4];", "rows[i % 4].w"),
       "its arrays hold 132 numbers, more than the 64 a shader's arrays may hold"},
      {"grid.frag", ArrayShader("const int N = 40;\nuniform float grid[N][N * 2];", "grid[i][i]"),
       "its arrays hold 3200 numbers, more than the 64 a shader's arrays may hold"},
      {"made.frag", ArrayShader("", MadeArray(100) + "[i]"),
       "its arrays hold 100 numbers, more than the 64 a shader's arrays may hold"},
      {"read_in_a_loop.frag",
       ArrayShader(ConstantArray("float", "t", 64) + "\nfloat sum(int from) { float s = 0.0; for (int k = 0; k < 32; "
                                                     "k++) s += t[(from + k) % 64]; return s; }",
                   "sum(i)"),
       "it runs 2284 operations a pixel, more than the 1024 a shader may run"},
      {"unread_size.frag", ArrayShader("uniform float w[int(3.5)];", "w[0]"),
       "the size of its array 'w' is no whole number of literals and constants"},
  };
  std::vector<std::pair<std::string, std::string>> files = {
      {"at_the_limit.frag", ArrayShader(ConstantArray("vec4", "t", 16), "t[i / 4].x")}};
  std::string scene = "cg taken red.png 40 500 5\nshaderEffect taken at_the_limit.frag\n";
  std::vector<Shown> table = {{"16 vec4, read at a computed index", L"taken", "green", "green"}};
  static std::vector<std::wstring> names;
  names.clear();
  for (size_t n = 0; n < hostile.size(); ++n) names.push_back(L"hostile" + std::to_wstring(n));
  for (size_t n = 0; n < hostile.size(); ++n) {
    files.emplace_back(hostile[n].file, hostile[n].text);
    scene += "cg hostile" + std::to_string(n) + " red.png " + std::to_string(40 + 100 * n) +
             " 100 5\nshaderEffect hostile" + std::to_string(n) + " " + hostile[n].file + "\n";
    table.push_back({hostile[n].file, names[n].c_str(), "red", "red"});
  }
  corvane_test::PlayInChild([&] {
    std::string log;
    PlayScene(scene, table, GetParam(), files, &log);
    // One line each, in debug.txt (and on standard error where it was raised while the game ran).
    for (const Hostile& h : hostile) {
      const int lines = LinesNaming(log, std::string("user shader '") + h.file + "' is refused: " + h.reason);
      EXPECT_TRUE(lines == 1 || lines == 2) << h.file << ": " << lines << " in\n" << log.substr(0, 4000);
    }
    EXPECT_EQ(LinesNaming(log, "user shader 'at_the_limit.frag'"), 0) << log.substr(0, 4000);
  });
}

// ---- turned tile maps ----

constexpr int kMapTiles = 20;
constexpr int kTile = 32;
constexpr uint32_t kFlipHorizontal = 0x80000000u;
constexpr uint32_t kFlipVertical = 0x40000000u;
constexpr uint32_t kFlipDiagonal = 0x20000000u;

// A tileset picture of two tiles side by side in two colours (none of them the black background).
void WriteTileset(const fs::path& file, Rgba a, Rgba b) {
  std::vector<uint8_t> bytes;
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < 2 * kTile; ++x) {
      const Rgba& c = x < kTile ? a : b;
      bytes.insert(bytes.end(), c.begin(), c.end());
    }
  std::ofstream(file, std::ios::binary) << texture_checks::Png(2 * kTile, kTile, 4, bytes);
}

// How the map's cells are filled, beyond a checker of the first tileset's two tiles.
struct MapCells {
  bool second_tileset = false;  // every third column from a second tileset
  bool flips = false;           // every cell of an odd row flipped or turned, the flags in turn
  int layer_offset_x = 0;
  int layer_offset_y = 0;
};

// "Maps/seam.json": kMapTiles x kMapTiles tiles of kTile pixels in one layer "ground", the tilesets beside it.
void WriteMap(const fs::path& dir, const MapCells& cells) {
  const fs::path maps = dir / "Data" / "Maps";
  fs::create_directories(maps);
  WriteTileset(maps / "first.png", {0, 200, 0, 255}, {200, 200, 0, 255});
  WriteTileset(maps / "second.png", {0, 0, 200, 255}, {200, 0, 200, 255});
  std::ostringstream data;
  for (int r = 0; r < kMapTiles; ++r)
    for (int c = 0; c < kMapTiles; ++c) {
      uint32_t gid = static_cast<uint32_t>((r + c) % 2) + (cells.second_tileset && c % 3 == 2 ? 3u : 1u);
      if (cells.flips && r % 2 == 1) {
        constexpr uint32_t kFlags[] = {0, kFlipHorizontal, kFlipVertical, kFlipDiagonal,
                                       kFlipDiagonal | kFlipHorizontal};
        gid |= kFlags[c % 5];
      }
      data << (r + c > 0 ? ", " : "") << gid;
    }
  const auto tileset = [](int first_gid, const char* name) {
    std::ostringstream t;
    t << R"({"columns": 2, "firstgid": )" << first_gid << R"(, "image": "./)" << name << R"(.png", "imageheight": )"
      << kTile << R"(, "imagewidth": )" << 2 * kTile << R"(, "margin": 0, "name": ")" << name
      << R"(", "spacing": 0, "tilecount": 2, "tileheight": )" << kTile << R"(, "tilewidth": )" << kTile << "}";
    return t.str();
  };
  std::ofstream(maps / "seam.json", std::ios::binary)
      << R"({"height": )" << kMapTiles << R"(, "width": )" << kMapTiles << R"(, "infinite": false,
 "layers": [{"data": [)"
      << data.str() << R"(], "height": )" << kMapTiles << R"(, "width": )" << kMapTiles
      << R"(, "id": 1, "name": "ground", "opacity": 1, "type": "tilelayer", "visible": true, "x": 0, "y": 0,
   "offsetx": )"
      << cells.layer_offset_x << R"(, "offsety": )" << cells.layer_offset_y << R"(}],
 "orientation": "orthogonal", "renderorder": "right-down", "tileheight": )"
      << kTile << R"(, "tilewidth": )" << kTile << R"(, "type": "map",
 "tilesets": [)"
      << tileset(1, "first") << ", " << tileset(3, "second") << "]}";
}

// The map centred on the 1280 x 720 screen turns (or is zoomed) as `motion` says; in each of the frames drawn while
// it moves, the disc of radius 250 about the screen's centre lies inside the map, and none of its pixels may show
// the black background through a seam.
void PlayTurningMap(const MapCells& cells, const std::string& motion, bool check_frames) {
  const fs::path dir = PlayDriver::SharedGameDir("corvane_effects", ::getpid());
  WriteGame(dir, "tilemap seam \"seam.json\" 320 40 5 1\n" + motion);
  WriteMap(dir, cells);
  CheckFrames(check_frames);
  std::vector<std::string> reports;
  qor::CRenderMgr::report_frame_difference = [&reports](const std::string& report) { reports.push_back(report); };
  PlayDriver player(dir);
  ASSERT_TRUE(player.RunUntil([] { return PlayDriver::Find(L"seam_ground") && PlayDriver::Find(L"counter"); }))
      << player.Stderr();
  constexpr int kRadius = 250;
  constexpr int kFrames = 60;
  int frames = 0;
  int frames_with_holes = 0;
  int holes = 0;
  std::string first_hole;
  while (frames < kFrames && PlayDriver::Running()) {
    const uint32_t before = qor::CRenderMgr::GetInstance().FramesDrawn();
    player.Frame();
    if (qor::CRenderMgr::GetInstance().FramesDrawn() == before) continue;
    ++frames;
    const int in_frame = PlayDriver::CountPixels(
        640 - kRadius, 360 - kRadius, 2 * kRadius + 1, 2 * kRadius + 1, [&](int x, int y, const CoreMath::Colour& c) {
          const int dx = x - 640;
          const int dy = y - 360;
          const bool hole = dx * dx + dy * dy <= kRadius * kRadius && c.r < 30 && c.g < 30 && c.b < 30;
          if (hole && first_hole.empty())
            first_hole = "(" + std::to_string(x) + ", " + std::to_string(y) + ") in frame " + std::to_string(frames);
          return hole;
        });
    holes += in_frame;
    if (in_frame > 0) ++frames_with_holes;
  }
  EXPECT_EQ(frames, kFrames);
  EXPECT_EQ(holes, 0) << frames_with_holes << " of " << frames << " frames show the background on a seam, first at "
                      << first_hole;
  EXPECT_TRUE(reports.empty()) << reports.size() << " frame check reports, the first: " << reports.front();
  qor::CRenderMgr::report_frame_difference = nullptr;
}

// Neighbouring tiles meet edge to edge at every angle and scale: no pixel between two of them is left undrawn.
TEST_P(PlayerEffects, ATurnedTileMapShowsNoBackgroundBetweenItsTiles) {
  struct Row {
    const char* name;
    MapCells cells;
    const char* motion;
  };
  const std::vector<Row> rows = {
      {"the map turned", {}, "rotate seam_ground 360 20000\n"},
      {"the map turned and zoomed", {}, "zoom seam_ground 137%\nrotate seam_ground 360 20000\n"},
      {"the camera turned", {}, "rotate vn_sys_camera 360 20000\n"},
      {"two tilesets, flipped and turned tiles", {true, true, 0, 0}, "rotate seam_ground 360 20000\n"},
      {"the layer moved by its offset", {false, false, 16, 8}, "rotate seam_ground 360 20000\n"},
      {"zoomed alone", {}, "zoom seam_ground 180% 2000\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    corvane_test::PlayInChild([&] { PlayTurningMap(row.cells, row.motion, GetParam()); });
  }
}

// ---- pictures gone when a save is loaded ----

// The picture was looked for once: the file's one load failed (the stream's note), and one error line says it cannot
// be read (in debug.txt, and also on standard error where the line was raised while the game ran).
void ExpectSoughtOnce(const std::string& log, const std::string& file) {
  EXPECT_EQ(LinesNaming(log, file, "get_stream_overwriteIfExists] FAILED"), 1) << file;
  const int errors = LinesNaming(log, file, "loadFromStream FAILED");
  EXPECT_TRUE(errors == 1 || errors == 2) << file << ": " << errors;
  EXPECT_LE(LinesNaming(log, file), 4) << file << " in\n" << log;
}

// One start of the player plays `scene` and saves it into slot 1 while its effects run (a timer's save), then quits;
// the next start, whose game has lost the pictures the effects name, loads the slot and plays on for the seconds
// given. `look` looks at the game after that, `read` at its log once it has ended.
void SaveThenLoadWithout(const std::string& scene, const std::vector<std::string>& gone, double seconds,
                         const std::function<void()>& look, const std::function<void(const std::string& log)>& read,
                         bool check_frames) {
  const fs::path dir = PlayDriver::SharedGameDir("corvane_effects_saved", ::getppid());
  corvane_test::PlayInChild([&] {
    fs::remove_all(dir);
    WriteGame(dir, "timer saving 500 save 1 32 18\n" + scene);
    for (const std::string& file : gone)
      PlayDriver::WritePicture(dir, file, kSide, kSide, [](int x) {
        return Rgba{static_cast<uint8_t>(x * 4), static_cast<uint8_t>(x * 4), static_cast<uint8_t>(x * 4), 255};
      });
    CheckFrames(check_frames);
    PlayDriver player(dir);
    ASSERT_TRUE(player.RunUntil([&dir] { return fs::exists(dir / "SaveData" / "saveslot1.png"); })) << player.Stderr();
    player.Quit();
  });
  corvane_test::PlayInChild([&] {
    ASSERT_TRUE(fs::exists(dir / "SaveData")) << "the last start left no game folder";
    // The next start begins with the load (the saved scene's script is the one the save names), on the settings the
    // game came with.
    {
      std::ifstream in(corvane_check::SourceTreePath("sample") / "settings.xml", std::ios::binary);
      std::string settings((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::string from = "InitialScript=\"main.txt\"";
      ASSERT_NE(settings.find(from), std::string::npos);
      settings.replace(settings.find(from), from.size(), "InitialScript=\"load.txt\"");
      std::ofstream(dir / "settings.xml", std::ios::binary) << settings;
    }
    std::ofstream(dir / "Data" / "Scripts" / "load.txt", std::ios::binary) << "load 1\nwait 1000000\n";
    for (const std::string& file : gone) fs::remove(dir / "Data" / "Images" / file);
    // Only this start's lines are counted, in the log of the player's own managers.
    for (const char* log : {"debug.txt", "stderr.txt"}) fs::remove(dir / log);
    corvane_core_test::DestroyEveryManager();
    CheckFrames(check_frames);
    std::vector<std::string> reports;
    qor::CRenderMgr::report_frame_difference = [&reports](const std::string& report) { reports.push_back(report); };
    PlayDriver player(dir);
    ASSERT_TRUE(player.RunUntil([] { return PlayDriver::Find(L"walker") != nullptr; })) << player.Stderr();
    player.RunFor(seconds);
    look();
    read(player.Quit());
    EXPECT_TRUE(reports.empty()) << reports.size() << " frame check reports, the first: " << reports.front();
    qor::CRenderMgr::report_frame_difference = nullptr;
  });
  std::error_code ignored;
  fs::remove_all(PlayDriver::SharedGameDir("corvane_effects_saved", ::getpid()), ignored);
}

// A fade whose wipe picture is gone when its save is loaded finds it missing once, says so in one error line, and goes
// on to its end without the wipe (every pixel turns together): a fade-in shows its object, a fade-out destroys it, a
// wipe of the screen lets its waiting script read on.
TEST_P(PlayerEffects, AFadeWhosePictureIsGoneAtALoadFindsItMissingOnceAndGoesOn) {
  SaveThenLoadWithout(
      "cg shown red.png 100 100 10\n"
      "fadein shown 3000 wipe_in.png 0.1\n"
      "cg hidden red.png 300 100 10\n"
      "fadeout hidden 3000 wipe_out.png 0.1\n"
      "cg turning red.png 500 100 10\n"
      "image turning black.png 3000 wipe_image.png\n"
      "cg shaded red.png 700 100 10\n"
      "shaderEffect shaded picture.frag 100000 wipe_shader.png\n"
      "shaderEffectAuto 50 60 picture.frag 100000 wipe_auto.png\n"
      "cg in_range red.png 900 100 55\n"
      "mask lost wipe_mask.png 1100 100 1\n"
      "cg masked red.png 1100 100 10\n"
      "applyMask masked lost\n",
      {"wipe_in.png", "wipe_out.png", "wipe_image.png", "wipe_shader.png", "wipe_auto.png", "wipe_mask.png"}, 4.0,
      [] {
        EXPECT_EQ(Seen(PlayDriver::Pixel(132, 132)), "red") << "the fade-in did not end";
        EXPECT_FALSE(PlayDriver::Find(L"hidden")) << "the fade-out did not end";
        EXPECT_EQ(Seen(PlayDriver::Pixel(532, 132)), "black") << "the image's transition did not end";
        // A mask whose picture is gone is left out of the load; what it cut is drawn whole.
        EXPECT_FALSE(PlayDriver::Find(L"lost"));
        EXPECT_EQ(Seen(PlayDriver::Pixel(1156, 132)), "red");
      },
      [](const std::string& log) {
        for (const char* file : {"wipe_in.png", "wipe_out.png", "wipe_image.png"}) ExpectSoughtOnce(log, file);
        // A user shader's picture and a mask's are reported in their own words too.
        for (const char* file : {"wipe_shader.png", "wipe_auto.png", "wipe_mask.png"}) {
          EXPECT_EQ(LinesNaming(log, file, "get_stream_overwriteIfExists] FAILED"), 1) << file;
          EXPECT_LE(LinesNaming(log, file), 6) << file;
        }
      },
      GetParam());
  for (const char* wipe : {"screenIn", "screenOut"}) {
    SCOPED_TRACE(wipe);
    SaveThenLoadWithout(
        std::string("cg scene red.png 100 100 10\n") + wipe +
            " 3000 wipe_screen.png 0.1\n"
            "datavar after = 1\n",
        {"wipe_screen.png"}, 4.0, [] { EXPECT_EQ(PlayDriver::Number(L"after"), 1.0) << "the script waits for ever"; },
        [](const std::string& log) { ExpectSoughtOnce(log, "wipe_screen.png"); }, GetParam());
  }
}

// ---- tints ----

// `rgb` and `hsl` tint every kind of object whose picture shows its colour; on a kind that shows none (text, whose
// letters take the colours of the text itself, an empty, a particle maker, the game's pointer) they say so in one
// line naming the targets, and the targets keep their looks.
TEST_P(PlayerEffects, TintsShowOnPicturesAndAreNamedWhereTheyCannotShow) {
  const std::string scene =
      "cg pic white.png 40 100 10\n"
      "button btn white.png white.png white.png 140 100 10 none\n"
      "flow_cg flow white.png 240 100 10 10\n"
      "cg hsl_pic white.png 340 100 10\n"
      "particleMaker maker white.png 472 132 10 60000 60000 1\n"
      "empty group 540 100 10\n"
      "cg child white.png 0 0 11\n"
      "parentChild group child\n"
      "textbox box 40 300 10 400 80 sample_serif.otf 60 \"HHHH\"\n"
      "text free 540 300 10 sample_serif.otf 60 left \"HHHH\"\n"
      "ninecg nine white.png 640 100 10 16 48 16 48 64 64\n"
      "mouseCursor white.png\n"
      "rgb pic 0 0 255\n"
      "rgb btn 0 0 255\n"
      "rgb flow 0 0 255\n"
      "hsl hsl_pic 240 100 50\n"
      "rgb maker 0 0 255\n"
      "rgb group 0 0 255\n"
      "rgb box 0 0 255\n"
      "hsl free 240 100 50\n"
      "rgb nine 0 0 255\n"
      "rgb vn_mousecursor 0 0 255\n";
  corvane_test::PlayInChild([&] {
    const fs::path dir = PlayDriver::SharedGameDir("corvane_effects", ::getpid());
    WriteGame(dir, scene);
    PlayDriver::WritePicture(dir, "white.png", kSide, kSide, [](int) { return Rgba{255, 255, 255, 255}; });
    CheckFrames(GetParam());
    std::vector<std::string> reports;
    qor::CRenderMgr::report_frame_difference = [&reports](const std::string& report) { reports.push_back(report); };
    PlayDriver player(dir);
    ASSERT_TRUE(player.RunUntil([] { return PlayDriver::Find(L"free") && PlayDriver::Find(L"counter"); }))
        << player.Stderr();
    // The game's pointer stands below the scene, where nothing else is drawn.
    player.MoveTo({1200, 650});
    player.RunFor(1.0);
    const struct {
      const char* row;
      int x;
      int y;
      const char* seen;
    } pictures[] = {
        {"sprite, rgb", 72, 132, "blue"},
        {"button, rgb", 172, 132, "blue"},
        {"scrolling picture, rgb", 272, 132, "blue"},
        {"sprite, hsl", 372, 132, "blue"},
        {"particle maker, rgb", 472, 132, "white"},
        {"nine-patch picture, rgb", 672, 132, "blue"},
        {"the game's pointer, rgb", 1200, 650, "white"},
    };
    for (const auto& picture : pictures) {
      const CoreMath::Colour c = PlayDriver::Pixel(picture.x, picture.y);
      const bool white = c.r > 200 && c.g > 200 && c.b > 200;
      EXPECT_EQ(white ? std::string("white") : Seen(c), picture.seen) << picture.row;
    }
    const PlayDriver::Area child = PlayDriver::AreaOf(L"child");
    const CoreMath::Colour child_colour =
        PlayDriver::Pixel((child.left + child.right) / 2, (child.top + child.bottom) / 2);
    EXPECT_TRUE(child_colour.r > 200 && child_colour.g > 200 && child_colour.b > 200)
        << "the empty's child is tinted: " << Seen(child_colour);
    const auto blue = [](int, int, const CoreMath::Colour& c) { return c.r < 60 && c.g < 60 && c.b > 150; };
    const auto white = [](int, int, const CoreMath::Colour& c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    // The box's letters in the left half below the pictures, the free text's in the right half.
    for (const int left : {0, 640}) {
      EXPECT_GT(PlayDriver::CountPixels(left, 250, 640, 250, white), 50) << "the text at x " << left << " is tinted";
      EXPECT_EQ(PlayDriver::CountPixels(left, 250, 640, 250, blue), 0) << "the text at x " << left << " is tinted";
    }
    const std::string log = player.Quit();
    for (const char* line : {"rgb: 'maker' is not tinted", "rgb: 'group' is not tinted", "rgb: 'box' is not tinted",
                             "hsl: 'free' is not tinted", "rgb: 'vn_mousecursor' is not tinted"})
      EXPECT_EQ(LinesNaming(log, line), 1) << line << " in\n" << log;
    for (const char* name : {"'pic'", "'btn'", "'flow'", "'hsl_pic'", "'nine'"})
      EXPECT_EQ(LinesNaming(log, name, "is not tinted"), 0) << name;
    EXPECT_TRUE(reports.empty()) << reports.size() << " frame check reports, the first: " << reports.front();
    qor::CRenderMgr::report_frame_difference = nullptr;
  });
}

// ---- every kind of object ----

// A movie, a model, the tile map and a white picture beside the game of every scene.
void WriteMedia(const fs::path& dir) {
  WriteMap(dir, {});
  PlayDriver::WritePicture(dir, "white.png", kSide, kSide, [](int) { return Rgba{255, 255, 255, 255}; });
  fs::create_directories(dir / "Data" / "Movies");
  fs::create_directories(dir / "Data" / "Models");
  fs::copy_file(corvane_check::SourceTreePath("tests/data/test_data/walk.mpg"), dir / "Data" / "Movies" / "film.mpg",
                fs::copy_options::overwrite_existing);
  fs::copy_file(corvane_check::SourceTreePath("sample/Data/Models/lantern.glb"),
                dir / "Data" / "Models" / "lantern.glb", fs::copy_options::overwrite_existing);
}

const auto kLit = [](int, int, const CoreMath::Colour& c) { return c.r > 40 || c.g > 40 || c.b > 40; };
const auto kYellow = [](int, int, const CoreMath::Colour& c) { return c.r > 150 && c.g > 150 && c.b < 60; };
const auto kLight = [](int, int, const CoreMath::Colour& c) { return c.r > 150 && c.g > 150 && c.b > 150; };
const auto kRedOrBlue = [](int, int, const CoreMath::Colour& c) { return c.r > 60 || c.b > 60; };
const auto kGreen = [](int, int, const CoreMath::Colour& c) { return c.g > 150 && c.r < 60 && c.b < 60; };

// A shader of an object's own works on what it shows: a cell of a sheet, not the whole sheet, the same for a timed
// shader and a chain of two. A kind drawn by a program of its own (nine-patch and scrolling pictures, text, movies,
// tile maps, models, particle makers, an empty, whose children keep their own) or one no mask cuts (movies, tile
// maps, models, particle makers, an empty) says so in one line for each target, and is drawn as before.
TEST_P(PlayerEffects, EachKindTakesItsShadersAndMaskOrSaysItCannot) {
  const std::string scene =
      "cg pic red.png 40 40 10\n"
      "shaderEffect pic green.frag\n"
      "animationSheet cell 1 sheet.png 64 64 0 0 horizontal 1 100000\n"
      "cg cell_plain cell 140 40 10\n"
      "cg cell_one cell 240 40 10\n"
      "shaderEffect cell_one keep.frag\n"
      "cg cell_two cell 340 40 10\n"
      "shaderEffect cell_two keep.frag\n"
      "shaderEffectAdd cell_two keep.frag\n"
      "cg cell_timed cell 440 40 10\n"
      "shaderEffect cell_timed keep.frag 100000\n"
      "cg timed red.png 540 40 10\n"
      "shaderEffect timed green.frag 100000\n"
      "button btn red.png red.png red.png 640 40 10 none\n"
      "shaderEffectAdd btn green.frag\n"
      "empty group 740 40 10\n"
      "cg kid red.png 0 0 1\n"
      "parentChild group kid\n"
      "empty group2 840 40 10\n"
      "cg kid_shaded red.png 0 0 1\n"
      "parentChild group2 kid_shaded\n"
      "shaderEffect group green.frag\n"
      "mask m_group half.png 740 40 1\n"
      "applyMask group m_group\n"
      "shaderEffect kid_shaded green.frag\n"
      "ninecg nine red.png 40 140 10 16 48 16 48 64 64\n"
      "shaderEffect nine green.frag\n"
      "flow_cg flow red.png 140 140 10 10\n"
      "shaderEffectAdd flow green.frag 100000\n"
      "text words 240 140 10 sample_serif.otf 40 left \"HHHH\"\n"
      "shaderEffect words green.frag\n"
      "movie film film.mpg 700 140 10 repeat\n"
      "shaderEffect film green.frag\n"
      "mask m_film half.png 700 140 1\n"
      "applyMask film m_film\n"
      "model lamp \"lantern.glb\" 1100 240 10\n"
      "shaderEffect lamp green.frag\n"
      "mask m_lamp half.png 1100 240 1\n"
      "applyMask lamp m_lamp\n"
      "particleMaker maker white.png 560 172 10 60000 60000 1\n"
      "shaderEffect maker green.frag\n"
      "mask m_maker half.png 528 140 1\n"
      "applyMask maker m_maker\n"
      "tilemap seam \"seam.json\" 0 400 5 1\n"
      "shaderEffect seam_ground green.frag\n"
      "mask m_seam half.png 0 400 1\n"
      "applyMask seam_ground m_seam\n";
  corvane_test::PlayInChild([&] {
    PlayScene(
        scene,
        {
            {"picture, one shader", L"pic", "green", "green"},
            {"a cell of a sheet, no shader", L"cell_plain", "red", "red"},
            {"a cell of a sheet, one shader", L"cell_one", "red", "red"},
            {"a cell of a sheet, two shaders", L"cell_two", "red", "red"},
            {"a cell of a sheet, a timed shader", L"cell_timed", "red", "red"},
            {"picture, a timed shader", L"timed", "green", "green"},
            {"button, a shader added", L"btn", "green", "green"},
            {"an empty's child, the empty given a shader and a mask", L"kid", "red", "red"},
            {"an empty's child, a shader of its own", L"kid_shaded", "green", "green"},
            {"nine-patch picture, a shader", L"nine", "red", "red"},
            {"scrolling picture, a timed shader added", L"flow", "red", "red"},
        },
        GetParam(), {}, nullptr,
        {WriteMedia,
         [] {
           // Drawn as before: the text's light letters, the movie's picture (whole: no mask), the model, the
           // map's yellow tiles (whole).
           EXPECT_GT(PlayDriver::CountPixels(240, 130, 200, 80, kLight), 20) << "text, a shader";
           EXPECT_EQ(PlayDriver::CountPixels(240, 130, 200, 80, kGreen), 0) << "text, a shader";
           // The movie's 160 x 120 picture, its right half where the mask would cut it.
           EXPECT_GT(PlayDriver::CountPixels(784, 140, 76, 120, kLit), 76 * 120 / 2) << "movie, a shader and a mask";
           EXPECT_EQ(PlayDriver::CountPixels(700, 140, 160, 120, kGreen), 0) << "movie, a shader and a mask";
           EXPECT_GT(PlayDriver::CountPixels(1020, 160, 160, 160, kLit), 100) << "model, a shader and a mask";
           EXPECT_GT(PlayDriver::CountPixels(40, 420, 500, 200, kYellow), 1000) << "tile map, a shader and a mask";
         },
         [](const std::string& log) {
           for (const char* line : {"shaderEffect: 'group' takes no shader", "shaderEffect: 'nine' takes no shader",
                                    "shaderEffectAdd: 'flow' takes no shader", "shaderEffect: 'words' takes no shader",
                                    "shaderEffect: 'film' takes no shader", "shaderEffect: 'lamp' takes no shader",
                                    "shaderEffect: 'maker' takes no shader",
                                    "shaderEffect: 'seam_ground' takes no shader", "applyMask: 'group' takes no mask",
                                    "applyMask: 'film' takes no mask", "applyMask: 'lamp' takes no mask",
                                    "applyMask: 'maker' takes no mask", "applyMask: 'seam_ground' takes no mask"})
             EXPECT_EQ(LinesNaming(log, line), 1) << line << " in\n" << log;
           for (const char* name :
                {"'pic'", "'cell_one'", "'cell_two'", "'cell_timed'", "'timed'", "'btn'", "'kid_shaded'"})
             EXPECT_EQ(LinesNaming(log, name, "takes no"), 0) << name;
         }});
  });
}

// The automatic shader's layers reach the kinds drawn by programs of their own too: text, a movie, a tile map.
TEST_P(PlayerEffects, TheAutomaticShadersLayersReachEveryKind) {
  const std::string scene =
      "shaderEffectAuto 5 20 green.frag\n"
      "text words 240 140 10 sample_serif.otf 40 left \"HHHH\"\n"
      "movie film film.mpg 700 140 10 repeat\n"
      "tilemap seam \"seam.json\" 0 400 5 1\n"
      "cg pic red.png 40 40 10\n";
  corvane_test::PlayInChild([&] {
    PlayScene(scene, {{"picture", L"pic", "green", "green"}}, GetParam(), {}, nullptr,
              {WriteMedia,
               [] {
                 EXPECT_GT(PlayDriver::CountPixels(240, 130, 200, 80, kGreen), 20) << "text";
                 EXPECT_EQ(PlayDriver::CountPixels(240, 130, 200, 80, kLight), 0) << "text";
                 // The movie's 160 x 120 picture.
                 EXPECT_GT(PlayDriver::CountPixels(700, 140, 160, 120, kGreen), 160 * 120 / 2) << "movie";
                 EXPECT_EQ(PlayDriver::CountPixels(700, 140, 160, 120, kRedOrBlue), 0) << "movie";
                 EXPECT_EQ(PlayDriver::CountPixels(40, 420, 500, 200, kYellow), 0) << "tile map";
                 EXPECT_GT(PlayDriver::CountPixels(40, 420, 500, 200, kGreen), 50000) << "tile map";
               },
               {}});
  });
}

INSTANTIATE_TEST_SUITE_P(Modes, PlayerEffects, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "FramesChecked" : "Plain");
                         });

}  // namespace
