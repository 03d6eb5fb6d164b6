// Benchmark of picture loading: 100 PNG files of 1280 x 720 (photo-like: gradients and noise) decoded and
// uploaded to the GPU as the first draw of a sprite does; prints ms per image for decoding, for the upload and
// for both. Then a 16-megapixel picture (4096 x 4096) shown on 1280 x 720 frames: the longest frame and the
// frames until it shows, uploaded whole at its first draw and in bands over frames as sprites upload it.
// BENCH_FRAMES=1 prints every frame. Runs headless on SDL's offscreen driver when no display is set.
#include <GLES3/gl3.h>
#include <stb/stb_image_write.h>

#include <algorithm>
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
constexpr int kLargeSide = 4096;
constexpr int kFrames = 60;

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

std::string MakePng(int seed, int width = kWidth, int height = kHeight) {
  std::mt19937 random(seed);
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      const unsigned noise = random() % 24;
      p[0] = static_cast<unsigned char>((x * 255 / width + noise + seed) % 256);
      p[1] = static_cast<unsigned char>((y * 255 / height + noise) % 256);
      p[2] = static_cast<unsigned char>(((x + y) / 8 + seed * 3) % 256);
      p[3] = 255;
    }
  }
  std::string png;
  stbi_write_png_to_func(&Append, &png, width, height, 4, pixels.data(), width * 4);
  return png;
}

struct FrameFigures {
  double longest_ms = 0;
  double shown_mean_ms = 0;
  int first_shown = -1;
};

// Frames of 1280 x 720 that draw the picture scaled onto the frame once the way of uploading gives a texture.
template <class GetTexture>
FrameFigures ShowPicture(GetTexture get_texture) {
  GLuint frame_texture = 0;
  GLuint frames[2] = {0, 0};
  glGenTextures(1, &frame_texture);
  glBindTexture(GL_TEXTURE_2D, frame_texture);
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kWidth, kHeight);
  glGenFramebuffers(2, frames);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frames[0]);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frame_texture, 0);

  FrameFigures figures;
  double shown_ms = 0;
  for (int frame = 0; frame < kFrames; ++frame) {
    const Clock::time_point start = Clock::now();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frames[0]);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (const std::shared_ptr<qor::GL::Texture2D> picture = get_texture()) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, frames[1]);
      glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, picture->id(), 0);
      glBlitFramebuffer(0, 0, kLargeSide, kLargeSide, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
      if (figures.first_shown < 0) figures.first_shown = frame;
    }
    glFinish();
    const double ms = MsSince(start);
    if (std::getenv("BENCH_FRAMES")) std::printf("  frame %d: %.2f ms\n", frame, ms);
    figures.longest_ms = std::max(figures.longest_ms, ms);
    if (figures.first_shown >= 0) shown_ms += ms;
  }
  if (figures.first_shown >= 0) figures.shown_mean_ms = shown_ms / (kFrames - figures.first_shown);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(2, frames);
  glDeleteTextures(1, &frame_texture);
  return figures;
}

void PrintFrames(const char* way, const FrameFigures& figures) {
  std::printf("16 MP, %s: longest frame %.1f ms, shown from frame %d, then %.2f ms a frame\n", way, figures.longest_ms,
              figures.first_shown, figures.shown_mean_ms);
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

  // What no way of uploading avoids: the driver makes (and a software rasteriser zero-fills) the 64 MB storage
  // in the frame of the first band.
  for (int round = 0; round < 3; ++round) {
    GLuint storage = 0;
    glGenTextures(1, &storage);
    glBindTexture(GL_TEXTURE_2D, storage);
    const Clock::time_point start = Clock::now();
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kLargeSide, kLargeSide);
    glFinish();
    std::printf("16 MP texture storage alone: %.1f ms\n", MsSince(start));
    glDeleteTextures(1, &storage);
  }

  std::printf("making a PNG file of %d x %d...\n", kLargeSide, kLargeSide);
  const auto large = std::make_shared<NStream>(L"/Images/bench_large.png", MakePng(7, kLargeSide, kLargeSide));
  for (int round = 0; round < 2; ++round) {
    qor::Texture whole;
    qor::Texture banded;
    const Clock::time_point start = Clock::now();
    if (!whole.loadFromStream(large) || !banded.loadFromStream(large)) return 1;
    std::printf("16 MP decode (before the frames): %.0f ms\n", MsSince(start) / 2);
    PrintFrames("uploaded whole at the first draw", ShowPicture([&whole] { return whole.getTextureToRender(); }));
    // As a frame runs it for a sprite of the scene: the update asks for the picture and takes it a band further,
    // the draw shows it once whole.
    PrintFrames("uploaded in bands over frames", ShowPicture([&banded] {
                  banded.RequestUpload();
                  qor::Texture::AdvanceUploads();
                  return banded.getTextureToRenderWhenUploaded();
                }));
  }
  return 0;
}
