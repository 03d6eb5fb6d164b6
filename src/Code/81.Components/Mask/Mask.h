// CMask: the mask object whose image cuts an object's alpha (kept alive while referred to), its name for
// finding it again after a load, and whether the mask is inverted. Set by the object manager's automatic
// mask and the effect commands; read by the sprite drawing.
#pragma once

#include <cstdint>
#include <memory>

#include "81.Components/Component.h"
#include "Common.h"

namespace qor {

class NObj;

class CMask final : public CComponent {
 public:
  uint8_t UsedPasses() const override { return PassesOverriddenBy<CMask>(); }
  std::unique_ptr<CComponent> Clone() const override { return std::make_unique<CMask>(*this); }
  void SaveToData(pugi::xml_node components) const override;
  // Without the mask object: drawing finds it again by name.
  static std::unique_ptr<CMask> CreateFromData(pugi::xml_node component_node);

  // Apply type 0 masks normally, 1 inverted.
  bool SetMaskObj(const std::shared_ptr<NObj>& mask, int32_t type);
  // The running mask object for a draw: looked up once by name among the mask objects (a name that finds none
  // is a failed check, named after `function`, and no mask); a mask that stopped running is forgotten for good,
  // object and name. Null: no mask this draw.
  NObj* GetRunningMaskObj(const char* function) const;

  // The object and the name are a look-up cache that drawing fills or clears, also through a const state.
  mutable std::shared_ptr<NObj> mask_obj;
  mutable tstring mask_name;
  // How the mask applies (saved as these numbers): its alpha multiplies the object's, or its inverse does.
  static constexpr int32_t kApplyNormal = 0;
  static constexpr int32_t kApplyInverted = 1;
  int32_t apply_type = kApplyNormal;
};

}  // namespace qor
