// NFlowCG's save element: the common object part, then its direction, speed and scroll time under `properties`.
#include <cmath>
#include <pugixml.hpp>

#include "80.Obj/00/ObjFromData.h"
#include "80.Obj/Effects/FlowCG/NFlowCG.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

void NFlowCG::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  const sFlowCG& state = GetState();
  pugi::xml_node properties = obj_node.append_child("properties");
  properties.append_attribute("direction").set_value(state.direction);
  properties.append_attribute("move_units_per_second").set_value(state.move_units_per_second);
  properties.append_attribute("_time_passed_ms").set_value(_time_passed_ms);
}

std::shared_ptr<NFlowCG> NFlowCG::CreateFromData(pugi::xml_node obj_node) {
  std::shared_ptr<NFlowCG> obj =
      ObjFromData(obj_node, [](const tstring& name) { return std::make_shared<NFlowCG>(name); });
  if (!obj) return nullptr;
  // Without its picture (the component loader said why) the flow would draw nothing: it is left out.
  if (!obj->GetState().GetComponent<CSpriteAnimationCtrl>().GetCurrentTextureInfo_Optional()) {
    TECORE_REPORT_FAILED("obj->InitFromData(obj_node)");
    return nullptr;
  }
  const pugi::xml_node properties = obj_node.child("properties");
  sFlowCG& state = obj->ChangeStateInPlace();
  // A number that is not finite (a damaged save) reads as 0.
  auto finite = [](float value) { return std::isfinite(value) ? value : 0.0f; };
  state.direction = properties.attribute("direction").as_int(0);
  state.move_units_per_second = finite(properties.attribute("move_units_per_second").as_float(0));
  obj->_time_passed_ms = finite(properties.attribute("_time_passed_ms").as_float(0));
  return obj;
}

}  // namespace qor
