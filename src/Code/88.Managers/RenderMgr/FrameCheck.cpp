// The checking mode's copies of the last presented frame, its scratch targets and the pixel comparison.
#include "88.Managers/RenderMgr/FrameCheck.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "90.Utility/GL/Texture2D.h"

namespace qor {
namespace {

// Where two read-back pictures of one size differ; with `colour_only` the alpha channel is left out (a window
// may have none, and reads back opaque whatever was drawn).
std::optional<CFrameCheck::Difference> Differ(const GL::Image& a, const GL::Image& b, bool colour_only) {
  if (a.size != b.size || a.bytes.size() != b.bytes.size()) {
    CFrameCheck::Difference whole;
    whole.width = std::max(a.size.x, b.size.x);
    whole.height = std::max(a.size.y, b.size.y);
    whole.pixels = whole.width * whole.height;
    whole.right = whole.width - 1;
    whole.bottom = whole.height - 1;
    return whole;
  }
  const int width = a.size.x;
  const int height = a.size.y;
  const std::size_t channels = colour_only ? 3 : 4;
  CFrameCheck::Difference found;
  found.width = width;
  found.height = height;
  found.left = width;
  found.top = height;
  found.right = -1;
  found.bottom = -1;
  for (int y = 0; y < height; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
    // Whole equal rows are passed over at once.
    if (!colour_only &&
        std::memcmp(a.bytes.data() + row, b.bytes.data() + row, static_cast<std::size_t>(width) * 4) == 0)
      continue;
    for (int x = 0; x < width; ++x) {
      const std::size_t at = row + static_cast<std::size_t>(x) * 4;
      if (std::memcmp(a.bytes.data() + at, b.bytes.data() + at, channels) == 0) continue;
      ++found.pixels;
      // Rows are read bottom first; the box counts them from the top.
      const int top_row = height - 1 - y;
      found.left = std::min(found.left, x);
      found.right = std::max(found.right, x);
      found.top = std::min(found.top, top_row);
      found.bottom = std::max(found.bottom, top_row);
    }
  }
  if (found.pixels == 0) return std::nullopt;
  return found;
}

GL::Viewport Whole(glm::ivec2 size) { return {{0, 0}, size}; }

}  // namespace

bool CFrameCheck::RequestedByEnvironment() {
  const char* value = std::getenv(kEnvironmentVariable);
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

std::optional<CFrameCheck::Difference> CFrameCheck::ComparePictures(const GL::Image& a, const GL::Image& b,
                                                                    bool colour_only) {
  return Differ(a, b, colour_only);
}

CFrameCheck::CFrameCheck() = default;
CFrameCheck::~CFrameCheck() = default;

void CFrameCheck::MakeTargets(Targets& targets, glm::ivec2 frame_size, glm::ivec2 window_size, bool depth) {
  const bool frame_fits = targets.frame && targets.frame->viewport().size == frame_size;
  if (!frame_fits) {
    targets.frame_texture = std::make_shared<GL::Texture2D>();
    targets.frame_texture->setStorage(1, GL::PixelFormat::RGBA8, frame_size).setWrappingClampToEdge();
    targets.frame = std::make_shared<GL::Framebuffer>(Whole(frame_size));
    targets.frame->attachColourTexture(*targets.frame_texture, 0);
    if (depth) {
      targets.frame_depth = std::make_shared<GL::Renderbuffer>();
      // As the render manager's: a frame drawn again here takes the same shortcuts.
      targets.frame_depth->setStorage(GL::DepthFormat::float32_stencil8, frame_size);
      targets.frame->attachDepthRenderbuffer(*targets.frame_depth);
    }
  }
  const bool window_fits = targets.window && targets.window->viewport().size == window_size;
  if (!window_fits) {
    targets.window_texture = std::make_shared<GL::Texture2D>();
    targets.window_texture->setStorage(1, GL::PixelFormat::RGBA8, window_size);
    targets.window = std::make_shared<GL::Framebuffer>(Whole(window_size));
    targets.window->attachColourTexture(*targets.window_texture, 0);
  }
}

void CFrameCheck::Keep(const GL::Framebuffer& frame, const GL::Framebuffer& window) {
  _frame_viewport = frame.viewport();
  _window_viewport = window.viewport();
  if (_frame_viewport.size.x <= 0 || _frame_viewport.size.y <= 0 || _window_viewport.size.x <= 0 ||
      _window_viewport.size.y <= 0) {
    _kept = false;
    return;
  }
  MakeTargets(_kept_targets, _frame_viewport.size, _window_viewport.size, false);
  frame.blitTo(*_kept_targets.frame, _frame_viewport, Whole(_frame_viewport.size));
  _kept_frame_pixels.reset();
  _kept_window_pixels.reset();
  // The platform's own window surface is not read back: on SDL's off-screen driver it reads back black. Its picture
  // is the frame placed by the viewport, the clear colour and the post effect, which the draw calls carry; an
  // off-screen window (the check program's) is compared as well.
  _window_kept = !window.isWindow();
  if (_window_kept) window.blitTo(*_kept_targets.window, _window_viewport, Whole(_window_viewport.size));
  _kept = true;
}

CFrameCheck::Targets& CFrameCheck::Scratch() {
  MakeTargets(_scratch, _frame_viewport.size, _window_viewport.size, true);
  return _scratch;
}

std::optional<CFrameCheck::Difference> CFrameCheck::Compare(const GL::Framebuffer& frame, const GL::Framebuffer& window,
                                                            bool& window_differs) const {
  window_differs = false;
  if (!_kept) return std::nullopt;
  if (!_kept_frame_pixels) _kept_frame_pixels = _kept_targets.frame->read(Whole(_frame_viewport.size));
  if (auto difference = Differ(frame.read(frame.viewport()), *_kept_frame_pixels, false)) return difference;
  if (!_window_kept || window.isWindow()) return std::nullopt;
  if (!_kept_window_pixels) _kept_window_pixels = _kept_targets.window->read(Whole(_window_viewport.size));
  auto difference = Differ(window.read(window.viewport()), *_kept_window_pixels, true);
  window_differs = difference.has_value();
  return difference;
}

}  // namespace qor
