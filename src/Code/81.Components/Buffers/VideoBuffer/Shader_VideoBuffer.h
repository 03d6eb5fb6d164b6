// Shader_VideoBuffer: the movie program. Samples the luma and the two chroma planes of a picture, turns
// studio-range BT.601 YCbCr into RGB and can cut out a key colour (with a debug view of the key distance).
// Each video buffer owns one.
#pragma once

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_SpriteImpl.h"

namespace CoreMath {
struct Colour;
}

namespace qor {

class Shader_VideoBuffer : public NShader_SpriteImpl {
 public:
  // Builds the program (fatal when it cannot be built); the key starts switched off. Without `with_key` the
  // program has no key step at all: a software rasteriser runs every step of a program whatever its uniforms say,
  // so movies without a key draw through the lighter program.
  explicit Shader_VideoBuffer(bool with_key = true);

  // The key colour's channels are 0 to 255; only red, green and blue count.
  void setChromakey(bool use, bool debug, const CoreMath::Colour& key, float similarity, float smoothness, float spill);

  static constexpr int kYUnit = 0;
  static constexpr int kCbUnit = 1;
  static constexpr int kCrUnit = 2;

 private:
  int _chromakey_use = -1;
  int _chromakey_debug = -1;
  int _key_cc = -1;
  int _similarity = -1;
  int _smoothness = -1;
  int _spill = -1;
};

}  // namespace qor
