// The sample game's pictures as tools/make_sample_images.py draws them: what a player would see in them that no
// play-through can tell from a moving scene.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_SIMD
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "Utilities/SourceTree.h"

namespace {

struct FreePixels {
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

namespace fs = std::filesystem;

// A picture of the source tree as RGBA pixels.
struct Picture {
  int width = 0;
  int height = 0;
  std::unique_ptr<stbi_uc, FreePixels> pixels;
  const stbi_uc* at(int x, int y) const { return pixels.get() + (static_cast<size_t>(y) * width + x) * 4; }
};

Picture Load(const std::string& below_source_top) {
  Picture picture;
  const std::string path = corvane_check::SourceTreePath(below_source_top).string();
  int channels = 0;
  picture.pixels.reset(stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 4));
  EXPECT_TRUE(picture.pixels) << path;
  return picture;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The open meadow leaves its sky transparent for the drifting sky behind it; above the horizon only its far hills
// are drawn, in one colour along each row (the evening light changes from row to row only). A sun mixed into the
// hills showed as a grey half-disc on the left hill.
TEST(SamplePictures, TheOpenMeadowsHillsAreOneColourAlongEachRow) {
  const std::string path = corvane_check::SourceTreePath("sample/Data/Images/meadow_open.png").string();
  int width = 0;
  int height = 0;
  int channels = 0;
  const std::unique_ptr<stbi_uc, FreePixels> pixels(stbi_load(path.c_str(), &width, &height, &channels, 4));
  ASSERT_TRUE(pixels) << path;
  // The horizon lies at 62 % of the height; the ground below it has a path of another colour.
  const int horizon = height * 62 / 100;
  int hill_rows = 0;
  for (int y = 0; y < horizon; ++y) {
    const stbi_uc* first = nullptr;
    for (int x = 0; x < width; ++x) {
      const stbi_uc* pixel = pixels.get() + (static_cast<size_t>(y) * width + x) * 4;
      if (pixel[3] != 255) continue;
      if (!first) {
        first = pixel;
        ++hill_rows;
        continue;
      }
      for (int c = 0; c < 3; ++c)
        ASSERT_LE(std::abs(pixel[c] - first[c]), 2) << "row " << y << ", x " << x << ": a spot on the hills";
    }
  }
  EXPECT_GT(hill_rows, 10) << "the far hills are drawn";
}

// The meadow with its sky (the title's, and the starter's scenes) draws its far hills in front of its sun: where the
// open meadow has its hills, the meadow is the same, the sun's disc behind them hidden. The sun mixed into them
// showed through as a lighter half-disc.
TEST(SamplePictures, TheMeadowsHillsHideItsSun) {
  const Picture meadow = Load("sample/Data/Images/meadow.png");
  const Picture open = Load("sample/Data/Images/meadow_open.png");
  ASSERT_TRUE(meadow.pixels && open.pixels);
  ASSERT_EQ(meadow.width, open.width);
  ASSERT_EQ(meadow.height, open.height);
  // The meadow is drawn at the game's size, 1280 x 720.
  EXPECT_EQ(meadow.width, 1280);
  EXPECT_EQ(meadow.height, 720);
  constexpr stbi_uc kSun[3] = {255, 236, 190};
  const auto is_sun = [&kSun](const stbi_uc* p) { return p[0] == kSun[0] && p[1] == kSun[1] && p[2] == kSun[2]; };
  int sun = 0;
  int hills_over_the_sun = 0;
  for (int y = 0; y < meadow.height; ++y)
    for (int x = 0; x < meadow.width; ++x) {
      const stbi_uc* m = meadow.at(x, y);
      if (is_sun(m)) ++sun;
      const stbi_uc* o = open.at(x, y);
      if (o[3] != 255) continue;
      // Below the sun's centre (280 across, 72 above the horizon) within its radius (56): where its lower half is.
      if ((x - 280) * (x - 280) + (y - 374) * (y - 374) <= 56 * 56) ++hills_over_the_sun;
      for (int c = 0; c < 4; ++c)
        ASSERT_EQ(m[c], o[c]) << "row " << y << ", x " << x << ": the hills differ where the sun is behind them";
    }
  EXPECT_GT(sun, 1600) << "the sun is drawn";
  EXPECT_GT(hills_over_the_sun, 800) << "the hills cover part of the sun's disc";
}

// The lanterns painted on the river float on its water, each in a warm glow: around each lantern's light there is
// only water, glow and light, no grey (a faint orange mixed into the blue water looks grey) and no bank.
TEST(SamplePictures, TheRiversLanternsGlowWarmOnTheWater) {
  const Picture river = Load("sample/Data/Images/river.png");
  ASSERT_TRUE(river.pixels);
  const auto light = [](const stbi_uc* p) { return p[0] == 255 && p[1] == 200 && p[2] == 90; };
  const auto water = [](const stbi_uc* p) { return p[2] > p[0] + 40 && p[2] > p[1] + 30; };
  const auto warm = [](const stbi_uc* p) { return p[0] > p[2] + 50 && p[0] > p[1]; };
  // A lantern is a square of light 20 pixels wide: its top left corner, found by the pixels left of and above it.
  // Its glow reaches 26 pixels from its middle; the look goes a little further.
  constexpr int kHalf = 10;
  constexpr int kLook = 30;
  int lanterns = 0;
  for (int y = 1; y + 2 * kHalf < river.height; ++y)
    for (int x = 1; x + 2 * kHalf < river.width; ++x) {
      if (!light(river.at(x, y)) || light(river.at(x - 1, y)) || light(river.at(x, y - 1))) continue;
      ++lanterns;
      const int cx = x + kHalf;
      const int cy = y + kHalf;
      for (int dy = -kLook; dy <= kLook; ++dy)
        for (int dx = -kLook; dx <= kLook; ++dx) {
          if (dx * dx + dy * dy > kLook * kLook) continue;
          const int px = cx + dx;
          const int py = cy + dy;
          if (px < 0 || py < 0 || px >= river.width || py >= river.height) continue;
          const stbi_uc* p = river.at(px, py);
          EXPECT_TRUE(light(p) || water(p) || warm(p))
              << "around the lantern at " << cx << " " << cy << ", at " << px << " " << py << ": " << int(p[0]) << ","
              << int(p[1]) << "," << int(p[2]);
        }
    }
  EXPECT_GE(lanterns, 4);
}

// The starter game's pictures are the sample's, as tools/make_sample_images.py writes them into both: the same
// files; only those tools/make_starter_extras.py makes for the starter's own scripts are the starter's alone (the
// sheet of its fade and flash, its wipes, the spotlight's mask and the menu's buttons). Among the shared ones the
// screens' panels, which are opaque (a panel with some alpha showed the choice's captions through the save screen).
TEST(SamplePictures, TheStartersPicturesAreTheSamples) {
  const fs::path starter = corvane_check::SourceTreePath("examples/starter/Data/Images");
  const fs::path sample = corvane_check::SourceTreePath("sample/Data/Images");
  // The extras' own: the fade's sheet, the wipes, the spotlight's mask and the menu's buttons of each width.
  const std::set<std::string> starters_own = {"white.png",   "wipe.png", "blinds.png",
                                              "squares.png", "iris.png", "spot.png"};
  size_t count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(starter)) {
    if (entry.path().extension() != ".png") continue;
    const std::string name = entry.path().filename().string();
    if (starters_own.contains(name) || name.starts_with("menu_")) {
      EXPECT_FALSE(fs::exists(sample / name)) << name << " is the starter's own";
      continue;
    }
    ++count;
    ASSERT_TRUE(fs::exists(sample / name)) << name << " is no picture of the sample";
    EXPECT_TRUE(ReadAll(entry.path()) == ReadAll(sample / name)) << name << " differs from the sample's";
  }
  EXPECT_GE(count, 10u);
  for (const char* panel : {"examples/starter/Data/Images/panel.png", "examples/starter/Data/Images/log_panel.png",
                            "sample/Data/Images/panel.png", "sample/Data/Images/log_panel.png"}) {
    const Picture picture = Load(panel);
    ASSERT_TRUE(picture.pixels);
    int see_through = 0;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) {
        const int alpha = picture.at(x, y)[3];
        if (alpha != 0 && alpha != 255) ++see_through;
      }
    EXPECT_EQ(see_through, 0) << panel << ": pixels neither opaque nor clear (only its corners are clear)";
  }
}

}  // namespace
