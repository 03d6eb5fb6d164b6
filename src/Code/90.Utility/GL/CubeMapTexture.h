// CubeMapTexture: one GL cube-map texture with immutable storage, owned. Used by the sky box's cube texture.
#pragma once

#include <glm/vec2.hpp>

#include "90.Utility/GL/GLTypes.h"

namespace qor::GL {

struct Image;

class CubeMapTexture {
 public:
  // The six faces in GL's order.
  enum class Face { positive_x, negative_x, positive_y, negative_y, positive_z, negative_z };

  CubeMapTexture();
  ~CubeMapTexture();
  CubeMapTexture(const CubeMapTexture&) = delete;
  CubeMapTexture& operator=(const CubeMapTexture&) = delete;

  Id id() const { return _id; }
  glm::ivec2 size() const { return _size; }
  // Immutable storage of `levels` levels for all six faces.
  CubeMapTexture& setStorage(int levels, PixelFormat format, glm::ivec2 size);
  // Uploads the whole image to level 0 of the face; false when its format has no GL form, its bytes are short or
  // its size is not the storage's.
  bool setImage(Face face, const Image& image);
  // Clamp to edge on both axes; linear (with linear mip selection) when smooth, else nearest.
  CubeMapTexture& setSampling(bool smooth);
  void bind(int unit) const;

 private:
  Id _id = 0;
  glm::ivec2 _size{0, 0};
};

}  // namespace qor::GL
