// NLight's save element (the common part and an empty `properties`) and its loader.
#include <pugixml.hpp>

#include "80.Obj/00/ObjFromData.h"
#include "80.Obj/Lights/NLight.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

void NLight::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  obj_node.append_child("properties");
}

std::shared_ptr<NLight> NLight::CreateFromData(pugi::xml_node obj_node) {
  return ObjFromData(obj_node, [](const tstring& name) { return std::make_shared<NLight>(name); });
}

}  // namespace qor
