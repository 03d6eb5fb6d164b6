// NEmpty's loader: the common object part only.
#include <pugixml.hpp>

#include "80.Obj/Empty/Empty.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

std::shared_ptr<NEmpty> NEmpty::CreateFromData(pugi::xml_node obj_node) {
  TECORE_CHECK(obj_node);
  if (!obj_node) return nullptr;
  std::shared_ptr<NEmpty> obj = Create(NHelper::s2ws(obj_node.attribute("name").as_string()));
  TECORE_CHECK(obj);
  if (!obj) return nullptr;
  if (!obj->InitFromData(obj_node)) {
    TECORE_REPORT_FAILED("obj->InitFromData(obj_node)");
    return nullptr;
  }
  return obj;
}

}  // namespace qor
