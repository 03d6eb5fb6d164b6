// An empty file is a file the game has: `qoFileExists` answers true for one in the game's folders, in the patch
// folder, in a content archive and in the patch archive, played in the player with a side script and a state loop
// running, and false for what the game does not have. Each play runs in a child process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "88.Managers/ResourceMgrs/00/EntryScramble.h"
#include "Code/88.Managers/ResourceMgrs/00/ZipTestFiles.h"
#include "Utilities/PlayDriver.h"
#include "Utilities/PlayerRun.h"

namespace {

namespace fs = std::filesystem;
using corvane_test::PlayDriver;

struct Asked {
  const char* path;
  bool exists;
};

// The game's loose files (below Data/) and what the game asks of them.
constexpr Asked kFolderRows[] = {
    {"Scripts/empty.txt", true},     // empty, in the game's folder
    {"/Images/empty.png", true},     // empty, named from the top
    {"Images/patched.png", true},    // empty, in the patch folder only
    {"Scripts/side.txt", true},      // with bytes
    {"Scripts/absent.txt", false},   // missing
    {"Images", false},               // a folder
    {"../settings.xml", false},      // outside the game's folders
    {"Scripts/../../x.txt", false},  // outside, through a folder
};

// The packed game: entries of the content archives and of the patch archive.
constexpr Asked kArchiveRows[] = {
    {"Scripts/empty.txt", true},    // empty entry of the scripts' archive
    {"Images/empty.png", true},     // empty entry of the pictures' archive
    {"Scripts/patched.txt", true},  // empty entry of the patch archive only
    {"Scripts/side.txt", true},     // with bytes
    {"Scripts/absent.txt", false},  // missing
};

std::string Scripts(const std::vector<Asked>& rows) {
  std::string main = "cg dot dot.png 10 10 1\nstateLoop dot states.txt st_ run\nparallel_script side.txt\nwait 100\n";
  for (const Asked& row : rows)
    main += std::string("lua qoLog('exists ") + row.path + " ' .. tostring(qoFileExists('" + row.path + "')))\n";
  return main + "SystemLog \"asked all\"\nwait 1000000\n";
}
const char* kSide = "var s = 0\nbookmark lp\nvar s += 1\nwait 10\njump lp\n";
const char* kStates = "bookmark st_run\nmove2 dot 1 0\n";

std::string DotPicture(const fs::path& dir) {
  PlayDriver::WritePicture(dir, "dot.png", 8, 8, [](int) { return std::array<uint8_t, 4>{0, 200, 255, 255}; });
  return ziptest::ReadFile(dir / "Data" / "Images" / "dot.png");
}

void WriteLooseGame(const fs::path& dir) {
  PlayDriver::WriteSmallGame(dir, "Empty", "main.txt");
  DotPicture(dir);
  const fs::path data = dir / "Data";
  std::ofstream(data / "Scripts" / "main.txt") << Scripts({std::begin(kFolderRows), std::end(kFolderRows)});
  std::ofstream(data / "Scripts" / "side.txt") << kSide;
  std::ofstream(data / "Scripts" / "states.txt") << kStates;
  ziptest::WriteFile(data / "Scripts" / "empty.txt", "");
  ziptest::WriteFile(data / "Images" / "empty.png", "");
  ziptest::WriteFile(data / "Patch" / "Images" / "patched.png", "");
}

void PutArchive(const fs::path& path, std::vector<ziptest::Entry> entries) {
  for (ziptest::Entry& entry : entries) ScrambleArchiveEntry(entry.bytes);
  ASSERT_TRUE(ziptest::WriteZip(path, entries));
}

void WritePackedGame(const fs::path& dir) {
  PlayDriver::WriteSmallGame(dir, "Empty", "main.txt");
  const std::string dot = DotPicture(dir);
  fs::remove_all(dir / "Data" / "Images");
  fs::remove_all(dir / "Data" / "Scripts");
  const fs::path data = dir / "Data";
  PutArchive(data / "data001.vndat", {{"BGM/none.txt", "-"}});
  PutArchive(data / "data003.vndat", {{"Images/dot.png", dot}, {"Images/empty.png", ""}});
  PutArchive(data / "data005.vndat", {{"Scripts/main.txt", Scripts({std::begin(kArchiveRows), std::end(kArchiveRows)})},
                                      {"Scripts/side.txt", kSide},
                                      {"Scripts/states.txt", kStates},
                                      {"Scripts/empty.txt", ""}});
  PutArchive(dir / "Patch.vndat", {{"Scripts/patched.txt", ""}});
}

void PlayAndExpect(const fs::path& dir, const std::vector<Asked>& rows) {
  PlayDriver player(dir);
  ASSERT_TRUE(player.RunUntil([] { return PlayDriver::Find(L"dot") != nullptr; })) << player.Stderr();
  player.RunFor(1.0);
  const std::string log = player.Quit();
  ASSERT_NE(log.find("asked all"), std::string::npos) << log;
  for (const Asked& row : rows) {
    SCOPED_TRACE(row.path);
    const std::string line = std::string("exists ") + row.path + (row.exists ? " true" : " false");
    EXPECT_NE(log.find(line + "\n"), std::string::npos) << "no line '" << line << "'";
  }
}

fs::path GameDir(pid_t check_process) { return PlayDriver::SharedGameDir("corvane_empty_files", check_process); }

TEST(PlayerEmptyFiles, FileExistsAnswersTrueForAnEmptyFileInTheFoldersAndTheArchives) {
  corvane_test::PlayInChild([] {
    const fs::path dir = GameDir(::getppid());
    fs::remove_all(dir);
    WriteLooseGame(dir);
    PlayAndExpect(dir, {std::begin(kFolderRows), std::end(kFolderRows)});
  });
  corvane_test::PlayInChild([] {
    const fs::path dir = GameDir(::getppid());
    fs::remove_all(dir);
    WritePackedGame(dir);
    PlayAndExpect(dir, {std::begin(kArchiveRows), std::end(kArchiveRows)});
  });
  std::error_code ignored;
  fs::remove_all(GameDir(::getpid()), ignored);
}

}  // namespace
