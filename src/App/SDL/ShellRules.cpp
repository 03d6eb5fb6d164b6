// The player shell's plain rules: window switches, sizes under display scaling, the memory release bound.
#include "ShellRules.h"

#include <algorithm>

namespace CoreApp {

bool IsWindowSettingOn(const tstring& value) { return value == L"true" || value == L"True"; }

DisplayScaling ScalingOf(WindowSize window, WindowSize framebuffer) {
  DisplayScaling scaling;
  // A zero size on either side leaves the axis at 1, so the result can be divided by; 2880 pixels
  // over 1920 units give 1.5.
  if (window.x > 0 && framebuffer.x > 0) scaling.x = static_cast<float>(framebuffer.x) / static_cast<float>(window.x);
  if (window.y > 0 && framebuffer.y > 0) scaling.y = static_cast<float>(framebuffer.y) / static_cast<float>(window.y);
  return scaling;
}

WindowSize ScaledDown(WindowSize window, DisplayScaling scaling) {
  return {static_cast<int>(static_cast<float>(window.x) / scaling.x),
          static_cast<int>(static_cast<float>(window.y) / scaling.y)};
}

WindowSize SizeCoveringDesktop(WindowSize desktop, DisplayScaling scaling) {
  // The 2 is added after the division, in window units: 1920 at scaling 1.5 gives 1282.
  return {static_cast<int>(static_cast<float>(desktop.x) / scaling.x + 2.0f),
          static_cast<int>(static_cast<float>(desktop.y) / scaling.y + 2.0f)};
}

WindowSize LargestWindowSize(std::optional<WindowSize> desktop, WindowSize game, WindowSize drawable,
                             DisplayScaling scaling) {
  const WindowSize covering = desktop ? SizeCoveringDesktop(*desktop, scaling) : WindowSize{0, 0};
  const WindowSize room{std::max(covering.x, game.x), std::max(covering.y, game.y)};
  const WindowSize drawn = ScaledDown(drawable, scaling);
  // The drawable bound is applied last, so it caps the game's own size too. With covering 1282,
  // game 1600 and drawn 1500, the width is 1500.
  return {std::min(room.x, drawn.x), std::min(room.y, drawn.y)};
}

bool FixedWindowDrifted(WindowSize framebuffer, WindowSize wanted, DisplayScaling scaling) {
  // A difference on either axis counts as drift, so the product is cut to whole pixels first: 1001
  // at 1.5 expects 1501.
  const WindowSize expected{static_cast<int>(static_cast<float>(wanted.x) * scaling.x),
                            static_cast<int>(static_cast<float>(wanted.y) * scaling.y)};
  return framebuffer != expected;
}

int64_t AutoReleaseBoundMb(int system_ram_mb) { return system_ram_mb / 4; }

}  // namespace CoreApp
