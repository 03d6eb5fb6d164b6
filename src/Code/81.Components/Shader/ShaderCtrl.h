// CShaderCtrl: the effect shaders that apply to an object (or, in the render manager, to the whole frame), in
// the order added; advances them, drops the finished ones and tells a finish callback once.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "81.Components/Component.h"

namespace qor {

class NShader;
class NShader_SpriteImpl;

class CShaderCtrl final : public CComponent {
 public:
  uint8_t UsedPasses() const override { return PassesOverriddenBy<CShaderCtrl>(); }
  CShaderCtrl() = default;

  std::unique_ptr<CComponent> Clone() const override { return std::make_unique<CShaderCtrl>(*this); }
  void SaveToData(pugi::xml_node components) const override;
  // Skips elements that give no shader.
  static std::unique_ptr<CShaderCtrl> CreateFromData(pugi::xml_node component_node);

  // Adds the shader, then advances once. A null shader is an error: false.
  bool SetShader(const std::shared_ptr<NShader>& shader);
  // Makes the shader the only one, with the callback told when an effect next finishes.
  bool SetShader(const std::shared_ptr<NShader>& shader, std::function<void()> callback);
  void ClearShaders();
  // The programs of the shaders that have one, in order.
  std::vector<NShader_SpriteImpl*> GetShaders() const;
  const std::vector<std::shared_ptr<NShader>>& GetShaderList() const { return shaders; }
  // Advances the effects by the frame's time (none while the owner is paused).
  void Update() override;

  // How strongly the object's effects apply, 0 (not at all) to 255 (fully); moved by shader tweens and saved
  // with the controller.
  float GetStrength() const { return strength; }
  void SetStrength(float value) { strength = value; }

 private:
  bool OwnerIsPaused() const;

  std::vector<std::shared_ptr<NShader>> shaders;
  std::function<void()> finish_callback;
  float strength = 255;
};

}  // namespace qor
