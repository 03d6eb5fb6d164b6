// The player's quick-save keys: F5 saves the running game into the quick-save slot, F9 loads it back. Used by
// the player's key events.
#pragma once

#include <SDL.h>

namespace CoreApp {

constexpr SDL_Keycode kQuickSaveKey = SDLK_F5;
constexpr SDL_Keycode kQuickLoadKey = SDLK_F9;
// The quick save's screenshot size.
constexpr int kQuickSaveScreenshotWidth = 320;
constexpr int kQuickSaveScreenshotHeight = 180;

// Queues the key's save or load on the immediate queue, as a key trigger's command is; other keys do nothing.
// After a quick load, a game that registers no "load" event sees its loaded game drawn and its input open at once.
void QueueQuickSaveKey(SDL_Keycode key);

}  // namespace CoreApp
