// The per-user preference folder, asked through SDL.
#include "90.Utility/Platform/PreferenceFolder.h"

#include "90.Utility/Platform/SdlLibrary.h"

namespace qor::Platform {

std::optional<std::string> PreferenceFolder(const std::string& organisation, const std::string& application,
                                            std::string& error) {
  char* path = qor::Sdl().SDL_GetPrefPath(organisation.c_str(), application.c_str());
  if (path == nullptr) {
    error = qor::Sdl().SDL_GetError();
    return std::nullopt;
  }
  std::string folder = path;
  qor::Sdl().SDL_free(path);
  return folder;
}

}  // namespace qor::Platform
