// NModel's save element (the common part and the model's `filepath`) and its loader.
#include <pugixml.hpp>

#include "80.Obj/Model/NModel.h"
#include "81.Components/Buffers/ModelBuffer/ModelBuffer.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

void NModel::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  pugi::xml_node properties = obj_node.append_child("properties");
  const tstring path = _model_buffer ? _model_buffer->getFilepathFromQorRoot() : tstring();
  properties.append_attribute("filepath").set_value(NHelper::ws2s(path).c_str());
}

std::shared_ptr<NModel> NModel::CreateFromData(pugi::xml_node obj_node) {
  TECORE_CHECK(obj_node);
  if (!obj_node) return nullptr;
  std::shared_ptr<NModel> obj = Create(NHelper::s2ws(obj_node.attribute("name").as_string()),
                                       NHelper::s2ws(obj_node.child("properties").attribute("filepath").as_string()));
  TECORE_CHECK(obj);
  if (!obj) return nullptr;
  if (!obj->InitFromData(obj_node)) {
    TECORE_REPORT_FAILED("obj->InitFromData(obj_node)");
    return nullptr;
  }
  return obj;
}

}  // namespace qor
