// CClickable's save node "CClickable": the states, the forced state, the three commands, the least alpha and the
// scripts the commands run for.
#include <pugixml.hpp>

#include "81.Components/Clickable/Clickable.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

// States go out as their enum numbers, so renumbering State changes what existing saves mean. The
// attribute names and the three binding prefixes must match those CreateFromData reads.
void CClickable::SaveToData(pugi::xml_node components) const {
  pugi::xml_node node = components.append_child("CClickable");
  node.append_attribute("state").set_value(static_cast<int>(data.state));
  node.append_attribute("state_prev").set_value(static_cast<int>(data.state_prev));
  // Written only while a state is forced; on loading, the missing attribute is what leaves the
  // optional empty.
  if (data.state_forced) node.append_attribute("state_forced").set_value(static_cast<int>(*data.state_forced));
  node.append_attribute("on_touch_start_qor_command")
      .set_value(NHelperXML::ToXmlText(data.on_touch_start_qor_command).c_str());
  node.append_attribute("on_touch_exit_qor_command")
      .set_value(NHelperXML::ToXmlText(data.on_touch_exit_qor_command).c_str());
  node.append_attribute("on_clicked_up_qor_command")
      .set_value(NHelperXML::ToXmlText(data.on_clicked_up_qor_command).c_str());
  node.append_attribute("touch_min_alpha").set_value(data.touch_min_alpha);
  data.on_touch_start_bound.SaveToData(node, "on_touch_start_");
  data.on_touch_exit_bound.SaveToData(node, "on_touch_exit_");
  data.on_clicked_up_bound.SaveToData(node, "on_clicked_up_");
}

std::unique_ptr<CClickable> CClickable::CreateFromData(pugi::xml_node component_node) {
  // A node that fails this check gives nullptr, so the caller must be ready for no component.
  if (!IsComponentNode(component_node, "CClickable", __FILE__, __LINE__)) return nullptr;
  auto clickable = std::make_unique<CClickable>();
  Data& data = clickable->GetData();
  // A state byte outside the five states reads as untouched.
  const auto state_of = [](int value) {
    // The range is tested on the int, before the cast: State is one byte wide, so 258 would
    // otherwise wrap to 2 and load as clicked.
    return value >= 0 && value <= 4 ? static_cast<State>(value) : State::untouched;
  };
  // The fields are set directly, not through SetState, so loading runs no callback and issues no
  // command.
  data.state = state_of(NHelperXML::SavedInt(component_node.attribute("state"), 0));
  data.state_prev = state_of(NHelperXML::SavedInt(component_node.attribute("state_prev"), 0));
  // A forced value out of range still forces the object, to untouched, and UpdateInput then reads
  // no input for it.
  if (pugi::xml_attribute forced = component_node.attribute("state_forced"))
    data.state_forced = state_of(NHelperXML::SavedInt(forced));
  // SetCommand is not used here because it would bind the line to the script current during
  // loading; the saved bindings are read further down.
  data.on_touch_start_qor_command =
      NHelperXML::ToTString(component_node.attribute("on_touch_start_qor_command").value());
  data.on_touch_exit_qor_command = NHelperXML::ToTString(component_node.attribute("on_touch_exit_qor_command").value());
  data.on_clicked_up_qor_command = NHelperXML::ToTString(component_node.attribute("on_clicked_up_qor_command").value());
  data.touch_min_alpha = static_cast<float>(NHelperXML::SavedInt(component_node.attribute("touch_min_alpha"), 0));
  data.on_touch_start_bound = ParserBinding::FromData(component_node, "on_touch_start_");
  data.on_touch_exit_bound = ParserBinding::FromData(component_node, "on_touch_exit_");
  data.on_clicked_up_bound = ParserBinding::FromData(component_node, "on_clicked_up_");
  return clickable;
}

}  // namespace qor
