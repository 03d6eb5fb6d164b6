// CFrameCheck: the checking mode of frames left undrawn because nothing changed. It keeps a copy of the last
// presented frame (the off-screen frame, and the window when it is an off-screen target) and holds the targets a
// skipped frame is drawn into anyway, so the two can be compared pixel for pixel. Owned by the render manager; main
// thread.
#pragma once

#include <memory>
#include <optional>

#include "90.Utility/GL/Framebuffer.h"

namespace qor {

namespace GL {
class Texture2D;
}  // namespace GL

class CFrameCheck {
 public:
  // The name of the environment variable that turns the mode on (any value but empty or "0").
  static constexpr const char* kEnvironmentVariable = "CORVANE_CHECK_FRAMES";
  static bool RequestedByEnvironment();

  // Where two pictures differ: how many pixels, and the box round them (pixels, rows counted from the top).
  struct Difference {
    int pixels = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width = 0;
    int height = 0;
  };

  // A frame and the window it is presented in.
  struct Targets {
    std::shared_ptr<GL::Texture2D> frame_texture;
    std::shared_ptr<GL::Renderbuffer> frame_depth;
    std::shared_ptr<GL::Framebuffer> frame;
    std::shared_ptr<GL::Texture2D> window_texture;
    std::shared_ptr<GL::Framebuffer> window;
  };

  // Where two read-back pictures differ; with `colour_only` the alpha channel is left out.
  static std::optional<Difference> ComparePictures(const GL::Image& a, const GL::Image& b, bool colour_only);

  CFrameCheck();
  ~CFrameCheck();
  CFrameCheck(const CFrameCheck&) = delete;
  CFrameCheck& operator=(const CFrameCheck&) = delete;

  // Copies what a presented frame left in the off-screen frame and in the window.
  void Keep(const GL::Framebuffer& frame, const GL::Framebuffer& window);
  // Forgets the copy: the next frame is not compared with anything.
  void Forget() { _kept = false; }
  bool HasKept() const { return _kept; }
  // Targets of the sizes of the kept frame and window, for a frame drawn anyway; made again when a size changed.
  Targets& Scratch();
  // The frame and the window against the kept copies: the first difference found, in the frame before the window.
  // `window_differs` tells which of the two differed.
  std::optional<Difference> Compare(const GL::Framebuffer& frame, const GL::Framebuffer& window,
                                    bool& window_differs) const;

 private:
  static void MakeTargets(Targets& targets, glm::ivec2 frame_size, glm::ivec2 window_size, bool depth);

  Targets _kept_targets;
  // The kept copies read back, once per kept frame: a still scene compares many frames with one.
  mutable std::optional<GL::Image> _kept_frame_pixels;
  mutable std::optional<GL::Image> _kept_window_pixels;
  Targets _scratch;
  GL::Viewport _frame_viewport;
  GL::Viewport _window_viewport;
  bool _kept = false;
  bool _window_kept = false;
};

}  // namespace qor
