// NNineCG's save element: the common object part, then its start size and cuts under `properties`, from which
// the loader rebuilds the program.
#include <pugixml.hpp>

#include "80.Obj/00/ObjFromData.h"
#include "80.Obj/Effects/NineCG/NNineCG.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

namespace {

void WritePair(pugi::xml_node properties, const char* name, const CoreMath::Vector2<int>& value) {
  pugi::xml_node node = properties.append_child(name);
  node.append_attribute("x").set_value(value.x);
  node.append_attribute("y").set_value(value.y);
}

CoreMath::Vector2<int> ReadPair(pugi::xml_node properties, const char* name) {
  const pugi::xml_node node = properties.child(name);
  return {node.attribute("x").as_int(0), node.attribute("y").as_int(0)};
}

}  // namespace

void NNineCG::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  const sNineCG& state = GetState();
  pugi::xml_node properties = obj_node.append_child("properties");
  WritePair(properties, "start_size", state.start_size);
  WritePair(properties, "x_cuts", state.x_cuts);
  WritePair(properties, "y_cuts", state.y_cuts);
}

std::shared_ptr<NNineCG> NNineCG::CreateFromData(pugi::xml_node obj_node) {
  std::shared_ptr<NNineCG> obj =
      ObjFromData(obj_node, [](const tstring& name) { return std::make_shared<NNineCG>(name); });
  if (!obj) return nullptr;
  // The restored picture carries the start size as its render size; the cuts are checked against it again.
  const pugi::xml_node properties = obj_node.child("properties");
  if (!obj->Setup(ReadPair(properties, "x_cuts"), ReadPair(properties, "y_cuts"), ReadPair(properties, "start_size")))
    return nullptr;
  return obj;
}

}  // namespace qor
