// CCollider: an object's collision shape for the collider manager (rectangle, tile rectangle or sphere), its
// collision group, whether it takes part and whether it is an immovable obstacle. Computes the shape in world
// space from the owner's CTransform; the render pass asks it for its debug outline.
#pragma once

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <memory>

#include "81.Components/Component.h"
#include "90.Utility/Math/Vector.h"

namespace qor {

class CTransform;

enum class ColliderType : int32_t {
  rect = 0,
  rect_tile = 1,  // placed by the owner's tile
  sphere = 2,
};

// The judgement a collider accepts; tile colliders require tile_overlap.
enum class JudgeCollisionType : int32_t {
  none = 0,
  tile_overlap = 2,
};

// A world rectangle: integer left, top, width, height.
struct ColliderRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
  bool operator==(const ColliderRect&) const = default;
};

class CCollider : public CComponent {
 public:
  struct Data {
    bool active = true;
    uint32_t group_id = 0;
    JudgeCollisionType accept_collision_type = JudgeCollisionType::none;
    bool prevent_entry = false;
    ColliderType shape = ColliderType::rect;
    CoreMath::Vector2<int32_t> size{0, 0};
    CoreMath::Vector2<int32_t> rect_offset{0, 0};
    float radius = 0;
    bool operator==(const Data&) const = default;
  };

  // The world centre followed by the world rectangle.
  struct WorldRect {
    CoreMath::Vector3 centre{0, 0, 0};
    ColliderRect rect;
  };
  // The world radius followed by the world centre.
  struct WorldSphere {
    float radius = 0;
    CoreMath::Vector3 centre{0, 0, 0};
  };

  CCollider() = default;
  CCollider(const CCollider&) = default;
  CCollider& operator=(const CCollider&) = default;

  uint8_t UsedPasses() const override { return PassesOverriddenBy<CCollider>(); }
  std::unique_ptr<CComponent> Clone() const override { return std::make_unique<CCollider>(*this); }
  void SaveToData(pugi::xml_node components) const override;
  // Null (a failed check) for an element not named "CCollider".
  static std::unique_ptr<CCollider> CreateFromData(pugi::xml_node component_node);

  Data& GetData() { return data; }
  const Data& GetData() const { return data; }

  // The rectangle of a rect or rect_tile collider in world space: its size follows the parents' scale and the
  // owner's scale multiplier, not the owner's own zoom. All zeros (a failed check) for another shape, or without
  // an owner or its transform.
  WorldRect getCollisionRectWorld() const;
  // getCollisionRectWorld of a rect collider without an offset whose owner's transform is `transform`, with the
  // world matrix the caller has just had from that transform's GetTransformWorld (not asked for again).
  WorldRect CentredRectUnder(const CTransform& transform, const glm::mat4& world) const;
  // The radius (scaled by the x axis only) and centre of a sphere collider; zeros (a failed check) otherwise.
  WorldSphere getCollisionRadiusWorld() const;
  // The outline, drawn by the render manager while its collider display is on.
  void RenderDebug() const override;

  friend bool operator==(const CCollider& l, const CCollider& r) { return l.data == r.data; }

 private:
  // The rectangle of the collider's size about `centre`, scaled as `world` and the owner's own zoom say.
  WorldRect RectAbout(const CoreMath::Vector3& centre, const glm::mat4& world,
                      const CoreMath::Vector3& own_scale) const;

  Data data;
};

}  // namespace qor
