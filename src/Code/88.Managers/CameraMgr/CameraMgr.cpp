// CCameraMgr's matrices and their look-ups by camera relationship, the viewport size and the free camera.
#include "88.Managers/CameraMgr/CameraMgr.h"

#include <cmath>
#include <glm/gtc/matrix_access.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/Camera/NCamera.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "90.Utility/GL/Matrices.h"

namespace qor {

namespace {

constexpr float kFreeCameraLayer = 200.0f;
// The screen projection's near plane; its far plane is the camera's.
constexpr float kOnCameraNear = -300000.0f;
constexpr float kSkyBoxNear = 0.01f;
constexpr float kFovDegrees = -45.0f;
// Degrees of free-camera turn per pixel of mouse movement.
constexpr float kMouseTurn = 0.2f;
// The wheel zoom: the scale changes by this many times itself per second (not the free camera's speed).
constexpr float kWheelZoomRate = 15.0f;

float Radians(float degrees) { return degrees * 3.1415927f / 180.0f; }

// A zoom factor of 0 would divide by zero: it is taken as the smallest zoom of its sign.
float ZoomFactor(float percent) {
  constexpr float kMinZoom = 1e-6f;
  const float factor = percent / 100;
  if (std::fabs(factor) >= kMinZoom) return factor;
  return factor < 0 ? -kMinZoom : kMinZoom;
}

// The camera of the current game state, or nullptr when there is none.
NCamera* CurrentCamera() {
  if (!CoreHelper::CoreExists() || CoreHelper::VNStateCount() == 0) return nullptr;
  return CoreHelper::Entities().pCamera.get();
}

const CameraMode& CurrentMode() {
  static const CameraMode kDefaultMode;
  NCamera* camera = CurrentCamera();
  return camera ? camera->GetState()._mode : kDefaultMode;
}

bool KeyHeld(CInputMgr& input, const wchar_t* name) {
  return input.GetQorKeyStateInfo(name).state == KeyState::pressed;
}

// The mouse movement of the frame from the user variables; 0 for a missing or non-number entry.
float MouseDelta(const wchar_t* name) {
  if (!CoreHelper::SysVars_Exists()) return 0;
  const VNVarTable& vars = CoreHelper::SysVars().user_vars.getCurVal().el;
  const auto found = vars.find(name);
  if (found == vars.end() || !found->second.value || !found->second.value->IsNumber()) return 0;
  return static_cast<float>(found->second.GetNumber());
}

}  // namespace

CCameraMgr::CCameraMgr(std::shared_ptr<NCamera>& camera) {
  if (!camera) camera = NCamera::Create();
  FreeCameraReset();
}

CCameraMgr::~CCameraMgr() = default;

bool CCameraMgr::IsFreeCameraMode() { return Exists() && GetInstance()._camera_mode == 1; }

void CCameraMgr::FreeCameraReset() {
  const CoreMath::Vector2<int> viewport_size = CoreHelper::CoreVars().viewport_size;
  if (!(viewport_size.x >= 0 && viewport_size.y >= 0)) {
    TECORE_CHECK(viewport_size.x >= 0 && viewport_size.y >= 0);
    return;
  }
  _free_camera.SetBoundsCentred({static_cast<float>(viewport_size.x), static_cast<float>(viewport_size.y)});
  _free_camera.SetPositionXY({0, 0});
  _free_camera.SetRotation({0, 0, 0});
  _free_camera.SetScale({100, 100, 100});
  _free_camera.setQorR(kFreeCameraLayer);
  _free_camera.SetIsCamera(true);
}

void CCameraMgr::Update() {
  if (_camera_mode != 1 || !CInputMgr::Exists()) return;
  CInputMgr& input = CInputMgr::GetInstance();
  const float dt_ms = CTimeMgr::Exists() ? static_cast<float>(CTimeMgr::GetInstance().GetDeltaUpdateMs()) : 0.0f;
  const CoreMath::Vector3 s = _free_camera.GetScale();

  const bool shift = KeyHeld(input, L"shift.l") || KeyHeld(input, L"shift.r");
  if (KeyHeld(input, L"wheel.click")) {
    const float mx = MouseDelta(L"vn_mouse_delta_x");
    const float my = MouseDelta(L"vn_mouse_delta_y");
    if (shift) {
      const float zx = s.x != 0 ? s.x / 100 : 1;
      const float zy = s.y != 0 ? s.y / 100 : 1;
      _free_camera.MoveLocal({-mx / zx, -my / zy, 0});
    } else {
      const CoreMath::Vector3 r = _free_camera.GetRotation();
      _free_camera.SetRotation({r.x - kMouseTurn * my, r.y + kMouseTurn * mx, r.z});
    }
  }

  const float f = dt_ms / 1000 * _free_camera_speed;
  const float g = 100 * f;
  struct MoveKey {
    const wchar_t* name;
    CoreMath::Vector3 step;
  };
  const MoveKey moves[] = {{L"w", {0, 0, -g}}, {L"s", {0, 0, g}},  {L"a", {-g, 0, 0}},
                           {L"d", {g, 0, 0}},  {L"r", {0, -g, 0}}, {L"f", {0, g, 0}}};
  bool moved = false;
  for (const MoveKey& move : moves) {
    if (!KeyHeld(input, move.name)) continue;
    _free_camera.MoveLocal(move.step);
    moved = true;
    break;
  }
  if (!moved) {
    const CoreMath::Vector3 r = _free_camera.GetRotation();
    if (KeyHeld(input, L"q"))
      _free_camera.SetRotation({r.x, r.y, r.z - f});
    else if (KeyHeld(input, L"e"))
      _free_camera.SetRotation({r.x, r.y, r.z + f});
  }

  const int32_t wheel = input.GetWheelDelta();
  if (wheel != 0) {
    const float zoom = (wheel >= 1 ? 1.0f : -1.0f) * kWheelZoomRate * dt_ms / 1000;
    const CoreMath::Vector3 now = _free_camera.GetScale();
    _free_camera.SetScale({now.x + now.x * zoom, now.y + now.y * zoom, now.z});
  }
}

// ---- Matrices ----

CCameraMgr::MatrixInputs CCameraMgr::ReadMatrixInputs() const {
  MatrixInputs in;
  const CTransform* transform = &_free_camera;
  NCamera* camera = CurrentCamera();
  TECORE_CHECK(camera, "pCamera");
  if (_camera_mode == 0 && camera) transform = &camera->GetState().GetComponent<CTransform>();
  const CoreMath::Vector3& position = transform->GetPosition();
  in.position = {std::floor(position.x), std::floor(position.y),
                 transform->getQorR() * CTransform::get_layer_to_z_multiplier()};
  const CoreMath::Vector3& rotation = transform->GetRotation();
  in.rotation = {rotation.x, rotation.y, rotation.z};
  const CoreMath::Vector3 scale = transform->GetScale();
  in.scale = {scale.x, scale.y, scale.z};
  in.viewport = {_viewport_size.x, _viewport_size.y};
  const CameraMode& mode = CurrentMode();
  in.near_plane = -mode._near;
  in.far_plane = -mode._far;
  return in;
}

void CCameraMgr::RecalculateMatrices() {
  const MatrixInputs in = ReadMatrixInputs();
  if (_built && in == _built_from) return;
  BuildMatrices(in);
  _built_from = in;
  _built = true;
  ++_recalculations;
}

// A viewport without area has no projection: the matrices stay as they are until it gets one.
void CCameraMgr::BuildMatrices(const MatrixInputs& in) {
  if (in.viewport.x <= 0 || in.viewport.y <= 0) return;
  const auto w = static_cast<float>(in.viewport.x);
  const auto h = static_cast<float>(in.viewport.y);

  // The screen: a translation by half the viewport, y growing downward.
  _view_on_camera = glm::inverse(GL::LookAtPlacement({w / 2, h / 2, 0}, {w / 2, h / 2, -1}, {0, 1, 0}));
  _proj_on_camera = GL::OrthographicProjection({w, -h}, kOnCameraNear, in.far_plane);
  _vp_on_camera = _proj_on_camera * _view_on_camera;

  // The camera's position is the top-left corner of what it shows.
  const glm::vec3 eye(w / 2 + in.position.x, h / 2 + in.position.y, in.position.z);
  const glm::mat4 turn_y = glm::rotate(glm::mat4(1.0f), Radians(-in.rotation.y), glm::vec3(0, 1, 0));
  const glm::mat4 turn_x = glm::rotate(glm::mat4(1.0f), Radians(-in.rotation.x), glm::vec3(1, 0, 0));
  const glm::vec4 direction = turn_y * turn_x * glm::vec4(0, 0, -1000, 0);
  const glm::vec4 up = glm::rotate(glm::mat4(1.0f), Radians(in.rotation.z), glm::vec3(0, 0, 1)) * glm::vec4(0, 1, 0, 0);
  const glm::mat4 view = glm::inverse(GL::LookAtPlacement(eye, eye + glm::vec3(direction), glm::vec3(up)));
  _view2d = view;
  _view3d = view;
  _view_skybox = view;
  _view_skybox[3] = glm::vec4(0, 0, 0, 1);

  const float zx = ZoomFactor(in.scale.x);
  const float zy = ZoomFactor(in.scale.y);
  const float zz = ZoomFactor(in.scale.z);
  _proj2d = GL::OrthographicProjection({w / zx, -h / zy}, in.near_plane, in.far_plane);
  _vp2d = _proj2d * view;

  const float fov = Radians(kFovDegrees / zz);
  const float aspect = (w / zx) / (-h / zy);
  _proj3d = GL::PerspectiveProjection(fov, aspect, in.near_plane, in.far_plane);
  _proj_skybox = GL::PerspectiveProjection(fov, aspect, kSkyBoxNear, in.far_plane);
  _vp3d = _proj3d * view;
  _vp_skybox = _proj_skybox * _view_skybox;
}

bool CCameraMgr::Is2DMode() const { return CurrentMode().type == CameraMode::kType2D; }

const glm::mat4& CCameraMgr::GetProjectionMatrix(CameraRelationship relationship) const {
  switch (relationship) {
    case CameraRelationship::on_camera:
      return _proj_on_camera;
    case CameraRelationship::view2D:
      return _proj2d;
    case CameraRelationship::view3D:
      return _proj3d;
    case CameraRelationship::sky_box:
      return _proj_skybox;
    default:
      return Is2DMode() ? _proj2d : _proj3d;
  }
}

const glm::mat4& CCameraMgr::GetViewMatrix(CameraRelationship relationship) const {
  switch (relationship) {
    case CameraRelationship::on_camera:
      return _view_on_camera;
    case CameraRelationship::view2D:
      return _view2d;
    case CameraRelationship::sky_box:
      return _view_skybox;
    default:
      return Is2DMode() ? _view2d : _view3d;
  }
}

const glm::mat4& CCameraMgr::GetCameraTransformMatrix(CameraRelationship relationship) const {
  switch (relationship) {
    case CameraRelationship::on_camera:
      return _vp_on_camera;
    case CameraRelationship::sky_box:
      return _vp_skybox;
    default:
      return Is2DMode() ? _vp2d : _vp3d;
  }
}

glm::mat4 CCameraMgr::GetObjViewMatrix(const CTransform& transform, CameraRelationship relationship) const {
  return GetViewMatrix(relationship) * DrawnWorldMatrix(transform, relationship);
}

glm::mat4 CCameraMgr::DrawnWorldMatrix(const CTransform& transform, CameraRelationship relationship) const {
  if (relationship != CameraRelationship::lock_y && relationship != CameraRelationship::lock_xy)
    return transform.GetTransformWorld();

  NCamera* camera = CurrentCamera();
  const CoreMath::Vector3 c =
      camera ? camera->GetState().GetComponent<CTransform>().GetRotation() : CoreMath::Vector3{0, 0, 0};
  const CoreMath::Vector3 o = transform.GetRotation();
  const float x = relationship == CameraRelationship::lock_xy ? o.x - c.x : o.x;
  // Turned for this matrix only: the object keeps its rotation, its world matrix and its lock.
  return transform.WorldMatrixTurnedTo({x, o.y - c.y, o.z});
}

glm::mat4 CCameraMgr::GetWVPMatrix(const CTransform& transform, CameraRelationship relationship) const {
  return GetProjectionMatrix(relationship) * GetObjViewMatrix(transform, relationship);
}

glm::mat4 CCameraMgr::GetObjScreenMatrix(const CTransform& transform, CameraRelationship relationship) {
  RecalculateMatrices();
  const glm::ivec2 viewport = _built_from.viewport;
  if (relationship == CameraRelationship::on_camera || viewport.x <= 0 || viewport.y <= 0)
    return transform.GetTransformWorld();
  const auto w = static_cast<float>(viewport.x);
  const auto h = static_cast<float>(viewport.y);
  const glm::mat4& view = GetViewMatrix(relationship);
  const glm::mat4& projection = GetProjectionMatrix(relationship);
  const glm::mat4 centre = glm::translate(glm::mat4(1.0f), glm::vec3(w / 2, h / 2, 0.0f));
  glm::mat4 camera_to_screen;
  if (&projection == &_proj2d) {
    // The orthographic projection and the way from it to the screen in one step: the view's units zoomed about the
    // screen's centre. The camera's part is made first, so that a camera at rest at 100 % is exactly the identity
    // and leaves the world matrix as it is (hit tests there give what they gave without a camera).
    const glm::vec3 zoom(ZoomFactor(_built_from.scale.x), ZoomFactor(_built_from.scale.y), 1.0f);
    camera_to_screen = centre * glm::scale(glm::mat4(1.0f), zoom) * view;
  } else {
    // From the projection's [-1, 1] to the screen's pixels, y downward; w is kept for the division.
    camera_to_screen = centre * glm::scale(glm::mat4(1.0f), glm::vec3(w / 2, -h / 2, 1.0f)) * projection * view;
  }
  // Only x, y and w place a point on the screen: depth is kept as the world's.
  camera_to_screen = glm::row(camera_to_screen, 2, glm::vec4(0.0f, 0.0f, 1.0f, 0.0f));
  return camera_to_screen * DrawnWorldMatrix(transform, relationship);
}

glm::mat4 CCameraMgr::ObjScreenMatrix(const CTransform& transform, CameraRelationship relationship) {
  if (!Exists()) return transform.GetTransformWorld();
  return GetInstance().GetObjScreenMatrix(transform, relationship);
}

void CCameraMgr::SetViewportSize(const CoreMath::Vector2<int>& size) {
  _viewport_size = size;
  CoreHelper::CoreVars().viewport_size = size;
  const CoreMath::Vector2<float> bounds{static_cast<float>(size.x), static_cast<float>(size.y)};
  if (NCamera* camera = CurrentCamera())
    camera->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>().SetBoundsCentred(bounds);
  _free_camera.SetBoundsCentred(bounds);
}

}  // namespace qor
