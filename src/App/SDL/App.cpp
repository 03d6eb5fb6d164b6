// CorvaneApp's entry point: opens the player window with a GL ES 3 context, clears it every
// frame and closes cleanly when the window is closed. The full player shell grows from here.
#include <GLES3/gl3.h>
#include <SDL.h>

#include <cstdio>
#include <string>

#include "88.Managers/LogMgr/LogMgr.h"
#include "90.Utility/Platform/Process.h"

int main(int argc, char** argv) {
  qor::Process::PinLocalTimeZone();
  for (int i = 0; i < argc; ++i) LogOrConsole(0, "argv" + std::to_string(i) + ": " + argv[i]);

  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_Window* window = SDL_CreateWindow("Corvane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!context) {
    const char* message = "tryCreate window failed: most likely graphics card too old.";
    std::fprintf(stderr, "Corvane FATAL: %s (%s)\n", message, SDL_GetError());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Corvane FATAL", message, nullptr);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
    return 1;
  }
  SDL_GL_SetSwapInterval(1);

  // CORVANE_MAX_FRAMES lets scripted runs (and CI smoke checks) end on their own.
  const char* max_frames_env = SDL_getenv("CORVANE_MAX_FRAMES");
  const long max_frames = max_frames_env ? std::strtol(max_frames_env, nullptr, 10) : -1;
  bool running = true;
  for (long frame = 0; running && (max_frames < 0 || frame < max_frames); ++frame) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) running = false;
    }
    glClearColor(0.08f, 0.08f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
  }

  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
