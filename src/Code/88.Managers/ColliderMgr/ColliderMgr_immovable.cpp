// Stopping at immovable colliders: which prevent-entry colliders a collider overlaps, how far it must move to
// leave each, and the one offset a position tween applies. Called by the tween manager while it moves objects.
#include <cmath>
#include <cstdlib>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/StateObj.h"
#include "88.Managers/ColliderMgr/ColliderMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"

namespace qor {

namespace {

// Lives only while CheckImmovableCollision runs. The name is a pointer to the string GetName
// returns by reference, not a copy, so a contact must be used while its object still exists.
struct ImmovableContact {
  const tstring* name = nullptr;
  int32_t group_id = 0;
  CoreMath::Vector3 centre{0, 0, 0};
  // Sizes without sign, for rects only; sphere contacts leave this at zero.
  CoreMath::Vector3 overlap{0, 0, 0};
};

// The obstacle's collider when the object runs and its collider is an active prevent-entry one of the shape.
const CCollider* ObstacleCollider(NObj& obj, ColliderType shape) {
  if (obj.GetRunState() != NRunState::running) return nullptr;
  const CCollider* collider = obj.GetAbstractState().FindComponent<CCollider>();
  if (collider == nullptr) return nullptr;
  const CCollider::Data& data = collider->GetData();
  // The shapes must be equal, so a rect is never tested against a sphere.
  return data.active && data.prevent_entry && data.shape == shape ? collider : nullptr;
}

}  // namespace

// The overlap on an axis is the smaller far edge minus the larger near edge. For x 0 w 10 against
// x 7 w 10 that is min(10, 17) - max(0, 7) = 3. A negative result on either axis means the rects
// are apart; 0 means the edges touch, which still counts as an overlap and returns a value.
std::optional<std::pair<int32_t, int32_t>> GetRectOverlap(const ColliderRect& a, const ColliderRect& b) {
  // Summed in 64 bits, because x + w can pass the int32_t range for a rect far from the origin.
  const int64_t width = std::min<int64_t>(int64_t{a.x} + a.w, int64_t{b.x} + b.w) - std::max<int64_t>(a.x, b.x);
  const int64_t height = std::min<int64_t>(int64_t{a.y} + a.h, int64_t{b.y} + b.h) - std::max<int64_t>(a.y, b.y);
  if (width < 0 || height < 0) return std::nullopt;
  return std::pair<int32_t, int32_t>{static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX)),
                                     static_cast<int32_t>(std::min<int64_t>(height, INT32_MAX))};
}

// Scans the candidates of the mover's own shape and gathers contacts, which go to AddPair only
// after the scan. Push-outs come from rects alone: a sphere records its contacts but returns an
// empty list, and other shapes do neither.
std::vector<CoreMath::Vector3> CColliderMgr::CheckImmovableCollision(const tstring& name, const CCollider& collider,
                                                                     const tstring& screenspace_name) {
  std::vector<CoreMath::Vector3> push_outs;
  std::vector<ImmovableContact> contacts;
  CoreMath::Vector3 mover_centre{0, 0, 0};
  const ColliderType shape = collider.GetData().shape;

  if (shape == ColliderType::rect) {
    const CCollider::WorldRect mover = collider.getCollisionRectWorld();
    mover_centre = mover.centre;
    for (const std::shared_ptr<NObj>& obj : _collision_candidates) {
      // A null candidate ends the scan: the caller gets the push-outs found so far, and no pair is
      // added for this call.
      if (!obj) {
        TECORE_REPORT_FAILED("collider_obj");
        return push_outs;
      }
      const CCollider* obstacle = ObstacleCollider(*obj, ColliderType::rect);
      if (obstacle == nullptr) continue;
      const CCollider::WorldRect other = obstacle->getCollisionRectWorld();
      // The mover's own collider is among the candidates too.
      if (other.rect == mover.rect) continue;
      const auto overlap = GetRectOverlap(mover.rect, other.rect);
      if (!overlap) continue;
      // The sign points away from the obstacle's origin. A mover at x 0 w 10 against an obstacle
      // at x 7 overlaps by 3 and gets -3, which brings its right edge back to 7. Equal origins
      // give a positive push.
      const int32_t x = mover.rect.x < other.rect.x ? -overlap->first : overlap->first;
      const int32_t y = mover.rect.y < other.rect.y ? -overlap->second : overlap->second;
      push_outs.push_back({static_cast<float>(x), static_cast<float>(y), 0});
      contacts.push_back({&obj->GetName(),
                          static_cast<int32_t>(obstacle->GetData().group_id),
                          other.centre,
                          {static_cast<float>(std::abs(x)), static_cast<float>(std::abs(y)), 0}});
    }
  } else if (shape == ColliderType::sphere) {
    const CCollider::WorldSphere mover = collider.getCollisionRadiusWorld();
    mover_centre = mover.centre;
    for (const std::shared_ptr<NObj>& obj : _collision_candidates) {
      if (!obj) {
        TECORE_REPORT_FAILED("collider_obj");
        return push_outs;
      }
      const CCollider* obstacle = ObstacleCollider(*obj, ColliderType::sphere);
      if (obstacle == nullptr) continue;
      const CCollider::WorldSphere other = obstacle->getCollisionRadiusWorld();
      // The mover's own collider drops out here by its centre, as it does by its rect above.
      if (other.centre == mover.centre) continue;
      const float dx = other.centre.x - mover.centre.x;
      const float dy = other.centre.y - mover.centre.y;
      const float dz = other.centre.z - mover.centre.z;
      // Touching counts as contact: centres 3 and 4 apart on two axes are 5 apart, which radii 2
      // and 3 just reach. Written as a negated <= so that a NaN distance is skipped as well.
      if (!(std::sqrt(dx * dx + dy * dy + dz * dz) <= mover.radius + other.radius)) continue;
      contacts.push_back(
          {&obj->GetName(), static_cast<int32_t>(obstacle->GetData().group_id), other.centre, {0, 0, 0}});
    }
  }

  if (!contacts.empty()) {
    // Built once for all contacts; the other side of each pair takes its screenspace from here.
    const PairSide mover{_names.Id(name), static_cast<int32_t>(collider.GetData().group_id), mover_centre,
                         _names.Id(screenspace_name)};
    for (const ImmovableContact& contact : contacts)
      AddPair(mover, {_names.Id(*contact.name), contact.group_id, contact.centre, mover.screenspace}, contact.overlap);
  }
  return push_outs;
}

// Reduces all push-outs to a move on one axis. Each push offers its smaller component, and the
// largest of these wins. Pushes {-3, 6} and {8, -5} offer x -3 and then y -5, so the result is -5
// with direction 3, before the allowance. This is more than a query, since the check it runs also
// adds the contact pairs.
ImmovableCollisionOffset CColliderMgr::GetImmovableCollisionOffset(const tstring& name, const CCollider& collider,
                                                                   const tstring& screenspace_name) {
  float best = 0;
  int32_t direction = 0;
  for (const CoreMath::Vector3& push : CheckImmovableCollision(name, collider, screenspace_name)) {
    // Equal components go to the x branch. A push whose smaller component is 0 is mere edge
    // contact and offers nothing.
    if (std::fabs(push.x) > std::fabs(push.y)) {
      if (push.y != 0 && std::fabs(push.y) > std::fabs(best)) {
        best = push.y;
        // Directions are 1 for negative x, 2 for positive x, 3 for negative y and 4 for positive
        // y; the switch below relies on this to know the sign of best.
        direction = push.y > 0 ? 4 : 3;
      }
    } else if (push.x != 0 && std::fabs(push.x) > std::fabs(best)) {
      best = push.x;
      direction = push.x > 0 ? 2 : 1;
    }
  }
  // The allowance is taken off the length of the move, so it is subtracted from positive pushes
  // and added to negative ones. With an allowance of 1, a push of -3 becomes -2 and the rects stay
  // overlapped by 1.
  const auto allowance = static_cast<float>(CoreHelper::SysVars().physics_intersect_allowance.getCurVal());
  switch (direction) {
    case 2:
    case 4:
      return {best - allowance, direction};
    case 1:
    case 3:
      return {best + allowance, direction};
    // Nothing to leave, so the offset is 0 and the allowance is not applied.
    default:
      return {best, 0};
  }
}

}  // namespace qor
