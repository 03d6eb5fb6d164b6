// TextureCube: six face images from "Images/" for the sky box, kept decoded in memory with the streams they came
// from, and the GL cube map built from them at the first draw and again when the smoothing setting flips.
// Owned by NSkybox, drawn through CCubeBuffer.
#pragma once

#include <array>
#include <glm/vec2.hpp>
#include <memory>
#include <optional>

#include "90.Utility/GL/Image.h"
#include "Common.h"

class NStream;

namespace qor {

namespace GL {
class CubeMapTexture;
}

class TextureCube {
 public:
  using Paths = std::array<tstring, 6>;

  TextureCube();
  ~TextureCube();
  TextureCube(const TextureCube&) = delete;
  TextureCube& operator=(const TextureCube&) = delete;

  // The faces in this order: negative Y, positive Y, positive Z, negative Z, negative X, positive X. True when
  // all six loaded with the size of the first; a failure is logged and keeps what loaded before it.
  bool loadFromFilepaths(const tstring& p0, const tstring& p1, const tstring& p2, const tstring& p3, const tstring& p4,
                         const tstring& p5);
  // The project paths of the six streams, in the argument order of loadFromFilepaths.
  Paths GetFilepaths() const;
  // The cube map to draw, built (again) when needed; null while a face is missing. Main thread.
  std::shared_ptr<GL::CubeMapTexture> getTextureToRender();
  // The first face's size; stops the program when no face has loaded.
  glm::ivec2 getSize() const;

 private:
  bool _smooth = true;
  std::array<std::optional<GL::Image>, 6> _images;
  std::array<std::shared_ptr<NStream>, 6> _streams;
  std::shared_ptr<GL::CubeMapTexture> _texture;
  bool _dirty = true;

  bool LoadFace(size_t index, const tstring& path);
};

}  // namespace qor
