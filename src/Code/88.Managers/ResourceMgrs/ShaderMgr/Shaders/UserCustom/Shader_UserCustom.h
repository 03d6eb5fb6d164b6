// NShader_UserCustom: a game's own fragment shader from "Shaders/" on an object (or, as the automatic shader, on
// a range of layers), run over a duration and fed with script variables: a number sets the float uniform
// "var<i>" of its position, another text names an image that is made ready. Made by the shader-effect
// commands; it never ends by itself and shows its end state once its time has passed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00.h"

namespace qor {

class Texture;

class NShader_UserCustom : public NShader {
 public:
  explicit NShader_UserCustom(tstring name);

  // A shader with its program built from "Shaders/" + file name, or none: a missing file, a fragment that does
  // not build, or a waiting shader whose parser does not wait (a failed check). Only a shader that exists holds
  // its waiting parser.
  static std::shared_ptr<NShader_UserCustom> Create(NObj* target, const tstring& file_name,
                                                    const std::vector<tstring>& shader_vars, int32_t duration_ms,
                                                    bool sync);
  // Loads the file and builds the program; true when a program exists.
  bool Init();

  void SaveToData(pugi::xml_node parent) const override;
  // The first step counts at least 1 ms; outside play mode and while text is skipped the time jumps past the
  // end. Past the end a waiting parser reads on. Always false: the shader stays on its stack.
  bool Update(float ms) override;
  // `time_passed_fraction`, then the variables in order; an image that could not be had when the shader was made
  // stops the pass (logged once, then).
  void UpdateShaderVars() override;
  void OnFinish() override;
  static std::unique_ptr<NShader> CreateFromData(pugi::xml_node shader_node);

  const tstring& GetFileName() const { return shader_filename_in_shaders; }
  const std::vector<tstring>& GetShaderVars() const { return shader_vars; }
  int32_t GetDurationMs() const { return duration_ms; }
  int32_t GetPassedMs() const { return passed_ms; }
  float GetTimePassedFraction() const;

 private:
  // What each variable is, decided once: a number's value, an image (nullopt value) with its texture, or a number
  // that does not fit a float (skipped).
  struct VarKind {
    bool is_number = false;
    std::optional<float> value;
    std::shared_ptr<Texture> image;
  };
  void ClassifyVars();
  // Fetches the image of every image variable once the shader is made; one that cannot be had is logged here.
  void ResolveImages();

  tstring shader_filename_in_shaders;
  std::vector<tstring> shader_vars;
  std::vector<VarKind> var_kinds;
  int32_t duration_ms = 0;
  int32_t passed_ms = 0;
};

}  // namespace qor
