// NShader_TransitionImpl: the base of the programs that carry a picture over through further pictures (the
// alpha-texture fades and the image transitions): the effect's name, the picture being drawn on unit 0 as
// `texture_original`, the first further picture on unit 1 as `var0`, the fragment stage's common opening and
// the one-pixel picture that stands in for a missing one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_SpriteImpl.h"
#include "Common.h"

namespace qor {

class NShader_TransitionImpl : public NShader_SpriteImpl {
 public:
  static constexpr int kOriginalUnit = 0;
  static constexpr int kVar0Unit = 1;

  // Every such fragment stage opens with this: the two pictures and the sprite stage's outputs. A stage adds its
  // own uniforms and its main after it.
  static constexpr std::string_view kFragmentHead = R"(//#version 100
precision mediump float;
uniform sampler2D texture_original;
uniform sampler2D var0;
in mediump vec4 v_texCoords;
in lowp vec4 v_colour;
out vec4 FragColor;
)";

  const tstring& GetName() const { return _name; }

 protected:
  // Links the shared vertex stage with `fragment_source` (a failure stops the process, naming `source_unit`),
  // finds the base uniforms and puts `texture_original` and `var0` on their units.
  NShader_TransitionImpl(tstring name, std::string_view fragment_source, std::string_view source_unit);

  // A 1 x 1 picture of one colour (red, green, blue, alpha).
  static std::shared_ptr<GL::Texture2D> MakePixelTexture(const std::array<uint8_t, 4>& rgba);

 private:
  tstring _name;
};

}  // namespace qor
