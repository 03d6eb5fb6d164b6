// ObjFromData: the steps every object class's CreateFromData starts with: the saved "obj" element checked, the
// object made from its saved name, and the common part of every object read (NObj::InitFromData).
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <source_location>

#include "89.Misc/Helper_xml.h"
#include "90.Utility/Log/Log.h"
#include "Common.h"

namespace qor {

// The name an object was saved under.
inline tstring SavedObjName(pugi::xml_node obj_node) {
  return NHelperXML::ToTString(obj_node.attribute("name").value());
}

// What a loader says when `make` gives no object: nothing more (make said why), or the failed check `obj`.
enum class NullObj { quiet, failed_check };

// `make` builds the object from the saved name. Null, after a failed check, for a missing element or a common part
// that is refused; the check names the loader's own file, line and function.
template <class Make>
auto ObjFromData(pugi::xml_node obj_node, Make&& make, NullObj null_obj = NullObj::quiet,
                 std::source_location where = std::source_location::current()) -> decltype(make(tstring())) {
  const auto report = [&where](const char* what) {
    ReportFailedCheck(what, where.file_name(), static_cast<int>(where.line()), "CreateFromData");
    DebugBreakIfFailed(false);
  };
  if (!obj_node) {
    report("obj_node");
    return nullptr;
  }
  auto obj = make(SavedObjName(obj_node));
  if (!obj) {
    if (null_obj == NullObj::failed_check) report("obj");
    return nullptr;
  }
  if (!obj->InitFromData(obj_node)) {
    report("obj->InitFromData(obj_node)");
    return nullptr;
  }
  return obj;
}

}  // namespace qor
