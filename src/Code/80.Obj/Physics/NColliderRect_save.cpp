// NColliderRect's loader: the common object part only; shape and position come back with the components.
#include <pugixml.hpp>

#include "80.Obj/Physics/NColliderRect.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

std::shared_ptr<NColliderRect> NColliderRect::CreateFromData(pugi::xml_node obj_node) {
  TECORE_CHECK(obj_node);
  if (!obj_node) return nullptr;
  auto obj = std::make_shared<NColliderRect>(NHelper::s2ws(obj_node.attribute("name").as_string()));
  if (!obj->InitFromData(obj_node)) {
    TECORE_REPORT_FAILED("obj->InitFromData(obj_node)");
    return nullptr;
  }
  return obj;
}

}  // namespace qor
