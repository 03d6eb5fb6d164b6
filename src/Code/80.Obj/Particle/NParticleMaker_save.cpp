// NParticleMaker's save element (the common object part and its ranges under `properties`) and its loader. The
// particles are saved and loaded by the object manager as the maker's children.
#include <pugixml.hpp>

#include "80.Obj/00/ObjFromData.h"
#include "80.Obj/Particle/NParticleMaker.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

namespace {

// Pairs a save attribute's name with a pointer to the float member it stands for. SaveToData and
// CreateFromData walk the same table, so a row added here is both written and read, and the two
// can't disagree on a name.
struct FloatField {
  const char* key;
  float sParticleMaker::*field;
};
// The keys are part of the save format: after a key is renamed, a save written with the old one
// loads that value as 0.
constexpr FloatField kFloatFields[] = {
    {"spawn_delay_min_ms", &sParticleMaker::spawn_delay_min_ms},
    {"spawn_delay_max_ms", &sParticleMaker::spawn_delay_max_ms},
    {"lifetime_min_ms", &sParticleMaker::lifetime_min_ms},
    {"lifetime_max_ms", &sParticleMaker::lifetime_max_ms},
};

// The same pairing for vectors. Each one gets a child element of its own under `properties`, not
// an attribute, because Vector3 writes and reads itself through a node.
struct VectorField {
  const char* key;
  CoreMath::Vector3 sParticleMaker::*field;
};
// A vector whose element is missing from a save keeps what the state already holds, so the zoom
// ranges stay at their starting 100 and don't drop to 0.
constexpr VectorField kVectorFields[] = {
    {"pos_range_min", &sParticleMaker::pos_range_min},
    {"pos_range_max", &sParticleMaker::pos_range_max},
    {"rotation_range_min", &sParticleMaker::rotation_range_min},
    {"rotation_range_max", &sParticleMaker::rotation_range_max},
    {"rotation_range_end_min", &sParticleMaker::rotation_range_end_min},
    {"rotation_range_end_max", &sParticleMaker::rotation_range_end_max},
    {"zoom_range_min", &sParticleMaker::zoom_range_min},
    {"zoom_range_max", &sParticleMaker::zoom_range_max},
    {"zoom_range_end_min", &sParticleMaker::zoom_range_end_min},
    {"zoom_range_end_max", &sParticleMaker::zoom_range_end_max},
    {"velocity_range_min", &sParticleMaker::velocity_range_min},
    {"velocity_range_max", &sParticleMaker::velocity_range_max},
    {"acceleration", &sParticleMaker::acceleration},
};

struct ColourField {
  const char* key;
  CoreMath::Colour sParticleMaker::*field;
};
constexpr ColourField kColourFields[] = {
    {"colour_range_start_min", &sParticleMaker::colour_range_start_min},
    {"colour_range_start_max", &sParticleMaker::colour_range_start_max},
    {"colour_range_end_min", &sParticleMaker::colour_range_end_min},
    {"colour_range_end_max", &sParticleMaker::colour_range_end_max},
};

}  // namespace

// Writes the common object part first, then the ranges of the current state only. The drawn pause
// and the time gathered towards it are left out, and CreateFromData does not set them either.
void NParticleMaker::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  const sParticleMaker& state = GetState();
  pugi::xml_node properties = obj_node.append_child("properties");
  // The name is a wide string and pugixml takes narrow text here, so it is converted, and s2ws
  // turns it back on loading. The attribute copies the text, so the temporary may end with this
  // statement.
  properties.append_attribute("filepath_or_anim_name").set_value(NHelper::ws2s(state.filepath_or_anim_name).c_str());
  for (const FloatField& value : kFloatFields) properties.append_attribute(value.key).set_value(state.*value.field);
  properties.append_attribute("count_max").set_value(state.count_max);
  // The brackets are needed: without them the call would bind to `vector.field` before the member
  // pointer is applied to the state.
  for (const VectorField& vector : kVectorFields) (state.*vector.field).SaveToData(properties.append_child(vector.key));
  for (const ColourField& colour : kColourFields) (state.*colour.field).SaveToData(properties.append_child(colour.key));
}

std::shared_ptr<NParticleMaker> NParticleMaker::CreateFromData(pugi::xml_node obj_node) {
  std::shared_ptr<NParticleMaker> obj =
      ObjFromData(obj_node, [](const tstring& name) { return std::make_shared<NParticleMaker>(name); });
  if (!obj) return nullptr;
  sParticleMaker& state = obj->ChangeStateInPlace();
  // Without a `properties` element this is pugixml's empty node, which can still be queried: the
  // name comes back empty, the numbers 0, and the vectors and colours stay as they were.
  const pugi::xml_node properties = obj_node.child("properties");
  state.filepath_or_anim_name = NHelper::s2ws(properties.attribute("filepath_or_anim_name").as_string());
  // Unlike the vectors below, a missing number is overwritten with 0, not left alone.
  for (const FloatField& value : kFloatFields) state.*value.field = properties.attribute(value.key).as_float(0);
  state.count_max = properties.attribute("count_max").as_int(0);
  for (const VectorField& vector : kVectorFields)
    if (const pugi::xml_node node = properties.child(vector.key)) (state.*vector.field).LoadFromData(node);
  for (const ColourField& colour : kColourFields)
    if (const pugi::xml_node node = properties.child(colour.key)) (state.*colour.field).LoadFromData(node);
  return obj;
}

}  // namespace qor
