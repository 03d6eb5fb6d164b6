// Drawing one tile layer of a CTilemapBuffer: a textured unit quad per visible tile, placed, cut, flipped, keyed and
// faded as the editor shows it and sampled only inside its own cell, animated tiles at their clock's frame, tiles far
// outside the view skipped, the tileset texture bound only when it changes.
#include <fmt/xchar.h>

#include <array>
#include <cstdint>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/vec4.hpp>
#include <string>
#include <vector>

#include "80.Obj/00/StateObj.h"
#include "81.Components/Buffers/TilemapBuffer/TilemapBuffer.h"
#include "81.Components/Buffers/TilemapBuffer/TilemapBufferImpl.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "90.Utility/GL/Mesh.h"
#include "90.Utility/GL/ShaderProgram.h"
#include "90.Utility/GL/Texture2D.h"
#include "90.Utility/Math/Colour.h"

namespace qor {

namespace {

constexpr const char* kVertexSource = R"(
uniform highp mat4 transformationProjectionMatrix;
uniform highp mat3 textureMatrix;
// The tile's rectangle in the layer's pixels: lowest corner (x, y), highest corner (z, w).
uniform highp vec4 tileCorners;
layout(location = 0) in highp vec3 position;
layout(location = 1) in mediump vec2 textureCoordinates;
out highp vec2 v_uv;
// The tile's cell in the picture (lowest corner, highest corner), whichever way the tile is flipped.
flat out highp vec4 v_cell;
void main() {
  v_uv = (textureMatrix * vec3(textureCoordinates, 1.0)).xy;
  highp vec2 a = (textureMatrix * vec3(0.0, 0.0, 1.0)).xy;
  highp vec2 b = (textureMatrix * vec3(1.0, 1.0, 1.0)).xy;
  v_cell = vec4(min(a, b), max(a, b));
  // The corner itself, not a sum: a neighbour's quad reaches the same corner with the same bits.
  highp vec2 p = vec2(position.x > 0.5 ? tileCorners.z : tileCorners.x, position.y > 0.5 ? tileCorners.w : tileCorners.y);
  gl_Position = transformationProjectionMatrix * vec4(p, 0.0, 1.0);
}
)";
constexpr const char* kFragmentSource = R"(
precision mediump float;
uniform lowp vec4 colour;
uniform lowp sampler2D textureData;
in highp vec2 v_uv;
flat in highp vec4 v_cell;
out vec4 FragColor;
#ifdef TRANSPARENT_COLOUR
// The tileset's transparent colour: its texels are left out.
uniform highp vec3 transparentColour;
#endif
void main() {
  // Held half a texel inside the cell: a tile drawn turned or scaled samples near its edges, where rounding would
  // otherwise pick the spacing or the neighbouring tile. A texel centre (all an unturned tile at its own size
  // samples) is never moved.
  highp vec2 half_texel = 0.5 / vec2(textureSize(textureData, 0));
  highp vec2 low = v_cell.xy + half_texel;
  highp vec2 uv = clamp(v_uv, low, max(v_cell.zw - half_texel, low));
  highp vec4 texel = texture(textureData, uv);
#ifdef TRANSPARENT_COLOUR
  if (all(lessThan(abs(texel.rgb - transparentColour), vec3(0.5 / 255.0)))) discard;
#endif
  FragColor = texel * colour;
}
)";

// The blend state tile layers are drawn with: alpha blending with the destination's alpha kept coverage-wise.
constexpr BlendMode kTileBlend{GlBlendEnum::SRC_ALPHA, GlBlendEnum::ONE_MINUS_SRC_ALPHA, GlBlendEnum::FUNC_ADD,
                               GlBlendEnum::ONE,       GlBlendEnum::ONE_MINUS_SRC_ALPHA, GlBlendEnum::FUNC_ADD};

// The three flip flags the editor keeps in a gid's high bits, and the hexagonal rotation flag below them (never
// set on the orthogonal maps the reader accepts; masked off all the same).
constexpr uint32_t kFlipHorizontal = 0x80000000u;
constexpr uint32_t kFlipVertical = 0x40000000u;
constexpr uint32_t kFlipDiagonal = 0x20000000u;
constexpr uint32_t kGidFlags = kFlipHorizontal | kFlipVertical | kFlipDiagonal | 0x10000000u;

// The flips as a map of the quad's texture coordinates (u right, v up) within the cell, as the editor shows them:
// the picture is mirrored on its diagonal first, then horizontally, then vertically. Indexed by the three flags
// as bits: diagonal 1, horizontal 2, vertical 4.
const glm::mat3& FlipMatrix(uint32_t gid) {
  static const std::array<glm::mat3, 8> flips = [] {
    const glm::mat3 vertical(glm::vec3(1, 0, 0), glm::vec3(0, -1, 0), glm::vec3(0, 1, 1));
    const glm::mat3 horizontal(glm::vec3(-1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(1, 0, 1));
    const glm::mat3 diagonal(glm::vec3(0, -1, 0), glm::vec3(-1, 0, 0), glm::vec3(1, 1, 1));
    std::array<glm::mat3, 8> table{};
    for (int k = 0; k < 8; ++k) {
      // Undone in reverse order: the vertical flip acts on the coordinates first.
      glm::mat3 m(1.0f);
      if (k & 1) m = m * diagonal;
      if (k & 2) m = m * horizontal;
      if (k & 4) m = m * vertical;
      table[k] = m;
    }
    return table;
  }();
  const int k = ((gid & kFlipDiagonal) ? 1 : 0) | ((gid & kFlipHorizontal) ? 2 : 0) | ((gid & kFlipVertical) ? 4 : 0);
  return flips[k];
}

glm::vec2 ProjectXY(const glm::mat4& m, const glm::vec4& p) {
  const glm::vec4 q = m * p;
  return glm::vec2(q) / q.w;
}

}  // namespace

// The program of tilesets without a transparent colour, or (keyed) the one that leaves that colour out: the test
// per pixel costs only the tilesets that need it.
class CTilemapShader : public GL::ShaderProgram {
 public:
  explicit CTilemapShader(bool keyed) {
    const std::string fragment = std::string(keyed ? "#define TRANSPARENT_COLOUR\n" : "") + kFragmentSource;
    buildOrAbort(kVertexSource, fragment, "src/Code/81.Components/Buffers/TilemapBuffer/TilemapBuffer_render");
    transformation_projection_matrix = uniformLocation("transformationProjectionMatrix");
    texture_matrix = uniformLocation("textureMatrix");
    tile_corners = uniformLocation("tileCorners");
    colour = uniformLocation("colour");
    transparent_colour = uniformLocation("transparentColour");
    setUniform(uniformLocation("textureData"), 0);
  }
  int transformation_projection_matrix = -1;
  int texture_matrix = -1;
  int tile_corners = -1;
  int colour = -1;
  int transparent_colour = -1;
};

CTilemapBuffer::CTilemapBufferImpl::CTilemapBufferImpl() {
  // A unit quad as a strip; (0, 0) samples the cell's top-left corner as the data's rows advance along +y.
  const std::vector<float> vertices{
      0, 0, 0, 0, 1,  //
      0, 1, 0, 0, 0,  //
      1, 0, 0, 1, 1,  //
      1, 1, 0, 1, 0,  //
  };
  _mesh = GL::MakeMesh(GL::Mesh::Primitive::triangle_strip, vertices, 5, {{0, 3, 0}, {1, 2, 3 * sizeof(float)}});
  _shader = std::make_shared<CTilemapShader>(false);
  _current = _shader.get();
}

CTilemapBuffer::CTilemapBufferImpl::~CTilemapBufferImpl() = default;

void CTilemapBuffer::CTilemapBufferImpl::SetColour(const CoreMath::Colour& colour) {
  _colour = glm::vec4(colour.r, colour.g, colour.b, colour.a) / 255.0f;
  _current->setUniform(_current->colour, _colour);
}

bool CTilemapBuffer::CTilemapBufferImpl::BindTexture(Texture& texture, const TilesetInfo& tileset) {
  const std::shared_ptr<GL::Texture2D> gl_texture = texture.getTextureToRender();
  if (!gl_texture) return false;
  gl_texture->bind(0);
  if (tileset.has_transparent_colour && !_keyed_shader) _keyed_shader = std::make_shared<CTilemapShader>(true);
  CTilemapShader* program = tileset.has_transparent_colour ? _keyed_shader.get() : _shader.get();
  if (program != _current) {
    _current = program;
    _current->setUniform(_current->colour, _colour);
    _current->setUniform(_current->transformation_projection_matrix, _layer_matrix);
  }
  if (tileset.has_transparent_colour)
    _current->setUniform(_current->transparent_colour,
                         glm::vec3(tileset.transparent_r, tileset.transparent_g, tileset.transparent_b) / 255.0f);
  return true;
}

void CTilemapBuffer::CTilemapBufferImpl::SetLayerMatrix(const glm::mat4& matrix) {
  _layer_matrix = matrix;
  _current->setUniform(_current->transformation_projection_matrix, _layer_matrix);
}

bool CTilemapBuffer::CTilemapBufferImpl::DrawTile(const glm::mat3& texture_matrix, const glm::vec4& corners,
                                                  float radius) {
  const glm::vec2 centre =
      ProjectXY(_layer_matrix, glm::vec4((corners.x + corners.z) * 0.5f, (corners.y + corners.w) * 0.5f, 0, 1));
  if (centre.x < -radius || centre.x > radius || centre.y < -radius || centre.y > radius) return false;
  _current->setUniform(_current->texture_matrix, texture_matrix);
  _current->setUniform(_current->tile_corners, corners);
  _mesh->draw(*_current);
  return true;
}

void CTilemapBuffer::RenderLayer(NObj& obj, const tstring& layer_name) {
  CRenderMgr::SetBlendMode(kTileBlend);
  RenderLayer_Actual(obj, layer_name);
  CRenderMgr::SetBlendMode(CRenderMgr::Exists() ? CRenderMgr::GetInstance().GetDefaultBlendMode() : BlendAlpha);
}

void CTilemapBuffer::RenderLayer_Actual(NObj& obj, const tstring& layer_name) {
  _last_draw_stats = {};
  const NState_Abstract& state = obj.GetAbstractState();
  const CTransform* transform = state.FindComponent<CTransform>();
  if (!transform || !CCameraMgr::Exists()) return;
  if (!_impl) _impl = std::make_shared<CTilemapBufferImpl>();

  const CRenderable* renderable = state.FindComponent<CRenderable>();
  const CameraRelationship relationship = renderable ? renderable->GetCameraRelationship() : CameraRelationship::none;
  const glm::mat4 wvp = CCameraMgr::GetInstance().GetWVPMatrix(*transform, relationship);
  const CColour* colour = state.FindComponent<CColour>();
  CoreMath::Colour tint = colour ? colour->GetColour() : CoreMath::Colour{255, 255, 255, 255};

  const auto layer_iter = _layer_info.find(layer_name);
  TECORE_CHECK(layer_iter != _layer_info.end());
  if (layer_iter == _layer_info.end()) return;
  const LayerInfo& layer = layer_iter->second;
  if (!layer.visible) return;
  // The layer's own opacity, as the editor fades it.
  tint.a *= layer.opacity;
  _impl->SetColour(tint);
  // The tiny offset of the layer's first tileset, for every tile: neighbours of different tilesets go through the
  // same matrix too.
  const glm::mat4 layer_matrix =
      _tileset_infos.empty()
          ? wvp
          : wvp * glm::translate(glm::mat4(1.0f),
                                 glm::vec3(-0.5f / static_cast<float>(_tileset_infos[0].image_width),
                                           -0.5f / static_cast<float>(_tileset_infos[0].image_height), 0));
  _impl->SetLayerMatrix(layer_matrix);

  for (const auto& [first_gid, tileset_index] : _firstgid_to_tileset_filepath) {
    const bool valid = static_cast<int>(_tileset_infos.size()) > tileset_index &&
                       static_cast<int>(_tileset_textures.size()) > tileset_index;
    TECORE_CHECK(static_cast<int>(_tileset_infos.size()) > tileset_index &&
                     static_cast<int>(_tileset_textures.size()) > tileset_index,
                 fmt::format("tileset_index: {} _tileset_infos.size(): {}, _tileset_textures.size(): {}", tileset_index,
                             _tileset_infos.size(), _tileset_textures.size()));
    if (!valid) return;
  }
  // A map without width has no row length to place its tiles by.
  if (_width <= 0) return;

  std::vector<CTilemapBufferImpl::TilesetCacheEntry>& cache = _impl->Cache();
  cache.assign(_tileset_infos.size(), {});
  int last_bound = -1;
  const auto width = static_cast<uint32_t>(_width);
  // The map's grid; a map without a tile size of its own lays its tiles out by the tileset's.
  const auto grid_w = static_cast<float>(_tile_width > 0          ? _tile_width
                                         : _tileset_infos.empty() ? 0
                                                                  : _tileset_infos[0].tile_width);
  const auto grid_h = static_cast<float>(_tile_height > 0         ? _tile_height
                                         : _tileset_infos.empty() ? 0
                                                                  : _tileset_infos[0].tile_height);
  const auto count = static_cast<uint32_t>(layer.data.size());
  for (uint32_t i = 0; i < count; ++i) {
    // A flipped tile is drawn as the editor shows it: the flags pick the flip, the rest is the gid.
    const auto raw = static_cast<uint32_t>(layer.data[i]);
    const auto tile_info = static_cast<int>(raw & ~kGidFlags);
    if (tile_info == 0) continue;

    auto iter = _firstgid_to_tileset_filepath.upper_bound(tile_info);
    if (iter == _firstgid_to_tileset_filepath.begin()) {
      TECORE_CHECK(iter != _firstgid_to_tileset_filepath.begin(),
                   fmt::format("tile_info: {}, _firstgid_to_tileset_filepath.size(): {}", tile_info,
                               _firstgid_to_tileset_filepath.size()));
      return;
    }
    --iter;
    const int tileset_index = iter->second;
    int t = tile_info - iter->first;
    if (!(tileset_index >= 0 && tileset_index < static_cast<int>(_tileset_infos.size()))) {
      TECORE_CHECK(tileset_index >= 0 && tileset_index < static_cast<int>(_tileset_infos.size()),
                   fmt::format("tileset_index: {}", tileset_index));
      return;
    }
    const TilesetInfo& tileset = _tileset_infos[tileset_index];

    // An animated tile shows the first frame whose end is at or after the clock.
    if (!tileset.animations.empty()) {
      const auto animation = tileset.animations.find(t);
      if (animation != tileset.animations.end() && !animation->second.frames.empty()) {
        float end = 0;
        for (const TileAnimationFrame& frame : animation->second.frames) {
          end += frame.duration_ms;
          if (end >= animation->second.clock_ms) {
            t = frame.tile_id;
            break;
          }
        }
      }
    }

    CTilemapBufferImpl::TilesetCacheEntry& entry = cache[tileset_index];
    const auto tw = static_cast<float>(tileset.tile_width);
    const auto th = static_cast<float>(tileset.tile_height);
    const auto iw = static_cast<float>(tileset.image_width);
    const auto ih = static_cast<float>(tileset.image_height);
    if (!entry.made) {
      entry.made = true;
      entry.texture_base = glm::mat3(glm::vec3(tw / iw, 0, 0), glm::vec3(0, th / ih, 0), glm::vec3(0, 0, 1));
      const glm::vec2 a = ProjectXY(layer_matrix, glm::vec4(0, 0, 0, 1));
      const glm::vec2 b = ProjectXY(layer_matrix, glm::vec4(tw, th, 0, 1));
      entry.cull_radius = glm::length(b - a) + 1.0f;
    }

    // The tile's cell in the image, its margin and the spacing between cells left out; v = 1 is the image's top.
    // In 64 bits: a local id far past the tile count (a damaged file) must not overflow.
    const int64_t column = t % tileset.columns;
    const int64_t row = t / tileset.columns;
    const int64_t cell_left = tileset.margin + column * (int64_t{tileset.tile_width} + tileset.spacing);
    const int64_t cell_bottom =
        tileset.margin + row * (int64_t{tileset.tile_height} + tileset.spacing) + tileset.tile_height;
    glm::mat3 texture_matrix = entry.texture_base;
    texture_matrix[2] =
        glm::vec3(static_cast<float>(cell_left) / iw, 1.0f - static_cast<float>(cell_bottom) / ih, 1.0f);
    const bool turned = (raw & kFlipDiagonal) != 0;
    if ((raw & kGidFlags) != 0) texture_matrix = texture_matrix * FlipMatrix(raw);

    if (!(tileset_index >= 0 && tileset_index < static_cast<int>(_tileset_textures.size()))) {
      TECORE_CHECK(tileset_index >= 0 && tileset_index < static_cast<int>(_tileset_textures.size()),
                   fmt::format("tileset_index: {}", tileset_index));
      return;
    }
    // As the editor places a tile: its bottom-left corner on the cell's (a tile turned by the diagonal flip stands
    // on it turned, its width and height swapped), moved by the tileset's and the layer's offsets.
    // A tile of the grid's size reaches the next cell's edge, found as that cell finds it: the two share it exactly.
    const uint32_t cell_column = i % width;
    const uint32_t cell_row = i / width;
    const auto column_edge = [&](uint32_t column) {
      return static_cast<float>(column) * grid_w + static_cast<float>(tileset.offset_x) + layer.offset_x;
    };
    const auto row_edge = [&](uint32_t row) {
      return static_cast<float>(row) * grid_h + static_cast<float>(tileset.offset_y) + layer.offset_y;
    };
    const float width_drawn = turned ? th : tw;
    const float height_drawn = turned ? tw : th;
    const float left = column_edge(cell_column);
    const float bottom = row_edge(cell_row + 1);
    const float right = width_drawn == grid_w ? column_edge(cell_column + 1) : left + width_drawn;
    const float top = height_drawn == grid_h ? row_edge(cell_row) : bottom - height_drawn;
    const glm::vec4 corners(left, top, right, bottom);
    // Culled before the texture is touched.
    const glm::vec2 centre = ProjectXY(layer_matrix, glm::vec4((left + right) * 0.5f, (top + bottom) * 0.5f, 0, 1));
    if (centre.x < -entry.cull_radius || centre.x > entry.cull_radius || centre.y < -entry.cull_radius ||
        centre.y > entry.cull_radius)
      continue;
    if (tileset_index != last_bound) {
      if (!_impl->BindTexture(*_tileset_textures[tileset_index], tileset)) continue;
      last_bound = tileset_index;
      ++_last_draw_stats.binds;
    }
    if (!_impl->DrawTile(texture_matrix, corners, entry.cull_radius)) continue;
    ++_last_draw_stats.tiles;
    TECORE_CHECK_RENDERER_STATUS_TESTMODE(__FILE__, __LINE__);
  }

  if (CRenderMgr::Exists())
    CRenderMgr::GetInstance().RenderWireframe(
        wvp *
            glm::scale(glm::mat4(1.0f), glm::vec3(static_cast<float>(_tile_width) * static_cast<float>(_width),
                                                  static_cast<float>(_tile_height) * static_cast<float>(_height), 0)) *
            glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 0.5f, 0)),
        glm::vec4(0, 255, 255, 255));
}

}  // namespace qor
