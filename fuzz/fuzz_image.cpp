// Fuzzes picture decoding: the input is a picture file (PNG, JPEG or anything else), loaded as a texture loads it
// from a stream: header check against the largest texture and the image budget, decode, grey expansion, flip and
// the colour fill of invisible texels. Nothing is uploaded (the upload waits for a draw).
#include <stb/stb_image_write.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "FuzzHarness.h"

namespace {

void AppendTo(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<char*>(data), size);
}

// With CORVANE_FUZZ_SEED_DIR set, writes small seeds there: a JPEG and PNGs of every channel count.
void WriteSeeds(const std::string& folder) {
  constexpr int kSide = 5;
  std::vector<unsigned char> pixels(kSide * kSide * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 37);
  for (int channels = 1; channels <= 4; ++channels) {
    std::string png;
    stbi_write_png_to_func(&AppendTo, &png, kSide, kSide, channels, pixels.data(), kSide * channels);
    std::ofstream(folder + "/c" + std::to_string(channels) + ".png", std::ios::binary) << png;
  }
  std::string jpeg;
  stbi_write_jpg_to_func(&AppendTo, &jpeg, kSide, kSide, 3, pixels.data(), 80);
  std::ofstream(folder + "/flat.jpg", std::ios::binary) << jpeg;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("CORVANE_FUZZ_SEED_DIR")) {
    WriteSeeds(folder);
    std::exit(0);
  }
  // A smaller budget than the player's keeps each input fast; the check against it is the same.
  qor::DecodeBudget::SetBytes(qor::DecodeBudget::Kind::image, 16 << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvane_fuzz::InstallBaseManagers();
  const std::string bytes(corvane_fuzz::ToBytes(data, size));
  for (const wchar_t* name : {L"/Images/fuzz.png", L"/Images/fuzz.jpg"}) {
    qor::Texture texture;
    texture.loadFromStream(std::make_shared<NStream>(name, bytes));
  }
  return 0;
}
