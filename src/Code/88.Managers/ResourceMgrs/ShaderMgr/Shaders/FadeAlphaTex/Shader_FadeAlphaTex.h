// NShader_FadeAlphaTex: fades its target object (or, with no target, the whole frame) in or out through an alpha
// texture, a grey-scale image whose red channel says how early each pixel turns: a soft band `vague` wide moves
// across the red values as the fade runs, so the picture wipes in the texture's pattern. "vn_fadein_alpha"
// shows the target, "vn_fadeout_alpha" hides it and destroys it at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_Transition.h"

namespace qor {

class Texture;

class NShader_FadeAlphaTex : public NShader_Transition {
 public:
  explicit NShader_FadeAlphaTex(tstring name);

  // A ready fade, or none (logged) when the alpha texture cannot be had or a waiting fade finds no waiting line.
  // Outside play mode the fade ends at its first update.
  static std::shared_ptr<NShader_FadeAlphaTex> CreateFadein(NObj* target, const tstring& alpha_texture_name,
                                                            float vague, int32_t duration_ms, bool sync);
  static std::shared_ptr<NShader_FadeAlphaTex> CreateFadeout(NObj* target, const tstring& alpha_texture_name,
                                                             float vague, int32_t duration_ms, bool sync);
  // The texture name is relative to "Images/" and may be empty (no wipe pattern: every pixel turns together).
  bool Init(NObj* target, const tstring& alpha_texture_name, float vague, int32_t duration_ms, bool sync);
  // Builds the program of the shader's name; false for a name that is no fade.
  bool create_shader();
  // The fragment stage of "vn_fadein_alpha" or "vn_fadeout_alpha"; empty (a failed check) for another name.
  static std::string GetShaderFile(const tstring& name);

  void SaveToData(pugi::xml_node parent) const override;
  // The first step after creation counts at most 1 ms. Finished when the band has passed every value, outside
  // play mode, or while text is skipped (for an object's fade).
  bool Update(float ms) override;
  // The band's place for the time passed, and the alpha texture on its unit.
  void UpdateShaderVars() override;
  // Lets a waiting line read on; a fade-out sets its target's alpha to 0 and destroys it.
  void OnFinish() override;
  static std::unique_ptr<NShader> CreateFromData(pugi::xml_node shader_node);

  // A "vn_fadeout_alpha": it hides its target (or the frame).
  bool IsFadeOut() const;
  float GetVague() const { return vague; }
  float GetDurationMs() const { return duration_ms; }
  float GetPassedMs() const { return passed_ms; }
  // The fraction of the fade done, 0 to 1.
  float GetFraction() const;

 private:
  // The alpha texture, sought once: at creation, or at the first update of a fade rebuilt from a save. One that
  // is gone by then stays missing for the rest of the fade, which goes on without it.
  const std::shared_ptr<Texture>& AlphaTexture();

  std::shared_ptr<Texture> _alpha;
  bool _alpha_sought = false;
  float vague = 0.1f;
  float duration_ms = 0;
  float passed_ms = 0;
};

}  // namespace qor
