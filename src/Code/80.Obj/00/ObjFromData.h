// ObjFromData: the steps every object class's CreateFromData starts with: the saved "obj" element checked, the
// object made from its saved name, and the common part of every object read (NObj::InitFromData).
#pragma once

#include <memory>
#include <pugixml.hpp>

#include "89.Misc/Helper_xml.h"
#include "90.Utility/Log/Log.h"
#include "Common.h"

namespace qor {

// The name an object was saved under.
inline tstring SavedObjName(pugi::xml_node obj_node) {
  return NHelperXML::ToTString(obj_node.attribute("name").value());
}

// `make` builds the object from the saved name (null when it cannot; it says why). Null, after a failed check, for
// a missing element or a common part that is refused.
template <class Make>
auto ObjFromData(pugi::xml_node obj_node, Make&& make) -> decltype(make(tstring())) {
  TECORE_CHECK(obj_node);
  if (!obj_node) return nullptr;
  auto obj = make(SavedObjName(obj_node));
  if (!obj) return nullptr;
  if (!obj->InitFromData(obj_node)) {
    TECORE_REPORT_FAILED("obj->InitFromData(obj_node)");
    return nullptr;
  }
  return obj;
}

}  // namespace qor
