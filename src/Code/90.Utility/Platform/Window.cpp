// The current GL context's window, asked through SDL.
#include "90.Utility/Platform/Window.h"

#include "90.Utility/Platform/SdlLibrary.h"

namespace qor::Platform {

glm::ivec2 CurrentDrawableSize() {
  SDL_Window* window = qor::Sdl().SDL_GL_GetCurrentWindow();
  int width = 0;
  int height = 0;
  if (window) qor::Sdl().SDL_GL_GetDrawableSize(window, &width, &height);
  return {width, height};
}

}  // namespace qor::Platform
