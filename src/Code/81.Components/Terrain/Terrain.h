// CTerrain: marks an object that stands on the 3D walk area; each frame, after the other updates, the path
// finder places it there, its centre height_offset above the surface. Added by the walk-area attach command.
#pragma once

#include <memory>

#include "81.Components/Component.h"

namespace qor {

class CTerrain final : public CComponent {
 public:
  uint8_t UsedPasses() const override { return PassesOverriddenBy<CTerrain>(); }
  CTerrain() = default;
  explicit CTerrain(float offset) : height_offset(offset) {}

  std::unique_ptr<CComponent> Clone() const override { return std::make_unique<CTerrain>(*this); }
  void SaveToData(pugi::xml_node components) const override;
  static std::unique_ptr<CTerrain> CreateFromData(pugi::xml_node component_node);
  void Update_Last() override;

  float height_offset = 0;
};

}  // namespace qor
