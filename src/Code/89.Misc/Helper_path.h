// NHelper path helpers: path values turned into paths from the project's top (content folders), and the one rule
// that keeps a project path inside its directory. Used by every layer that loads a file by a name it was given (a
// value, a saved name, a finished path), by the stream manager and by GetFilepathFromQorTop
// (88.Managers/CommandMgr/ScriptPath.h), the command handlers' reading of a raw token, which expands it once first.
#pragma once

#include <string_view>

#include "Common.h"

namespace NHelper {

// The folder of the save slots and the global save file below the write directory, also a content folder.
inline constexpr wchar_t save_data_folder[] = L"SaveData/";

// "/" + content folder + path for a path already read from its token (its variables expanded once by whoever read
// it; "\" -> "/"): nothing in it is expanded again, so a value that holds "{{" names that file. A path rooted with
// "/" must name a content folder; otherwise it is logged and returned as given. A path that would climb above the
// project's top is refused: logged, and the empty text is returned. An empty value is logged ("empty path").
tstring GetFilepathFromValue(const tstring& default_folder, const tstring& value);
// The same without the empty-value check: an empty value gives the content folder itself.
tstring ProjectPathOfValue(const tstring& default_folder, const tstring& value);
// True when the first component after the leading character of a rooted path ("/Fonts/a.otf") is one of the
// content folders; what ProjectPathOfValue asks of a path rooted with "/".
bool HasContentFolderTop(std::wstring_view rooted);
// Every text is accepted.
bool isValidFilepathFormat(const tstring& path);

// True when the path stays inside the directory it is resolved in. "\" counts as "/" and one leading "/" is
// allowed; refused are NUL characters, absolute paths ("//...", "\\..."), drive letters ("C:") and ".."
// components that would climb above the top.
bool IsPathInsideProject(std::wstring_view path);

}  // namespace NHelper
