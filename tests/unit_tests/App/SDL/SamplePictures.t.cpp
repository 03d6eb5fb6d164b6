// The sample game's pictures as tools/make_sample_images.py draws them: what a player would see in them that no
// play-through can tell from a moving scene.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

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

}  // namespace
