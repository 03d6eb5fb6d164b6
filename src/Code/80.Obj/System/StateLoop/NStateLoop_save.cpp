// NStateLoop's save element and its rebuilding on load.
#include <pugixml.hpp>

#include "80.Obj/00/ObjFromData.h"
#include "80.Obj/System/StateLoop/NStateLoop.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/Log/Log.h"

namespace qor {

// Stores the loop's four texts and its script binding as attributes of a "properties" child, and
// fills a new loop from them. Both directions must use the same attribute names, since a missing
// attribute is read as an empty text rather than reported. The loop script itself is not written
// here; a restored loop submits its line again from Update_Fixed.
void NStateLoop::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  const sStateLoop& state = GetState();
  pugi::xml_node properties = obj_node.append_child("properties");
  properties.append_attribute("parent_name").set_value(NHelperXML::ToXmlText(state.parent_name).c_str());
  properties.append_attribute("loop_cmd_filepath").set_value(NHelperXML::ToXmlText(state.loop_cmd_filepath).c_str());
  properties.append_attribute("loop_cmd_bookmark_prefix")
      .set_value(NHelperXML::ToXmlText(state.loop_cmd_bookmark_prefix).c_str());
  properties.append_attribute("state").set_value(NHelperXML::ToXmlText(state.state).c_str());
  state.bound_parser.SaveToData(properties);
}

std::shared_ptr<NStateLoop> NStateLoop::CreateFromData(pugi::xml_node obj_node) {
  // The object's common part is restored first; if that gives nothing, the loop's own fields are
  // not read.
  std::shared_ptr<NStateLoop> obj =
      ObjFromData(obj_node, [](const tstring& name) { return std::make_shared<NStateLoop>(name); });
  if (!obj) return nullptr;
  const pugi::xml_node properties = obj_node.child("properties");
  sStateLoop& state = obj->ChangeState(NStateGetMethod::PUSH);
  state.parent_name = NHelperXML::ToTString(properties.attribute("parent_name").as_string());
  state.loop_cmd_filepath = NHelperXML::ToTString(properties.attribute("loop_cmd_filepath").as_string());
  state.loop_cmd_bookmark_prefix = NHelperXML::ToTString(properties.attribute("loop_cmd_bookmark_prefix").as_string());
  state.state = NHelperXML::ToTString(properties.attribute("state").as_string());
  // Read from the same element that SaveToData passed to the binding.
  state.bound_parser = ParserBinding::FromData(properties);
  return obj;
}

}  // namespace qor
