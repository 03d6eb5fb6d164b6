// The kinds of file a desktop runs or installs when it is asked to open one, rather than showing it: programs,
// scripts, launchers and shortcuts, installers and packages. Told by the name's extension and by the file's first
// bytes, since the desktop's opener looks at both. Used by the `open` command before it hands a file to the opener.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace qor::DesktopRunKinds {

// The kind the file is of ("a Windows program", "a desktop launcher" ...), or none when the desktop shows it.
// A file that cannot be read is taken by its name alone.
std::optional<std::string_view> KindOf(const std::filesystem::path& file);

// The kind the file's name tells, or none.
std::optional<std::string_view> KindOfName(const std::filesystem::path& file);
// The kind the file's first bytes tell, or none.
std::optional<std::string_view> KindOfContent(std::string_view head);

}  // namespace qor::DesktopRunKinds
