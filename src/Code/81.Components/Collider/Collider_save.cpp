// CCollider's save node "CCollider": shape, flags, group, radius and judgement as attributes, size and offset
// as child elements.
#include <pugixml.hpp>

#include "81.Components/Collider/Collider.h"

namespace qor {

// Enumerators are stored as their integer values, so renumbering ColliderType or
// JudgeCollisionType would change what existing saves mean. Attribute and child names must match
// those CreateFromData reads.
void CCollider::SaveToData(pugi::xml_node components) const {
  pugi::xml_node node = components.append_child("CCollider");
  node.append_attribute("shape").set_value(static_cast<int>(data.shape));
  node.append_attribute("active").set_value(data.active);
  node.append_attribute("group_id").set_value(data.group_id);
  node.append_attribute("radius").set_value(data.radius);
  node.append_attribute("accept_collision_type").set_value(static_cast<int>(data.accept_collision_type));
  node.append_attribute("prevent_entry").set_value(data.prevent_entry);
  data.size.SaveToData(node.append_child("size"));
  data.rect_offset.SaveToData(node.append_child("rect_offset"));
}

// Starts from a default collider and overwrites each field of its Data. An absent attribute takes
// the fallback given here, not the struct's initial value: without "active" the collider loads
// inactive, though a newly built one is active.
std::unique_ptr<CCollider> CCollider::CreateFromData(pugi::xml_node component_node) {
  if (!IsComponentNode(component_node, "CCollider", __FILE__, __LINE__)) return nullptr;
  auto collider = std::make_unique<CCollider>();
  Data& data = collider->GetData();
  // The stored number is cast straight to the enum: 2 loads as sphere, and an absent attribute
  // gives 0, a plain rect.
  data.shape = static_cast<ColliderType>(component_node.attribute("shape").as_int(0));
  data.active = component_node.attribute("active").as_bool(false);
  data.group_id = component_node.attribute("group_id").as_uint(0);
  data.size.LoadFromData(component_node.child("size"));
  data.rect_offset.LoadFromData(component_node.child("rect_offset"));
  data.radius = component_node.attribute("radius").as_float(0);
  data.accept_collision_type =
      static_cast<JudgeCollisionType>(component_node.attribute("accept_collision_type").as_int(0));
  data.prevent_entry = component_node.attribute("prevent_entry").as_bool(false);
  return collider;
}

}  // namespace qor
