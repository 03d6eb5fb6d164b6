// NParticle's save element (the common object part and its life, motion, rotation, zoom and colour values under
// `properties`) and its loader.
#include <pugixml.hpp>

#include "80.Obj/00/ObjFromData.h"
#include "80.Obj/Particle/NParticle.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "88.Managers/LogMgr/LogMgr.h"

namespace qor {

namespace {

struct VectorField {
  const char* key;
  CoreMath::Vector3 NParticle::*field;
};
constexpr VectorField kVectorFields[] = {
    {"velocity", &NParticle::velocity},
    {"acceleration", &NParticle::acceleration},
    {"rotation_start", &NParticle::rotation_start},
    {"rotation_end", &NParticle::rotation_end},
    {"zoom_start", &NParticle::zoom_start},
    {"zoom_end", &NParticle::zoom_end},
};

}  // namespace

void NParticle::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  pugi::xml_node properties = obj_node.append_child("properties");
  properties.append_attribute("time_passed_ms").set_value(time_passed_ms);
  properties.append_attribute("lifetime_ms").set_value(lifetime_ms);
  for (const VectorField& vector : kVectorFields) (this->*vector.field).SaveToData(properties.append_child(vector.key));
  colour_start.SaveToData(properties.append_child("colour_start"));
  colour_end.SaveToData(properties.append_child("colour_end"));
}

std::shared_ptr<NParticle> NParticle::CreateFromData(pugi::xml_node obj_node) {
  std::shared_ptr<NParticle> obj = ObjFromData(obj_node, [](const tstring&) { return std::make_shared<NParticle>(); });
  if (!obj) return nullptr;
  // A picture that no longer loads (its loader said why) leaves the particle undrawn for the rest of its short
  // life rather than refusing the whole saved game.
  obj->has_picture = obj->GetComponent<CSpriteAnimationCtrl>().GetCurrentTextureInfo_Optional().has_value();

  const pugi::xml_node properties = obj_node.child("properties");
  obj->time_passed_ms = properties.attribute("time_passed_ms").as_float(0);
  obj->lifetime_ms = properties.attribute("lifetime_ms").as_float(0);
  for (const VectorField& vector : kVectorFields)
    if (const pugi::xml_node node = properties.child(vector.key)) (obj.get()->*vector.field).LoadFromData(node);
  if (const pugi::xml_node node = properties.child("colour_start")) obj->colour_start.LoadFromData(node);
  if (const pugi::xml_node node = properties.child("colour_end")) obj->colour_end.LoadFromData(node);
  return obj;
}

}  // namespace qor
