// CTweenCtrl in save data: the "CTweenCtrl" node with the running tweens, the types the object never takes
// ("_excluded_tween_types_forced") and the timed commands ("_tween_stack", each with the script it runs for).
// Exclusions asked for now and the time waited for the next command are not saved.
#include <cmath>
#include <cstdint>
#include <pugixml.hpp>

#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

void CTweenCtrl::SaveToData(pugi::xml_node components) const {
  pugi::xml_node node = components.append_child("CTweenCtrl");
  for (const TweenInfo& tween : _tweens) tween.SaveToData(node);
  pugi::xml_node forced = node.append_child("_excluded_tween_types_forced");
  for (const TweenType type : _excluded_tween_types_forced)
    forced.append_child("val").append_attribute("val").set_value(static_cast<int>(type));
  pugi::xml_node stack = node.append_child("_tween_stack");
  for (const TimedCommand& command : _tween_stack) {
    pugi::xml_node val = stack.append_child("val");
    val.append_attribute("wait_ms").set_value(command.wait_ms);
    val.append_attribute("command").set_value(NHelperXML::ToXmlText(command.command).c_str());
    command.bound_parser.SaveToData(val);
  }
}

std::unique_ptr<CTweenCtrl> CTweenCtrl::CreateFromData(pugi::xml_node component_node) {
  if (!IsComponentNode(component_node, "CTweenCtrl", __FILE__, __LINE__)) return nullptr;
  auto ctrl = std::make_unique<CTweenCtrl>();
  for (pugi::xml_node child = component_node.first_child(); child; child = child.next_sibling()) {
    const std::string_view name = child.name();
    if (name == "TweenInfo") {
      std::unique_ptr<TweenInfo> tween = TweenInfo::CreateFromData(child);
      if (!tween) {
        TECORE_CHECK(tween);
        return nullptr;
      }
      ctrl->_tweens.push_back(std::move(*tween));
      ctrl->NoteTweenCount();
    } else if (name == "_excluded_tween_types_forced") {
      ctrl->_excluded_tween_types_forced.clear();
      for (pugi::xml_node val = child.first_child(); val; val = val.next_sibling())
        ctrl->_excluded_tween_types_forced.insert(
            static_cast<TweenType>(static_cast<uint8_t>(NHelperXML::SavedInt(val.attribute("val"), 0))));
    } else if (name == "_tween_stack") {
      ctrl->_tween_stack.clear();
      for (pugi::xml_node val = child.first_child(); val; val = val.next_sibling()) {
        // A wait that is not a finite, non-negative time runs at the next frame.
        const float wait_ms = NHelperXML::SavedFloat(val.attribute("wait_ms"), 0);
        ctrl->_tween_stack.push_back({std::isfinite(wait_ms) && wait_ms >= 0 ? wait_ms : 0.0f,
                                      NHelperXML::ToTString(val.attribute("command").as_string()),
                                      ParserBinding::FromData(val)});
      }
    }
  }
  return ctrl;
}

}  // namespace qor
