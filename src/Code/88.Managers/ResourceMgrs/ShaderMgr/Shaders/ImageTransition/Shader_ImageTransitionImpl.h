// NShader_ImageTransitionImpl: the program of the image-transition effect: the target's current picture on
// unit 0, the new picture on unit 1 and, for the alpha wipe, the alpha texture on unit 2.
#pragma once

#include <memory>
#include <string_view>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_TransitionImpl.h"
#include "Common.h"

namespace qor {

class NShader_ImageTransitionImpl : public NShader_TransitionImpl {
 public:
  NShader_ImageTransitionImpl(tstring name, std::string_view fragment_source);

  // The current picture on unit 0, and the new picture and the alpha texture again on units 1 and 2 (other
  // draws use those units in between).
  void bindTexture(const GL::Texture2D& texture) override;
  void setTimePassedFraction(float fraction);
  // The pictures drawn with from now on; null keeps a neutral one there, never another draw's picture.
  void setDestTexture(std::shared_ptr<GL::Texture2D> texture);
  void setAlphaTexture(std::shared_ptr<GL::Texture2D> texture);

  static constexpr int kDestUnit = kVar0Unit;
  static constexpr int kAlphaUnit = 2;

 private:
  int _time_passed_fraction = -1;
  std::shared_ptr<GL::Texture2D> _dest_texture;
  std::shared_ptr<GL::Texture2D> _alpha_texture;
  std::shared_ptr<GL::Texture2D> _neutral;
};

}  // namespace qor
