// NTilemap's and NTilelayer's state components, factories and drawing.
#include "80.Obj/Tilemap/NTilemap.h"

#include <fmt/xchar.h>

#include "81.Components/Buffers/TilemapBuffer/TilemapBuffer.h"
#include "81.Components/Buffers/TilemapBuffer/TilemapBufferMgr.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"

namespace qor {

namespace {

// Map and layer states get the same set, so either can be moved, coloured or tweened by itself.
template <class State>
void AddMapComponents(State& state) {
  state.template AddComponent<CPlayable>(PlayState::playing);
  state.template AddComponent<CTweenCtrl>();
  state.template AddComponent<CRenderable>();
  state.template AddComponent<CColour>();
  state.template AddComponent<CTransform>();
}

// Null stands both for a missing buffer manager and for a map it cannot supply; the factories pass
// it on as their own null.
std::shared_ptr<CTilemapBuffer> LoadMap(const tstring& map_path) {
  if (!CTilemapBufferMgr::Exists()) return nullptr;
  const tstring path = NHelper::GetFilepathFromValue(L"Maps/", map_path);
  return CTilemapBufferMgr::GetInstance().GetResource(path, StreamLifetime::temporary);
}

}  // namespace

sTilemap::sTilemap() { AddMapComponents(*this); }
sTilelayer::sTilelayer() { AddMapComponents(*this); }

NTilelayer::NTilelayer(const tstring& name, const tstring& layer_name)
    : StateObj<sTilelayer>(NType::tilemap_layer, name), _layer_name(layer_name) {}

NTilelayer::~NTilelayer() = default;

std::shared_ptr<NTilelayer> NTilelayer::Create(const tstring& name, const tstring& map_path,
                                               const tstring& layer_name) {
  auto layer = std::make_shared<NTilelayer>(name, layer_name);
  layer->_buffer = LoadMap(map_path);
  // Only the map is checked, not whether it contains a layer of this name.
  if (!layer->_buffer) return nullptr;
  return layer;
}

CTilemapBuffer* NTilelayer::Buffer() {
  TECORE_CHECK(_buffer);
  return _buffer.get();
}

void NTilelayer::Render() {
  TECORE_CHECK(_buffer);
  if (!_buffer) return;
  _buffer->RenderLayer(*this, _layer_name);
}

void NTilelayer::OnDisable() {
  CPathfinderMgr& pathfinder = CPathfinderMgr::GetInstance();
  // The comparison is by identity, so a walk area that belongs to another object stays in place.
  if (pathfinder.HasWalkAreaObj() && pathfinder.GetWalkAreaObj() == this) pathfinder.ClearWalkArea();
}

NTilemap::NTilemap(const tstring& name) : StateObj<sTilemap>(NType::tilemap, name) {}

NTilemap::~NTilemap() = default;

std::shared_ptr<NTilemap> NTilemap::Create(const tstring& name, const tstring& map_path, int layer_step) {
  auto map = std::make_shared<NTilemap>(name);
  sTilemap& state = map->ChangeStateInPlace();
  // The map's own buffer supplies the size and the layer names; each layer then asks for the same
  // path itself.
  map->_buffer = LoadMap(map_path);
  if (!map->_buffer) return nullptr;

  // Tile size times tile count: 40 x 30 tiles of 32 x 32 give 1280 x 960. The factors are
  // converted first, so the product is not computed in integers.
  const CoreMath::Vector2<float> size{
      static_cast<float>(map->_buffer->_tile_width) * static_cast<float>(map->_buffer->_width),
      static_cast<float>(map->_buffer->_tile_height) * static_cast<float>(map->_buffer->_height)};
  float r = 0;
  for (const tstring& layer_name : map->_buffer->_layer_names) {
    // The child's name joins both names, so layer "ground" of map "town" becomes "town_ground".
    std::shared_ptr<NTilelayer> layer =
        NTilelayer::Create(fmt::format(L"{}_{}", name, layer_name), map_path, layer_name);
    // One failed layer gives up the whole map; returning drops the local pointer to it.
    if (!layer) return nullptr;
    CTransform& layer_transform = layer->ChangeStateInPlace().GetComponent<CTransform>();
    layer_transform.setQorR(r);
    if (!state.GetComponent<CNode>().AddChild(layer)) {
      TECORE_REPORT_FAILED("state.GetComponent<CNode>().AddChild(layer_obj)");
      return nullptr;
    }
    // Layers stack in the order of the file's names: a step of 10 gives 0, 10, 20, and a step of 0
    // puts them all at the same value.
    r += static_cast<float>(layer_step);
    // Each layer gets the size of the whole map, the same as the parent below, so their centred
    // bounds agree.
    layer_transform.SetBoundsCentred(size);
  }
  state.GetComponent<CTransform>().SetBoundsCentred(size);
  return map;
}

}  // namespace qor
