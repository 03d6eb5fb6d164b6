// NCamera ("vn_sys_camera"): the one camera of a game state, held as the entities' `pCamera`. Its per-line state
// carries where the camera stands (its CTransform), its 2D/3D mode with the planes, the 2D and 3D follow
// settings and the ranges that keep its centre inside limits. Read by the camera manager every rendered frame;
// moved by the camera commands, tweens and its own follow step in the last object pass.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "80.Obj/00/StateObj.h"
#include "90.Utility/Math/Vector.h"

namespace qor {

struct CameraMode {
  // The types the camera_mode command writes (saved as these numbers); any type but kType2D draws in 3D.
  static constexpr int32_t kType2D = 1;  // orthographic
  static constexpr int32_t kType3D = 2;  // perspective
  int32_t type = kType2D;
  // The planes are stored negative; the projections use their negation.
  float _near = -1.0f;
  float _far = -400000.0f;
};

struct FollowSettings {
  // Empty: no 2D follow.
  tstring target_name;
  // Which of x, y and r follow.
  CoreMath::Vector3Of<bool> follow_xyr{false, false, false};
  CoreMath::Vector3Of<int> offset_xyr{0, 0, 0};
  // The glide time; 0 snaps.
  float approx_time_to_target_ms = 0;
};

struct FollowSettings3D {
  // Empty: no 3D follow.
  tstring target_name;
  // Behind the target along its turned z axis, in layer units.
  float distance = 0;
  CoreMath::Vector3 extra_rotation{0, 0, 0};
  CoreMath::Vector2<float> offset{0, 0};
  float approx_time_to_target_ms = 0;
};

// A (minimum, maximum) limit of one axis of the camera centre.
using CameraRange = std::optional<CoreMath::Vector2<float>>;

struct sCamera : NState_Abstract {
  // CNonDestroyable, CPlayable (playing), CTweenCtrl and a CTransform flagged as a camera's.
  sCamera();

  CameraMode _mode;
  FollowSettings _follow_settings;
  FollowSettings3D _follow_settings3d;
  CameraRange _range_x;
  CameraRange _range_y;
  CameraRange _range_r;
};

class NCamera : public StateObj<sCamera> {
 public:
  // Running from the moment it exists, at every line.
  NCamera();
  ~NCamera() override;

  // A camera reset to the window size; empty when the reset fails.
  static std::shared_ptr<NCamera> Create();
  // Rebuilds a saved camera; empty on failure.
  static std::shared_ptr<NCamera> CreateFromData(pugi::xml_node obj_node);

  // Centred bounds of the window size at (0, 0), unturned, 100 %, r 3000; 2D mode with the default planes; no 2D
  // follow and no ranges. False (a failed check) for a negative window size.
  bool Reset();
  // Start following in 2D (ends a 3D follow); false, logged, for a missing target or a negative time.
  bool SetFollowSettings(const FollowSettings& settings);
  // Start following in 3D (ends a 2D follow); false, logged, as for 2D.
  bool SetFollowSettings3D(const FollowSettings3D& settings);
  void StopFollowing();
  // Every followed 2D axis lands on its target at once.
  void SnapToFollowTarget();
  // Clamps the camera centre into the set ranges, moving the camera by the clamped amount.
  void ApplyRange();
  // One follow step each; smoothing and elapsed time in milliseconds.
  void UpdateFollow(float smoothing_ms, float elapsed_ms);
  void UpdateFollow3D(float elapsed_ms);

  void Update() override { UpdateState(); }
  // The follow steps, the ranges, then the components' last pass.
  void Update_Last() override;
  void SaveToData(pugi::xml_node obj_node) override;

  // Which follow a step resolves its target for.
  enum class FollowKind : uint8_t { follow2d, follow3d };

 private:
  // The followed object for the step, or nullptr after clearing that follow (see the follow steps).
  NObj* ResolveFollowTarget(FollowKind kind);

  std::shared_ptr<NObj> _follow_target;
  CoreMath::Vector3 _last_target_centre{0, 0, 0};
  CoreMath::Vector3 _last_target_rotation{0, 0, 0};
  bool _arrived3d = false;
};

// A critically damped step from `current` toward `target` (no overshoot) taking about `smoothing_ms`; shares one
// process-wide velocity with every follow step. A smoothing of 0 gives the target.
CoreMath::Vector3 SmoothTowards(const CoreMath::Vector3& current, const CoreMath::Vector3& target, float elapsed_ms,
                                float smoothing_ms);
// The shared follow velocity (for checks).
CoreMath::Vector3& FollowVelocity();

}  // namespace qor
