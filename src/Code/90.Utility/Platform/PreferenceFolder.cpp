// The per-user preference folder, asked through SDL.
#include "90.Utility/Platform/PreferenceFolder.h"

#include <SDL.h>

namespace qor::Platform {

std::optional<std::string> PreferenceFolder(const std::string& organisation, const std::string& application,
                                            std::string& error) {
  char* path = SDL_GetPrefPath(organisation.c_str(), application.c_str());
  if (path == nullptr) {
    error = SDL_GetError();
    return std::nullopt;
  }
  std::string folder = path;
  SDL_free(path);
  return folder;
}

}  // namespace qor::Platform
