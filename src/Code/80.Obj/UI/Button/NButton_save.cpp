// NButton's save data: the "properties" element (trigger, transparency flag, touch areas, highlight condition and
// the "UIBasicRes" child) and the loader that rebuilds a button from it.
#include <pugixml.hpp>

#include "80.Obj/UI/Button/NButton.h"
#include "81.Components/Clickable/Clickable.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

namespace {

// The prefix lets several rectangles share one element: "touchArea:" yields "touchArea:left",
// "touchArea:top" and so on. ReadRect finds them only under the same prefix, so the strings in
// SaveToData and CreateFromData must change together.
void WriteRect(pugi::xml_node node, const char* prefix, const TouchRect& rect) {
  const std::string p = prefix;
  node.append_attribute((p + "left").c_str()).set_value(rect.left);
  node.append_attribute((p + "top").c_str()).set_value(rect.top);
  node.append_attribute((p + "width").c_str()).set_value(rect.width);
  node.append_attribute((p + "height").c_str()).set_value(rect.height);
}

// The braced values fill TouchRect by position, so their order must follow its fields: left, top,
// width, height.
TouchRect ReadRect(pugi::xml_node node, const char* prefix) {
  const std::string p = prefix;
  return {NHelperXML::SavedFloat(node.attribute((p + "left").c_str()), 0),
          NHelperXML::SavedFloat(node.attribute((p + "top").c_str()), 0),
          NHelperXML::SavedFloat(node.attribute((p + "width").c_str()), 0),
          NHelperXML::SavedFloat(node.attribute((p + "height").c_str()), 0)};
}

}  // namespace

void NButton::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  const sButton& state = GetState();
  pugi::xml_node properties = obj_node.append_child("properties");
  // Saved as a number, so the TriggerType values are part of the save format: a 2 loads as
  // trigger_command, and renumbering the enum would change what existing saves mean.
  properties.append_attribute("triggerType").set_value(static_cast<int>(_trigger_type));
  properties.append_attribute("_ignore_trans").set_value(_ignore_trans);
  WriteRect(properties, "touchArea:", state.touch_area);
  // No separate flag is saved: the presence of these attributes is the flag. CreateFromData looks
  // for "touchAreaScreen:left", so a rectangle whose left is 0 still loads as set.
  if (state.touch_area_screen_set) WriteRect(properties, "touchAreaScreen:", state.touch_area_screen);
  properties.append_attribute("highlightCondition").set_value(NHelperXML::ToXmlText(state.highlight_condition).c_str());
  state.resources.SaveToData(properties);
}

// Rebuilds in stages: the resources are read first because Create needs the images, then the saved
// object data goes in, then the button's own properties, and the callbacks are bound last. A
// failure before the properties stage returns null, so no half-loaded button reaches the caller.
std::shared_ptr<NButton> NButton::CreateFromData(pugi::xml_node obj_node) {
  TECORE_CHECK(obj_node);
  if (!obj_node) return nullptr;
  const pugi::xml_node properties = obj_node.child("properties");
  const std::optional<UIBasicRes> resources = UIBasicRes::CreateFromData(properties);
  TECORE_CHECK(resources);
  if (!resources) return nullptr;
  std::shared_ptr<NButton> obj = Create(NHelperXML::ToTString(obj_node.attribute("name").value()), *resources);
  TECORE_CHECK(obj);
  if (!obj) return nullptr;
  if (!obj->InitFromData(obj_node)) {
    TECORE_REPORT_FAILED("obj->InitFromData(obj_node)");
    return nullptr;
  }
  sButton& state = obj->ChangeStateInPlace();
  // As saved, before the binding sets the state a new button starts in.
  const CClickable saved_clickable = state.GetComponent<CClickable>();
  // Held as a copy, since the binding below can change the picture before RestoreForcedState needs
  // this name.
  const tstring shown_image = state.GetComponent<CSpriteAnimationCtrl>().GetAnimName();
  obj->_trigger_type = static_cast<uint8_t>(NHelperXML::SavedInt(properties.attribute("triggerType"), 0));
  obj->_ignore_trans = properties.attribute("_ignore_trans").as_bool(false);
  // Replaces the area that Create took from the clicked image.
  state.touch_area = ReadRect(properties, "touchArea:");
  if (properties.attribute("touchAreaScreen:left")) {
    state.touch_area_screen = ReadRect(properties, "touchAreaScreen:");
    state.touch_area_screen_set = true;
  }
  state.highlight_condition = NHelperXML::ToTString(properties.attribute("highlightCondition").value());
  obj->BindClickableCallbacks();
  // Has to follow the binding, whose initial state would otherwise overwrite the restored one.
  obj->RestoreForcedState(saved_clickable, shown_image);
  return obj;
}

}  // namespace qor
