// A text box's settings changed while its letters are still coming in, played in the player with a side script's
// state loop running: the letters already shown stay shown (the rest come at the new speed, or at once where the
// command lays the text out again), whichever way the reveal's speed changes (the box's own speed, the system's,
// another reading mode) and whichever other setting of the box a line changes. A save made after such a change
// and loaded in a new process shows the line whole. One row a command; the player starts once per process, so
// each row plays in a child process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/Buffers/TextboxBuffer/GlyphBatch.h"
#include "81.Components/Buffers/TextboxBuffer/TextboxBuffer.h"
#include "Utilities/PlayDriver.h"
#include "Utilities/PlayerRun.h"

namespace {

namespace fs = std::filesystem;
using corvane_test::PlayDriver;

struct Row {
  const char* command;  // run by a key while the reveal runs
  const char* setup;    // the box's speed before it
};

std::string Page() {
  const std::string words = "The path ran down through the meadow to the river, where the old mill stood. ";
  std::string page;
  while (page.size() < 600) page += words;
  page.resize(600);
  return page;
}

void WriteGame(const fs::path& dir, const Row& row) {
  PlayDriver::WriteGameWithSampleSettings(dir);
  std::ofstream script(dir / "Data" / "Scripts" / "main.txt", std::ios::binary);
  script << "clearRGB 0 0 0\n"
         << "keyDown f2 " << row.command << "\n"
         << "keyDown f5 save 1 1 1\n"
         << "keyDown f9 load 1\n"
         << "textbox page 40 40 10 1200 560 sample_serif.otf 20\n"
         << "useTextbox page\n"
         << "textWordWrap page true\n"
         << row.setup << "\n"
         << "parallel_script side.txt\n"
         << "\"" << Page() << "\\w\n"
         << "~wait 1000000\n";
  std::ofstream(dir / "Data" / "Scripts" / "side.txt", std::ios::binary) << "var n = 0\n"
                                                                            "bookmark tick\n"
                                                                            "var n = n + 1\n"
                                                                            "wait 20\n"
                                                                            "jump tick\n";
}

std::shared_ptr<qor::NTextbox> PageBox() { return PlayDriver::TextObj(L"page"); }
bool Revealing() {
  const std::shared_ptr<qor::NTextbox> box = PageBox();
  return box && box->IsDisplayingText();
}
// The letters shown: by the box's reveal, and by the letters its last draw handed over.
int ShownByState() {
  const std::shared_ptr<qor::NTextbox> box = PageBox();
  return box ? static_cast<int>(box->GetShownText().size()) : 0;
}
int ShownByDraw() {
  const std::shared_ptr<qor::NTextbox> box = PageBox();
  const qor::CGlyphBatch* batch = box ? box->GetTextboxBuffer().GetGlyphBatch() : nullptr;
  return batch ? batch->GetLastAddedLetters() : 0;
}

// Plays until a dozen letters show, runs the row's command and watches the frames after it: no frame shows fewer
// letters than showed before. With `save`, saves then.
void PlayRow(const Row& row, bool save) {
  const fs::path dir = PlayDriver::SharedGameDir("corvane_reveal_changes", ::getppid());
  WriteGame(dir, row);
  PlayDriver player(dir);
  ASSERT_TRUE(player.RunUntil([] { return Revealing() && ShownByState() >= 12 && ShownByDraw() >= 12; }))
      << player.Stderr();
  const int before = std::min(ShownByState(), ShownByDraw());
  player.Key(SDLK_F2);
  int fewest_state = ShownByState();
  int fewest_drawn = ShownByDraw();
  for (int frame = 0; frame < 30 && PlayDriver::Running(); ++frame) {
    player.Frame();
    fewest_state = std::min(fewest_state, ShownByState());
    fewest_drawn = std::min(fewest_drawn, ShownByDraw());
  }
  EXPECT_GE(fewest_state, before) << "the reveal dropped letters it had shown";
  EXPECT_GE(fewest_drawn, before) << "a frame drew fewer letters than had shown";
  EXPECT_GT(PlayDriver::Number(L"n"), 0) << "the side script's loop did not run";
  if (save) {
    player.Key(SDLK_F5);
    player.RunFrames(5);
    EXPECT_TRUE(fs::exists(dir / "SaveData")) << "no save was written";
  }
  player.ExpectQuietLog();
}

// A new player on the same game loads the save made mid-reveal: the line shows whole and stands.
void LoadRow() {
  const fs::path dir = PlayDriver::SharedGameDir("corvane_reveal_changes", ::getppid());
  PlayDriver player(dir);
  ASSERT_TRUE(player.RunUntil([] { return PageBox() != nullptr; })) << player.Stderr();
  player.Key(SDLK_F9);
  const int whole = static_cast<int>(Page().size());
  EXPECT_TRUE(player.RunUntil([whole] { return !Revealing() && ShownByState() == whole && ShownByDraw() == whole; }))
      << "shown " << ShownByState() << " by the reveal, " << ShownByDraw() << " drawn, of " << whole;
  player.ExpectQuietLog();
}

TEST(PlayerRevealChanges, LettersShownStayShownWhenASettingOfTheBoxChangesMidReveal) {
  const Row rows[] = {
      {"textSpeed page 3000", "textSpeed page 20"},
      {"textSpeed 3000", "textSpeed page 20"},
      {"textSpeed page 1", "textSpeed page 20"},
      {"textSpeed page followSystem", "textSpeed page 8"},
      {"textSpeed page followSystemAuto", "textSpeed page 8"},
      {"systemvar vn_sysTextSpeed = 3000", "textSpeed page followSystem"},
      {"textReadAuto true", "textSpeed page followSystem"},
      {"textSize page 30", "textSpeed page 20"},
      {"textSize 30", "textSpeed page 20"},
      {"textColour page #FF8080", "textSpeed page 20"},
      {"textFont page sample_serif.otf", "textSpeed page 20"},
      {"textBold page true", "textSpeed page 20"},
      {"textShadow page 1 2 #FF0000 2 2", "textSpeed page 20"},
      {"textLineSize page 40", "textSpeed page 20"},
      {"textWordWrap page false", "textSpeed page 20"},
      {"textExtraSpacing page 2 2", "textSpeed page 20"},
      {"textDir page vertical", "textSpeed page 20"},
      {"textAlignment page middle", "textSpeed page 20"},
      {"textIndent page 10", "textSpeed page 20"},
      {"textFlowEffect 3", "textSpeed page 20"},
      {"textRepeat page true", "textSpeed page 20"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    corvane_test::PlayInChild([&row] { PlayRow(row, false); });
  }
  std::error_code ignored;
  fs::remove_all(PlayDriver::SharedGameDir("corvane_reveal_changes", ::getpid()), ignored);
}

TEST(PlayerRevealChanges, ASaveMadeAfterASpeedChangeMidRevealLoadsInANewProcessWithTheLineWhole) {
  const Row row{"textSpeed page 3000", "textSpeed page 20"};
  corvane_test::PlayInChild([&row] { PlayRow(row, true); });
  corvane_test::PlayInChild([] { LoadRow(); });
  std::error_code ignored;
  fs::remove_all(PlayDriver::SharedGameDir("corvane_reveal_changes", ::getpid()), ignored);
}

}  // namespace
