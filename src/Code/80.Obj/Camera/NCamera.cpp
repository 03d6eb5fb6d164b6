// NCamera's state, construction and reset, the follow commands and the last-pass follow with its critically
// damped smoothing, and the centre ranges.
#include "80.Obj/Camera/NCamera.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <limits>

#include "00.Core/CoreHelper.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace qor {

namespace {

// Places the camera and makes it glide after an object. A follow command checks its target, stores
// its settings in the per-line state, clears the other kind's target name and caches the target.
// In the last pass Update_Last runs the follow step, which resolves the target, works out a
// desired centre and moves towards it through SmoothTowards; the centre is then clamped to the
// ranges. Settings, ranges and transform belong to the per-line state, but the cached target, the
// arrival flag and the smoothing velocity live outside it and do not go back with the line.
constexpr const wchar_t* kCameraName = L"vn_sys_camera";
constexpr float kResetLayer = 3000.0f;

float Radians(float degrees) { return degrees * 3.1415927f / 180.0f; }

glm::vec3 ToGlm(const CoreMath::Vector3& v) { return {v.x, v.y, v.z}; }
CoreMath::Vector3 FromGlm(const glm::vec3& v) { return {v.x, v.y, v.z}; }

// The transform of the object's current state, or nullptr when it holds none.
const CTransform* TransformOf(const NObj& obj) { return obj.GetAbstractState().FindComponent<CTransform>(); }

// The camera centre (x, y, r) from its top-left position and its bounds.
CoreMath::Vector3 CentreOf(const CTransform& transform) {
  const CoreMath::Vector3 bounds = transform.GetBounds();
  const CoreMath::Vector3 p = transform.getQorPositionTLXYR();
  return {p.x + bounds.x / 2, p.y + bounds.y / 2, p.z};
}

// The inverse of CentreOf: the setter takes the top-left corner, so half the bounds come off. With
// bounds of 1920 x 1080, a centre of (0, 0) is stored as (-960, -540); r passes unchanged.
void PlaceCentre(CTransform& transform, const CoreMath::Vector3& centre) {
  const CoreMath::Vector3 bounds = transform.GetBounds();
  transform.setQorPositionXYR({centre.x - bounds.x / 2, centre.y - bounds.y / 2, centre.z});
}

// Clamps one axis, the maximum tested first.
float Clamped(float value, const CameraRange& range) {
  if (!range) return value;
  // The order decides the result when the minimum exceeds the maximum: with (10, 5), a value of 7
  // gives 5 and a value of 3 gives 10.
  if (value > range->y) return range->y;
  if (value < range->x) return range->x;
  return value;
}

}  // namespace

sCamera::sCamera() {
  AddComponent<CNonDestroyable>();
  AddComponent<CPlayable>(PlayState::playing);
  AddComponent<CTweenCtrl>();
  AddComponent<CTransform>().SetIsCamera(true);
}

NCamera::NCamera() : StateObj<sCamera>(NType::sysCamera, kCameraName) { MakeSystemObject(); }

NCamera::~NCamera() { _follow_target.reset(); }

std::shared_ptr<NCamera> NCamera::Create() {
  auto camera = std::make_shared<NCamera>();
  if (!camera->Reset()) return nullptr;
  return camera;
}

bool NCamera::Reset() {
  sCamera& state = ChangeState(NStateGetMethod::PUSH);
  CTransform& transform = state.GetComponent<CTransform>();
  const CoreMath::Vector2<int> viewport_size = CoreHelper::CoreVars().viewport_size;
  if (!(viewport_size.x >= 0 && viewport_size.y >= 0)) {
    TECORE_CHECK(viewport_size.x >= 0 && viewport_size.y >= 0);
    return false;
  }
  transform.SetBoundsCentred({static_cast<float>(viewport_size.x), static_cast<float>(viewport_size.y)});
  transform.SetPositionXY({0, 0});
  transform.SetRotation({0, 0, 0});
  transform.SetScale({100, 100, 100});
  transform.setQorR(kResetLayer);
  state._mode = CameraMode{};
  state._follow_settings = FollowSettings{};
  state._range_x.reset();
  state._range_y.reset();
  state._range_r.reset();
  return true;
}

// ---- Follow commands ----

namespace {
// The object of that name when its current state holds a transform; logs otherwise.
std::shared_ptr<NObj> FindFollowTarget(const tstring& name) {
  std::shared_ptr<NObj> target = CObjHelper::getObjWithName(name);
  if (!target || !TransformOf(*target)) {
    LogOrConsole(kLogError, fmt::format(L"invalid follow target: {}", name));
    return nullptr;
  }
  return target;
}

// Zero is valid and means snapping; a NaN fails the comparison and is refused like a negative
// time.
bool ValidFollowTime(float approx_time_to_target_ms) {
  if (approx_time_to_target_ms >= 0) return true;
  LogOrConsole(kLogError, fmt::format(L"invalid approx_time_to_target_ms: {}", approx_time_to_target_ms));
  return false;
}
}  // namespace

bool NCamera::SetFollowSettings(const FollowSettings& settings) {
  std::shared_ptr<NObj> target = FindFollowTarget(settings.target_name);
  // Both checks come before the state is touched, so a refused command leaves the current follow
  // running.
  if (!target || !ValidFollowTime(settings.approx_time_to_target_ms)) return false;
  sCamera& state = ChangeState(NStateGetMethod::PUSH);
  state._follow_settings = settings;
  state._follow_settings3d.target_name.clear();
  _follow_target = std::move(target);
  return true;
}

bool NCamera::SetFollowSettings3D(const FollowSettings3D& settings) {
  std::shared_ptr<NObj> target = FindFollowTarget(settings.target_name);
  if (!target || !ValidFollowTime(settings.approx_time_to_target_ms)) return false;
  sCamera& state = ChangeState(NStateGetMethod::PUSH);
  state._follow_settings3d = settings;
  state._follow_settings.target_name.clear();
  const CTransform& target_transform = *TransformOf(*target);
  // Records the target's pose at the start, so that the first 3D step compares its rotation with
  // this one and not with that of an earlier target. It must be read before the pointer is moved
  // from below.
  _last_target_centre = target_transform.GetWorldCentreQor();
  _last_target_rotation = target_transform.GetRotation();
  _follow_target = std::move(target);
  return true;
}

void NCamera::StopFollowing() {
  sCamera& state = ChangeState(NStateGetMethod::PUSH);
  state._follow_settings.target_name.clear();
  state._follow_settings3d.target_name.clear();
  _follow_target.reset();
}

// A smoothing of 0 makes SmoothTowards return its target before it looks at the elapsed time, so 0
// serves for both. During a 3D follow the 2D name is empty: the call only drops the cached target,
// which the next 3D step finds again by name.
void NCamera::SnapToFollowTarget() { UpdateFollow(0, 0); }

// ---- The last pass ----

void NCamera::Update_Last() {
  const auto elapsed = CTimeMgr::Exists() ? static_cast<float>(CTimeMgr::GetInstance().GetDeltaRenderMs()) : 0.0f;
  const sCamera& state = GetState();
  // Outside gameplay mode the smoothing is 0, so the camera lands on its target at once.
  const float smoothing = LineTrackHelper::IsGameplayMode() ? state._follow_settings.approx_time_to_target_ms : 0.0f;
  if (!state._follow_settings.target_name.empty()) UpdateFollow(smoothing, elapsed);
  // The state is fetched again because the 2D step may have pushed a new entry.
  if (!GetState()._follow_settings3d.target_name.empty()) UpdateFollow3D(elapsed);
  ApplyRange();
  ChangeStateInPlace().Update_Last();
}

// An empty name drops the cached target. A name without a cached target is looked up, and the
// result kept for later steps. A cached target must still be running and hold a transform;
// otherwise the name is cleared through a PUSH, which ends the follow from the current line on.
NObj* NCamera::ResolveFollowTarget(FollowKind kind) {
  const sCamera& state = GetState();
  const tstring& name =
      kind == FollowKind::follow2d ? state._follow_settings.target_name : state._follow_settings3d.target_name;
  auto clear_name = [this, kind] {
    sCamera& modified = ChangeState(NStateGetMethod::PUSH);
    (kind == FollowKind::follow2d ? modified._follow_settings.target_name : modified._follow_settings3d.target_name)
        .clear();
  };
  if (name.empty()) {
    _follow_target.reset();
    return nullptr;
  }
  if (!_follow_target) {
    std::shared_ptr<NObj> found = CObjHelper::getObjWithName(name);
    if (!found || !TransformOf(*found)) {
      LogOrConsole(kLogError, fmt::format(L"invalid follow target: {}", name));
      clear_name();
      return nullptr;
    }
    _follow_target = std::move(found);
    return _follow_target.get();
  }
  // A target that is no longer running ends the follow without a log entry, unlike one that is
  // missing or has no transform.
  if (_follow_target->GetRunState() != NRunState::running) {
    _follow_target.reset();
    clear_name();
    return nullptr;
  }
  if (!TransformOf(*_follow_target)) {
    // Logged before clear_name, because `name` refers into the state that clear_name changes.
    LogOrConsole(kLogError, fmt::format(L"invalid follow target: {}", name));
    _follow_target.reset();
    clear_name();
    return nullptr;
  }
  return _follow_target.get();
}

void NCamera::UpdateFollow(float smoothing_ms, float elapsed_ms) {
  NObj* target = ResolveFollowTarget(FollowKind::follow2d);
  if (!target) return;
  const CoreMath::Vector3 c = TransformOf(*target)->GetWorldCentreQor();
  // A copy, since the PUSH on the next line may add a state entry.
  const FollowSettings settings = GetState()._follow_settings;
  CTransform& transform = ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>();

  CoreMath::Vector3 current = CentreOf(transform);
  // An axis that is not followed keeps its own position as its target.
  CoreMath::Vector3 desired = current;
  const bool snap = smoothing_ms <= 0;
  if (settings.follow_xyr.x) {
    const float d = static_cast<float>(settings.offset_xyr.x) + c.x;
    desired.x = d;
    // Within one unit the axis is put on its target first, leaving SmoothTowards no distance to
    // cover: at 100 with a target of 100.6, it starts from 100.6. The r axis below has no such
    // threshold and lands early only on a snap.
    if (snap || std::fabs(d - current.x) <= 1) current.x = d;
  }
  if (settings.follow_xyr.y) {
    const float d = static_cast<float>(settings.offset_xyr.y) + c.y;
    desired.y = d;
    if (snap || std::fabs(d - current.y) <= 1) current.y = d;
  }
  if (settings.follow_xyr.z) {
    const float d = static_cast<float>(settings.offset_xyr.z) + c.z;
    desired.z = d;
    if (snap) current.z = d;
  }
  PlaceCentre(transform, SmoothTowards(current, desired, elapsed_ms, smoothing_ms));
}

void NCamera::UpdateFollow3D(float elapsed_ms) {
  const FollowSettings3D settings = GetState()._follow_settings3d;
  float smoothing = LineTrackHelper::IsGameplayMode() ? settings.approx_time_to_target_ms : 0.0f;
  NObj* target = ResolveFollowTarget(FollowKind::follow3d);
  if (!target) return;
  const CTransform& target_transform = *TransformOf(*target);
  const CoreMath::Vector3 c = target_transform.GetWorldCentreQor();
  const CoreMath::Vector3 target_rotation = target_transform.GetRotation();
  CTransform& transform = ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>();
  const CoreMath::Vector3 current = CentreOf(transform);

  const CoreMath::Vector3 rho = target_rotation + settings.extra_rotation;
  // Applied to the offset from right to left: the turn about z first, then x, then y.
  const glm::mat4 m = glm::rotate(glm::mat4(1.0f), Radians(rho.y), glm::vec3(0, 1, 0)) *
                      glm::rotate(glm::mat4(1.0f), Radians(rho.x), glm::vec3(1, 0, 0)) *
                      glm::rotate(glm::mat4(1.0f), Radians(rho.z), glm::vec3(0, 0, 1));
  // One unit of r counts as 100 units of x and y, hence the factor here and the division below.
  // With a distance of 5 and no turn, o.z is 500 and the camera stands 5 layers from the target;
  // with a turn of 90 degrees about y, the 500 goes to x instead. The w of 0 makes this a pure
  // direction.
  const glm::vec4 o = m * glm::vec4(settings.offset.x, settings.offset.y, 100.0f * settings.distance, 0.0f);
  const CoreMath::Vector3 desired{c.x + o.x, c.y + o.y, c.z + o.z / 100.0f};
  // The rotation is set at once; only the position glides.
  transform.SetRotation({-rho.x, -rho.y, rho.z});

  if (LineTrackHelper::IsGameplayMode()) {
    const float dx = current.x - desired.x, dy = current.y - desired.y, dz = 100.0f * (current.z - desired.z);
    // Once arrived, the camera stays locked to a target that turns, although the turn swings the
    // desired point away by more than one unit. If the target moves without turning, the flag is
    // cleared and the glide resumes.
    const bool turned = !(target_rotation == _last_target_rotation);
    if (dx * dx + dy * dy + dz * dz <= 1)
      _arrived3d = true;
    else if (!turned)
      _arrived3d = false;
    if (_arrived3d) smoothing = 0;
  } else {
    _arrived3d = false;
  }
  PlaceCentre(transform, SmoothTowards(current, desired, elapsed_ms, smoothing));
  _last_target_centre = c;
  _last_target_rotation = target_rotation;
}

void NCamera::ApplyRange() {
  const sCamera& state = GetState();
  // Returns before the PUSH, so a camera without ranges gets no state entry from here.
  if (!state._range_x && !state._range_y && !state._range_r) return;
  CTransform& transform = ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>();
  // The follow step may have moved the camera after its world matrix was frozen for the frame.
  transform.ClearWorldLock();
  const sCamera& ranged = GetState();
  const CoreMath::Vector3 p = transform.getQorPositionTLXYR();
  const CoreMath::Vector3 g = transform.GetWorldCentreQor();
  const CoreMath::Vector3 clamped{Clamped(g.x, ranged._range_x), Clamped(g.y, ranged._range_y),
                                  Clamped(g.z, ranged._range_r)};
  if (clamped == g) return;
  // p - g is the fixed offset from centre to top-left corner. With g.x = 500, p.x = -460 and a
  // maximum of 300, the new x is 300 - 960 = -660, a move of -200.
  transform.setQorPositionXYR(clamped + (p - g));
}

// ---- Smoothing ----

CoreMath::Vector3& FollowVelocity() {
  // In units per second, and kept between calls so that each step goes on at the speed the last
  // one left.
  static CoreMath::Vector3 velocity{0, 0, 0};
  return velocity;
}

// A spring step in closed form, where k approximates exp(-x). With 200 ms of smoothing and 20 ms
// elapsed, omega is 10, x is 0.2 and k about 0.819. From rest, 100 units short of the target, d is
// -100 and tmp is -20, so the result is 120 * 0.819, or about 98.3 units short, and the velocity
// rises to about 164.
CoreMath::Vector3 SmoothTowards(const CoreMath::Vector3& current, const CoreMath::Vector3& target, float elapsed_ms,
                                float smoothing_ms) {
  if (smoothing_ms == 0) return target;
  CoreMath::Vector3& velocity = FollowVelocity();
  // The floor of 0.0001 seconds keeps omega finite for tiny smoothing times.
  const float smooth = std::max(smoothing_ms / 1000.0f, 0.0001f);
  const float dt = elapsed_ms / 1000.0f;
  // Without elapsed time nothing moves (and the velocity is not divided by zero below).
  if (dt <= 0) return current;
  const float omega = 2.0f / smooth;
  const float x = omega * dt;
  const float k = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);

  const glm::vec3 c = ToGlm(current), t = ToGlm(target);
  glm::vec3 d = c - t;
  const float max_length = std::sqrt(std::numeric_limits<float>::max()) * smooth;
  const float length_squared = glm::dot(d, d);
  if (length_squared > max_length * max_length) d = d / std::sqrt(length_squared) * max_length;
  // Equal to the target unless d was shortened above; then it is a nearer point on the same line.
  const glm::vec3 moved_target = c - d;

  glm::vec3 v = ToGlm(velocity);
  const glm::vec3 tmp = (v + omega * d) * dt;
  v = (v - omega * tmp) * k;
  glm::vec3 result = moved_target + (d + tmp) * k;
  // Positive when the result lies beyond the target as seen from the start: from 0 to 10, a result
  // of 11 gives 10 * 1. The step then ends on the target and the velocity is zeroed, so the next
  // step does not carry on past it.
  if (glm::dot(t - c, result - t) > 0) {
    result = t;
    v = glm::vec3(0.0f);
  }
  velocity = FromGlm(v);
  return FromGlm(result);
}

}  // namespace qor
