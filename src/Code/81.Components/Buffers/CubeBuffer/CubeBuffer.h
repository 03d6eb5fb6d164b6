// CCubeBuffer: draws the sky box, a cube around the camera textured with a cube map, through its own small
// program. Owned by NSkybox, which calls Render from its render slot; the cube and program are made at the
// first draw.
#pragma once

#include <glm/fwd.hpp>
#include <memory>

#include "81.Components/Component.h"

namespace qor {

namespace GL {
class CubeMapTexture;
class Mesh;
}  // namespace GL
class CubeBufferShaderImpl;
class NObj;
class TextureCube;

class CCubeBufferImpl {
 public:
  // The size is not used: the cube always has its corners at +-1.
  CCubeBufferImpl(float width, float height);
  // Colour 0 to 255 per channel; nothing is drawn while its alpha is 0.
  void Render(const glm::mat4& wvp, const GL::CubeMapTexture& texture, const glm::vec4& colour);

 private:
  std::shared_ptr<GL::Mesh> _mesh;
  std::shared_ptr<CubeBufferShaderImpl> _program;
};

class CCubeBuffer final : public CComponent {
 public:
  uint8_t UsedPasses() const override { return PassesOverriddenBy<CCubeBuffer>(); }
  CCubeBuffer();
  ~CCubeBuffer() override;
  std::unique_ptr<CComponent> Clone() const override { return nullptr; }

  // Draws the sky box for the object (its CTransform under the sky-box camera, its CColour when it has one).
  void Render(NObj& obj, TextureCube& texture);

 private:
  std::shared_ptr<CCubeBufferImpl> _impl;
};

}  // namespace qor
