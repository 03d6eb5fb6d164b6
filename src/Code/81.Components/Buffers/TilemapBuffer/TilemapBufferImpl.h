// CTilemapBuffer::CTilemapBufferImpl: the draw resources a tile map's layers share: a unit quad with texture
// coordinates and a flat textured program with a texture matrix. Made on the first draw of any layer.
#pragma once

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <vector>

#include "81.Components/Buffers/TilemapBuffer/TilemapBuffer.h"

namespace CoreMath {
struct Colour;
}

namespace qor {

namespace GL {
class Mesh;
}
class CTilemapShader;

class CTilemapBuffer::CTilemapBufferImpl {
 public:
  CTilemapBufferImpl();
  ~CTilemapBufferImpl();
  CTilemapBufferImpl(const CTilemapBufferImpl&) = delete;
  CTilemapBufferImpl& operator=(const CTilemapBufferImpl&) = delete;

  // Colour channels 0 to 255.
  void SetColour(const CoreMath::Colour& colour);
  // The layer's pixels to clip space, for every tile of the layer being drawn.
  void SetLayerMatrix(const glm::mat4& matrix);
  // The texture's GL texture on unit 0, with the tileset's transparent colour; false when it has none to draw.
  bool BindTexture(Texture& texture, const TilesetInfo& tileset);
  // Draws the quad over the rectangle of the layer's pixels from `corners` (x, y) to (z, w) with `texture_matrix`
  // unless its centre lies outside the clip square grown by `radius`; true when it drew. Tiles that share an edge
  // give it the same two corners, and every tile goes through the one layer matrix, so their quads meet exactly: the
  // rasteriser's rule for shared edges draws every pixel centre on the seam once, at any angle.
  bool DrawTile(const glm::mat3& texture_matrix, const glm::vec4& corners, float radius);

  // One tileset's texture matrix and cull radius for the layer being drawn, kept between calls to spare
  // allocations.
  struct TilesetCacheEntry {
    bool made = false;
    glm::mat3 texture_base{1.0f};
    float cull_radius = 0;
  };
  std::vector<TilesetCacheEntry>& Cache() { return _cache; }

 private:
  std::shared_ptr<GL::Mesh> _mesh;
  // The plain program, the one with a transparent colour (made for the first tileset that has one), and the one the
  // last bind chose; the colour of the layer being drawn, for a program chosen mid-layer.
  std::shared_ptr<CTilemapShader> _shader;
  std::shared_ptr<CTilemapShader> _keyed_shader;
  CTilemapShader* _current = nullptr;
  glm::vec4 _colour{1.0f};
  glm::mat4 _layer_matrix{1.0f};
  std::vector<TilesetCacheEntry> _cache;
};

}  // namespace qor
