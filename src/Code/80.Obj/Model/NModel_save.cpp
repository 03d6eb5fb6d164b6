// NModel's save element (the common part and the model's `filepath`) and its loader.
#include <pugixml.hpp>

#include "80.Obj/00/ObjFromData.h"
#include "80.Obj/Model/NModel.h"
#include "81.Components/Buffers/ModelBuffer/ModelBuffer.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

// Writes the model's path below the common object part and rebuilds the model from it through
// Create, so loading follows the same path as making a new one. A model without a buffer saves an
// empty path, which Create refuses on loading.
void NModel::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  pugi::xml_node properties = obj_node.append_child("properties");
  const tstring path = _model_buffer ? _model_buffer->getFilepathFromQorRoot() : tstring();
  properties.append_attribute("filepath").set_value(NHelper::ws2s(path).c_str());
}

std::shared_ptr<NModel> NModel::CreateFromData(pugi::xml_node obj_node) {
  return ObjFromData(
      obj_node,
      [&](const tstring& name) {
        // A missing attribute reads as an empty string, so it fails like an empty path.
        return Create(name, NHelper::s2ws(obj_node.child("properties").attribute("filepath").as_string()));
      },
      NullObj::failed_check);
}

}  // namespace qor
