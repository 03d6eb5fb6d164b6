// NEmpty's loader: the common object part only.
#include <pugixml.hpp>

#include "80.Obj/00/ObjFromData.h"
#include "80.Obj/Empty/Empty.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

std::shared_ptr<NEmpty> NEmpty::CreateFromData(pugi::xml_node obj_node) {
  return ObjFromData(
      obj_node, [](const tstring& name) { return Create(name); }, NullObj::failed_check);
}

}  // namespace qor
