// Benchmark of picture loading: 100 PNG files of 1280 x 720 (photo-like: gradients and noise) decoded and
// uploaded to the GPU as the first draw of a sprite does; prints ms per image for decoding, for the upload and
// for both. Runs headless on SDL's offscreen driver when no display is set.
#include <GLES3/gl3.h>
#include <stb/stb_image_write.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "90.Utility/GL/Texture2D.h"
#include "HeadlessHost.h"

namespace {

constexpr int kCount = 100;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

std::string MakePng(int seed) {
  std::mt19937 random(seed);
  std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      unsigned char* p = &pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4];
      const unsigned noise = random() % 24;
      p[0] = static_cast<unsigned char>((x * 255 / kWidth + noise + seed) % 256);
      p[1] = static_cast<unsigned char>((y * 255 / kHeight + noise) % 256);
      p[2] = static_cast<unsigned char>(((x + y) / 8 + seed * 3) % 256);
      p[3] = 255;
    }
  }
  std::string png;
  stbi_write_png_to_func(&Append, &png, kWidth, kHeight, 4, pixels.data(), kWidth * 4);
  return png;
}

}  // namespace

int main() {
  const corvane_bench::HiddenGlContext gl;
  if (!gl.ok()) return 1;

  std::printf("making %d PNG files of %d x %d...\n", kCount, kWidth, kHeight);
  std::vector<std::shared_ptr<NStream>> files;
  std::size_t total_bytes = 0;
  for (int i = 0; i < kCount; ++i) {
    files.push_back(std::make_shared<NStream>(L"/Images/bench_" + std::to_wstring(i) + L".png", MakePng(i)));
    total_bytes += files.back()->getData().size();
  }

  double decode_ms = 0;
  double upload_ms = 0;
  for (const std::shared_ptr<NStream>& file : files) {
    qor::Texture texture;
    const Clock::time_point start = Clock::now();
    if (!texture.loadFromStream(file)) return 1;
    decode_ms += MsSince(start);
    const Clock::time_point upload_start = Clock::now();
    if (!texture.getTextureToRender()) return 1;
    glFinish();
    upload_ms += MsSince(upload_start);
  }
  std::printf("files: %d, average PNG size: %.1f KB\n", kCount, static_cast<double>(total_bytes) / kCount / 1024.0);
  std::printf("decode: %.2f ms/image\n", decode_ms / kCount);
  std::printf("upload: %.2f ms/image\n", upload_ms / kCount);
  std::printf("decode + upload: %.2f ms/image\n", (decode_ms + upload_ms) / kCount);
  return 0;
}
