// The per-user preference folder, asked through SDL; below the home folder where the data home is no absolute path.
#include "90.Utility/Platform/PreferenceFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "90.Utility/Platform/SdlLibrary.h"

namespace qor::Platform {

namespace {

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

// "<home>/.local/share/<organisation>/<application>/", each folder on the way made when missing (only the user may
// enter those it makes), as the window layer makes its own.
std::optional<std::string> BelowHome(const char* home, const std::string& organisation, const std::string& application,
                                     std::string& error) {
  std::string folder = home;
  if (folder.back() != '/') folder += '/';
  folder += ".local/share/" + organisation + "/" + application + "/";
  for (size_t end = folder.find('/', 1); end != std::string::npos; end = folder.find('/', end + 1)) {
    const std::string part = folder.substr(0, end);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "Couldn't create directory '" + part + "': '" + std::strerror(errno) + "'";
      return std::nullopt;
    }
  }
  return folder;
}

}  // namespace

// The window layer takes XDG_DATA_HOME, or else HOME, as it stands: one set empty would put the folder at the file
// system's root, a relative one below the working folder. A data home that is no absolute path counts as unset, and
// the folder goes below the home folder, which must then be an absolute path itself.
std::optional<std::string> PreferenceFolder(const std::string& organisation, const std::string& application,
                                            std::string& error) {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  const char* base = data_home != nullptr ? data_home : home;
  if (base != nullptr && !IsAbsolute(base)) {
    if (!IsAbsolute(home)) {
      error = "neither XDG_DATA_HOME nor HOME holds an absolute path";
      return std::nullopt;
    }
    return BelowHome(home, organisation, application, error);
  }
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
