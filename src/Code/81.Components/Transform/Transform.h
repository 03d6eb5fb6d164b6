// CTransform: where an object is (position and layer value r, rotation, scale, origin, bounds), its local matrix
// and its world matrix through the parent chain. Read by drawing, the camera, picking, collision, tweens and the
// object query functions; written by the commands that place objects.
#pragma once

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <memory>
#include <optional>

#include "81.Components/Component.h"
#include "90.Utility/Math/Vector.h"

namespace qor {

// The local part of a transform. Setters compare with exact float equality and mark the local matrix for a
// rebuild only on a real change.
class TransformData {
 public:
  const CoreMath::Vector3& GetPosition() const { return position; }
  const CoreMath::Vector3& GetRotation() const { return rotation; }
  const CoreMath::Vector3& GetScale() const { return scale; }
  const std::optional<CoreMath::Vector3>& GetBounds() const { return bounds; }
  const CoreMath::Vector3& GetOrigin() const { return origin; }

  void SetPosition(const CoreMath::Vector3& value);
  // Each angle wrapped into [0, 360).
  void SetRotation(const CoreMath::Vector3& value);
  void SetScale(const CoreMath::Vector3& value);
  void SetBounds(const CoreMath::Vector3& value);
  void SetOrigin(const CoreMath::Vector3& value);

  // T(position) T(pivot) Ry Rx Rz S T(-pivot), rebuilt first when a value changed (a cache: reading it through a
  // const transform is a read).
  const glm::mat4& GetLocalMatrix() const;
  // The local matrix these values give with another rotation (each angle wrapped as SetRotation wraps it).
  glm::mat4 LocalMatrixTurnedTo(const CoreMath::Vector3& rotation) const;
  // Changes whenever a value does (and on copies only with the values), so a cached world matrix can tell it
  // is still valid.
  uint64_t GetStamp() const { return stamp; }

 private:
  void Changed();

  CoreMath::Vector3 position{0, 0, 0};
  CoreMath::Vector3 rotation{0, 0, 0};
  CoreMath::Vector3 scale{1, 1, 1};
  std::optional<CoreMath::Vector3> bounds;
  CoreMath::Vector3 origin{0, 0, 0};
  mutable bool dirty = true;
  mutable glm::mat4 local_matrix{1.0f};
  uint64_t stamp = 0;
};

class CTransform final : public CComponent {
 public:
  uint8_t UsedPasses() const override { return PassesOverriddenBy<CTransform>(); }
  CTransform() = default;
  CTransform(const CTransform&) = default;
  CTransform& operator=(const CTransform&) = default;
  // Cached parent links elsewhere that named this transform are dropped.
  ~CTransform() override;

  std::unique_ptr<CComponent> Clone() const override { return std::make_unique<CTransform>(*this); }
  void SaveToData(pugi::xml_node components) const override;
  // Null (a failed check) for an element not named "CTransform".
  static std::unique_ptr<CTransform> CreateFromData(pugi::xml_node component_node);

  // The world matrix is fresh during the update passes and frozen from the last pass until the next frame.
  void Update_First() override { _world_locked = false; }
  void Update() override { GetTransformWorld(); }
  void Update_Last() override {
    GetTransformWorld();
    _world_locked = true;
  }

  static constexpr float get_layer_to_z_multiplier() { return 100.0f; }
  static constexpr float get_z_to_layer_multiplier() { return 0.01f; }

  // ---- Position (world units) and layer value r (script units: z = 100 r) ----
  void SetPosition(const CoreMath::Vector3& xyz);
  void setQorPositionXYR(const CoreMath::Vector3& xyr);
  void setQorR(float r);
  // z and r kept.
  void SetPositionXY(const CoreMath::Vector2<float>& xy);
  const CoreMath::Vector3& GetPosition() const { return _data.GetPosition(); }
  CoreMath::Vector2<float> GetPositionXY() const { return {GetPosition().x, GetPosition().y}; }
  CoreMath::Vector3 getQorPositionTLXYR() const { return {GetPosition().x, GetPosition().y, _r}; }
  float getQorR() const { return _r; }
  // Moves by a step taken in the object's own turned frame (its z part in world units).
  void MoveLocal(const CoreMath::Vector3& step);

  // ---- Rotation (degrees) and scale (percent for scripts) ----
  void SetRotation(const CoreMath::Vector3& degrees) { _data.SetRotation(degrees); }
  const CoreMath::Vector3& GetRotation() const { return _data.GetRotation(); }
  void SetScale(const CoreMath::Vector3& percent);
  CoreMath::Vector3 GetScale() const;
  // The stored factor so that 100 percent is this factor; 0 or a value that is not finite counts as 1.
  void SetScaleMultiplier(float multiplier);
  float GetScaleMultiplier() const { return _scale_multiplier; }

  // ---- Bounds and origin ----
  void SetBounds(const CoreMath::Vector3& bounds) { _data.SetBounds(bounds); }
  // Bounds (w, h, 0) turning about their centre.
  void SetBoundsCentred(const CoreMath::Vector2<float>& size);
  CoreMath::Vector3 GetBounds() const { return _data.GetBounds().value_or(CoreMath::Vector3{0, 0, 0}); }
  void SetOrigin(const CoreMath::Vector2<float>& origin) { _data.SetOrigin({origin.x, origin.y, 0}); }
  const CoreMath::Vector3& GetOrigin() const { return _data.GetOrigin(); }

  // ---- Matrices and derived points ----
  // The matrices are caches of what the values give: a const transform builds a stale one when it is read, as the
  // update passes would, so reading them never changes a value the game sees.
  const glm::mat4& GetLocalMatrix() const { return _data.GetLocalMatrix(); }
  // Parent's world times local, recomputed only when this transform or one above it changed.
  const glm::mat4& GetTransformWorld() const;
  glm::mat4 GetWorldMatrix() const { return GetTransformWorld(); }
  // The world matrix with another rotation of this transform's own (the parent's world times that local matrix);
  // nothing of this transform changes, its lock and cached matrix included.
  glm::mat4 WorldMatrixTurnedTo(const CoreMath::Vector3& rotation) const;
  // The world matrix with this transform moved by the offset along x and y (the parent's world times the moved local
  // matrix); nothing of this transform changes, its lock and cached matrix included.
  glm::mat4 WorldMatrixMovedBy(const CoreMath::Vector2<float>& offset) const;
  void ClearWorldLock() { _world_locked = false; }
  // The stamp of the world matrix GetTransformWorld last gave: a new one with every rebuild, kept by copies.
  uint64_t GetWorldStamp() const { return _world_stamp; }
  bool IsWorldLocked() const { return _world_locked; }
  CoreMath::Vector3 GetWorldCentre() const;
  // The centre of the bounds under `world`, which the caller has just had from GetTransformWorld: what
  // GetWorldCentre gives, without asking for the matrix again.
  CoreMath::Vector3 WorldCentreUnder(const glm::mat4& world) const;
  CoreMath::Vector3 GetWorldCentreQor() const;
  float GetWorldCentreR() const;
  CoreMath::Vector3 GetLocalCentreQor() const;
  // A point given relative to the world centre in the object's turned frame, in world space.
  CoreMath::Vector3 TransformPoint(const CoreMath::Vector3& point) const;
  // The point of the object's own plane (through its centre) that its world matrix draws at the 2D point p, in the
  // object's coordinates before that matrix: unturned, unscaled, (0, 0) at the top-left corner of its bounds. What
  // a pointer hits. None when the matrix flattens the plane (a scale of 0, turned edge-on).
  std::optional<CoreMath::Vector2<float>> LocalPointAt(const CoreMath::Vector2<float>& p) const;
  // The same under `screen`, the matrix that places the object's own points on the screen (its world matrix seen
  // through the camera, CCameraMgr::GetObjScreenMatrix); in perspective, none where p shows nothing of the plane.
  std::optional<CoreMath::Vector2<float>> LocalPointAt(const CoreMath::Vector2<float>& p,
                                                       const glm::mat4& screen) const;
  // The direction turned by the object's own rotation plus the extra rotation (degrees).
  CoreMath::Vector3 RotateVector(const CoreMath::Vector3& direction, const CoreMath::Vector3& extra_rotation) const;

  void SetIsCamera(bool is_camera) { _is_camera = is_camera; }
  bool IsCamera() const { return _is_camera; }
  TransformData& GetData() { return _data; }
  const TransformData& GetData() const { return _data; }

  // How often any transform's world matrix was recomputed (for checks and benchmarks).
  static uint64_t WorldRecomputations();

 private:
  // What the parent look-up depends on besides the links themselves (see LineTrackHelper::ChangeCount).
  struct LinkKey {
    uint64_t changes = 0;
    int32_t main_line = 0;
    bool gameplay = false;
    bool operator==(const LinkKey&) const = default;
  };
  // Whether a cached parent link elsewhere ever named this transform; a copy is a transform of its own and starts
  // unnamed, so a copy made only to read (a camera's centre) changes nothing when it goes.
  class LinkTargetMark {
   public:
    LinkTargetMark() = default;
    LinkTargetMark(const LinkTargetMark&) {}
    LinkTargetMark& operator=(const LinkTargetMark&) { return *this; }
    void Set() { _named = true; }
    bool IsSet() const { return _named; }

   private:
    bool _named = false;
  };

  static LinkKey CurrentLinkKey();
  const glm::mat4& WorldMatrix(const LinkKey& key) const;
  // The parent's transform through the owner's current state; `cacheable` false when a check failed on the way.
  const CTransform* FindParentTransform(bool& cacheable) const;
  // The parent transform the world matrix is built on now, through the cached link while it holds; caches nothing.
  const CTransform* CurrentParentTransform() const;

  float _r = 0;
  TransformData _data;
  mutable glm::mat4 _world_matrix{1.0f};
  float _scale_multiplier = 1;
  bool _world_locked = false;
  bool _is_camera = false;
  // What the cached world matrix was built from: its own stamp, the local stamp and the parent's world stamp.
  mutable uint64_t _world_stamp = 0;
  mutable uint64_t _built_local_stamp = 0;
  mutable uint64_t _built_parent_stamp = 0;
  // The parent transform found by the last full look-up, valid while the key it was found under holds.
  mutable const CTransform* _link_parent = nullptr;
  mutable LinkKey _link_key;
  mutable LinkTargetMark _link_target;
};

}  // namespace qor
