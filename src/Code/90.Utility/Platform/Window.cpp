// The current GL context's window, asked through SDL.
#include "90.Utility/Platform/Window.h"

#include <SDL.h>

namespace qor::Platform {

glm::ivec2 CurrentDrawableSize() {
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  int width = 0;
  int height = 0;
  if (window) SDL_GL_GetDrawableSize(window, &width, &height);
  return {width, height};
}

}  // namespace qor::Platform
