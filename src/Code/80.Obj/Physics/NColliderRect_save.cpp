// NColliderRect's loader: the common object part only; shape and position come back with the components.
#include <pugixml.hpp>

#include "80.Obj/00/ObjFromData.h"
#include "80.Obj/Physics/NColliderRect.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

std::shared_ptr<NColliderRect> NColliderRect::CreateFromData(pugi::xml_node obj_node) {
  return ObjFromData(obj_node, [](const tstring& name) { return std::make_shared<NColliderRect>(name); });
}

}  // namespace qor
