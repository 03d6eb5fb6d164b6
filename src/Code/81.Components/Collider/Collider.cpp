// CCollider's world shapes and debug outline.
#include "81.Components/Collider/Collider.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "80.Obj/00/StateObj.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"

namespace qor {

namespace {

// The owner's current transform; a failed check and nullptr when there is no owner or it holds none.
const CTransform* OwnerTransform(const CCollider& collider) {
  // The container is tested first, so a collider that is not attached to an object ends in the
  // failed check below.
  const NObj* obj = collider.HasContainer() ? collider.GetContainer()->GetOwnerObj() : nullptr;
  if (obj == nullptr) {
    TECORE_REPORT_FAILED("obj");
    return nullptr;
  }
  const CTransform* transform = obj->GetAbstractState().FindComponent<CTransform>();
  if (transform == nullptr) TECORE_REPORT_FAILED("state.HasComponent<CTransform>()");
  return transform;
}

// How much larger than its own zoom the object is drawn on one axis: the parents' scale and the scale
// multiplier. A zoom of 0 leaves nothing to divide by and counts as no size.
float AxisScaleWithoutOwnZoom(const glm::mat4& world, int axis, float own_percent) {
  // A column of the matrix is where that local axis ends up, so its length is the scale on the
  // axis whatever the rotation; the translation sits in column 3 and plays no part.
  const glm::vec4& basis = world[axis];
  const float world_scale = std::sqrt(basis.x * basis.x + basis.y * basis.y + basis.z * basis.z);
  // Zoom is in percent. With a parent scale of 2 and an own zoom of 50 the column length is 1.0,
  // and 1.0 / 0.5 gives back the 2.
  const float own = own_percent / 100.0f;
  if (own == 0.0f || !std::isfinite(own)) return 0.0f;
  const float factor = std::fabs(world_scale / own);
  // Dividing by a tiny zoom can overflow to infinity, which also counts as no size.
  return std::isfinite(factor) ? factor : 0.0f;
}

// Truncation that keeps out-of-range values defined.
int32_t TruncToInt(float value) {
  // NaN and both infinities give 0 rather than a limit.
  if (!std::isfinite(value)) return 0;
  // 2147483520 is the largest float below 2^31. INT32_MAX itself has no float form and would round
  // up to 2^31, which the cast cannot hold.
  if (value >= 2147483520.0f) return INT32_MAX;
  if (value <= -2147483520.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace

// Any shape but the two rectangles is a failed check and gives a default WorldRect, as does a
// missing owner or transform.
CCollider::WorldRect CCollider::getCollisionRectWorld() const {
  if (data.shape != ColliderType::rect && data.shape != ColliderType::rect_tile) {
    TECORE_REPORT_FAILED("GetData().shape == ColliderType::rect || GetData().shape == ColliderType::rect_tile");
    return {};
  }
  const CTransform* transform = OwnerTransform(*this);
  if (transform == nullptr) return {};

  // The centre of the owner moved by the offset, read without moving the owner.
  const CoreMath::Vector3 centre =
      data.rect_offset.x == 0 && data.rect_offset.y == 0
          ? transform->GetWorldCentre()
          : transform->WorldCentreUnder(transform->WorldMatrixMovedBy(
                {static_cast<float>(data.rect_offset.x), static_cast<float>(data.rect_offset.y)}));

  // The offset moves the centre only; the size is measured on the owner's unmoved world matrix.
  return RectAbout(centre, transform->GetTransformWorld(), transform->GetScale());
}

// Places the rectangle for a world matrix the caller supplies, without rect_offset and without a
// shape check. The matrix must include the transform's own zoom, since RectAbout divides that zoom
// out again.
CCollider::WorldRect CCollider::CentredRectUnder(const CTransform& transform, const glm::mat4& world) const {
  return RectAbout(transform.WorldCentreUnder(world), world, transform.GetScale());
}

// The rectangle stays parallel to the axes even when the owner is rotated, because only column
// lengths enter it. The owner's own zoom does not resize it: size 100 at zoom 200 without a parent
// scale has column length 2, factor 2 / 2 = 1 and width 100.
CCollider::WorldRect CCollider::RectAbout(const CoreMath::Vector3& centre, const glm::mat4& world,
                                          const CoreMath::Vector3& own_scale) const {
  const int32_t width = TruncToInt(AxisScaleWithoutOwnZoom(world, 0, own_scale.x) * static_cast<float>(data.size.x));
  const int32_t height = TruncToInt(AxisScaleWithoutOwnZoom(world, 1, own_scale.y) * static_cast<float>(data.size.y));
  WorldRect result;
  result.centre = centre;
  // Half the size in whole units (an odd size rounds down).
  const int32_t half_width = width / 2;
  const int32_t half_height = height / 2;
  // The corner is cut toward zero, not down: centre 10.5 with width 30 gives 10.5 - 15 = -4.5,
  // stored as -4. The exact centre is kept beside it in the result.
  result.rect = {TruncToInt(centre.x - static_cast<float>(half_width)),
                 TruncToInt(centre.y - static_cast<float>(half_height)), width, height};
  return result;
}

// The sphere sits on the owner's centre; rect_offset is not applied to it.
CCollider::WorldSphere CCollider::getCollisionRadiusWorld() const {
  if (data.shape != ColliderType::sphere) {
    TECORE_REPORT_FAILED("GetData().shape == ColliderType::sphere");
    return {};
  }
  const CTransform* transform = OwnerTransform(*this);
  if (transform == nullptr) return {};
  const glm::mat4& world = transform->GetTransformWorld();
  WorldSphere result;
  // One radius has to serve all directions, so the x axis alone sets the scale; a parent stretched
  // only in y leaves it unchanged.
  result.radius = AxisScaleWithoutOwnZoom(world, 0, transform->GetScale().x) * data.radius;
  result.centre = transform->GetWorldCentre();
  return result;
}

// Draws nothing without a camera or render manager, or for a shape that is neither a rectangle nor
// a sphere.
void CCollider::RenderDebug() const {
  if (!CCameraMgr::Exists() || !CRenderMgr::Exists()) return;
  if (data.shape == ColliderType::rect || data.shape == ColliderType::rect_tile) {
    // The outline is built from the whole-number rectangle, so it shows the truncated bounds: x -4
    // and width 30 put its middle at 11, even if the exact centre was 10.5.
    const ColliderRect r = getCollisionRectWorld().rect;
    glm::mat4 model = CCameraMgr::GetInstance().GetCameraTransformMatrix(CameraRelationship::view2D);
    model = glm::translate(model, glm::vec3(static_cast<float>(r.x) + static_cast<float>(r.w) * 0.5f,
                                            static_cast<float>(r.y) + static_cast<float>(r.h) * 0.5f, 0.0f));
    // Scaling comes after the translation in code so that it acts on the shape first; swapped, the
    // position would be multiplied by the size too.
    model = glm::scale(model, glm::vec3(static_cast<float>(r.w), static_cast<float>(r.h), 10.0f));
    CRenderMgr::GetInstance().RenderColliderRect(model);
  } else if (data.shape == ColliderType::sphere) {
    const WorldSphere sphere = getCollisionRadiusWorld();
    // Unlike the rectangle, which is placed at depth 0 under the view2D matrix, the sphere keeps
    // its centre's z and uses the matrix for no camera relationship.
    glm::mat4 model = CCameraMgr::GetInstance().GetCameraTransformMatrix(CameraRelationship::none);
    model = glm::translate(model, glm::vec3(sphere.centre.x, sphere.centre.y, sphere.centre.z));
    model = glm::scale(model, glm::vec3(sphere.radius));
    CRenderMgr::GetInstance().RenderColliderSphere(model);
  }
}

}  // namespace qor
