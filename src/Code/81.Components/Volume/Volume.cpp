// CVolume's save node "CVolume".
#include "81.Components/Volume/Volume.h"

#include <pugixml.hpp>

#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

void CVolume::SaveToData(pugi::xml_node components) const {
  components.append_child("CVolume").append_attribute("val").set_value(val);
}

// Reads back the one "val" attribute SaveToData writes; the fallback passed for it is 0, the value
// a default-made CVolume has. An element of another name gives null.
std::unique_ptr<CVolume> CVolume::CreateFromData(pugi::xml_node component_node) {
  if (!IsComponentNode(component_node, "CVolume", __FILE__, __LINE__)) return nullptr;
  return std::make_unique<CVolume>(NHelperXML::SavedFloat(component_node.attribute("val"), 0));
}

}  // namespace qor
