// NShader_ImageTransition: changes its target sprite's picture to another image of the same size over a time,
// as a cross-fade ("vn_imageTransition") or as a wipe in an alpha texture's pattern ("vn_imageTransition_alpha");
// at the end the target's sprite animation controller loads the new image for good. Reached through saved games.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_Transition.h"

namespace qor {

class Texture;

class NShader_ImageTransition : public NShader_Transition {
 public:
  explicit NShader_ImageTransition(tstring name);

  // A transition of the target (which must carry a sprite animation controller) to the destination (an image
  // under "Images/" or a declared animation's name), through the alpha texture when one is named; none when
  // the destination cannot be had or differs in size (logged), or a waiting one finds no waiting parser.
  static std::shared_ptr<NShader_ImageTransition> Create(NObj* target, const tstring& dest_name,
                                                         const tstring& alpha_name, int32_t duration_ms, bool sync);
  // Builds the program and checks the destination against the target's picture.
  bool Init();
  static std::string GetShaderFile(const tstring& name);

  void SaveToData(pugi::xml_node parent) const override;
  // No time passes while a saved target is not found again; the first step counts at most 1 ms; outside play
  // mode and while text is skipped it ends at once.
  bool Update(float ms) override;
  void UpdateShaderVars() override;
  // The target loads the new picture; a waiting parser reads on.
  void OnFinish() override;
  static std::unique_ptr<NShader> CreateFromData(pugi::xml_node shader_node);

  const tstring& GetDestName() const { return dest_texture_name_in_images; }
  int32_t GetDurationMs() const { return duration_ms; }
  int32_t GetPassedMs() const { return passed_ms; }

 private:
  // The destination's picture: the image itself, or the first image of a declared animation.
  std::shared_ptr<Texture> DestTexture() const;

  tstring dest_texture_name_in_images;
  int32_t duration_ms = 0;
  int32_t passed_ms = 0;
  // The destination's and the wipe's pictures, looked up once when the transition is made (a missing one is
  // reported then, not in every frame that passes its values).
  std::shared_ptr<Texture> _dest;
  std::shared_ptr<Texture> _alpha;
};

}  // namespace qor
