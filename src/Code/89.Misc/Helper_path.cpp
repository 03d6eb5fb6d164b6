// Content-folder paths of path values and the project-path containment rule of NHelper.
#include "89.Misc/Helper_path.h"

#include <fmt/xchar.h>

#include <array>
#include <string>

#include "89.Misc/Helper.h"
#include "90.Utility/Log/Log.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace NHelper {

namespace {

// The folders a path from the top may begin with, each with its trailing "/".
constexpr std::array<std::wstring_view, 12> kContentFolders = {
    L"BGM/",     L"Fonts/", L"Images/",  L"Maps/",   L"Models/",  L"Movies/",
    L"Scripts/", L"SFX/",   L"Shaders/", L"Voices/", L"Plugins/", NHelper::save_data_folder,
};

bool IsContentFolder(std::wstring_view top) {
  for (const std::wstring_view folder : kContentFolders) {
    if (folder == top) return true;
  }
  return false;
}

tstring PathFromTop(const tstring& default_folder, const tstring& path) {
  if (path.starts_with(L'/')) return path;
  if (path.starts_with(default_folder)) return L"/" + path;
  return L"/" + default_folder + path;
}

}  // namespace

tstring ProjectPathOfValue(const tstring& default_folder, const tstring& value) {
  const tstring path = ConvertToForwardSlashes(value);
  tstring result = PathFromTop(default_folder, path);
  // Only the default folder can still hold a backslash.
  if (result.find(L'\\') != tstring::npos) result = ConvertToForwardSlashes(result);
  if (!IsPathInsideProject(result)) {
    LogOrConsole(kLogError, fmt::format(L"refused path outside the project:'{}'", result));
    NHelperXML::NoteDamagedSavedPath();
    return {};
  }
  // A rooted path outside the content folders is reported; the loader then fails to find it.
  if (path.starts_with(L'/') && !HasContentFolderTop(path))
    LogOrConsole(kLogError, fmt::format(L"invalid path:'{}'", path));
  return result;
}

tstring GetFilepathFromValue(const tstring& default_folder, const tstring& value) {
  if (value.empty()) {
    LogOrConsole(kLogError, L"empty path");
    return {};
  }
  return ProjectPathOfValue(default_folder, value);
}

bool HasContentFolderTop(std::wstring_view rooted) {
  if (rooted.empty()) return false;
  const std::wstring_view rest = rooted.substr(1);
  const size_t slash = rest.find(L'/');
  if (rest.empty() || slash == std::wstring_view::npos) return false;
  return IsContentFolder(rest.substr(0, slash + 1));
}

bool isValidFilepathFormat(const tstring&) { return true; }

bool IsPathInsideProject(std::wstring_view path) {
  if (path.find(L'\0') != std::wstring_view::npos) return false;
  // Walked as it is, or with each backslash turned into "/" when it holds any.
  tstring slashed;
  std::wstring_view rest = path;
  if (path.find(L'\\') != std::wstring_view::npos) {
    slashed = ConvertToForwardSlashes(tstring(path));
    rest = slashed;
  }
  if (rest.starts_with(L'/')) rest.remove_prefix(1);
  if (rest.starts_with(L'/')) return false;
  const bool drive_letter = rest.size() >= 2 && rest[1] == L':' &&
                            ((rest[0] >= L'A' && rest[0] <= L'Z') || (rest[0] >= L'a' && rest[0] <= L'z'));
  if (drive_letter) return false;
  int depth = 0;
  while (!rest.empty()) {
    const size_t slash = rest.find(L'/');
    const std::wstring_view component = rest.substr(0, slash);
    rest = slash == std::wstring_view::npos ? std::wstring_view() : rest.substr(slash + 1);
    if (component == L"..") {
      if (--depth < 0) return false;
    } else if (!component.empty() && component != L".") {
      ++depth;
    }
  }
  return true;
}

}  // namespace NHelper
