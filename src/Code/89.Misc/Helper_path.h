// NHelper path helpers: script paths turned into paths from the project's top (content folders), and the
// one rule that keeps a project path inside its directory. Used by command handlers and the stream manager.
#pragma once

#include <string_view>

#include "Common.h"

namespace NHelper {

// "/" + content folder + path for a script's file argument (quotes removed, variables expanded, "\" -> "/").
// A path the script roots with "/" must name a content folder; otherwise it is logged and returned as given.
// A path that would climb above the project's top is refused: logged, and the empty text is returned.
tstring GetFilepathFromQorTop(const tstring& default_folder, const tstring& raw);
// The same for a path already read from its token (its variables expanded once by whoever read it): nothing in it
// is expanded again, so a value that holds "{{" names that file.
tstring GetFilepathFromValue(const tstring& default_folder, const tstring& value);
// Every text is accepted.
bool isValidFilepathFormat(const tstring& path);

// True when the path stays inside the directory it is resolved in. "\" counts as "/" and one leading "/" is
// allowed; refused are NUL characters, absolute paths ("//...", "\\..."), drive letters ("C:") and ".."
// components that would climb above the top.
bool IsPathInsideProject(std::wstring_view path);

}  // namespace NHelper
