// CFaceBufferImpl: the quad one glyph image is drawn on, placed so that the glyph bitmap's inner origin (inside
// its one-pixel frame and the outline) sits at the local origin. Shared through the buffer manager by every
// glyph of the same image size and outline thickness; drawn by CFaceBuffer with the glyph program.
#pragma once

#include <glm/fwd.hpp>
#include <memory>

namespace CoreMath {
struct Colour;
}

namespace qor {

namespace GL {
class Mesh;
}

class CComponentContainer;
class Glyph;

class CFaceBufferImpl {
 public:
  // A glyph without an image gives a quad without vertices that draws nothing.
  CFaceBufferImpl(const Glyph& glyph, int outline_thickness);
  ~CFaceBufferImpl();
  CFaceBufferImpl(const CFaceBufferImpl&) = delete;
  CFaceBufferImpl& operator=(const CFaceBufferImpl&) = delete;

  // Draws the glyph's image in the colour (channels 0 to 255) with the state's mask; nothing for a glyph without
  // an image or a colour with alpha 0.
  void Render(const CComponentContainer& parent_state, const Glyph* glyph, const glm::mat4& matrix,
              const CoreMath::Colour& colour, int outline_thickness) const;

  float GetOffset() const { return _offset; }
  float GetWidth() const { return _width; }
  float GetHeight() const { return _height; }

 private:
  std::shared_ptr<GL::Mesh> _mesh;
  float _offset = 0.0f;
  float _width = 0.0f;
  float _height = 0.0f;
};

}  // namespace qor
