// NColliderRect's starting components and its two factories.
#include "80.Obj/Physics/NColliderRect.h"

#include "81.Components/Collider/Collider.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"

namespace qor {

sColliderRect::sColliderRect() {
  AddComponent<CTweenCtrl>().SetExcludedTweenTypes({});
  AddComponent<CTransform>();
  AddComponent<CCollider>();
}

// Fills the collider in the new object's current state before the caller gets it. Width and height
// are stored as given, and the transform is left as the constructor made it.
std::shared_ptr<NColliderRect> NColliderRect::CreateRect(const tstring& name, int width, int height) {
  auto obj = std::make_shared<NColliderRect>(name);
  CCollider::Data& data = obj->ChangeStateInPlace().GetComponent<CCollider>().GetData();
  data.shape = ColliderType::rect;
  data.size = {width, height};
  return obj;
}

// Differs from CreateRect in that it also sets the layer value on the transform. Only the radius
// is written, so the collider's size keeps its initial value.
std::shared_ptr<NColliderRect> NColliderRect::CreateSphere(const tstring& name, float radius) {
  auto obj = std::make_shared<NColliderRect>(name);
  sColliderRect& state = obj->ChangeStateInPlace();
  state.GetComponent<CTransform>().setQorR(0);
  CCollider::Data& data = state.GetComponent<CCollider>().GetData();
  data.shape = ColliderType::sphere;
  data.radius = radius;
  return obj;
}

void NColliderRect::Update() {
  UpdateState();
  GetState().GetComponent<CTransform>();
}

}  // namespace qor
