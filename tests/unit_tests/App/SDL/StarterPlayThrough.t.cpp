// The starter game (examples/starter/), the folder a new author copies, played as a player plays it: the player
// starts on a copy of the folder and the check sends pointer and key events into SDL's queue, one loop iteration
// at a time, as SamplePlayThrough does for the sample. Each play runs in a child process of its own. The folder's
// README is checked to name each of its scripts.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/Node.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser_token.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "Code/00.Core/CoreTestHost.h"
#include "SDL/App.h"
#include "Utilities/PlayDriver.h"
#include "Utilities/PlayerRun.h"
#include "Utilities/SourceTree.h"
#include "Utilities/WaitScale.h"

namespace {

namespace fs = std::filesystem;
using corvane_test::GameFolder;
using corvane_test::PlayDriver;
using corvane_test::PlayInChild;
using corvane_test::ShownLine;
using Clock = std::chrono::steady_clock;
using Point = CoreMath::Vector2<float>;

std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The player on a fresh copy of the starter, run one loop iteration at a time; its standard error (pop-ups are
// written there too) goes to a file in the game folder.
class StarterPlayer : public corvane_test::PlayDriver {
 public:
  explicit StarterPlayer(const std::string& name, GameFolder folder = GameFolder::fresh)
      : StarterPlayer(Prepared(corvane_check::SourceTreePath("examples/starter"), "corvane_starter_" + name, folder),
                      folder == GameFolder::kept_for_next_start) {}
  // The starter whose story.txt is the check's own, as an author who ports a story writes it.
  StarterPlayer(const std::string& name, const std::string& story)
      : StarterPlayer(WithStory(Prepared(corvane_check::SourceTreePath("examples/starter"), "corvane_starter_" + name,
                                         GameFolder::fresh),
                                story),
                      false) {}
  ~StarterPlayer() {
    EndPlayer();
    // The player has ended: its log is whole. The starter's scripts write no warning and no error into it, on a
    // first start, a start after a save and a load alike.
    ExpectQuietLog();
    std::error_code ignored;
    if (!_keep) fs::remove_all(Dir(), ignored);
  }
  StarterPlayer(const StarterPlayer&) = delete;
  StarterPlayer& operator=(const StarterPlayer&) = delete;

  // ---- what the player sees ----

  static bool WaitsAtNewLine(const std::wstring& before) { return WaitsAtLine() && Text(L"dialogue_box") != before; }
  static ShownLine Line() { return {NHelper::trim(Text(L"speaker")), Text(L"dialogue_box")}; }

  // ---- what the player does ----

  void Click(const wchar_t* name) {
    ASSERT_TRUE(RunUntil([name] { return Find(name) != nullptr; }, 5.0)) << NHelper::ws2s(name) << " is not there";
    RunFor(0.2);
    const Point centre = CentreOf(name);
    ASSERT_GE(centre.x, 0) << NHelper::ws2s(name) << " has no place";
    ClickAt(centre);
  }
  // A click on the picture, away from every button: reads on.
  void ClickAway() { ClickAt({640, 300}); }

  // The next line, fully shown and waiting; a click while its letters still come shows the rest first.
  ShownLine NextLine(const std::wstring& before) {
    EXPECT_TRUE(RunUntil([&before] { return WaitsAtNewLine(before); })) << "no line after: " << NHelper::ws2s(before);
    return Line();
  }
  // Reads on with clicks until `stop` holds; returns the lines read.
  std::vector<ShownLine> ReadOn(const std::function<bool()>& stop) {
    std::vector<ShownLine> lines;
    std::wstring before;
    for (int i = 0; i < 20 && Running(); ++i) {
      if (!RunUntil([&] { return stop() || WaitsAtNewLine(before); })) break;
      if (stop()) break;
      lines.push_back(Line());
      before = lines.back().text;
      ClickAway();
    }
    return lines;
  }

 private:
  StarterPlayer(const fs::path& dir, bool keep) : PlayDriver(dir), _keep(keep) {}
  static fs::path WithStory(const fs::path& dir, const std::string& story) {
    std::ofstream(dir / "Data" / "Scripts" / "story.txt", std::ios::binary | std::ios::trunc) << story;
    return dir;
  }
  bool _keep = false;
};

std::vector<std::wstring> Speakers(const std::vector<ShownLine>& lines) {
  std::vector<std::wstring> names;
  for (const ShownLine& line : lines) names.push_back(line.speaker);
  return names;
}

// The title (Start and Quit, no Continue yet), Start, the lines to the choice with their speakers' names above the
// framed box, the choice, a save into slot 1 from the save screen, a line on, the load screen's slot 1 back at the
// saved line, the end, the title with Continue, and Quit, which asks first.
TEST(StarterPlayThrough, TitleStartChoiceSaveLoadAndQuit) {
  PlayInChild([] {
    StarterPlayer player("play");
    ASSERT_TRUE(player.RunUntil(StarterPlayer::ShowsTitle));
    EXPECT_FALSE(StarterPlayer::Find(L"title_continue")) << "no Continue before a save";
    player.RunFor(0.6);
    EXPECT_GT(StarterPlayer::LightPixels(520, 300, 240, 60), 30) << "Start's caption";
    // The game's name, seen whole on the title (the question Quit asks, at the end, hides it whole).
    const std::vector<StarterPlayer::Area> lettering = StarterPlayer::LetteringLines(0, 290);
    EXPECT_EQ(lettering.size(), 1u) << "the game's name";
    player.Click(L"title_start");

    const std::vector<ShownLine> opening = player.ReadOn([] { return StarterPlayer::ShowsButtons({L"choice_hill"}); });
    EXPECT_EQ(Speakers(opening), (std::vector<std::wstring>{L"", L"Tomas", L"Mira", L"Tomas"}));
    ASSERT_TRUE(player.RunUntil([] { return StarterPlayer::ShowsButtons({L"choice_river", L"choice_hill"}); }));
    // Mira asks while the buttons wait; her name stands above the text, inside the frame.
    EXPECT_TRUE(player.RunUntil([] { return !StarterPlayer::Text(L"dialogue_box").empty(); }));
    EXPECT_EQ(StarterPlayer::Line().speaker, L"Mira");
    player.RunFor(0.5);
    EXPECT_NE(StarterPlayer::Find(L"dialogue_frame"), nullptr);
    EXPECT_GT(StarterPlayer::LightPixels(96, 528, 200, 40), 30) << "the speaker's name";
    EXPECT_GT(StarterPlayer::LightPixels(108, 578, 800, 60), 100) << "the question";

    // The save screen opens over the choice: its panel hides the buttons behind it. Between the slots' buttons and
    // their dates, where the captions "To the river" and "Up the hill" lie behind it, the panel shows its plain fill.
    constexpr StarterPlayer::Area kBehindRiver{584, 266, 616, 300};
    constexpr StarterPlayer::Area kBehindHill{584, 340, 616, 380};
    const auto light_in = [](const StarterPlayer::Area& a) {
      return StarterPlayer::LightPixels(a.left, a.top, a.right - a.left, a.bottom - a.top);
    };
    const auto not_panel_in = [](const StarterPlayer::Area& a) {
      return StarterPlayer::NotPanelPixels(a.left, a.top, a.right - a.left, a.bottom - a.top);
    };
    EXPECT_GT(light_in(kBehindRiver), 20) << "the caption of \"To the river\" lies there";
    EXPECT_GT(light_in(kBehindHill), 20) << "the caption of \"Up the hill\" lies there";
    player.Click(L"hud_save");
    ASSERT_TRUE(player.RunUntil([] { return StarterPlayer::Find(L"ui_back") != nullptr; }));
    player.RunFor(0.3);
    EXPECT_EQ(not_panel_in(kBehindRiver), 0) << "\"To the river\" shows through the save screen";
    EXPECT_EQ(not_panel_in(kBehindHill), 0) << "\"Up the hill\" shows through the save screen";
    player.Key(SDLK_ESCAPE);
    ASSERT_TRUE(player.RunUntil([] { return !StarterPlayer::Find(L"ui_panel"); }));
    ASSERT_TRUE(player.RunUntil([] { return StarterPlayer::ShowsButtons({L"choice_river", L"choice_hill"}); }));

    player.Click(L"choice_hill");
    ASSERT_TRUE(player.RunUntil([] { return !StarterPlayer::Find(L"choice_hill"); }));
    EXPECT_EQ(StarterPlayer::Number(L"route"), 2);
    const ShownLine saved = player.NextLine(StarterPlayer::Text(L"dialogue_box"));
    EXPECT_EQ(saved.speaker, L"Tomas");
    EXPECT_NE(saved.text.find(L"valley"), std::wstring::npos);

    // The save screen: slot 1 saves the game, the screen closes and a note says so. The notes fade out and are
    // gone in 1.8 s of the player's clock, which the frames of clicks and other waits can outlast in a slow build:
    // they are watched from the click or key that makes them on.
    const auto saved_note = player.WatchNote(L"note_saved");
    player.Click(L"hud_save");
    player.Click(L"ui_slot_1");
    EXPECT_TRUE(player.RunUntil([&saved_note] { return saved_note->made; }));
    EXPECT_TRUE(player.RunUntil([] { return !StarterPlayer::Find(L"ui_panel"); }));
    EXPECT_TRUE(player.RunUntil([&player] { return fs::exists(player.Dir() / "SaveData" / "saveslot1.png"); }));
    EXPECT_EQ(StarterPlayer::Line().text, saved.text) << "the save screen did not read on";
    player.RunFor(0.3);
    player.ClickAway();
    const ShownLine later = player.NextLine(saved.text);
    EXPECT_EQ(later.speaker, L"Mira");

    // The load screen: slot 1 has its date, and brings the saved line back, drawn and read on by a click.
    player.Click(L"hud_load");
    ASSERT_TRUE(player.RunUntil([] { return StarterPlayer::Find(L"ui_date_1") != nullptr; }));
    EXPECT_NE(StarterPlayer::Text(L"ui_date_1"), L"Empty");
    EXPECT_EQ(StarterPlayer::Text(L"ui_date_2"), L"Empty");
    const auto loaded_note = player.WatchNote(L"note_load");
    player.Click(L"ui_slot_1");
    ASSERT_TRUE(
        player.RunUntil([&saved] { return StarterPlayer::WaitsAtLine() && StarterPlayer::Line().text == saved.text; }));
    EXPECT_TRUE(player.RunUntil([&loaded_note] { return loaded_note->made; }));
    EXPECT_EQ(StarterPlayer::Line().speaker, L"Tomas");
    EXPECT_EQ(StarterPlayer::Number(L"route"), 2);
    player.RunFor(0.3);
    EXPECT_GT(StarterPlayer::LightPixels(108, 578, 800, 60), 100) << "the loaded line is drawn";
    player.ClickAway();
    EXPECT_EQ(player.NextLine(saved.text).text, later.text);

    // To the end; the title comes back, now with Continue.
    player.ClickAway();
    const std::vector<ShownLine> rest = player.ReadOn(StarterPlayer::ShowsTitle);
    ASSERT_FALSE(rest.empty());
    EXPECT_NE(rest.back().text.find(L"The End"), std::wstring::npos);
    ASSERT_TRUE(player.RunUntil(StarterPlayer::ShowsTitle));
    EXPECT_TRUE(player.RunUntil([] { return StarterPlayer::Find(L"title_continue") != nullptr; }, 2.0));

    // Quit asks first; No keeps the game, Yes ends it.
    player.Click(L"title_quit");
    ASSERT_TRUE(player.RunUntil([] { return StarterPlayer::ShowsButtons({L"ui_dialog_yes", L"ui_dialog_no"}); }));
    EXPECT_EQ(StarterPlayer::Text(L"ui_dialog_question"), L"Quit the game?");
    // The question's panel hides the game's name whole: no part of it sticks out of the panel's edge.
    const StarterPlayer::Area question = StarterPlayer::AreaOf(L"ui_dialog_panel");
    ASSERT_GT(question.bottom, question.top);
    for (const StarterPlayer::Area& line : lettering)
      EXPECT_TRUE(StarterPlayer::WhollyInsideOrOutside(line, question))
          << "the name from " << line.left << " " << line.top << " to " << line.right << " " << line.bottom
          << " is cut by the question's panel from " << question.left << " " << question.top << " to " << question.right
          << " " << question.bottom;
    player.Click(L"ui_dialog_no");
    ASSERT_TRUE(
        player.RunUntil([] { return !StarterPlayer::Find(L"ui_dialog_panel") && StarterPlayer::ShowsTitle(); }));
    EXPECT_TRUE(player.Running());
    player.Click(L"title_quit");
    ASSERT_TRUE(player.RunUntil([] { return StarterPlayer::ShowsButtons({L"ui_dialog_yes"}); }));
    player.Click(L"ui_dialog_yes");
    EXPECT_TRUE(player.RunUntil([&player] { return !player.Running(); }, 5.0));
  });
}

// F5 saves into the quick slot with a note, F9 brings the saved line back; the settings screen and the backlog
// open over the story and close again without moving it on; Continue on the title loads the quick save.
TEST(StarterPlayThrough, QuickSaveSettingsBacklogAndContinue) {
  PlayInChild([] {
    StarterPlayer player("keys");
    ASSERT_TRUE(player.RunUntil(StarterPlayer::ShowsTitle));
    player.Click(L"title_start");
    const std::wstring first = player.NextLine(L"").text;
    player.ClickAway();
    const ShownLine saved = player.NextLine(first);
    EXPECT_EQ(saved.speaker, L"Tomas");

    // The notes fade out and are gone in 1.8 s of the player's clock, which the waits for the files and the line
    // can outlast in a slow build: they are watched from the key on.
    const auto quick_note = player.WatchNote(L"note_quick");
    player.Key(SDLK_F5);
    EXPECT_TRUE(player.RunUntil([&player] { return fs::exists(player.Dir() / "SaveData" / "saveslot0.png"); }));
    EXPECT_TRUE(player.RunUntil([&quick_note] { return quick_note->made; }));
    EXPECT_EQ(StarterPlayer::Number(L"last_slot"), 0);
    player.RunFor(0.3);
    player.ClickAway();
    EXPECT_EQ(player.NextLine(saved.text).speaker, L"Mira");
    const auto loaded_note = player.WatchNote(L"note_load");
    player.Key(SDLK_F9);
    ASSERT_TRUE(
        player.RunUntil([&saved] { return StarterPlayer::WaitsAtLine() && StarterPlayer::Line().text == saved.text; }));
    EXPECT_TRUE(player.RunUntil([&loaded_note] { return loaded_note->made; }));

    // The settings: two track bars; Esc closes the screen and the story stays where it was.
    player.Click(L"hud_settings");
    ASSERT_TRUE(player.RunUntil([] { return StarterPlayer::Find(L"ui_volume") != nullptr; }));
    player.ClickAway();
    player.RunFor(0.2);
    EXPECT_EQ(StarterPlayer::Line().text, saved.text) << "the open screen takes the clicks";
    player.Key(SDLK_ESCAPE);
    EXPECT_TRUE(player.RunUntil([] { return !StarterPlayer::Find(L"ui_panel"); }));
    EXPECT_EQ(StarterPlayer::Line().text, saved.text);

    // The backlog holds the lines read, each after its speaker's name; Close closes it.
    player.Click(L"hud_log");
    ASSERT_TRUE(player.RunUntil([] { return qor::CoreHelper::SysVars().backlogShowing.getCurVal(); }));
    EXPECT_TRUE(
        player.RunUntil([] { return StarterPlayer::Text(L"backlog_box").find(L"Tomas: ") != std::wstring::npos; }, 2.0))
        << NHelper::ws2s(StarterPlayer::Text(L"backlog_box"));
    player.Click(L"ui_log_close");
    EXPECT_TRUE(player.RunUntil([] {
      return !qor::CoreHelper::SysVars().backlogShowing.getCurVal() && !StarterPlayer::Find(L"ui_log_panel");
    }));
    EXPECT_EQ(StarterPlayer::Line().text, saved.text);
    player.ClickAway();
    EXPECT_NE(player.NextLine(saved.text).text, saved.text) << "the story reads on after the screens";

    // The river way to its end; the title's Continue then loads the quick save, the slot saved last.
    player.ReadOn([] { return StarterPlayer::ShowsButtons({L"choice_river"}); });
    player.Click(L"choice_river");
    const std::vector<ShownLine> river = player.ReadOn(StarterPlayer::ShowsTitle);
    ASSERT_FALSE(river.empty());
    EXPECT_NE(river.front().text.find(L"lanterns"), std::wstring::npos);
    ASSERT_TRUE(player.RunUntil(StarterPlayer::ShowsTitle));
    player.Click(L"title_continue");
    ASSERT_TRUE(
        player.RunUntil([&saved] { return StarterPlayer::WaitsAtLine() && StarterPlayer::Line().text == saved.text; }));
    EXPECT_FALSE(StarterPlayer::Find(L"title_start"));
  });
}

// A click while a line's letters still come shows the rest of the line and reads no further; the click after it
// reads on, as main.txt binds the click to `continueRead`. The events are real SDL pointer events.
TEST(StarterPlayThrough, AClickWhileALineAppearsShowsItWholeAndTheNextReadsOn) {
  PlayInChild([] {
    StarterPlayer player("reveal");
    ASSERT_TRUE(player.RunUntil(StarterPlayer::ShowsTitle));
    player.Click(L"title_start");
    const std::wstring first = player.NextLine(L"").text;
    player.ClickAway();
    // The next line as soon as its first letters show.
    const auto appearing = [&first] {
      const std::shared_ptr<qor::NTextbox> box = StarterPlayer::TextObj(L"dialogue_box");
      return box && box->IsDisplayingText() && box->GetState().text != first;
    };
    ASSERT_TRUE(player.RunUntil(appearing));
    const std::wstring second = StarterPlayer::Text(L"dialogue_box");
    player.ClickAway();
    EXPECT_TRUE(StarterPlayer::WaitsAtLine()) << "the rest of the line is shown at once";
    EXPECT_EQ(StarterPlayer::Text(L"dialogue_box"), second) << "and the story waits there";
    player.RunFor(0.3);
    EXPECT_EQ(StarterPlayer::Text(L"dialogue_box"), second);
    player.ClickAway();
    EXPECT_NE(player.NextLine(second).text, second);
  });
}

// A press that began before a line was shown does not read it on when it ends: pressed before the text box is there,
// pressed while the story waits before a line, and pressed to read on the line before, the line shown meanwhile stays
// when the button is let go; a press while a line's letters still come shows the rest of it, and only a click after
// the line is shown reads on. The starter reads on at the press of the button (its keyDown l.click), as the Parts
// have it: the release of a press that began earlier reads nothing on.
constexpr const char* kPressStory = R"(bg meadow "meadow.png"
var phase = 1
cg0 story_began "white.png" 0 0 0
wait 800
script box.txt
script say.txt say ""
"The box came after the press.\w
~var phase = 2
wait 800
"This line came while the button was down.\w
~textSpeed dialogue_box 90
"This line came at the press, and its letters come slowly, one by one, for a while.\w
~textSpeed dialogue_box followSystem
var phase = 3
"The last line.\w
~var phase = 4
)";

TEST(StarterPlayThrough, APressThatBeganBeforeALineWasShownDoesNotReadItOn) {
  PlayInChild([] {
    StarterPlayer player("press", std::string(kPressStory));
    ASSERT_TRUE(player.RunUntil(StarterPlayer::ShowsTitle));
    player.Click(L"title_start");
    const auto held_over = [&player](const wchar_t* line) {
      SCOPED_TRACE(NHelper::ws2s(line));
      ASSERT_TRUE(player.RunUntil(
          [line] { return StarterPlayer::WaitsAtLine() && StarterPlayer::Text(L"dialogue_box") == line; }));
      player.RunFor(0.3);
      player.Release();
      player.RunFor(0.5);
      EXPECT_TRUE(StarterPlayer::WaitsAtLine()) << "the release read the line on";
      EXPECT_EQ(StarterPlayer::Text(L"dialogue_box"), line);
    };
    // Before the text box is there.
    ASSERT_TRUE(player.RunUntil([] { return StarterPlayer::Find(L"story_began") != nullptr; }));
    EXPECT_EQ(StarterPlayer::Number(L"phase"), 1);
    EXPECT_FALSE(StarterPlayer::Find(L"dialogue_box"));
    player.PressAt({640, 300});
    held_over(L"The box came after the press.");
    EXPECT_EQ(StarterPlayer::Number(L"phase"), 1);
    // While the story waits before a line.
    player.ClickAway();
    ASSERT_TRUE(player.RunUntil([] { return StarterPlayer::Number(L"phase") == 2; }));
    player.PressAt({640, 300});
    held_over(L"This line came while the button was down.");
    // The press that reads the line before on.
    player.PressAt({640, 300});
    const std::wstring slow = L"This line came at the press, and its letters come slowly, one by one, for a while.";
    ASSERT_TRUE(player.RunUntil([&slow] { return StarterPlayer::Text(L"dialogue_box") == slow; }));
    player.Release();
    player.RunFor(0.3);
    ASSERT_TRUE(StarterPlayer::TextObj(L"dialogue_box")->IsDisplayingText()) << "its letters still come";
    // A press while the letters come shows them all; its release reads nothing on.
    player.PressAt({640, 300});
    player.RunFor(0.1);
    EXPECT_FALSE(StarterPlayer::TextObj(L"dialogue_box")->IsDisplayingText()) << "the rest shown at once";
    held_over(slow.c_str());
    EXPECT_EQ(StarterPlayer::Number(L"phase"), 2);
    // A click after the line is shown reads on.
    player.ClickAway();
    EXPECT_EQ(player.NextLine(slow).text, L"The last line.");
    EXPECT_EQ(StarterPlayer::Number(L"phase"), 3);
  });
}

// The first start (no save and no global file yet) saves into slot 2 from the save screen and the window is closed
// (the game asks first: No plays on, Yes ends it); the next start on the same folder has Continue on its title, which
// loads slot 2, the slot saved last, at the saved line, drawn and read on by a click. Neither start logs a warning (the
// destructor's check).
TEST(StarterPlayThrough, ASaveBeforeClosingContinuesAfterTheNextStart) {
  PlayInChild([] {
    StarterPlayer player("restart", GameFolder::kept_for_next_start);
    ASSERT_TRUE(player.RunUntil(StarterPlayer::ShowsTitle));
    EXPECT_FALSE(StarterPlayer::Find(L"title_continue")) << "no Continue before a save";
    player.Click(L"title_start");
    const std::wstring first = player.NextLine(L"").text;
    player.ClickAway();
    const ShownLine saved = player.NextLine(first);
    ASSERT_EQ(saved.speaker, L"Tomas");
    player.Click(L"hud_save");
    player.Click(L"ui_slot_2");
    EXPECT_TRUE(player.RunUntil([&player] { return fs::exists(player.Dir() / "SaveData" / "saveslot2.png"); }));
    player.RunFor(0.3);
    // Closing the window asks first, as the title's Quit does; No plays on from the line shown.
    const auto asks = [] { return StarterPlayer::ShowsButtons({L"ui_dialog_yes", L"ui_dialog_no"}); };
    player.CloseWindow();
    ASSERT_TRUE(player.RunUntil(asks));
    EXPECT_EQ(StarterPlayer::Text(L"ui_dialog_question"), L"Quit the game?");
    player.RunFor(0.3);
    EXPECT_GT(StarterPlayer::LightPixels(340, 225, 600, 50), 100) << "the question is shown";
    player.Click(L"ui_dialog_no");
    ASSERT_TRUE(player.RunUntil([] { return !StarterPlayer::Find(L"ui_dialog_panel"); }));
    player.RunFor(0.3);
    EXPECT_TRUE(player.Running());
    EXPECT_EQ(StarterPlayer::Line().text, saved.text);
    // Closed again, Yes ends it.
    player.CloseWindow();
    ASSERT_TRUE(player.RunUntil(asks));
    player.Click(L"ui_dialog_yes");
    EXPECT_TRUE(player.RunUntil([] { return !StarterPlayer::Running(); }, 5.0));
  });
  PlayInChild([] {
    StarterPlayer player("restart", GameFolder::left_by_last_start);
    ASSERT_TRUE(player.RunUntil(StarterPlayer::ShowsTitle));
    ASSERT_TRUE(player.RunUntil([] { return StarterPlayer::Find(L"title_continue") != nullptr; }, 2.0));
    EXPECT_EQ(StarterPlayer::Number(L"last_slot"), 2);
    // The note fades out and is gone in 1.8 s of the player's clock: it is watched from the click on.
    const auto loaded_note = player.WatchNote(L"note_load");
    player.Click(L"title_continue");
    ASSERT_TRUE(player.RunUntil([] {
      return StarterPlayer::WaitsAtLine() && StarterPlayer::Line().speaker == L"Tomas" &&
             StarterPlayer::Text(L"dialogue_box").find(L"lantern festival") != std::wstring::npos;
    }));
    EXPECT_TRUE(player.RunUntil([&loaded_note] { return loaded_note->made; }));
    EXPECT_FALSE(StarterPlayer::Find(L"title_start"));
    player.RunFor(0.3);
    EXPECT_GT(StarterPlayer::LightPixels(108, 578, 800, 60), 100) << "the loaded line is drawn";
    const std::wstring loaded = StarterPlayer::Text(L"dialogue_box");
    player.ClickAway();
    EXPECT_EQ(player.NextLine(loaded).speaker, L"Mira");
  });
}

// Pixels of the last frame in the rectangle that are not black: the scene shows there.
int SceneryPixels(int left, int top, int width, int height) {
  return StarterPlayer::CountPixels(left, top, width, height,
                                    [](int, int, const CoreMath::Colour& c) { return c.r + c.g + c.b > 30.0f; });
}

// A story ported from another engine, written with the starter's one-line scripts, played with real clicks: two
// sounds one after another beside the story, a menu of nine choices whose last caption is long, slides and pushes from
// the four sides, blinds, squares and an iris, a spotlight that moves, a pixellate change, and a line whose speed
// changes in the middle.
constexpr const char* kPortedStory = R"(bg meadow "meadow.png"
cg tomas "tomas.png" 820 400 2
script box.txt
parallel_script sounds.txt one_after_another "door" "bell.wav" "bell.wav"
script say.txt say ""
"Which way?
~script menu.txt menu "One" "Two" "Three" "Four" "Five" "Six" "Seven" "Eight" "Across the old stone bridge to the far bank"
datavar route = choice
script slide.txt slide "river.png" "right"
"Slid in from the right.\w
~script slide.txt push "hill.png" "left"
"Pushed in from the left.\w
~script slide.txt slide "meadow.png" "top"
script slide.txt push "river.png" "bottom"
"From the top and the bottom.\w
~image meadow "hill.png" 800 "blinds.png"
"Blinds.\w
~image meadow "meadow.png" 800 "squares.png"
"Squares.\w
~image meadow "river.png" 800 "iris.png"
"An iris.\w
~script spotlight.txt spotlight 400 300
script spotlight.txt spotlight_move 900 300 1000
"A light that moves.\w
~script spotlight.txt spotlight_off
script pixellate.txt pixellate "hill.png"
"In blocks and back.\w
~script speed.txt speed "This part comes at the usual speed," " and this part slowly." 120
"The End.\w
~
)";

TEST(StarterPlayThrough, APortedStoryWithTheOneLineScripts) {
  PlayInChild([] {
    StarterPlayer player("ported", std::string(kPortedStory));
    ASSERT_TRUE(player.RunUntil(StarterPlayer::ShowsTitle));
    player.Click(L"title_start");

    // Two sounds one after another beside the story: the second, a new sound of the name, once the first (0.8 s)
    // has played out.
    std::shared_ptr<qor::NObj> first_sound;
    ASSERT_TRUE(player.RunUntil([&first_sound] { return (first_sound = StarterPlayer::Find(L"door")) != nullptr; }));
    EXPECT_TRUE(player.RunUntil([&first_sound] {
      const std::shared_ptr<qor::NObj> now = StarterPlayer::Find(L"door");
      return now && now != first_sound;
    })) << "the second sound";
    first_sound.reset();

    // Nine buttons, one under the other above the box, as wide as the long caption needs.
    ASSERT_TRUE(player.RunUntil([] { return StarterPlayer::ShowsButtons({L"choice_1", L"choice_9"}); }));
    player.RunFor(0.3);
    int last_bottom = -1;
    for (int i = 1; i <= 9; ++i) {
      const std::wstring name = L"choice_" + std::to_wstring(i);
      const StarterPlayer::Area area = StarterPlayer::AreaOf(name.c_str());
      EXPECT_GE(area.top, last_bottom) << NHelper::ws2s(name);
      EXPECT_GT(area.right - area.left, 240) << NHelper::ws2s(name) << " as wide as the long caption needs";
      last_bottom = area.bottom;
    }
    EXPECT_LE(last_bottom, 520) << "above the dialogue box's frame";
    // The long caption's letters lie inside its button: none on the button's ends.
    const StarterPlayer::Area last = StarterPlayer::AreaOf(L"choice_9");
    EXPECT_GT(StarterPlayer::LightPixels(last.left + 16, last.top, last.right - last.left - 32, 50), 100);
    EXPECT_EQ(StarterPlayer::LightPixels(last.right + 2, last.top, 60, 50), 0) << "no letter past its end";
    player.Click(L"choice_9");
    EXPECT_TRUE(player.RunUntil([] { return StarterPlayer::Number(L"choice") == 9; }));
    ASSERT_TRUE(player.RunUntil([] { return !StarterPlayer::Find(L"choice_9"); }));

    // A slide from the right: the new picture on its way from there, the old one where it was.
    ASSERT_TRUE(player.RunUntil([] {
      const std::shared_ptr<qor::NObj> next = StarterPlayer::Find(L"scene_next");
      return next && StarterPlayer::CentreOf(L"scene_next").x > 700;
    }));
    EXPECT_EQ(StarterPlayer::CentreOf(L"meadow").x, 640.0f) << "a slide leaves the old picture";
    ShownLine line = player.NextLine(L"Which way?");
    EXPECT_EQ(line.text, L"Slid in from the right.");
    EXPECT_FALSE(StarterPlayer::Find(L"scene_next"));
    EXPECT_EQ(StarterPlayer::CentreOf(L"meadow").x, 640.0f);
    player.ClickAway();
    // A push from the left: both move to the right.
    ASSERT_TRUE(player.RunUntil([] {
      return StarterPlayer::Find(L"scene_next") && StarterPlayer::CentreOf(L"scene_next").x < 580 &&
             StarterPlayer::CentreOf(L"meadow").x > 700;
    }));
    line = player.NextLine(line.text);
    EXPECT_EQ(line.text, L"Pushed in from the left.");
    player.ClickAway();
    ASSERT_TRUE(player.RunUntil([] {
      return StarterPlayer::Find(L"scene_next") && StarterPlayer::CentreOf(L"scene_next").y < 300;
    })) << "from the top";
    ASSERT_TRUE(player.RunUntil([] {
      return StarterPlayer::Find(L"scene_next") && StarterPlayer::CentreOf(L"scene_next").y > 420 &&
             StarterPlayer::CentreOf(L"meadow").y < 300;
    })) << "pushed from the bottom";
    line = player.NextLine(line.text);
    EXPECT_EQ(line.text, L"From the top and the bottom.");
    EXPECT_EQ(StarterPlayer::CentreOf(L"meadow").y, 360.0f);

    // The wipes, each read on with a click.
    for (const wchar_t* said : {L"Blinds.", L"Squares.", L"An iris."}) {
      player.ClickAway();
      line = player.NextLine(line.text);
      EXPECT_EQ(line.text, said);
    }
    // The spotlight: dark away from the light, which moves while the line waits.
    player.ClickAway();
    line = player.NextLine(line.text);
    EXPECT_EQ(line.text, L"A light that moves.");
    ASSERT_TRUE(StarterPlayer::Find(L"spot"));
    player.RunFor(1.2);
    EXPECT_NEAR(StarterPlayer::CentreOf(L"spot").x, 900.0f, 1.0f) << "the light has moved";
    EXPECT_EQ(SceneryPixels(1100, 60, 120, 80), 0) << "dark away from the light";
    EXPECT_GT(SceneryPixels(860, 260, 80, 80), 3000) << "the scene through the light";
    player.ClickAway();
    line = player.NextLine(line.text);
    EXPECT_EQ(line.text, L"In blocks and back.");
    EXPECT_FALSE(StarterPlayer::Find(L"spot"));
    player.RunFor(0.2);
    EXPECT_GT(SceneryPixels(1100, 60, 120, 80), 3000) << "the whole scene again";

    // One line, its second part slower: the first part is out before the rest comes, letter by letter.
    player.ClickAway();
    const std::wstring whole = L"This part comes at the usual speed, and this part slowly.";
    ASSERT_TRUE(player.RunUntil([&whole] { return StarterPlayer::Text(L"dialogue_box") == whole; }));
    player.RunFor(1.0);
    EXPECT_FALSE(StarterPlayer::WaitsAtLine()) << "the rest still comes";
    ASSERT_TRUE(player.RunUntil(StarterPlayer::WaitsAtLine, 6.0));
    EXPECT_EQ(StarterPlayer::Text(L"dialogue_box"), whole);
    player.ClickAway();
    EXPECT_EQ(player.NextLine(whole).text, L"The End.");
    EXPECT_FALSE(StarterPlayer::TextObj(L"dialogue_box")->GetState().textSpeed.has_value())
        << "after speed.txt the box follows the player's text speed again";
    player.ClickAway();
    EXPECT_TRUE(player.RunUntil(StarterPlayer::ShowsTitle));
  });
}

// Each command that names a picture or a sound, given one the game does not have, in the player on the starter's
// files: debug.txt holds, in one line, the file, the script and line that asked for it, and what to do. So does a
// picture of another size for `image` (the rule, and the size to draw at) and a line too long for its box.
TEST(PlayerMessages, AMissingFileNamesTheLineThatAskedAndTheFix) {
  struct Row {
    const char* line;
    const char* file;
    const char* fix;
  };
  constexpr const char* kAddIt = "add it there, or correct the name in that line";
  constexpr const char* kRule = "the pictures of one character must have one size: draw meadow.png at 96 x 192";
  const std::vector<Row> rows = {
      {"bg gone \"gone_bg.png\"", "Images/gone_bg.png", kAddIt},
      {"bg0 gone \"gone_bg0.png\"", "Images/gone_bg0.png", kAddIt},
      {"cg gone \"gone_cg.png\" 10 10 1", "Images/gone_cg.png", kAddIt},
      {"cg0 gone \"gone_cg0.png\" 10 10 1", "Images/gone_cg0.png", kAddIt},
      {"ninecg gone \"gone_nine.png\" 0 0 1 2 6 2 6 100 100", "Images/gone_nine.png", kAddIt},
      {"flow_cg gone \"gone_flow.png\" 0 0 1 10", "Images/gone_flow.png", kAddIt},
      {"sound_cg gone \"gone_scg.png\" 0 0 1 bell.wav 100 0 50 gone_scg2.png", "Images/gone_scg.png", kAddIt},
      {"button gone \"gone_btn.png\" 10 10 50 none", "Images/gone_btn.png", kAddIt},
      {"touchableRes gone_idle.png gone_hover.png gone_press.png", "Images/gone_idle.png", kAddIt},
      {"trackbar gone \"gone_knob.png\" 100 100 50 horizontal 200 vn_sysBgmVolume 0 100", "Images/gone_knob.png",
       kAddIt},
      {"image tomas \"gone_image.png\" 0", "Images/gone_image.png", kAddIt},
      {"image tomas \"gone_image2.png\" 300", "Images/gone_image2.png", kAddIt},
      {"image meadow \"river.png\" 300 \"gone_wipe.png\"", "Images/gone_wipe.png", kAddIt},
      {"image tomas \"meadow.png\" 0", "texture sizes not equal. current:(96,192), new:(1280,720)", kRule},
      {"image tomas \"meadow.png\" 300", "texture sizes not equal. current:(96,192), new:(1280,720)", kRule},
      {"mask gone \"gone_mask.png\" 0 0 1", "Images/gone_mask.png", kAddIt},
      {"animationSheet gone 1 gone_sheet.png 20 30 0 0 horizontal 2 300", "Images/gone_sheet.png", kAddIt},
      {"animation gone 1 gone_a1.png 100 gone_a2.png 100", "Images/gone_a1.png", kAddIt},
      {"textureCreate made.png gone_base.png", "Images/gone_base.png", kAddIt},
      {"mouseCursor gone_cursor.png", "Images/gone_cursor.png", kAddIt},
      {"textWaitIcon gone_icon.png 0 0", "Images/gone_icon.png", kAddIt},
      {"textboxSkin gone_skin.png 0 0", "Images/gone_skin.png", kAddIt},
      {"particleMaker gone gone_part.png 0 0 1 100 200 10", "Images/gone_part.png", kAddIt},
      {"sky gone_d.png gone_u.png gone_f.png gone_b.png gone_l.png gone_r.png", "Images/gone_d.png", kAddIt},
      {"bgm gone_music.ogg", "BGM/gone_music.ogg", kAddIt},
      {"bgm0 gone_music0.ogg", "BGM/gone_music0.ogg", kAddIt},
      {"soundEffect gone gone_se.wav", "SFX/gone_se.wav", kAddIt},
      {"voice gone gone_voice.wav", "Voices/gone_voice.wav", kAddIt},
      {"bgvoice gone gone_bgv.wav", "Voices/gone_bgv.wav", kAddIt},
      {"syncSound gone SFX/gone_sync.wav vn_sysBGM", "SFX/gone_sync.wav", kAddIt},
      {"movie gone gone_movie.mpg 0 0 1", "Movies/gone_movie.mpg", kAddIt},
      {"screenOut 100 gone_out.png", "Images/gone_out.png", kAddIt},
  };
  // The rows start at line 5 of the script, one a line.
  std::string script = "clearRGB 0 0 0\nscript box.txt\nbg meadow \"meadow.png\"\ncg tomas \"tomas.png\" 820 400 2\n";
  for (const Row& row : rows) script += std::string(row.line) + "\n";
  script +=
      "script box.txt\ntextbox small 100 100 20 200 40 sample_serif.otf 28\nuseTextbox small\n"
      "\"One line that is far too long for a small box of two hundred pixels.\n~var rows_done = 1\n";
  PlayInChild([&rows, &script] {
    const fs::path dir = PlayDriver::Prepared(corvane_check::SourceTreePath("examples/starter"),
                                              "corvane_starter_messages", GameFolder::fresh);
    std::ofstream(dir / "Data" / "Scripts" / "rows.txt", std::ios::binary) << script;
    std::string settings = ReadAll(dir / "settings.xml");
    settings.replace(settings.find("InitialScript=\"main.txt\""), 24, "InitialScript=\"rows.txt\"");
    std::ofstream(dir / "settings.xml", std::ios::binary | std::ios::trunc) << settings;
    std::string log;
    {
      PlayDriver player(dir);
      EXPECT_TRUE(player.RunUntil([] { return PlayDriver::Number(L"rows_done") == 1; }, 30.0));
      log = player.Quit();
    }
    std::vector<std::string> lines;
    std::istringstream text(log);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(rows[i].line);
      const std::string place = "(Scripts/rows.txt line " + std::to_string(i + 5) + ": " + rows[i].line + ")";
      bool named = false;
      for (const std::string& line : lines)
        named = named || (line.find(rows[i].file) != std::string::npos && line.find(place) != std::string::npos &&
                          line.find(rows[i].fix) != std::string::npos);
      EXPECT_TRUE(named) << place;
    }
    const std::string box_place = "(Scripts/rows.txt line " + std::to_string(rows.size() + 8) +
                                  "): make the box taller, or end the line there with \\w";
    bool box_named = false;
    for (const std::string& line : lines)
      box_named = box_named || (line.find("text box 'small' (200 x 40) is full") != std::string::npos &&
                                line.find(box_place) != std::string::npos);
    EXPECT_TRUE(box_named) << box_place;
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  });
}

// The starter's README.md names every script of the folder, as the folder holds them, so that an author who reads
// it finds each one.
TEST(StarterReadme, NamesEveryScriptOfTheFolder) {
  const fs::path starter = corvane_check::SourceTreePath("examples/starter");
  const std::string readme = ReadAll(starter / "README.md");
  ASSERT_FALSE(readme.empty()) << "examples/starter/README.md";
  size_t count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(starter / "Data" / "Scripts")) {
    if (entry.path().extension() != ".txt") continue;
    ++count;
    const std::string name = entry.path().filename().string();
    EXPECT_NE(readme.find("`" + name + "`"), std::string::npos) << "the starter's README.md lacks " << name;
  }
  EXPECT_GE(count, 10u);
}

}  // namespace
