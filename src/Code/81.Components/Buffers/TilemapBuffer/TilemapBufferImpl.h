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
  // The texture's GL texture on unit 0, with the tileset's transparent colour; false when it has none to draw.
  bool BindTexture(Texture& texture, const TilesetInfo& tileset);
  // Draws the quad under `world` with `texture_matrix` unless its centre lies outside the clip square grown by
  // `radius`; true when it drew.
  bool DrawTile(const glm::mat3& texture_matrix, const glm::mat4& world, float radius);

  // One tileset's matrices and cull radius for the layer being drawn, kept between calls to spare allocations.
  struct TilesetCacheEntry {
    bool made = false;
    glm::mat3 texture_base{1.0f};
    // The layer's pixels to clip space (less a tiny offset), and a tile's quad upright and turned by the diagonal flip.
    glm::mat4 base{1.0f};
    glm::mat4 tile_model{1.0f};
    glm::mat4 turned_model{1.0f};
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
  std::vector<TilesetCacheEntry> _cache;
};

}  // namespace qor
