// NCamera's save element: after the object's common part, one "properties" element with the mode, the 2D and
// 3D follow settings and the ranges that are set; and the camera rebuilt from it when a game is loaded.
#include <pugixml.hpp>

#include "80.Obj/00/ObjFromData.h"
#include "80.Obj/Camera/NCamera.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

namespace {

// Writes a camera's current state to XML and reads it back through the same attribute and element
// names, so the two methods have to change together. Loading lets ObjFromData build the object
// from the common part first, then overwrites the camera's own fields in the state in place. The
// optional ranges pass through one table of element names and member pointers that both directions
// walk.
struct RangeElement {
  const char* name;
  CameraRange sCamera::*range;
};
// A further range needs only a row here to be saved and loaded. Renaming a row stops the loader
// finding that range in existing saves.
constexpr RangeElement kRanges[] = {
    {"_range_x", &sCamera::_range_x},
    {"_range_y", &sCamera::_range_y},
    {"_range_r", &sCamera::_range_r},
};

}  // namespace

void NCamera::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  // Done before the reference to the state is taken, so that reference is obtained from the
  // entries that remain.
  _states.DiscardFutureEntries();
  const sCamera& state = GetState();
  pugi::xml_node props = obj_node.append_child("properties");
  props.append_attribute("_mode.type").set_value(state._mode.type);
  props.append_attribute("_mode._near").set_value(state._mode._near);
  props.append_attribute("_mode._far").set_value(state._mode._far);
  // pugixml copies the text in set_value, so the temporary narrow string may end with the
  // statement.
  props.append_attribute("_follow_settings.target_name")
      .set_value(NHelper::ws2s(state._follow_settings.target_name).c_str());
  props.append_attribute("_follow_settings.approx_time_to_target_ms")
      .set_value(state._follow_settings.approx_time_to_target_ms);
  props.append_attribute("_follow_settings3d.target_name")
      .set_value(NHelper::ws2s(state._follow_settings3d.target_name).c_str());
  props.append_attribute("_follow_settings3d.distance").set_value(state._follow_settings3d.distance);
  props.append_attribute("_follow_settings3d.approx_time_to_target_ms")
      .set_value(state._follow_settings3d.approx_time_to_target_ms);

  // The dots are part of one literal element name, not a path: these are direct children of
  // "properties", and the loader asks for the same full names.
  state._follow_settings.follow_xyr.SaveToData(props.append_child("_follow_settings.follow_xyr"));
  state._follow_settings.offset_xyr.SaveToData(props.append_child("_follow_settings.offset_xyr"));
  state._follow_settings3d.extra_rotation.SaveToData(props.append_child("_follow_settings3d.extra_rotation"));
  state._follow_settings3d.offset.SaveToData(props.append_child("_follow_settings3d.offset"));
  // An unset range writes no element, and that absence is how the loader tells it from a range of
  // zeros.
  for (const RangeElement& element : kRanges)
    if (const CameraRange& range = state.*element.range) range->SaveToData(props.append_child(element.name));
}

std::shared_ptr<NCamera> NCamera::CreateFromData(pugi::xml_node obj_node) {
  std::shared_ptr<NCamera> obj = ObjFromData(
      obj_node, [](const tstring&) { return Create(); }, NullObj::failed_check);
  if (!obj) return nullptr;
  sCamera& state = obj->ChangeStateInPlace();
  // The saved transform replaces the camera's own: it turns as a camera's does.
  if (CTransform* transform = state.FindComponent<CTransform>()) transform->SetIsCamera(true);

  // When the element is absent pugixml gives an empty handle whose attributes and children are
  // empty too, so the reads below still run.
  const pugi::xml_node props = obj_node.child("properties");
  state._mode.type = NHelperXML::SavedInt(props.attribute("_mode.type"), 0);
  state._mode._near = NHelperXML::SavedFloat(props.attribute("_mode._near"), 0.0f);
  state._mode._far = NHelperXML::SavedFloat(props.attribute("_mode._far"), 0.0f);
  FollowSettings& follow = state._follow_settings;
  follow.target_name = NHelper::s2ws(props.attribute("_follow_settings.target_name").as_string());
  follow.approx_time_to_target_ms =
      NHelperXML::SavedFloat(props.attribute("_follow_settings.approx_time_to_target_ms"), 0.0f);
  FollowSettings3D& follow3d = state._follow_settings3d;
  follow3d.target_name = NHelper::s2ws(props.attribute("_follow_settings3d.target_name").as_string());
  follow3d.distance = NHelperXML::SavedFloat(props.attribute("_follow_settings3d.distance"), 0.0f);
  follow3d.approx_time_to_target_ms =
      NHelperXML::SavedFloat(props.attribute("_follow_settings3d.approx_time_to_target_ms"), 0.0f);

  // A missing element is reported by its reader and keeps the value of the reset.
  follow.follow_xyr.LoadFromData(props.child("_follow_settings.follow_xyr"));
  follow.offset_xyr.LoadFromData(props.child("_follow_settings.offset_xyr"));
  follow3d.extra_rotation.LoadFromData(props.child("_follow_settings3d.extra_rotation"));
  follow3d.offset.LoadFromData(props.child("_follow_settings3d.offset"));
  // Assigns only the ranges whose element exists; the others stay as the new object had them.
  for (const RangeElement& element : kRanges)
    if (const pugi::xml_node range = props.child(element.name))
      state.*element.range = CoreMath::Vector2<float>::CreateFromData(range);
  return obj;
}

}  // namespace qor
