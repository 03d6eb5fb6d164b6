// What the player's log says of a picture or a sound that a script line asks for and cannot have: a file the game
// does not have is named as missing, with the line and the fix; a file the game has (in its Data folder, in its patch
// folder, in a content archive or in the patch archive) is never said to be missing, whether it was refused for its
// size, has another size than the picture it replaces, or is no picture or sound the engine reads. Played in the
// player on a loose game and on a packed one, with a side script and a state loop running; each play runs in a child
// process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "88.Managers/ResourceMgrs/00/EntryScramble.h"
#include "Code/88.Managers/ResourceMgrs/00/ZipTestFiles.h"
#include "Utilities/PlayDriver.h"
#include "Utilities/PlayerRun.h"

namespace {

namespace fs = std::filesystem;
using corvane_test::PlayDriver;

struct Row {
  const char* line;      // the script line
  const char* file;      // the file it asks for, from the game's top
  const char* said;      // what the line that names the file and the script line says (empty: no line names it)
  bool missing = false;  // whether the game lacks the file: only then may a line say it has no file
};

constexpr const char* kNoPicture = "is no picture the engine reads: save it again as PNG or JPEG";
constexpr const char* kNoSound = "is no sound the engine reads: save it again as Ogg Vorbis, WAV, MP3 or FLAC";

// The rows of the loose game: its files lie in Data/ and in Data/Patch/.
const std::vector<Row> kLooseRows = {
    {"cg gone \"gone.png\" 0 0 1", "Images/gone.png",
     "the game's Data folder has no file Images/gone.png: add it there, or correct the name in that line", true},
    {"image dot \"tall.png\" 0", "Images/tall.png", "the pictures of one character must have one size"},
    {"cg huge \"huge.png\" 0 0 1", "Images/huge.png", "is beyond the largest texture the graphics take"},
    {"cg broken \"broken.png\" 0 0 1", "Images/broken.png", kNoPicture},
    {"cg empty \"empty.png\" 0 0 1", "Images/empty.png", "the game's file Images/empty.png is empty"},
    {"cg patched \"patched.png\" 0 0 1", "Images/patched.png", ""},
    {"cg patchbroken \"patchbroken.png\" 0 0 1", "Images/patchbroken.png", kNoPicture},
    {"soundEffect gone gone.wav", "SFX/gone.wav",
     "the game's Data folder has no file SFX/gone.wav: add it there, or correct the name in that line", true},
    {"soundEffect broken broken.wav", "SFX/broken.wav", kNoSound},
    {"soundEffect patchbroken patchbroken.wav", "SFX/patchbroken.wav", kNoSound},
};

// The rows of the packed game: its files lie in the content archives and in the patch archive.
const std::vector<Row> kPackedRows = {
    {"cg gone \"gone.png\" 0 0 1", "Images/gone.png",
     "the game's archive data003.vndat (and its patch archive) has no file Images/gone.png: add it there", true},
    {"image dot \"tall.png\" 0", "Images/tall.png", "the pictures of one character must have one size"},
    {"cg broken \"broken.png\" 0 0 1", "Images/broken.png", kNoPicture},
    {"cg patched \"patched.png\" 0 0 1", "Images/patched.png", ""},
    {"cg patchbroken \"patchbroken.png\" 0 0 1", "Images/patchbroken.png", kNoPicture},
    {"soundEffect gone gone.wav", "SFX/gone.wav",
     "the game's archive data006.vndat (and its patch archive) has no file SFX/gone.wav", true},
    {"soundEffect broken broken.wav", "SFX/broken.wav", kNoSound},
};

constexpr int kFirstRowLine = 6;

std::string MainScript(const std::vector<Row>& rows) {
  std::string main =
      "datavar rows_done = 0\ncg dot dot.png 10 10 1\nstateLoop dot states.txt st_ run\nparallel_script side.txt\nwait "
      "100\n";
  for (const Row& row : rows) main += std::string(row.line) + "\nwait 50\n";
  return main + "datavar rows_done = 1\nwait 1000000\n";
}
const char* kSide = "var s = 0\nbookmark lp\nvar s += 1\nwait 10\njump lp\n";
const char* kStates = "bookmark st_run\nmove2 dot 1 0\n";
const char* kNotAPicture = "these bytes are no picture at all, nor a sound";

std::string Picture(const fs::path& dir, const std::string& name, int width, int height) {
  PlayDriver::WritePicture(dir, name, width, height, [](int) { return std::array<uint8_t, 4>{0, 200, 255, 255}; });
  return ziptest::ReadFile(dir / "Data" / "Images" / name);
}

void WriteLooseGame(const fs::path& dir) {
  PlayDriver::WriteSmallGame(dir, "Notes", "main.txt");
  const fs::path data = dir / "Data";
  (void)Picture(dir, "dot.png", 8, 8);
  (void)Picture(dir, "tall.png", 8, 16);
  // Wider than any graphics take a texture.
  (void)Picture(dir, "huge.png", 70000, 1);
  ziptest::WriteFile(data / "Images" / "broken.png", kNotAPicture);
  ziptest::WriteFile(data / "Images" / "empty.png", "");
  const std::string patched = Picture(dir, "patched.png", 4, 4);
  fs::create_directories(data / "Patch" / "Images");
  fs::create_directories(data / "Patch" / "SFX");
  fs::rename(data / "Images" / "patched.png", data / "Patch" / "Images" / "patched.png");
  ziptest::WriteFile(data / "Patch" / "Images" / "patchbroken.png", kNotAPicture);
  fs::create_directories(data / "SFX");
  ziptest::WriteFile(data / "SFX" / "broken.wav", kNotAPicture);
  ziptest::WriteFile(data / "Patch" / "SFX" / "patchbroken.wav", kNotAPicture);
  std::ofstream(data / "Scripts" / "main.txt") << MainScript(kLooseRows);
  std::ofstream(data / "Scripts" / "side.txt") << kSide;
  std::ofstream(data / "Scripts" / "states.txt") << kStates;
}

void PutArchive(const fs::path& path, std::vector<ziptest::Entry> entries) {
  for (ziptest::Entry& entry : entries) ScrambleArchiveEntry(entry.bytes);
  ASSERT_TRUE(ziptest::WriteZip(path, entries));
}

void WritePackedGame(const fs::path& dir) {
  PlayDriver::WriteSmallGame(dir, "Notes", "main.txt");
  const std::string dot = Picture(dir, "dot.png", 8, 8);
  const std::string tall = Picture(dir, "tall.png", 8, 16);
  const std::string patched = Picture(dir, "patched.png", 4, 4);
  fs::remove_all(dir / "Data" / "Images");
  fs::remove_all(dir / "Data" / "Scripts");
  const fs::path data = dir / "Data";
  PutArchive(data / "data001.vndat", {{"BGM/none.txt", "-"}});
  PutArchive(data / "data003.vndat",
             {{"Images/dot.png", dot}, {"Images/tall.png", tall}, {"Images/broken.png", kNotAPicture}});
  PutArchive(
      data / "data005.vndat",
      {{"Scripts/main.txt", MainScript(kPackedRows)}, {"Scripts/side.txt", kSide}, {"Scripts/states.txt", kStates}});
  PutArchive(data / "data006.vndat", {{"SFX/broken.wav", kNotAPicture}});
  PutArchive(dir / "Patch.vndat", {{"Images/patched.png", patched}, {"Images/patchbroken.png", kNotAPicture}});
}

void PlayAndExpect(const fs::path& dir, const std::vector<Row>& rows) {
  std::string log;
  {
    PlayDriver player(dir);
    const bool done = player.RunUntil([] { return PlayDriver::Number(L"rows_done") == 1; }, 60.0);
    EXPECT_TRUE(PlayDriver::Find(L"patched")) << "the patch's picture is shown";
    log = player.Quit();
    ASSERT_TRUE(done) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
  }
  std::vector<std::string> lines;
  std::istringstream text(log);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.line);
    const std::string place =
        "(Scripts/main.txt line " + std::to_string(kFirstRowLine + 2 * static_cast<int>(i)) + ": " + row.line + ")";
    const std::string file = row.file;
    const std::string name = file.substr(file.find('/') + 1);
    bool said = false;
    std::string naming;
    for (const std::string& line : lines) {
      if (line.find(name) == std::string::npos) continue;
      naming += line + "\n";
      said = said || (line.find(place) != std::string::npos && line.find(row.said) != std::string::npos);
      if (!row.missing) {
        EXPECT_EQ(line.find("has no file"), std::string::npos) << "a file the game has is said to be missing: " << line;
      }
    }
    if (*row.said != '\0')
      EXPECT_TRUE(said) << "no line with '" << row.said << "' and " << place << "\n" << naming;
    else
      EXPECT_EQ(naming.find("(Scripts/main.txt"), std::string::npos) << "a file that loads is not named\n" << naming;
  }
}

fs::path GameDir(pid_t check_process) { return PlayDriver::SharedGameDir("corvane_file_notes", check_process); }

TEST(PlayerFileNotes, OnlyAFileTheGameLacksIsSaidToBeMissing) {
  corvane_test::PlayInChild([] {
    const fs::path dir = GameDir(::getppid());
    fs::remove_all(dir);
    WriteLooseGame(dir);
    PlayAndExpect(dir, kLooseRows);
  });
  corvane_test::PlayInChild([] {
    const fs::path dir = GameDir(::getppid());
    fs::remove_all(dir);
    WritePackedGame(dir);
    PlayAndExpect(dir, kPackedRows);
  });
  std::error_code ignored;
  fs::remove_all(GameDir(::getpid()), ignored);
}

}  // namespace
