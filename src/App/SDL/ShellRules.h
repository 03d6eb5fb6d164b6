// The player shell's plain rules, apart from the window they act on: which window settings count as on, the
// window sizes under display scaling and the automatic memory release bound. Used by App and App_events.
#pragma once

#include <cstdint>
#include <optional>

#include "90.Utility/Math/Vector.h"
#include "Common.h"

namespace CoreApp {

using WindowSize = CoreMath::Vector2<int>;

// Framebuffer pixels per window unit, per axis.
struct DisplayScaling {
  float x = 1.0f;
  float y = 1.0f;
};

// A window switch of settings.xml is on only when it reads exactly "true" or "True".
bool IsWindowSettingOn(const tstring& value);
// The framebuffer size over the window size; 1 on an axis where the window has no size yet.
DisplayScaling ScalingOf(WindowSize window, WindowSize framebuffer);
// The window size with each axis divided by its scaling, truncated toward zero.
WindowSize ScaledDown(WindowSize window, DisplayScaling scaling);
// A window covering the desktop with one extra unit on each side: desktop / scaling + 2, truncated.
WindowSize SizeCoveringDesktop(WindowSize desktop, DisplayScaling scaling);
// The largest window a player may ask for, per axis: room for the desktop-covering window or for the game's own size,
// whichever is larger (a desktop that cannot be read gives no room of its own), never beyond what the GL context
// can draw (`drawable`, in pixels, over the scaling).
WindowSize LargestWindowSize(std::optional<WindowSize> desktop, WindowSize game, WindowSize drawable,
                             DisplayScaling scaling);
// Whether a fixed-size window of `wanted` units no longer has its framebuffer size (wanted * scaling, truncated).
bool FixedWindowDrifted(WindowSize framebuffer, WindowSize wanted, DisplayScaling scaling);
// A quarter of the system RAM in MB, truncated toward zero.
int64_t AutoReleaseBoundMb(int system_ram_mb);

}  // namespace CoreApp
