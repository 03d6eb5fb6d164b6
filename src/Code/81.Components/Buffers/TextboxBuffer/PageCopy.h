// CPageCopy: the pixels a steady text page left where it draws on its target (colour, and depth where the target
// has it), copied just after it drew, with the draw signature the frame had reached when the page began. A later
// frame that has signed the same by then, on the same target, holds there what that frame held (two runs of the
// same calls draw the same pixels); the page drawn over it would leave the very pixels copied, so they are copied
// back instead of drawn. Held by the page's glyph batch; main thread.
#pragma once

#include <cstdint>
#include <glm/vec4.hpp>
#include <memory>
#include <optional>

#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "90.Utility/GL/Framebuffer.h"

namespace qor {

namespace GL {
class Renderbuffer;
class Texture2D;
}  // namespace GL

class CPageCopy {
 public:
  // Where the page begins to draw: what the frame signed up to then, and the target as the copy sees it.
  struct Place {
    uint64_t before = 0;
    GL::Id framebuffer = 0;
    glm::ivec4 viewport{0};
    bool depth_test = false;
    GL::CopyableFormats formats;
    bool operator==(const Place&) const = default;
  };
  // The place a page that begins to draw now has, when its pixels can be copied there and back: an off-screen
  // target of copyable formats, without a scissor or a stencil test in force.
  static std::optional<Place> Here();

  CPageCopy();
  ~CPageCopy();
  CPageCopy(const CPageCopy&) = delete;
  CPageCopy& operator=(const CPageCopy&) = delete;

  // Whether a copy taken at that place is held.
  bool Holds(const Place& place) const { return _held && place == _place; }
  // Copies the rectangle (in the target's pixels) the page has just drawn into; false, and nothing held, when the
  // media total has no room for it.
  bool Take(const Place& place, GL::Viewport rect);
  // Signs the copy laid back as a draw of its own and, unless the frame is only signed, copies it back.
  void LayBack(bool probing) const;
  // Drops what is held (the page or its place changed).
  void Forget() { _held = false; }

 private:
  Place _place;
  GL::Viewport _rect;
  bool _held = false;
  // Told apart in the draw signature from every copy taken before.
  uint64_t _generation = 0;
  glm::ivec2 _storage_size{0, 0};
  std::optional<GL::DepthFormat> _storage_depth;
  std::unique_ptr<GL::Texture2D> _colour;
  std::unique_ptr<GL::Renderbuffer> _depth;
  std::unique_ptr<GL::Framebuffer> _target;
  DecodeBudget::Charge _charge{DecodeBudget::Kind::media_total};
};

}  // namespace qor
