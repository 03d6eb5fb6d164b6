// NShader_UserCustomImpl: the program of a game's own fragment stage (a file from "Shaders/") over the shared
// sprite vertex stage: the picture on unit 0 (`texture_original`), `time_passed_fraction`, and one float uniform
// "var<i>" per numeric script variable, whose locations are cached.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_SpriteImpl.h"
#include "Common.h"

namespace qor {

class NShader_UserCustomImpl : public NShader_SpriteImpl {
 public:
  explicit NShader_UserCustomImpl(tstring name);

  // The built program, or none when the fragment text does not compile or link (the compiler's message is
  // logged with the shader's name).
  static std::unique_ptr<NShader_UserCustomImpl> Create(const tstring& name, std::string_view fragment_source);

  void bindTexture(const GL::Texture2D& texture) override;
  // Sets "var<index>" when the program has it; a name it lacks is asked for again on the next call.
  void setVarUniform(int index, float value);
  void setTimePassedFraction(float fraction);
  // The location of "var<index>", from the cache once found; -1 when the program has no such uniform.
  int getUniformLocationCached(int index);

  const tstring& GetName() const { return _name; }

 private:
  static constexpr int kUnknown = -2;

  tstring _name;
  int _time_passed_fraction = -1;
  int _texture_original = -1;
  std::vector<int> _var_locations;
};

}  // namespace qor
