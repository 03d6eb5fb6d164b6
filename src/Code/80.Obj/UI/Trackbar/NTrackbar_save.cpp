// NTrackbar's save data: the "properties" element (knob resources, travel, axis, variable and its range, the
// transparency flag) and the loader that rebuilds a track bar and its knob from it.
#include <pugixml.hpp>

#include "80.Obj/00/ObjFromData.h"
#include "80.Obj/UI/Trackbar/NTrackbar.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

namespace {

// The backlog's own scroll bar is rebuilt by the backlog, never from a save.
const tstring kBacklogScrollbar = L"~vn_backlog_scrollbarBall";

// Adds a child element with the two numbers as attributes x and y; ReadPair finds it again by the
// same element name.
void WritePair(pugi::xml_node properties, const char* name, const CoreMath::Vector2<int>& pair) {
  pugi::xml_node node = properties.append_child(name);
  node.append_attribute("x").set_value(pair.x);
  node.append_attribute("y").set_value(pair.y);
}

// A missing element fails the check and leaves the pair at the value it already had, such as -1,
// -1 for position_range; an attribute that is absent is read with 0 as its fallback.
void ReadPair(pugi::xml_node properties, const char* name, CoreMath::Vector2<int>& pair) {
  const pugi::xml_node node = properties.child(name);
  TECORE_CHECK(!node.empty());
  if (node.empty()) return;
  pair = {NHelperXML::SavedInt(node.attribute("x"), 0), NHelperXML::SavedInt(node.attribute("y"), 0)};
}

}  // namespace

void NTrackbar::SaveToData(pugi::xml_node obj_node) {
  // Tested before the base class writes, so obj_node gets nothing at all for this bar.
  if (GetName() == kBacklogScrollbar) return;
  NObj::SaveToData(obj_node);
  const sTrackbar& state = GetState();
  pugi::xml_node properties = obj_node.append_child("properties");
  state.resources.SaveToData(properties);
  WritePair(properties, "position_range", state.position_range);
  properties.append_attribute("is_horizontal").set_value(state.is_horizontal);
  properties.append_attribute("trackVarName").set_value(NHelperXML::ToXmlText(state.trackVarName).c_str());
  state.trackVarParser.SaveToData(properties);
  WritePair(properties, "trackVarRange", state.trackVarRange);
  properties.append_attribute("ignore_transparent_pixels").set_value(state.ignore_transparent_pixels);
}

std::shared_ptr<NTrackbar> NTrackbar::CreateFromData(pugi::xml_node obj_node) {
  std::shared_ptr<NTrackbar> obj =
      ObjFromData(obj_node, [](const tstring& name) { return std::make_shared<NTrackbar>(name); });
  if (!obj) return nullptr;
  // The fields are filled in place on the new object's state, and the knob is made from them
  // further down.
  sTrackbar& state = obj->ChangeStateInPlace();
  const pugi::xml_node properties = obj_node.child("properties");
  // The resources are the one required part: without their element the load gives null, while a
  // missing number, flag or name falls back to a default.
  const std::optional<UIBasicRes> resources = UIBasicRes::CreateFromData(properties);
  TECORE_CHECK(resources);
  if (!resources) return nullptr;
  state.resources = *resources;
  ReadPair(properties, "position_range", state.position_range);
  ReadPair(properties, "trackVarRange", state.trackVarRange);
  // An absent attribute reads as false, so such a bar is vertical, although a newly made state
  // starts out horizontal.
  state.is_horizontal = properties.attribute("is_horizontal").as_bool(false);
  state.ignore_transparent_pixels = properties.attribute("ignore_transparent_pixels").as_bool(false);
  state.trackVarName = NHelperXML::ToTString(properties.attribute("trackVarName").value());
  state.trackVarParser = ParserBinding::FromData(properties);
  // Must follow every assignment above: it loads the untouched image from the resources and places
  // the knob from the variable, its range and the travel.
  if (!obj->InitTrackball()) return nullptr;
  // Left for the first update to act on, which then takes the touch state from where the pointer
  // is.
  obj->_touch_state_from_pointer = true;
  return obj;
}

}  // namespace qor
