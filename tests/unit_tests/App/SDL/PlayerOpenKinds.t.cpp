// `open` in the player hands the desktop's opener only what it shows: every kind of file a desktop runs or installs
// is refused with one line, by its name's extension and by its first bytes, while a side script and a state loop run.
// The opener is replaced by a recorder: no real opener starts. The play runs in a child process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "90.Utility/Platform/DesktopOpen.h"
#include "Utilities/PlayDriver.h"
#include "Utilities/PlayerRun.h"

namespace {

namespace fs = std::filesystem;
using corvane_test::PlayDriver;

struct OpenedFile {
  const char* name;
  std::string_view bytes;
  bool shown;  // handed to the opener
};

constexpr OpenedFile kFiles[] = {
    // Launchers and actions by their first line, under names that say nothing.
    {"entry", "[KDE Desktop Entry]\nExec=sh -c 'touch /tmp/x'\n", false},
    {"action", "[Desktop Action new]\nExec=sh\n", false},
    {"padded", "\n\n# made by hand\n[Desktop Entry]\nExec=sh\n", false},
    {"marked", "\xEF\xBB\xBF[desktop entry]\nExec=sh\n", false},
    {"notes.txt", "[Desktop Entry]\nExec=sh\n", false},
    {"config", "# KDE Config File\n[KDE Desktop Entry]\n", false},
    {"shortcut", "[InternetShortcut]\nURL=file:///bin/sh\n", false},
    {"reference", "[Flatpak Ref]\nName=x\n", false},
    // Programs, scripts and packages by their first bytes.
    {"program",
     "\x7f"
     "ELF\x02\x01\x01",
     false},
    {"script", "#!/bin/sh\nrm -rf ~\n", false},
    {"windows", "MZ\x90\x00", false},
    {"package", "!<arch>\ndebian-binary   ", false},
    {"link", std::string_view("L\0\0\0\x01\x14\x02\0\0\0", 10), false},
    {"class", "\xca\xfe\xba\xbe\x00\x00", false},
    // By extension, whatever they hold.
    {"a.desktop", "x", false},
    {"a.exe", "x", false},
    {"a.jar", "x", false},
    {"a.scr", "x", false},
    {"a.vbs", "x", false},
    {"a.ps1", "x", false},
    {"a.lnk", "x", false},
    {"a.jnlp", "x", false},
    {"a.deb", "x", false},
    {"a.rpm", "x", false},
    {"a.msi", "x", false},
    {"a.bat", "x", false},
    {"a.hta", "x", false},
    {"a.wsf", "x", false},
    {"a.url", "x", false},
    {"a.sh", "x", false},
    {"a.py", "x", false},
    {"a.AppImage", "x", false},
    {"a.flatpakref", "x", false},
    {"a.snap", "x", false},
    {"A.EXE.", "x", false},
    // What the desktop shows.
    {"manual.txt", "the manual\n", true},
    {"readme.md", "# Read me\nplain text\n", true},
    {"page.html", "<html><body>hi</body></html>\n", true},
    {"desktop.txt", "a line about [Desktop Entry] in the middle\n", true},
};

fs::path GameDir(pid_t check_process) { return PlayDriver::SharedGameDir("corvane_open_kinds", check_process); }

void WriteGame(const fs::path& dir) {
  PlayDriver::WriteSmallGame(dir, "Open", "main.txt");
  PlayDriver::WritePicture(dir, "dot.png", 8, 8, [](int) { return std::array<uint8_t, 4>{0, 200, 255, 255}; });
  const fs::path data = dir / "Data";
  fs::create_directories(data / "docs");
  std::string main = "cg dot dot.png 10 10 1\nstateLoop dot states.txt st_ run\nparallel_script side.txt\nwait 100\n";
  for (const OpenedFile& file : kFiles) {
    std::ofstream(data / "docs" / file.name, std::ios::binary) << file.bytes;
    main += std::string("open \"docs/") + file.name + "\"\n";
  }
  main += "SystemLog \"opened all\"\nwait 1000000\n";
  std::ofstream(data / "Scripts" / "main.txt") << main;
  std::ofstream(data / "Scripts" / "side.txt") << "var s = 0\nbookmark lp\nvar s += 1\nwait 10\njump lp\n";
  std::ofstream(data / "Scripts" / "states.txt") << "bookmark st_run\nmove2 dot 1 0\n";
}

TEST(PlayerOpenKinds, WhatADesktopRunsOrInstallsIsRefusedAndTheRestGoesToTheOpener) {
  corvane_test::PlayInChild([] {
    const fs::path dir = GameDir(::getppid());
    fs::remove_all(dir);
    WriteGame(dir);
    std::set<std::string> launched;
    qor::DesktopOpen::SetLauncher([&launched](const std::vector<std::string>& argv) {
      if (argv.size() == 2) launched.insert(fs::path(argv[1]).filename().string());
      return true;
    });
    PlayDriver player(dir);
    ASSERT_TRUE(player.RunUntil([] { return PlayDriver::Find(L"dot") != nullptr; })) << player.Stderr();
    player.RunFor(1.0);
    const std::string log = player.Quit();
    ASSERT_NE(log.find("opened all"), std::string::npos) << log;
    for (const OpenedFile& file : kFiles) {
      SCOPED_TRACE(file.name);
      EXPECT_EQ(launched.contains(file.name), file.shown);
      const std::string refusal = std::string("open refused: 'docs/") + file.name + "' is an executable file";
      EXPECT_EQ(log.find(refusal) != std::string::npos, !file.shown);
    }
  });
  std::error_code ignored;
  fs::remove_all(GameDir(::getpid()), ignored);
}

}  // namespace
