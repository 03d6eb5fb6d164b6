// The kinds of file a desktop runs or installs, by extension and by their first bytes. See DesktopRunKinds.h.
#include "90.Utility/Platform/DesktopRunKinds.h"

#include <algorithm>
#include <fstream>
#include <string>

namespace qor::DesktopRunKinds {

namespace {

struct NamedKind {
  std::string_view extension;  // lower case, with its dot
  std::string_view kind;
};

constexpr std::string_view kLauncher = "a desktop launcher";
constexpr std::string_view kShortcut = "a shortcut";
constexpr std::string_view kWindowsProgram = "a Windows program";
constexpr std::string_view kWindowsScript = "a Windows script";
constexpr std::string_view kScript = "a script";
constexpr std::string_view kJava = "a Java program";
constexpr std::string_view kInstaller = "an installer or a package";
constexpr std::string_view kProgram = "a program";

// The extensions a desktop (or the compatibility layers it hands files to: wine, java, the package installers) runs,
// installs or follows.
constexpr NamedKind kNamedKinds[] = {
    {".desktop", kLauncher},
    {".kdelnk", kLauncher},
    {".lnk", kShortcut},
    {".url", kShortcut},
    {".website", kShortcut},
    {".webloc", kShortcut},
    {".inetloc", kShortcut},
    {".pif", kShortcut},
    {".appref-ms", kShortcut},
    {".exe", kWindowsProgram},
    {".com", kWindowsProgram},
    {".scr", kWindowsProgram},
    {".cpl", kWindowsProgram},
    {".msc", kWindowsProgram},
    {".dll", kWindowsProgram},
    {".sys", kWindowsProgram},
    {".bat", kWindowsScript},
    {".cmd", kWindowsScript},
    {".vbs", kWindowsScript},
    {".vbe", kWindowsScript},
    {".js", kWindowsScript},
    {".jse", kWindowsScript},
    {".wsf", kWindowsScript},
    {".wsh", kWindowsScript},
    {".ws", kWindowsScript},
    {".ps1", kWindowsScript},
    {".psm1", kWindowsScript},
    {".psd1", kWindowsScript},
    {".hta", kWindowsScript},
    {".reg", kWindowsScript},
    {".inf", kWindowsScript},
    {".sct", kWindowsScript},
    {".sh", kScript},
    {".bash", kScript},
    {".zsh", kScript},
    {".csh", kScript},
    {".ksh", kScript},
    {".fish", kScript},
    {".command", kScript},
    {".py", kScript},
    {".pyw", kScript},
    {".pl", kScript},
    {".rb", kScript},
    {".php", kScript},
    {".tcl", kScript},
    {".lua", kScript},
    {".jar", kJava},
    {".jnlp", kJava},
    {".class", kJava},
    {".msi", kInstaller},
    {".msp", kInstaller},
    {".msix", kInstaller},
    {".msixbundle", kInstaller},
    {".appx", kInstaller},
    {".appxbundle", kInstaller},
    {".application", kInstaller},
    {".xbap", kInstaller},
    {".gadget", kInstaller},
    {".deb", kInstaller},
    {".udeb", kInstaller},
    {".rpm", kInstaller},
    {".apk", kInstaller},
    {".snap", kInstaller},
    {".flatpak", kInstaller},
    {".flatpakref", kInstaller},
    {".flatpakrepo", kInstaller},
    {".appimage", kInstaller},
    {".run", kInstaller},
    {".bin", kInstaller},
    {".pkg", kInstaller},
    {".mpkg", kInstaller},
    {".dmg", kInstaller},
    {".ymp", kInstaller},
    {".xpi", kInstaller},
    {".crx", kInstaller},
};

struct LeadingKind {
  std::string_view start;  // the file's first bytes
  std::string_view kind;
};

// First bytes that tell a program, a package or a shortcut whatever the file is called.
constexpr LeadingKind kLeadingBytes[] = {
    {"\x7f"
     "ELF",
     kProgram},
    {"#!", kScript},
    {"MZ", kWindowsProgram},
    {"\xca\xfe\xba\xbe", kJava},
    {std::string_view("L\0\0\0\x01\x14\x02\0", 8), kShortcut},
    {"!<arch>\ndebian", kInstaller},
    {"\xed\xab\xee\xdb", kInstaller},
};

// A group header or a comment line that makes the opener take a text for a launcher or an installer's reference.
// The header may stand after blank lines and comments; the case of its letters does not matter.
constexpr LeadingKind kFirstLines[] = {
    {"[desktop entry", kLauncher},    {"[kde desktop entry", kLauncher}, {"[desktop action", kLauncher},
    {"[internetshortcut", kShortcut}, {"[flatpak ref", kInstaller},      {"[flatpak repo", kInstaller},
    {"# config file", kLauncher},     {"# kde config file", kLauncher},
};

// How much of a file is read to tell its kind.
constexpr size_t kHeadBytes = 4096;

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The first line of the head that is neither blank nor a comment, lower case (a comment line itself is looked at
// as well: some launchers open with one).
std::optional<std::string_view> KindOfFirstLines(std::string_view head) {
  size_t at = 0;
  while (at < head.size()) {
    while (at < head.size() && IsBlank(head[at])) ++at;
    const size_t end = std::min(head.find('\n', at), head.size());
    const std::string line = Lower(head.substr(at, end - at));
    for (const LeadingKind& row : kFirstLines)
      if (line.starts_with(row.start)) return row.kind;
    if (!line.starts_with('#')) return std::nullopt;
    at = end;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> KindOfName(const std::filesystem::path& file) {
  // Every extension counts: "notes.desktop.txt" is not one the desktop runs, but "tool.exe" behind a trailing dot
  // or blank is.
  std::string name = Lower(file.filename().string());
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  const std::string_view extension = std::string_view(name).substr(dot);
  for (const NamedKind& row : kNamedKinds)
    if (row.extension == extension) return row.kind;
  return std::nullopt;
}

std::optional<std::string_view> KindOfContent(std::string_view head) {
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  for (const LeadingKind& row : kLeadingBytes)
    if (head.starts_with(row.start)) return row.kind;
  return KindOfFirstLines(head);
}

std::optional<std::string_view> KindOf(const std::filesystem::path& file) {
  if (const std::optional<std::string_view> kind = KindOfName(file)) return kind;
  std::string head(kHeadBytes, '\0');
  std::ifstream in(file, std::ios::binary);
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return KindOfContent(head);
}

}  // namespace qor::DesktopRunKinds
