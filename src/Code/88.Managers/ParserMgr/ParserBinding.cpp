// ParserBinding's save attributes, written and read by the objects that keep command lines.
#include "88.Managers/ParserMgr/ParserBinding.h"

#include <pugixml.hpp>

#include "89.Misc/Helper_xml.h"

namespace qor {

void ParserBinding::SaveToData(pugi::xml_node node) const {
  node.append_attribute("parser_unique_id").set_value(unique_id);
  node.append_attribute("parser_script_id").set_value(NHelperXML::ToXmlText(script_id).c_str());
}

ParserBinding ParserBinding::FromData(pugi::xml_node node) {
  ParserBinding binding;
  binding.unique_id = node.attribute("parser_unique_id").as_int(0);
  binding.script_id = NHelperXML::ToTString(node.attribute("parser_script_id").as_string());
  return binding;
}

}  // namespace qor
