// CColour: an object's own colour and alpha (channels 0 to 255); the alpha drawn is multiplied down the
// parent/child tree. Read by drawing and the colour tweens.
#pragma once

#include <memory>

#include "81.Components/Component.h"
#include "90.Utility/Math/Colour.h"

namespace qor {

class CColour final : public CComponent {
 public:
  uint8_t UsedPasses() const override { return PassesOverriddenBy<CColour>(); }
  CColour() = default;
  explicit CColour(const CoreMath::Colour& colour) : _val(colour) {}

  std::unique_ptr<CComponent> Clone() const override { return std::make_unique<CColour>(*this); }
  void SaveToData(pugi::xml_node components) const override;
  static std::unique_ptr<CColour> CreateFromData(pugi::xml_node component_node);

  const CoreMath::Colour& GetLocalColour() const { return _val; }
  void SetColour(const CoreMath::Colour& colour) { _val = colour; }
  // The own colour with alpha = parent's effective alpha / 255 x own alpha, up the running tree.
  CoreMath::Colour GetColour() const;

  bool operator==(const CColour& other) const { return _val == other._val; }

 private:
  CoreMath::Colour _val = CoreMath::Colour::White;
};

}  // namespace qor
