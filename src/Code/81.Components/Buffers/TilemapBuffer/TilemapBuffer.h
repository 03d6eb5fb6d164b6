// CTilemapBuffer: one Tiled JSON map held in memory (map and tile sizes, embedded tilesets with their textures and
// tile animations, the gid data of every tile layer), read by a strict reader and drawn layer by layer. Pooled by
// CTilemapBufferMgr; held by tile-map and tile-layer objects, read by walk areas and tile colliders.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "81.Components/Component.h"
#include "Common.h"

class NStream;

namespace qor {

class NObj;
class Texture;

class CTilemapBuffer final : public CComponent {
 public:
  uint8_t UsedPasses() const override { return PassesOverriddenBy<CTilemapBuffer>(); }
  // The draw resources of one buffer: a unit quad and the textured flat program, made on the first draw.
  class CTilemapBufferImpl;

  struct TileAnimationFrame {
    int tile_id = 0;
    float duration_ms = 0;
  };
  struct TileAnimation {
    float total_duration_ms = 0;
    float clock_ms = 0;
    std::vector<TileAnimationFrame> frames;
  };
  struct TilesetInfo {
    int first_gid = 0;
    int tile_height = 0;
    int tile_width = 0;
    int image_width = 0;
    int image_height = 0;
    int margin = 0;
    int spacing = 0;
    int columns = 0;
    int tile_count = 0;
    // Drawn as the editor draws them: every tile moved by the tileset's "tileoffset" (pixels), and the pixels of its
    // "transparentcolor" left out.
    int offset_x = 0;
    int offset_y = 0;
    bool has_transparent_colour = false;
    uint8_t transparent_r = 0;
    uint8_t transparent_g = 0;
    uint8_t transparent_b = 0;
    // Keyed by the tile id local to the tileset.
    std::unordered_map<int, TileAnimation> animations;
  };
  struct LayerInfo {
    // The layer's gids as listed in the file, the editor's flip flags in their high bits included (drawing applies
    // them); 0 is no tile.
    std::vector<int> data;
    bool visible = false;
    // The layer's "opacity" (0 to 1) and its "offsetx"/"offsety" in pixels, drawn as the editor draws them.
    float opacity = 1;
    float offset_x = 0;
    float offset_y = 0;
  };

  CTilemapBuffer();
  // Copies every table; shares the textures and the draw resources.
  CTilemapBuffer(const CTilemapBuffer&);
  CTilemapBuffer& operator=(const CTilemapBuffer&) = delete;
  ~CTilemapBuffer() override;

  std::unique_ptr<CComponent> Clone() const override { return std::make_unique<CTilemapBuffer>(*this); }
  // Advances every tile animation's clock by the current update delta.
  void Update() override;
  // Advances the clocks by `delta_ms`.
  void AdvanceClocks(double delta_ms);

  // Fills this new buffer from a map file; false (the file is refused whole, with a log line naming the rule)
  // on anything the reader does not accept.
  bool loadFromStream(const std::shared_ptr<NStream>& stream);
  // Whether the last load failed on the limits of a map file's size or depth, which it logged in one line.
  bool wasRefused() const { return _refused; }

  // Draws the layer `layer_name` for the tile-layer object under the map's blend mode, restoring the render
  // manager's blend mode after.
  void RenderLayer(NObj& obj, const tstring& layer_name);

  // Draw statistics of the last RenderLayer call: tiles drawn and texture binds.
  struct DrawStats {
    int tiles = 0;
    int binds = 0;
  };
  const DrawStats& GetLastDrawStats() const { return _last_draw_stats; }

  int _width = 0;
  int _height = 0;
  int _tile_height = 0;
  int _tile_width = 0;
  std::vector<tstring> _tileset_filepaths;
  // First gid to the tileset's index in the three tileset vectors.
  std::map<int, int> _firstgid_to_tileset_filepath;
  std::vector<TilesetInfo> _tileset_infos;
  std::vector<std::shared_ptr<Texture>> _tileset_textures;
  std::unordered_map<tstring, LayerInfo> _layer_info;
  std::vector<tstring> _layer_names;
  tstring _filepath;
  bool _refused = false;
  std::shared_ptr<CTilemapBufferImpl> _impl;

 private:
  void RenderLayer_Actual(NObj& obj, const tstring& layer_name);

  DrawStats _last_draw_stats;
};

}  // namespace qor
