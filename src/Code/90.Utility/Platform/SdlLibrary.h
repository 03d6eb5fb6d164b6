// SDL's functions (the window, its GL ES context, events, the keyboard and mouse), from the library the player opens
// first thing in main rather than links: linked, SDL and the forty-odd libraries it needs (X11, Wayland, PulseAudio,
// D-Bus, ...) sit in the list every symbol lookup of the GL driver goes through while the window is made. Opened on
// its own, they are looked through only by SDL itself.
#pragma once

#include <SDL.h>

#include "90.Utility/Platform/LateLibrary.h"

namespace qor {

#define CORVANE_SDL_FUNCTIONS(X)        \
  X(SDL_ClearError)                     \
  X(SDL_CreateRGBSurfaceWithFormatFrom) \
  X(SDL_CreateWindow)                   \
  X(SDL_DestroyWindow)                  \
  X(SDL_FreeSurface)                    \
  X(SDL_GL_CreateContext)               \
  X(SDL_GL_DeleteContext)               \
  X(SDL_GL_GetCurrentWindow)            \
  X(SDL_GL_GetDrawableSize)             \
  X(SDL_GL_MakeCurrent)                 \
  X(SDL_GL_SetAttribute)                \
  X(SDL_GL_SetSwapInterval)             \
  X(SDL_GL_SwapWindow)                  \
  X(SDL_GetCurrentVideoDriver)          \
  X(SDL_GetDesktopDisplayMode)          \
  X(SDL_GetError)                       \
  X(SDL_GetKeyName)                     \
  X(SDL_GetKeyboardState)               \
  X(SDL_GetMouseState)                  \
  X(SDL_GetPrefPath)                    \
  X(SDL_GetScancodeFromKey)             \
  X(SDL_GetSystemRAM)                   \
  X(SDL_GetVersion)                     \
  X(SDL_GetWindowDisplayIndex)          \
  X(SDL_GetWindowFlags)                 \
  X(SDL_GetWindowSize)                  \
  X(SDL_InitSubSystem)                  \
  X(SDL_PollEvent)                      \
  X(SDL_QuitSubSystem)                  \
  X(SDL_SetClipboardText)               \
  X(SDL_SetHint)                        \
  X(SDL_SetWindowIcon)                  \
  X(SDL_SetWindowPosition)              \
  X(SDL_SetWindowSize)                  \
  X(SDL_SetWindowTitle)                 \
  X(SDL_ShowCursor)                     \
  X(SDL_ShowSimpleMessageBox)           \
  X(SDL_StartTextInput)                 \
  X(SDL_StopTextInput)                  \
  X(SDL_WaitEventTimeout)               \
  X(SDL_WarpMouseInWindow)              \
  X(SDL_free)

CORVANE_LATE_FUNCTION_TABLE(SdlFunctions, CORVANE_SDL_FUNCTIONS)

// Opened once, by the first call (any thread). A program that links SDL itself (the check program) gets that same
// library. When it did not open or lacks a function, `loaded` is false for good and the problem has been logged in
// one line; the functions are then null, so the player asks `loaded` before anything else and ends.
const SdlFunctions& Sdl();

}  // namespace qor
