// NShader_AlphaMask: cuts its target by another object's picture, a mask object: the target stays where the
// mask is opaque ("vn_alphaMask") or where it is transparent ("vn_alphaMask_inverse"). Target and mask are
// matched in screen space, so each may be moved, scaled and turned. It runs until the mask object stops.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00.h"

namespace qor {

class NShader_AlphaMask : public NShader {
 public:
  explicit NShader_AlphaMask(tstring name);

  // The effect on the target (which must carry a picture, a renderable, a colour and a transform) with the
  // mask object; apply type 0 multiplies, any other inverts. None for a missing target or mask (a failed
  // check) or a target without those components (logged).
  static std::shared_ptr<NShader_AlphaMask> Create(NObj* target, const std::shared_ptr<NObj>& mask, int32_t apply_type);
  // Builds the program of the shader's name; none for a name outside the two.
  bool create_shader();
  static std::string GetShaderFile(const tstring& name);

  void SaveToData(pugi::xml_node parent) const override;
  // Finds a saved mask again by name; finished once the mask object no longer runs (or there is none at all).
  bool Update(float ms) override;
  // The target's and the mask's pictures, sizes and matrices, and the mask's strength.
  void UpdateShaderVars() override;
  static std::unique_ptr<NShader> CreateFromData(pugi::xml_node shader_node);

  const tstring& GetMaskName() const { return mask_name; }
  // The mask object; empty for a loaded shader until its first update found the mask by name.
  const std::shared_ptr<NObj>& GetMaskObj() const { return mask_obj; }
  int32_t GetApplyType() const { return apply_type; }

 private:
  std::shared_ptr<NObj> mask_obj;
  tstring mask_name;
  int32_t apply_type = 0;
};

}  // namespace qor
