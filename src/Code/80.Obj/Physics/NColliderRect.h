// NColliderRect: the invisible object that carries a collision shape (a rectangle or a sphere) for the collider
// manager. Made by the physics commands, which place, parent and group it; saved like any object.
#pragma once

#include <memory>

#include "80.Obj/00/StateObj.h"

namespace qor {

struct sColliderRect : NState_Abstract {
  // Node, tween controller (every tween type accepted), transform and collider, in this order.
  sColliderRect();
};

class NColliderRect : public StateObj<sColliderRect> {
 public:
  explicit NColliderRect(const tstring& name) : StateObj<sColliderRect>(NType::collider_rect, name) {}

  // A rectangle collider of width x height pixels.
  static std::shared_ptr<NColliderRect> CreateRect(const tstring& name, int width, int height);
  // A sphere collider of the radius, at layer value 0.
  static std::shared_ptr<NColliderRect> CreateSphere(const tstring& name, float radius);
  // The object rebuilt from its save element (its collider comes from the component element); null (a failed
  // check) when it cannot be.
  static std::shared_ptr<NColliderRect> CreateFromData(pugi::xml_node obj_node);

  void Update() override;
  // Never drawn: the outline comes from the collider's own debug drawing.
  void Render() override {}
};

}  // namespace qor
