// NTilemap and NTilelayer: a tile map on screen as a small object tree: the map object carries position, layer
// value, colour and tweens for the whole map; one tile-layer child per tile layer of the file draws that layer of
// the shared CTilemapBuffer and is what walk areas and tile colliders name. Made by the map command.
#pragma once

#include <memory>

#include "80.Obj/00/StateObj.h"
#include "Common.h"

namespace pugi {
class xml_node;
}

namespace qor {

class CTilemapBuffer;

struct sTilemap : NState_Abstract {
  sTilemap();
};

struct sTilelayer : NState_Abstract {
  sTilelayer();
};

class NTilelayer : public StateObj<sTilelayer> {
 public:
  NTilelayer(const tstring& name, const tstring& layer_name);
  ~NTilelayer() override;

  // The layer object for the map file (below "Maps/" unless rooted); null when the map cannot be loaded.
  static std::shared_ptr<NTilelayer> Create(const tstring& name, const tstring& map_path, const tstring& layer_name);
  static std::shared_ptr<NTilelayer> CreateFromData(pugi::xml_node obj_node);

  // The layer's map; null, with a failed check, when it has none (never after a successful Create).
  CTilemapBuffer* Buffer();
  bool HasBuffer() const { return static_cast<bool>(_buffer); }
  const tstring& GetLayerName() const { return _layer_name; }

  void Update() override { UpdateState(); }
  void Render() override;
  // A layer that stops running while it is the walk area takes the walk area with it.
  void OnDisable() override;
  void SaveToData(pugi::xml_node obj_node) override;

 private:
  tstring _layer_name;
  std::shared_ptr<CTilemapBuffer> _buffer;
};

class NTilemap : public StateObj<sTilemap> {
 public:
  explicit NTilemap(const tstring& name);
  ~NTilemap() override;

  // The map object with one layer child per tile layer, the k-th at layer value k x step; null (nothing left
  // behind) when the map cannot be loaded or a layer cannot be parented.
  static std::shared_ptr<NTilemap> Create(const tstring& name, const tstring& map_path, int layer_step);
  // The map object alone: its layers come back as its saved children.
  static std::shared_ptr<NTilemap> CreateFromData(pugi::xml_node obj_node);

  void Update() override { UpdateState(); }
  // The layers draw; the map itself draws nothing.
  void Render() override {}
  void SaveToData(pugi::xml_node obj_node) override;

 private:
  std::shared_ptr<CTilemapBuffer> _buffer;
};

}  // namespace qor
