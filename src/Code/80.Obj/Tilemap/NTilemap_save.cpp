// NTilemap's and NTilelayer's save elements and loaders: a map saves only the common part and gets its layers
// back as saved children; a layer saves its map file and layer name and loads the map again through the pool.
#include <pugixml.hpp>

#include "80.Obj/00/ObjFromData.h"
#include "80.Obj/Tilemap/NTilemap.h"
#include "81.Components/Buffers/TilemapBuffer/TilemapBuffer.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

void NTilemap::SaveToData(pugi::xml_node obj_node) { NObj::SaveToData(obj_node); }

std::shared_ptr<NTilemap> NTilemap::CreateFromData(pugi::xml_node obj_node) {
  return ObjFromData(obj_node, [](const tstring& name) { return std::make_shared<NTilemap>(name); });
}

void NTilelayer::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  pugi::xml_node properties = obj_node.append_child("properties");
  properties.append_attribute("filepathFromQorTop")
      .set_value(NHelper::ws2s(_buffer ? _buffer->_filepath : L"").c_str());
  properties.append_attribute("_layer_name").set_value(NHelper::ws2s(_layer_name).c_str());
}

std::shared_ptr<NTilelayer> NTilelayer::CreateFromData(pugi::xml_node obj_node) {
  return ObjFromData(
      obj_node,
      [&](const tstring& name) {
        const pugi::xml_node properties = obj_node.child("properties");
        const tstring layer_name = NHelper::s2ws(properties.attribute("_layer_name").as_string());
        const tstring path = NHelper::s2ws(properties.attribute("filepathFromQorTop").as_string());
        return Create(name, path, layer_name);
      },
      NullObj::failed_check);
}

}  // namespace qor
