// CCameraMgr: turns the camera into the view and projection matrices every draw asks for by camera
// relationship, and owns the free editor camera. Created by the host (and the check fixture) for the current
// game state's camera, recreated when the resolution changes; RecalculateMatrices runs once per rendered frame.
#pragma once

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <memory>

#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "90.Utility/Math/Vector.h"
#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class NCamera;

class CCameraMgr : public CoreUtility::Singleton<CCameraMgr> {
 public:
  // Creates the camera into the slot when it is empty; the free camera starts at its reset placement.
  explicit CCameraMgr(std::shared_ptr<NCamera>& camera);
  ~CCameraMgr();
  CCameraMgr(const CCameraMgr&) = delete;
  CCameraMgr& operator=(const CCameraMgr&) = delete;

  // The free camera at the window size, at (0, 0), unturned, 100 %, r 200.
  void FreeCameraReset();
  // Steers the free camera with keys, mouse and wheel while the free camera is on.
  void Update();
  // Rebuilds the matrices from the camera (or the free camera) and the viewport; they are kept as they are
  // when nothing they depend on changed since the last call.
  void RecalculateMatrices();

  const glm::mat4& GetProjectionMatrix(CameraRelationship relationship) const;
  const glm::mat4& GetViewMatrix(CameraRelationship relationship) const;
  // Projection times view for the relationship (2D and 3D views follow the camera mode here).
  const glm::mat4& GetCameraTransformMatrix(CameraRelationship relationship) const;
  // View times the object's world matrix; for lock_y and lock_xy that matrix is turned against the camera (the
  // object itself is left as it is).
  glm::mat4 GetObjViewMatrix(const CTransform& transform, CameraRelationship relationship) const;
  // Projection times GetObjViewMatrix.
  glm::mat4 GetWVPMatrix(const CTransform& transform, CameraRelationship relationship) const;
  // Where the drawing puts the object's own points on the screen, in engine coordinates (the render size, y
  // downward): what the pointer is compared with to hit what is drawn. The matrices follow the camera as it stands
  // now; depth is left as the world's. Objects fixed on the screen, every object while the viewport has no area,
  // and objects under a 2D camera at rest at 100 % are placed by their world matrix alone.
  glm::mat4 GetObjScreenMatrix(const CTransform& transform, CameraRelationship relationship);
  // GetObjScreenMatrix of the camera manager; the world matrix when there is none.
  static glm::mat4 ObjScreenMatrix(const CTransform& transform, CameraRelationship relationship);

  // The render size; also the window size of the run variables, the camera's bounds and the free camera's.
  void SetViewportSize(const CoreMath::Vector2<int>& size);
  const CoreMath::Vector2<int>& GetViewportSize() const { return _viewport_size; }

  // 0: the script camera drives the view; 1: the free editor camera does (clickables and key triggers rest).
  int32_t GetCameraMode() const { return _camera_mode; }
  // The editor's switch; any value other than 1 means the script camera.
  void SetCameraMode(int32_t mode) { _camera_mode = mode == 1 ? 1 : 0; }
  // True while the free camera is on; false when no camera manager exists.
  static bool IsFreeCameraMode();
  CTransform& GetFreeCamera() { return _free_camera; }
  // How often RecalculateMatrices actually rebuilt the matrices (for checks and benchmarks).
  uint64_t GetRecalculationCount() const { return _recalculations; }

 private:
  // What the matrices are built from; equal inputs give equal matrices.
  struct MatrixInputs {
    glm::vec3 position{0.0f};
    glm::vec3 rotation{0.0f};
    glm::vec3 scale{0.0f};
    glm::ivec2 viewport{0};
    float near_plane = 0;
    float far_plane = 0;
    bool operator==(const MatrixInputs&) const = default;
  };
  MatrixInputs ReadMatrixInputs() const;
  void BuildMatrices(const MatrixInputs& in);
  // The object's world matrix as the camera draws it: for lock_y and lock_xy turned against the camera.
  glm::mat4 DrawnWorldMatrix(const CTransform& transform, CameraRelationship relationship) const;
  // The camera's mode type is 2D (also when no camera exists).
  bool Is2DMode() const;

  CoreMath::Vector2<int> _viewport_size{0, 0};
  glm::mat4 _vp2d{1.0f};
  glm::mat4 _vp_on_camera{1.0f};
  glm::mat4 _vp3d{1.0f};
  glm::mat4 _vp_skybox{1.0f};
  glm::mat4 _view2d{1.0f};
  glm::mat4 _view_on_camera{1.0f};
  glm::mat4 _view3d{1.0f};
  glm::mat4 _view_skybox{1.0f};
  glm::mat4 _proj2d{1.0f};
  glm::mat4 _proj_on_camera{1.0f};
  glm::mat4 _proj3d{1.0f};
  glm::mat4 _proj_skybox{1.0f};
  int32_t _camera_mode = 0;
  CTransform _free_camera;
  float _free_camera_speed = 15.0f;

  MatrixInputs _built_from;
  bool _built = false;
  uint64_t _recalculations = 0;
};

}  // namespace qor
