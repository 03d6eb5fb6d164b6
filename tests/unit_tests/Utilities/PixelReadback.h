// Test helper: off-screen draw targets of a chosen size and exact pixel read-back from them, rows bottom row
// first (as GL stores them and as the engine holds images).
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/GL/Image.h"
#include "90.Utility/GL/Texture2D.h"

namespace corvane_check {

struct Rgba {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;
  friend bool operator==(const Rgba&, const Rgba&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ", " << int{c.a} << ")";
  }
};

// Pixels read from a framebuffer: x from the left, y from the bottom.
class Pixels {
 public:
  explicit Pixels(qor::GL::Image image) : _image(std::move(image)) {}
  int width() const { return _image.size.x; }
  int height() const { return _image.size.y; }
  Rgba at(int x, int y) const {
    const uint8_t* p = _image.bytes.data() + (static_cast<std::size_t>(y) * _image.size.x + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  // y counted from the top, as a picture is looked at.
  Rgba atFromTop(int x, int y) const { return at(x, height() - 1 - y); }

 private:
  qor::GL::Image _image;
};

// An RGBA8 texture with a framebuffer drawing into it.
struct OffscreenTarget {
  std::shared_ptr<qor::GL::Texture2D> texture;
  std::shared_ptr<qor::GL::Framebuffer> framebuffer;

  OffscreenTarget(int width, int height)
      : texture(std::make_shared<qor::GL::Texture2D>()),
        framebuffer(std::make_shared<qor::GL::Framebuffer>(qor::GL::Viewport{{0, 0}, {width, height}})) {
    texture->setStorage(1, qor::GL::PixelFormat::RGBA8, {width, height}).setSmooth(false);
    framebuffer->attachColourTexture(*texture, 0);
  }
  Pixels read() const { return Pixels(framebuffer->read(framebuffer->viewport())); }
};

inline Pixels ReadPixels(const qor::GL::Framebuffer& framebuffer) {
  return Pixels(framebuffer.read(framebuffer.viewport()));
}

}  // namespace corvane_check
