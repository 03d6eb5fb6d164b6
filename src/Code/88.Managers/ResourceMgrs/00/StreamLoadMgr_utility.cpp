// CStreamLoadMgr's path building: the executable's folder, the directory of a selector, and the one
// place where a project path becomes a file-system path.
#include <fmt/xchar.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace {

// The resolved form of an existing directory, kept once found: the three directories are resolved again for every
// path otherwise, a dozen system calls each. A directory later replaced by a link keeps its old form, so paths
// through the link are refused rather than let out.
std::optional<std::string> ResolvedDirectory(const std::string& directory) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::string> resolved;
  constexpr size_t kMaxKept = 32;
  {
    std::lock_guard lock(mutex);
    if (const auto found = resolved.find(directory); found != resolved.end()) return found->second;
  }
  std::error_code error;
  const std::filesystem::path real_directory = std::filesystem::weakly_canonical(directory, error);
  if (error) return std::nullopt;
  std::string top = real_directory.string();
  if (std::filesystem::is_directory(real_directory, error)) {
    std::lock_guard lock(mutex);
    if (resolved.size() >= kMaxKept) resolved.clear();
    resolved.emplace(directory, top);
  }
  return top;
}

// Whether a ".." component is in the path: resolved after a link it can lead elsewhere than read as text.
bool HasParentStep(std::string_view path) {
  for (size_t at = path.find(".."); at != std::string_view::npos; at = path.find("..", at + 1)) {
    const bool starts = at == 0 || path[at - 1] == '/';
    const bool ends = at + 2 == path.size() || path[at + 2] == '/';
    if (starts && ends) return true;
  }
  return false;
}

using RealPath = std::unique_ptr<char, decltype(&std::free)>;

// The path with its symbolic links resolved, as weakly_canonical gives it. Without a ".." step, a path that exists
// resolves the same through one realpath call, and a missing file in an existing folder (a file about to be written,
// a probe for an optional one) as the folder's real path and its name: no look-up of each component.
std::optional<std::string> ResolvedPath(const std::string& path) {
  if (!HasParentStep(path)) {
    const RealPath real(::realpath(path.c_str(), nullptr), &std::free);
    if (real) return std::string(real.get());
    const size_t slash = path.rfind('/');
    if (errno == ENOENT && slash != std::string::npos && slash > 0 && slash + 1 < path.size()) {
      const std::string_view name = std::string_view(path).substr(slash + 1);
      const RealPath folder(name == "." ? nullptr : ::realpath(path.substr(0, slash).c_str(), nullptr), &std::free);
      if (folder) {
        std::string resolved = folder.get();
        if (resolved.back() != '/') resolved.push_back('/');
        return resolved.append(name);
      }
    }
  }
  std::error_code error;
  const std::filesystem::path real_path = std::filesystem::weakly_canonical(path, error);
  if (error) return std::nullopt;
  return real_path.string();
}

// True when the path, once its symbolic links are resolved, is the directory or lies below it (both resolved
// the same way). A link loop or a component that cannot be examined counts as outside.
bool ResolvesInside(const std::string& directory, const std::string& path) {
  const std::optional<std::string> real_directory = ResolvedDirectory(directory);
  if (!real_directory) return false;
  const std::optional<std::string> real_path = ResolvedPath(path);
  if (!real_path) return false;
  std::string top = *real_directory;
  while (top.size() > 1 && top.back() == '/') top.pop_back();
  std::string resolved = *real_path;
  while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  if (resolved == top) return true;
  if (top == "/") return true;
  return resolved.size() > top.size() && resolved.starts_with(top) && resolved[top.size()] == '/';
}

// True when the directory `inner`, its links resolved, is `outer` or lies below it: the data folder may itself be
// a link, which must not lead out of the game's folder.
bool DirectoryLiesInside(const std::string& outer, const std::string& inner) {
  const std::optional<std::string> real_inner = ResolvedDirectory(inner);
  return real_inner && ResolvesInside(outer, *real_inner);
}

}  // namespace

tstring CStreamLoadMgr::base_executable_location() {
  std::array<char, 4096> buffer{};
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return L"./";
  const tstring full_path = NHelper::s2ws(std::string_view(buffer.data(), static_cast<size_t>(length)));
  const size_t last_slash = full_path.rfind(L'/');
  if (last_slash == tstring::npos) return L"./";
  LogOrConsole(kLogInfo, fmt::format(L"base_executable_location filepath: {}", full_path));
  return full_path.substr(0, last_slash + 1);
}

tstring CStreamLoadMgr::get_filepath_prefix(GetPath path_type) {
  switch (path_type) {
    case GetPath::read_dir:
      return GetReadDirectory();
    case GetPath::read_data_dir:
      return GetReadDataDirectory();
    case GetPath::write_dir:
      return GetWriteDirectory();
  }
  TECORE_CHECK(false);
  return {};
}

std::optional<std::string> CStreamLoadMgr::get_full_path(const tstring& filepath, GetPath path_type) {
  // Every reader, remover and writer of the write directory comes through here: none sees a file half written.
  if (path_type == GetPath::write_dir) wait_for_background_writes();
  if (!NHelper::IsPathInsideProject(filepath)) {
    tstring shown = filepath;
    std::replace(shown.begin(), shown.end(), L'\0', L'?');
    LogOrConsole(kLogError, fmt::format(L"refused path outside its directory: '{}'", shown));
    NHelperXML::NoteDamagedSavedPath();
    return std::nullopt;
  }
  tstring relative = filepath;
  for (wchar_t& c : relative) {
    if (c == L'\\') c = L'/';
  }
  if (relative.starts_with(L'/')) relative.erase(0, 1);
  const tstring prefix = get_filepath_prefix(path_type);
  // A refused write directory is empty: nothing is written beside the working folder instead.
  if (prefix.empty()) return std::nullopt;
  std::string full_path = NHelper::ws2s(prefix + relative);
  // A symbolic link inside the directory (a downloaded game's "Data/Scripts/out -> /etc") may not lead out of it.
  if (!ResolvesInside(NHelper::ws2s(prefix), full_path) ||
      (path_type == GetPath::read_data_dir &&
       !DirectoryLiesInside(NHelper::ws2s(GetReadDirectory()), NHelper::ws2s(prefix)))) {
    LogOrConsole(kLogError,
                 fmt::format(L"refused path that leads outside its directory through a link: '{}'", filepath));
    NHelperXML::NoteDamagedSavedPath();
    return std::nullopt;
  }
  return full_path;
}
