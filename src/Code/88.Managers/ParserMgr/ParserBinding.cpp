// ParserBinding's save attributes, written and read by the objects that keep command lines.
#include "88.Managers/ParserMgr/ParserBinding.h"

#include <pugixml.hpp>
#include <string>

#include "89.Misc/Helper_xml.h"

namespace qor {

void ParserBinding::SaveToData(pugi::xml_node node, const char* prefix) const {
  const std::string at(prefix);
  // append_attribute adds without looking for an attribute of that name, so two bindings on one
  // node need different prefixes; FromData would otherwise read the first one for both.
  node.append_attribute((at + "parser_unique_id").c_str()).set_value(unique_id);
  node.append_attribute((at + "parser_script_id").c_str()).set_value(NHelperXML::ToXmlText(script_id).c_str());
}

ParserBinding ParserBinding::FromData(pugi::xml_node node, const char* prefix) {
  const std::string at(prefix);
  ParserBinding binding;
  // A missing attribute reads as 0, the main script's id, so it needs no test of its own.
  binding.unique_id = node.attribute((at + "parser_unique_id").c_str()).as_int(0);
  binding.script_id = NHelperXML::ToTString(node.attribute((at + "parser_script_id").c_str()).as_string());
  return binding;
}

}  // namespace qor
