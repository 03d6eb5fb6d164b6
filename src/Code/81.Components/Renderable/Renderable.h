// CRenderable: whether an object is drawn now (save screenshots leave some out) and how it is drawn against
// the camera. Read by the render pass and the camera manager.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "81.Components/Component.h"
#include "Common.h"

namespace qor {

class NObj;

enum class CameraRelationship : int32_t {
  none = 0,       // the camera's current mode
  on_camera = 1,  // fixed on screen whatever the camera does
  view2D = 2,     // always the 2D view and projection
  view3D = 3,     // the 3D projection with the current view
  lock_y = 4,     // keeps facing the camera about the vertical axis
  lock_xy = 5,    // and about the horizontal one
  sky_box = 6,    // the camera's turn only, never its position (the sky-box cube)
};

class CRenderable final : public CComponent {
 public:
  uint8_t UsedPasses() const override { return PassesOverriddenBy<CRenderable>(); }
  CRenderable() = default;
  explicit CRenderable(CameraRelationship relationship) : _camera_relationship(relationship) {}

  std::unique_ptr<CComponent> Clone() const override { return std::make_unique<CRenderable>(*this); }
  void SaveToData(pugi::xml_node components) const override;
  static std::unique_ptr<CRenderable> CreateFromData(pugi::xml_node component_node);

  // Always true, except while a save's screenshot is drawn: then only the objects InScreenshot names are drawn.
  bool IsRenderable() const;
  // Whether a screenshot draws the object: it has a name and is a screenshot target (the mouse cursor never is).
  static bool InScreenshot(NObj& obj);
  // The camera keyword (or its renamed word) at the index; none past the last token or for another word.
  static std::optional<CameraRelationship> ParseCameraRelationship(const std::vector<tstring>& tokens, size_t index);

  CameraRelationship GetCameraRelationship() const { return _camera_relationship; }
  void SetCameraRelationship(CameraRelationship relationship) { _camera_relationship = relationship; }
  int32_t GetSameZResolution() const { return _same_z_resolution; }
  void SetSameZResolution(int32_t value) { _same_z_resolution = value; }

  bool operator==(const CRenderable& other) const {
    return _camera_relationship == other._camera_relationship && _same_z_resolution == other._same_z_resolution;
  }

 private:
  CameraRelationship _camera_relationship = CameraRelationship::none;
  int32_t _same_z_resolution = 0;
};

}  // namespace qor
