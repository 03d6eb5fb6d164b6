// The columns of a vertical text box stand inside the box: each column is the line size wide, the first at the box's
// right side, and its letters fill its left part, a letter size wide (the rest is the ruby's room). Read back from the
// frames the player draws, for each of the four CJK fonts of the check data (Noto Sans CJK, Noto Serif CJK,
// DroidSansFallbackFull, Motoya L Cedar; subsets of Debian's font packages), for upright kana and for Latin letters
// set sideways (in the two fonts whose subsets have them), at two sizes, with a side script and a state loop running
// beside. The play runs in a child process.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "Utilities/CjkFonts.h"
#include "Utilities/PlayDriver.h"
#include "Utilities/PlayerRun.h"
#include "Utilities/SourceTree.h"

namespace {

namespace fs = std::filesystem;
using corvane_test::PlayDriver;

using corvane_test::FontFile;
constexpr const auto& kFonts = corvane_test::kCjkFonts;

// A box's text: its columns, the first one at the box's right side.
struct Letters {
  const char* what;
  std::vector<std::string> columns;
  // The check data's subsets of DroidSansFallbackFull and Motoya L Cedar hold kana but no Latin letters.
  bool in_every_font;
};
const Letters kLetters[] = {
    {"kana", {"あい", "うえ"}, true},
    {"Latin set sideways", {"AH", "HA"}, false},
};
constexpr size_t kFontsWithLatin = 2;
bool Shown(size_t font, size_t letters) { return kLetters[letters].in_every_font || font < kFontsWithLatin; }

struct Size {
  int letter;
  int box_width;   // room for exactly two columns of 1.5 letter sizes
  int box_height;  // room for the two letters of a column
};
constexpr Size kSizes[] = {{40, 120, 100}, {20, 60, 60}};

constexpr int kGameWidth = 640;
constexpr int kGameHeight = 480;
constexpr int kCellWidth = 160;
constexpr int kLeft = 20;
constexpr int kTop = 20;

// Where the box of a font (a column of the grid) and a kind of letters and a size (a row) stands.
struct Box {
  int x = 0;
  int y = 0;
  Size size;
};
Box BoxAt(size_t font, size_t letters, size_t size) {
  const int row = static_cast<int>(letters * std::size(kSizes) + size);
  return {kLeft + static_cast<int>(font) * kCellWidth, kTop + row * 110, kSizes[size]};
}

fs::path GameDir(pid_t check_process) { return PlayDriver::SharedGameDir("corvane_vertical_columns", check_process); }
fs::path TableFile(pid_t check_process) {
  return PlayDriver::SharedGameDir("corvane_vertical_columns_table", check_process);
}

void WriteGame(const fs::path& dir) {
  PlayDriver::WriteSmallGame(dir, "Columns", "main.txt");
  std::ofstream(dir / "settings.xml") << fmt::format(
      R"(<Ferrowin><Settings writeDirectoryType="0" NovelTitle="Columns" InitialScript="main.txt" )"
      R"(CommandFile="commands.xml" Width="{}" Height="{}" disallowPopups="true"/><GameSettings/></Ferrowin>)",
      kGameWidth, kGameHeight);
  fs::create_directories(dir / "Data" / "Fonts");
  for (const FontFile& font : kFonts)
    fs::copy_file(corvane_check::SourceTreePath(std::string("tests/data/test_data/") + font.source),
                  dir / "Data" / "Fonts" / font.file, fs::copy_options::overwrite_existing);
  std::string main = "parallel_script side.txt\nempty hero 0 0 0\nstateLoop hero states.txt st_ go\n";
  for (size_t f = 0; f < std::size(kFonts); ++f)
    for (size_t l = 0; l < std::size(kLetters); ++l)
      for (size_t s = 0; s < std::size(kSizes); ++s) {
        if (!Shown(f, l)) continue;
        const Box box = BoxAt(f, l, s);
        const std::string name = fmt::format("b{}_{}_{}", f, l, s);
        std::string text;
        for (const std::string& column : kLetters[l].columns) text += (text.empty() ? "" : "\\n") + column;
        main += fmt::format(
            "textbox {0} {1} {2} 10 {3} {4} {5} {6}\ntextShadow {0} 0\ntextSpeed {0} 0\ntextDir {0} vertical\n"
            "useTextbox {0}\n\"{7}\n~\n",
            name, box.x, box.y, box.size.box_width, box.size.box_height, kFonts[f].file, box.size.letter, text);
      }
  std::ofstream(dir / "Data" / "Scripts" / "main.txt") << main << "empty ready 0 0 0\nwait 1000000\n";
  std::ofstream(dir / "Data" / "Scripts" / "side.txt")
      << "var laps = 0\nbookmark lp\nvar laps += 1\nwait 10\njump lp\n";
  std::ofstream(dir / "Data" / "Scripts" / "states.txt") << "bookmark st_go\nvar turns = 1\nwait 40\n";
}

// The light pixels' extent inside a rectangle; left > right when there are none.
struct Ink {
  int left = 1 << 20;
  int top = 1 << 20;
  int right = -1;
  int bottom = -1;
  bool Empty() const { return right < left; }
};
Ink InkIn(int left, int top, int width, int height) {
  Ink ink;
  PlayDriver::CountPixels(left, top, width, height, [&ink](int x, int y, const CoreMath::Colour& c) {
    if (std::max({c.r, c.g, c.b}) <= 100) return false;
    ink.left = std::min(ink.left, x);
    ink.right = std::max(ink.right, x);
    ink.top = std::min(ink.top, y);
    ink.bottom = std::max(ink.bottom, y);
    return true;
  });
  return ink;
}

void ExpectColumnsInside(size_t f, size_t l, size_t s) {
  const Box box = BoxAt(f, l, s);
  const int letter = box.size.letter;
  const int line = letter * 3 / 2;
  const std::string where = fmt::format("{} {} at size {}", kFonts[f].name, kLetters[l].what, letter);
  SCOPED_TRACE(where);
  // Nothing of the box's letters outside it (the grid leaves a gap of 40 pixels around each box).
  const int outside = PlayDriver::CountPixels(box.x - 20, box.y - 5, box.size.box_width + 40, box.size.box_height + 10,
                                              [&box](int x, int y, const CoreMath::Colour& c) {
                                                const bool in = x >= box.x && x < box.x + box.size.box_width &&
                                                                y >= box.y && y < box.y + box.size.box_height;
                                                return !in && std::max({c.r, c.g, c.b}) > 100;
                                              });
  EXPECT_EQ(outside, 0) << "lit pixels outside the box";
  std::string seen;
  for (size_t k = 0; k < kLetters[l].columns.size(); ++k) {
    // Column k: the line size from the right side, its letters in the left part of it.
    const int column_left = box.x + box.size.box_width - static_cast<int>(k + 1) * line;
    const Ink ink = InkIn(column_left - letter / 2, box.y - 5, line, box.size.box_height + 10);
    ASSERT_FALSE(ink.Empty()) << "column " << k << " shows nothing";
    EXPECT_GE(ink.left, column_left) << "column " << k;
    EXPECT_LE(ink.right, column_left + letter) << "column " << k;
    const int middle = (ink.left + ink.right + 1) / 2;
    EXPECT_NEAR(middle, column_left + letter / 2, letter / 8 + 1) << "column " << k;
    EXPECT_GE(ink.top, box.y) << "column " << k;
    EXPECT_LT(ink.bottom, box.y + box.size.box_height) << "column " << k;
    seen += fmt::format(" column {}: ink {}..{} in {}..{};", k, ink.left - box.x, ink.right - box.x,
                        column_left - box.x, column_left + letter - box.x);
  }
  // The child's standard output is not shown: the row goes to the check process through a file.
  std::ofstream(TableFile(::getppid()), std::ios::app) << "  " << where << ":" << seen << "\n";
}

TEST(PlayerVerticalColumns, EachColumnStandsInsideTheBoxWithItsLettersInItsLeftPart) {
  std::error_code ignored;
  fs::remove(TableFile(::getpid()), ignored);
  corvane_test::PlayInChild([] {
    const fs::path dir = GameDir(::getppid());
    fs::remove_all(dir);
    WriteGame(dir);
    PlayDriver player(dir);
    ASSERT_TRUE(player.RunUntil([] { return PlayDriver::Find(L"ready") != nullptr; })) << player.Stderr();
    player.RunFor(0.3);
    for (size_t f = 0; f < std::size(kFonts); ++f)
      for (size_t l = 0; l < std::size(kLetters); ++l)
        for (size_t s = 0; s < std::size(kSizes); ++s)
          if (Shown(f, l)) ExpectColumnsInside(f, l, s);
    const std::string log = player.Quit();
    for (const std::string& line : PlayDriver::TroubleLines(log))
      if (line.find("script id: 'hero' already exists + running") == std::string::npos)
        ADD_FAILURE() << "debug.txt: " << line;
  });
  std::ifstream table(TableFile(::getpid()));
  std::cout << table.rdbuf();
  fs::remove(TableFile(::getpid()), ignored);
  fs::remove_all(GameDir(::getpid()), ignored);
}

}  // namespace
