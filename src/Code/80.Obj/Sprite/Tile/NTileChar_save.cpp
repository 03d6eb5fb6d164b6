// NTileChar's save element and loader: the sheet, frame size, clock, state and animation table beside the
// components.
#include <pugixml.hpp>

#include "80.Obj/00/ObjFromData.h"
#include "80.Obj/Sprite/Tile/NTileSprite.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "89.Misc/Helper.h"

namespace qor {

// Saves what a tile character keeps beside its components and rebuilds it through the ordinary
// factory. Loading lets Create fetch the sheet and fill a default table, then lays the saved name,
// clock and table entries over the result. The closing Update comes last because it picks the
// sheet region from all of these.
void NTileChar::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  pugi::xml_node properties = obj_node.append_child("properties");
  properties.append_attribute("_state_name").set_value(NHelper::ws2s(GetState()._state_name).c_str());
  const tstring filepath = obj_data.texture ? obj_data.texture->getFilepathFromQorRoot() : tstring();
  properties.append_attribute("filepath").set_value(NHelper::ws2s(filepath).c_str());
  obj_data.frame_size_px.SaveToData(properties.append_child("frame_size_px"));
  properties.append_attribute("frame_time_passed_ms").set_value(obj_data.frame_time_passed_ms);
  pugi::xml_node infos = properties.append_child("state_animation_infos");
  for (const auto& [state_name, info] : obj_data.state_animation_infos) {
    pugi::xml_node node = infos.append_child("info");
    node.append_attribute("state_name").set_value(NHelper::ws2s(state_name).c_str());
    node.append_attribute("row_index").set_value(info.row_index);
    node.append_attribute("total_frames").set_value(info.total_frames);
    node.append_attribute("animation_time.type").set_value(info.animation_time.type);
    node.append_attribute("animation_time.value").set_value(info.animation_time.value);
  }
}

std::shared_ptr<NTileChar> NTileChar::CreateFromData(pugi::xml_node obj_node) {
  const pugi::xml_node properties = obj_node.child("properties");
  const pugi::xml_node frame_size = properties.child("frame_size_px");
  std::shared_ptr<NTileChar> obj = ObjFromData(
      obj_node,
      [&](const tstring& name) {
        // Direction 0 and offset 0,0 only satisfy Create's parameters. A missing frame size reads
        // as 0 by 0, which Create refuses, so the load then ends with an empty result.
        return Create(name, NHelper::s2ws(properties.attribute("filepath").as_string()),
                      {frame_size.attribute("x").as_int(0), frame_size.attribute("y").as_int(0)}, {0, 0}, 0);
      },
      NullObj::failed_check);
  if (!obj) return nullptr;
  // Has to be in place before the Update below, which compares the wanted state with this name;
  // the one left by Create could make it push a further state.
  obj->ChangeStateInPlace()._state_name = NHelper::s2ws(properties.attribute("_state_name").as_string());
  // The clock resumes within the saved cycle, so the animation does not jump back to its first
  // frame.
  obj->obj_data.frame_time_passed_ms = properties.attribute("frame_time_passed_ms").as_float(0);
  for (const pugi::xml_node node : properties.child("state_animation_infos").children()) {
    // An entry of the same name replaces the one Create made; a state absent from the element
    // keeps Create's row and timing, and an unfamiliar name is added.
    StateAnimationInfo& info =
        obj->obj_data.state_animation_infos[NHelper::s2ws(node.attribute("state_name").as_string())];
    // Missing attributes read as 0, and a frame count of 0 makes ShowFrame stay on index 0.
    info = {node.attribute("row_index").as_int(0),
            node.attribute("total_frames").as_int(0),
            {node.attribute("animation_time.type").as_int(0), node.attribute("animation_time.value").as_float(0)}};
  }
  // Works out the region again, as the one Create chose belongs to its own starting state and
  // clock.
  obj->Update();
  return obj;
}

}  // namespace qor
