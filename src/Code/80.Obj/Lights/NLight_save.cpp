// NLight's save element (the common part and an empty `properties`) and its loader.
#include <pugixml.hpp>

#include "80.Obj/Lights/NLight.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

void NLight::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  obj_node.append_child("properties");
}

std::shared_ptr<NLight> NLight::CreateFromData(pugi::xml_node obj_node) {
  TECORE_CHECK(obj_node);
  if (!obj_node) return nullptr;
  auto obj = std::make_shared<NLight>(NHelper::s2ws(obj_node.attribute("name").as_string()));
  if (!obj->InitFromData(obj_node)) {
    TECORE_REPORT_FAILED("obj->InitFromData(obj_node)");
    return nullptr;
  }
  return obj;
}

}  // namespace qor
