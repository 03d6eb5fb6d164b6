// NShader_FlowCGImpl: the program of one scrolling image: the picture sampled at the quad's coordinates plus a
// scroll offset, wrapped with fract so what leaves one edge comes back in at the other.
#pragma once

#include <glm/fwd.hpp>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_SpriteImpl.h"
#include "Common.h"

namespace qor {

class NShader_FlowCGImpl : public NShader_SpriteImpl {
 public:
  // Compiles and links (a failure ends the process); the picture is sampled from unit 0.
  NShader_FlowCGImpl();
  ~NShader_FlowCGImpl() override = default;

  void bindTexture(const GL::Texture2D& texture) override;
  // The scroll offset in texture coordinates (0 to 1 per image length).
  void setUvOffset(const glm::vec2& offset);

  const tstring& GetName() const { return _name; }

 private:
  tstring _name = L"NShader_FlowCGImpl";
  int _uv_offset = -1;
};

}  // namespace qor
