// CVolume: an object's volume in percent (100 full), read by audio and movie objects and moved by volume tweens.
#pragma once

#include <memory>

#include "81.Components/Component.h"

namespace qor {

class CVolume final : public CComponent {
 public:
  uint8_t UsedPasses() const override { return PassesOverriddenBy<CVolume>(); }
  CVolume() = default;
  explicit CVolume(float volume) : val(volume) {}

  std::unique_ptr<CComponent> Clone() const override { return std::make_unique<CVolume>(*this); }
  void SaveToData(pugi::xml_node components) const override;
  static std::unique_ptr<CVolume> CreateFromData(pugi::xml_node component_node);

  bool operator==(const CVolume& other) const { return val == other.val; }

  float val = 0;
};

}  // namespace qor
