// The sample game (sample/) played as a player plays it: the player starts on a copy of the game folder, and the
// check sends the window's pointer, button, wheel and key events into SDL's queue, one loop iteration of the player
// at a time, and looks at what the player shows. The player's start-up runs once per process, so each play runs in
// a child process of its own (a death-test child that must end with code 0).
#include <AL/al.h>
#include <SDL.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <glm/vec2.hpp>
#include <initializer_list>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Media/Movie/NMovie.h"
#include "80.Obj/Particle/NParticleMaker.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/Buffers/VideoBuffer/VideoBuffer.h"
#include "81.Components/Node.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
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
using corvane_test::PlayInChild;
using corvane_test::ShownLine;
using Clock = std::chrono::steady_clock;
using Point = CoreMath::Vector2<float>;

// The sample game sits at the top of the source tree, beside tests/.
fs::path SampleDir() { return corvane_check::SourceTreePath("sample"); }

// The player on a copy of the sample game, run one loop iteration at a time. Its standard error (where pop-ups are
// written too) goes to a file in the game folder.
class SamplePlayer : public corvane_test::PlayDriver {
 public:
  explicit SamplePlayer(const std::string& name, GameFolder folder = GameFolder::fresh)
      : PlayDriver(Prepared(SampleDir(), "corvane_sample_" + name, folder)),
        _keep(folder == GameFolder::kept_for_next_start) {}

  ~SamplePlayer() {
    EndPlayer();
    // The player has ended: its log is whole.
    ExpectQuietLog();
    std::error_code ignored;
    if (!_keep) fs::remove_all(Dir(), ignored);
  }
  SamplePlayer(const SamplePlayer&) = delete;
  SamplePlayer& operator=(const SamplePlayer&) = delete;

  // ---- what the player sees ----

  static ShownLine Line() {
    ShownLine line;
    if (const std::shared_ptr<qor::NTextbox> box = TextObj(L"dialogue_box")) line.text = box->GetState().text;
    if (const std::shared_ptr<qor::NTextbox> name = TextObj(L"speaker")) line.speaker = name->GetState().text;
    return line;
  }

  // A pixel of a frame read back once (Pixel reads the whole frame for each pixel).
  static CoreMath::Colour PixelOf(qor::Texture& frame, int x, int y) {
    return frame.getPixelColour({x, y}).value_or(CoreMath::Colour{0, 0, 0, 0});
  }
  static bool IsWater(const CoreMath::Colour& c) { return c.b > 90 && c.b > c.r + 40 && c.b > c.g + 30; }

  // The river runs across the scene above the dialogue box: its water ends above this row everywhere, and the near
  // bank, where the characters stand, lies below it.
  static constexpr int kNearBank = 460;
  // The water's middle row, about where the lantern floats.
  static constexpr int kMidRiver = 390;

  // The river's 3D lantern in a frame, looked for between Mira and Tomas above the dialogue box: its pixels are
  // warm, unlike the water, the banks and the petals. What the frame shows of it: its columns' tops and bottoms, and
  // whether it stands on the water: in each column, water lies just above its top (it is seen below the far bank),
  // and its lowest pixel meets the water line, the pale ring of small waves around where it sits, which reaches out
  // on both sides of it.
  struct LanternView {
    int left = -1;
    int right = -1;
    int top = -1;
    int bottom = -1;
    int columns = 0;
    int columns_below_the_bank = 0;
    bool ring_under_its_bottom = false;
    bool ring_on_both_sides = false;
    bool OnTheWater() const {
      return columns >= 20 && columns_below_the_bank == columns && ring_under_its_bottom && ring_on_both_sides;
    }
  };
  static LanternView LookAtLantern(qor::Texture& frame) {
    constexpr int kLeft = 600;
    constexpr int kRight = 800;
    constexpr int kTop = 300;
    constexpr int kAboveTheBox = kNearBank;
    const auto warm = [](const CoreMath::Colour& c) { return c.r > 90 && c.b < 90 && c.r > c.g + 20; };
    const auto ring = [](const CoreMath::Colour& c) { return c.b > 200 && c.r > 100 && c.r < 190 && c.g > c.r; };
    LanternView view;
    int bottom_x = -1;
    for (int x = kLeft; x < kRight; x += 2) {
      int top = -1;
      int bottom = -1;
      for (int y = kTop; y < kAboveTheBox; ++y)
        if (warm(PixelOf(frame, x, y))) {
          if (top < 0) top = y;
          bottom = y;
        }
      if (top < 0) continue;
      ++view.columns;
      if (view.top < 0 || top < view.top) view.top = top;
      if (view.left < 0) view.left = x;
      view.right = x;
      if (IsWater(PixelOf(frame, x, top - 3))) ++view.columns_below_the_bank;
      if (bottom > view.bottom) {
        view.bottom = bottom;
        bottom_x = x;
      }
    }
    if (view.columns == 0) return view;
    for (int y = view.bottom + 1; y <= view.bottom + 12 && y < kAboveTheBox; ++y)
      view.ring_under_its_bottom = view.ring_under_its_bottom || ring(PixelOf(frame, bottom_x, y));
    bool ring_left = false;
    bool ring_right = false;
    for (int y = view.bottom - 16; y <= view.bottom + 12 && y < kAboveTheBox; ++y) {
      for (int x = view.left - 24; x < view.left; ++x) ring_left = ring_left || ring(PixelOf(frame, x, y));
      for (int x = view.right + 1; x <= view.right + 24; ++x) ring_right = ring_right || ring(PixelOf(frame, x, y));
    }
    view.ring_on_both_sides = ring_left && ring_right;
    return view;
  }

  // Mira, standing with her picture's corner at 380 420, has her eyes open: their middle (at 40 and 56 across, 37
  // down her 96 x 192 picture) is dark while they are open and skin while they are shut.
  static bool MirasEyesOpen() {
    for (const int x : {420, 436}) {
      const CoreMath::Colour c = Pixel(x, 456);
      if (c.r < 100 && c.g < 100) return true;
    }
    return false;
  }

  // The size of the picture an object shows.
  static glm::ivec2 PictureSize(const wchar_t* name) {
    const std::shared_ptr<qor::NObj> obj = Find(name);
    if (!obj) return {0, 0};
    const qor::CSpriteAnimationCtrl* sprite = obj->GetAbstractState().FindComponent<qor::CSpriteAnimationCtrl>();
    const qor::Texture* picture = sprite ? sprite->GetCurrentTextureInfo().texture : nullptr;
    return picture ? picture->getSize() : glm::ivec2(0, 0);
  }

  // Light pixels of a button's caption: light letters on the dark button face.
  static int CaptionPixels(const wchar_t* button) {
    const Point centre = CentreOf(button);
    return LightPixels(static_cast<int>(centre.x) - 100, static_cast<int>(centre.y) - 22, 200, 44);
  }

  // The lowest light row of the first letter (the light columns from the left up to the first gap) inside a
  // rectangle of the last frame: the baseline, for a letter without a tail. -1 when nothing is light there.
  static int FirstLetterBottom(int left, int top, int width, int height) {
    const std::shared_ptr<qor::Texture> frame = qor::CRenderMgr::GetInstance().GetScreenshot();
    if (!frame) return -1;
    const auto light = [&frame](int x, int y) {
      const CoreMath::Colour c = frame->getPixelColour({x, y}).value_or(CoreMath::Colour{0, 0, 0, 0});
      return c.r > 220 && c.g > 220 && c.b > 220;
    };
    int bottom = -1;
    bool in_letter = false;
    for (int x = left; x < left + width; ++x) {
      bool column_lit = false;
      for (int y = top; y < top + height; ++y)
        if (light(x, y)) {
          column_lit = true;
          bottom = std::max(bottom, y);
        }
      if (in_letter && !column_lit) break;
      in_letter = in_letter || column_lit;
    }
    return bottom;
  }

  // ---- what the player does ----

  void Click(const wchar_t* name) {
    const Point centre = CentreOf(name);
    ASSERT_GE(centre.x, 0) << NHelper::ws2s(name) << " is not there";
    ClickAt(centre);
  }

  // The pointer's move onto the object and the press arrive in the same frame (a tap, a quick move and click),
  // then the release.
  void MoveAndClick(const wchar_t* name) {
    const Point centre = CentreOf(name);
    ASSERT_GE(centre.x, 0) << NHelper::ws2s(name) << " is not there";
    const Point window = WindowPoint(centre);
    UntilAFrameIsDrawn();
    PushMotion(window);
    PressAndRelease(window);
  }

  // A left-button event at the game point, sent with the next frame as it is (no wait for a frame drawn), then
  // that frame.
  void ButtonNow(Uint32 type, Point game) {
    SDL_Event button{};
    button.type = type;
    button.button.windowID = SDL_GetWindowID(App().GetWindow());
    button.button.button = SDL_BUTTON_LEFT;
    button.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    button.button.clicks = 1;
    const Point window = WindowPoint(game);
    button.button.x = static_cast<Sint32>(window.x);
    button.button.y = static_cast<Sint32>(window.y);
    PushEvent(button);
    Frame();
  }

  // ---- the story ----

  // The story shows a new line (other than `before`) and waits for the player, its letters perhaps still coming.
  static bool ShowsNewLine(const std::wstring& before) {
    const std::shared_ptr<qor::NTextbox> box = TextObj(L"dialogue_box");
    return box && MainState() == qor::ParserState::PARSE_FIN && !box->GetState().text.empty() &&
           box->GetState().text != before;
  }

  static bool IsRevealing() {
    const std::shared_ptr<qor::NTextbox> box = TextObj(L"dialogue_box");
    return box && box->IsDisplayingText();
  }

  // The time the line's letters still take to come, in milliseconds (0 once they are all shown).
  static double RevealLeftMs() {
    const std::shared_ptr<qor::NTextbox> box = TextObj(L"dialogue_box");
    if (!box || !box->IsDisplayingText()) return 0;
    const auto letters_left =
        static_cast<double>(box->GetState().text.size()) - box->GetRevealStartIdx() - box->GetRevealedCount();
    return std::max(letters_left, 0.0) * box->GetState().GetTextSpeed();
  }

  // Waits for the next line; while its letters are still coming, `next` shows the rest at once, as a player
  // does, without going on to the line after it. The click is made only while the letters have more than a
  // couple of seconds to go: the letters come on the wall clock and the click is read a frame later, so on a
  // loaded machine a click made near their end can come after it and go on to the next line.
  ShownLine NextLine(const std::wstring& before, const std::function<void()>& next) {
    EXPECT_TRUE(RunUntil([&before] { return ShowsNewLine(before); })) << "no new line after: " << NHelper::ws2s(before);
    const std::wstring shown = Line().text;
    if (RevealLeftMs() > 2000) {
      next();
      EXPECT_TRUE(RunUntil([] { return !IsRevealing(); }, 2.0));
      EXPECT_EQ(Line().text, shown);
    } else {
      EXPECT_TRUE(RunUntil([] { return !IsRevealing(); }, 10.0));
    }
    EXPECT_TRUE(WaitsAtLine());
    return Line();
  }

  ShownLine NextLine(const std::wstring& before) {
    return NextLine(before, [this] { ClickAt({640, 120}); });
  }

  // Reads the story's lines with one kind of input until `stop` holds (the choice, the title); returns the lines.
  std::vector<ShownLine> ReadOn(const std::function<void()>& next, const std::function<bool()>& stop) {
    std::vector<ShownLine> lines;
    std::wstring before;
    for (int i = 0; i < 40 && Running(); ++i) {
      if (!RunUntil([&] { return stop() || ShowsNewLine(before); })) break;
      if (stop()) break;
      lines.push_back(NextLine(before, next));
      before = lines.back().text;
      next();
    }
    return lines;
  }

  // The opening movie plays first and, unless `skip` is false, is skipped with a click on the sky (away from where
  // the title's buttons come); then the title waits for the player.
  bool ReachTitle(bool skip = true) {
    RunUntil([] { return Find(L"opening") != nullptr || ShowsTitle(); });
    if (skip && Find(L"opening")) ClickAt({1100, 120});
    return RunUntil(ShowsTitle);
  }

  // Writes the last frame as a PNG file.
  void KeepFrame(const fs::path& path) {
    const std::shared_ptr<qor::Texture> frame = qor::CRenderMgr::GetInstance().GetScreenshot();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(frame->saveAsPng(L"Screenshots/frame.png"));
    fs::copy_file(Dir() / "Screenshots" / "frame.png", path, fs::copy_options::overwrite_existing);
  }

 private:
  bool _keep = false;
};

// The speakers in the order the story names them, "" for narration.
std::vector<std::wstring> Speakers(const std::vector<ShownLine>& lines) {
  std::vector<std::wstring> names;
  for (const ShownLine& line : lines) names.push_back(NHelper::trim(line.speaker));
  return names;
}

// The lines that wait for the player before the choice; Mira's question comes with the choice.
const std::vector<std::wstring> kOpening = {L"", L"Tomas", L"Mira", L"Tomas", L"Tomas"};

// From the title to an ending with the mouse alone, the river way, then back at the title, whose Quit asks first.
TEST(SamplePlayThrough, MouseFromTitleThroughTheRiverWayToTheEndAndBack) {
  PlayInChild([] {
    SamplePlayer player("mouse");
    ASSERT_TRUE(player.ReachTitle());
    player.RunFor(0.3);
    // The title's meadow is drawn at the game's size, not stretched from a smaller picture.
    EXPECT_EQ(SamplePlayer::PictureSize(L"title_bg"), glm::ivec2(1280, 720));
    // The title's buttons carry their labels.
    EXPECT_GT(SamplePlayer::CaptionPixels(L"title_start"), 30);
    EXPECT_GT(SamplePlayer::CaptionPixels(L"title_quit"), 30);
    // The title's lettering, its name and the line under it, and the panels of the screens it opens: each line lies
    // wholly inside a panel, hidden whole, or wholly outside it, never cut by the panel's edge.
    const std::vector<SamplePlayer::Area> lettering = SamplePlayer::LetteringLines(0, 290);
    EXPECT_EQ(lettering.size(), 2u) << "the name and the line under it: " << ::testing::PrintToString(lettering);
    const auto expect_whole = [&lettering](const SamplePlayer::Area& panel, const char* screen) {
      ASSERT_GT(panel.bottom, panel.top) << screen;
      for (const SamplePlayer::Area& line : lettering)
        EXPECT_TRUE(SamplePlayer::WhollyInsideOrOutside(line, panel))
            << "the lettering from " << line.left << " " << line.top << " to " << line.right << " " << line.bottom
            << " is cut by the panel of " << screen << ", from " << panel.left << " " << panel.top << " to "
            << panel.right << " " << panel.bottom;
    };
    for (const wchar_t* button : {L"title_settings", L"title_load"}) {
      player.Click(button);
      ASSERT_TRUE(player.RunUntil([] { return SamplePlayer::Find(L"ui_back") != nullptr; }));
      player.RunFor(0.3);
      expect_whole(SamplePlayer::AreaOf(L"ui_panel"), NHelper::ws2s(button).c_str());
      player.Key(SDLK_ESCAPE);
      ASSERT_TRUE(player.RunUntil([] { return !SamplePlayer::Find(L"ui_panel") && SamplePlayer::ShowsTitle(); }));
    }
    player.Click(L"title_start");

    // Each click on the picture shows a line at once or, once it is shown, goes on to the next one.
    const Point empty_spot{640, 120};
    auto click = [&player, empty_spot] { player.ClickAt(empty_spot); };
    const std::vector<ShownLine> opening = player.ReadOn(click, [] {
      return SamplePlayer::ShowsButtons({L"choice_river", L"choice_hill"});
    });
    EXPECT_EQ(Speakers(opening), kOpening);
    ASSERT_TRUE(player.RunUntil([] { return SamplePlayer::ShowsButtons({L"choice_river", L"choice_hill"}); }));
    // Mira's question is shown whole while the choice waits.
    EXPECT_TRUE(player.RunUntil([] { return !SamplePlayer::IsRevealing(); }, 5.0));
    player.RunFor(0.1);
    // tools/sample_screenshot.sh asks for this frame as the README's picture.
    if (const char* picture = std::getenv("CORVANE_SAMPLE_SCREENSHOT")) player.KeepFrame(picture);
    // Both choices are labelled; clicks beside them leave the choice waiting.
    EXPECT_GT(SamplePlayer::CaptionPixels(L"choice_river"), 30);
    EXPECT_GT(SamplePlayer::CaptionPixels(L"choice_hill"), 30);
    click();
    player.RunFor(0.2);
    EXPECT_TRUE(SamplePlayer::ShowsButtons({L"choice_river", L"choice_hill"}));

    // The settings open over the choice: their panel hides the buttons behind it. Beside the "slow" and "off"
    // labels, where the captions "To the river" and "Up the hill" are behind it, the panel shows its plain fill.
    player.Click(L"hud_settings");
    ASSERT_TRUE(player.RunUntil([] { return SamplePlayer::Find(L"ui_back") != nullptr; }));
    player.RunFor(0.3);
    EXPECT_EQ(SamplePlayer::NotPanelPixels(610, 268, 140, 32), 0) << "\"To the river\" shows through the settings";
    EXPECT_EQ(SamplePlayer::NotPanelPixels(600, 340, 150, 40), 0) << "\"Up the hill\" shows through the settings";
    player.Key(SDLK_ESCAPE);
    ASSERT_TRUE(player.RunUntil([] { return !SamplePlayer::Find(L"ui_panel"); }));
    // So does the load screen: between its first two slots lies the top of "To the river".
    player.Click(L"hud_load");
    ASSERT_TRUE(player.RunUntil([] { return SamplePlayer::Find(L"ui_back") != nullptr; }));
    player.RunFor(0.3);
    EXPECT_EQ(SamplePlayer::NotPanelPixels(500, 238, 220, 24), 0) << "\"To the river\" shows through the load screen";
    player.Key(SDLK_ESCAPE);
    ASSERT_TRUE(player.RunUntil([] { return !SamplePlayer::Find(L"ui_panel"); }));
    // The backlog opens below the buttons along the top: their captions stay in sight.
    player.Click(L"hud_log");
    ASSERT_TRUE(player.RunUntil([] { return SamplePlayer::Find(L"ui_log_close") != nullptr; }));
    player.RunFor(0.5);
    for (const wchar_t* button : {L"hud_save", L"hud_load", L"hud_log", L"hud_settings"}) {
      const Point centre = SamplePlayer::CentreOf(button);
      EXPECT_GT(SamplePlayer::LightPixels(static_cast<int>(centre.x) - 40, 16, 80, 32), 30)
          << NHelper::ws2s(button) << " under the backlog";
    }
    player.Key(SDLK_ESCAPE);
    ASSERT_TRUE(player.RunUntil([] { return !SamplePlayer::Find(L"ui_log_panel"); }));
    ASSERT_TRUE(player.RunUntil([] { return SamplePlayer::ShowsButtons({L"choice_river", L"choice_hill"}); }));

    player.Click(L"choice_river");
    // The buttons go away after the click, and the story takes the river way.
    EXPECT_TRUE(
        player.RunUntil([] { return !SamplePlayer::Find(L"choice_river") && !SamplePlayer::Find(L"choice_hill"); }));
    EXPECT_EQ(SamplePlayer::Number(L"route"), 1);
    // The river's picture is drawn at the game's size, not stretched from a smaller one.
    EXPECT_TRUE(player.RunUntil([] { return SamplePlayer::PictureSize(L"meadow") == glm::ivec2(1280, 720); }));
    // On the river a paper lantern, a small 3D model, floats on the water between Mira and Tomas, tipped toward the
    // player (its dark red top shows above its glowing front) and slowly turning: a row across it changes as it
    // turns. It stands on the water: below the far bank in every column, its bottom on the ring of small waves around
    // it (LookAtLantern), with water on both sides of it at its middle's height. It turns about its own upright
    // axis: its top stays in the middle above it, where a lantern tipped and turned about the screen's upright axis
    // would lean from side to side. Mira and Tomas stand on the near bank: above the dialogue box, below the river,
    // no water shows beside or behind them.
    bool lantern_seen = false;
    bool lantern_turned = false;
    SamplePlayer::LanternView lantern_view;
    std::vector<int> first_row;
    Clock::time_point first_look;
    int top_frames = 0;
    // Of the frames that show its top, those whose top stands off the middle above it.
    int top_off_middle = 0;
    int water_on_the_bank = 0;
    const auto lantern_row = [](qor::Texture& frame) {
      std::vector<int> row;
      for (int x = 650; x < 750; x += 2) {
        const CoreMath::Colour c = SamplePlayer::PixelOf(frame, x, SamplePlayer::kMidRiver);
        row.push_back(static_cast<int>(c.r) * 65536 + static_cast<int>(c.g) * 256 + static_cast<int>(c.b));
      }
      return row;
    };
    const auto dark_red = [](const CoreMath::Colour& c) { return c.r > 80 && c.r < 160 && c.g < 60 && c.b < 50; };
    // Seen once a frame shows all of it: the model may still be on its way in a busy machine's first frames of the
    // line, and a falling petal may cover a pixel looked at, so every frame of the river way is looked at.
    const auto look_at_lantern = [&] {
      const std::shared_ptr<qor::Texture> frame = qor::CRenderMgr::GetInstance().GetScreenshot();
      if (!frame) return;
      const SamplePlayer::LanternView view = SamplePlayer::LookAtLantern(*frame);
      if (view.columns > lantern_view.columns) lantern_view = view;
      bool glowing = false;
      bool dark_red_top = false;
      int top_pixels = 0;
      int top_columns = 0;
      for (int x = view.left; view.columns > 0 && x <= view.right; x += 2)
        for (int y = view.top; y <= view.bottom; y += 2) {
          const CoreMath::Colour c = SamplePlayer::PixelOf(*frame, x, y);
          glowing = glowing || (c.r > 220 && c.g > 150 && c.g < 215 && c.b < 120);
          dark_red_top = dark_red_top || dark_red(c);
          if (dark_red(c) && y < (view.top + view.bottom) / 2) {
            ++top_pixels;
            top_columns += x;
          }
        }
      if (!view.OnTheWater() || !glowing || !dark_red_top) return;
      if (!SamplePlayer::IsWater(SamplePlayer::PixelOf(*frame, view.left - 20, SamplePlayer::kMidRiver)) ||
          !SamplePlayer::IsWater(SamplePlayer::PixelOf(*frame, view.right + 20, SamplePlayer::kMidRiver)))
        return;
      if (top_pixels >= 10) {
        ++top_frames;
        const int middle = (view.left + view.right) / 2;
        if (std::abs(top_columns / top_pixels - middle) > 4) ++top_off_middle;
      }
      // The river's dark blue, not Tomas's lighter blue shirt.
      for (int y = SamplePlayer::kNearBank + 4; y < 516; y += 3)
        for (int x = 300; x < 1000; x += 4) {
          const CoreMath::Colour c = SamplePlayer::PixelOf(*frame, x, y);
          if (SamplePlayer::IsWater(c) && c.r < 70 && c.b < 140) ++water_on_the_bank;
        }
      if (lantern_seen) return;
      lantern_view = view;
      lantern_seen = true;
      first_row = lantern_row(*frame);
      first_look = Clock::now();
    };
    const auto lantern_turns = [&] {
      const std::shared_ptr<qor::Texture> frame = qor::CRenderMgr::GetInstance().GetScreenshot();
      return frame && lantern_row(*frame) != first_row;
    };
    // The frames of its first quarter turn and more, where a lantern that leaned would lean the most, are looked
    // at before the story is read on.
    const auto turned_by = [] {
      const std::shared_ptr<qor::NObj> lantern = SamplePlayer::Find(L"lantern");
      return lantern ? lantern->GetAbstractState().GetComponent<qor::CTransform>().GetRotation().y : 0.0f;
    };
    EXPECT_TRUE(player.RunUntil([&] {
      if (SamplePlayer::Find(L"lantern") != nullptr) look_at_lantern();
      return turned_by() > 120;
    })) << "turned by "
        << turned_by();
    bool clouds_on_river = false;
    // The click that reads the last line is followed at once by a press where the title's Start comes, while the
    // story fades away; it is held until the title is there and two frames more, and let go over Start.
    bool pressed_before_the_title = false;
    bool title_came_while_held = false;
    const Point start{640, 330};
    const auto read_on = [&] {
      if (SamplePlayer::Line().text != L"The End") return click();
      click();
      pressed_before_the_title = SamplePlayer::Find(L"title_start") == nullptr;
      player.PressAt(start);
      title_came_while_held = player.RunUntil([] { return SamplePlayer::Find(L"title_start") != nullptr; });
      player.RunFrames(2);
      player.Release();
    };
    const std::vector<ShownLine> river_way = player.ReadOn(read_on, [&] {
      if (SamplePlayer::Find(L"lantern") != nullptr && SamplePlayer::Find(L"clouds") != nullptr) clouds_on_river = true;
      if (SamplePlayer::Find(L"lantern") != nullptr && SamplePlayer::Find(L"ending") == nullptr) look_at_lantern();
      if (lantern_seen && !lantern_turned && Clock::now() - first_look > std::chrono::seconds(1) &&
          SamplePlayer::Find(L"ending") == nullptr)
        lantern_turned = lantern_turns();
      return SamplePlayer::Find(L"title_start") != nullptr;
    });
    EXPECT_TRUE(lantern_seen) << "its glowing front and dark red top, on the water: columns " << lantern_view.columns
                              << " (" << lantern_view.left << " to " << lantern_view.right << "), below the far bank "
                              << lantern_view.columns_below_the_bank << ", its bottom at " << lantern_view.bottom
                              << (lantern_view.ring_under_its_bottom ? " on" : " off") << " the ring of waves"
                              << (lantern_view.ring_on_both_sides ? ", which" : ", which does not")
                              << " reach out on both sides";
    EXPECT_FALSE(clouds_on_river) << "the meadow's drifting sky is gone by the river";
    EXPECT_TRUE(lantern_turned) << "it turns";
    EXPECT_GT(top_frames, 0);
    // A petal falling over its top, or a frame caught as the model comes in, may move a frame's look by a few
    // pixels; a lantern that leaned would have its top off the middle in most frames.
    EXPECT_LE(top_off_middle * 20, top_frames)
        << "its top leaves the middle above it (by more than 4 pixels in " << top_off_middle << " of " << top_frames
        << " frames): it leans as it turns";
    EXPECT_EQ(water_on_the_bank, 0) << "water shows beside Mira and Tomas: they stand in the river";
    ASSERT_FALSE(river_way.empty());
    EXPECT_EQ(river_way.front().speaker, L"Mira");
    EXPECT_NE(river_way.front().text.find(L"lanterns"), std::wstring::npos);
    EXPECT_EQ(river_way.back().text, L"The End");

    // Back at the title. The press that began before Start was there did not click it: the title still waits, and
    // no story began. A fresh press on the title's buttons clicks them (Quit, below).
    EXPECT_TRUE(pressed_before_the_title) << "the title came before the press";
    EXPECT_TRUE(title_came_while_held);
    player.RunFor(0.5);
    ASSERT_TRUE(player.ReachTitle());
    EXPECT_FALSE(SamplePlayer::Find(L"dialogue_box")) << "a press begun before Start was shown clicked it";
    // Quit asks first: the question on its panel, with Yes and No. No leaves the title as it was.
    player.Click(L"title_quit");
    ASSERT_TRUE(player.RunUntil([] { return SamplePlayer::ShowsButtons({L"ui_dialog_yes", L"ui_dialog_no"}); }));
    player.RunFor(0.3);
    EXPECT_EQ(SamplePlayer::TextObj(L"ui_dialog_question")->GetState().text, L"Leave the meadow for now?");
    EXPECT_GT(SamplePlayer::LightPixels(340, 245, 600, 50), 100) << "the question is shown";
    // Its panel hides the title's buttons behind it: between Yes and No, where the captions "Load" and "Settings"
    // are behind it, it shows its plain fill.
    EXPECT_EQ(SamplePlayer::NotPanelPixels(590, 375, 100, 125), 0) << "the title's buttons show through the question";
    expect_whole(SamplePlayer::AreaOf(L"ui_dialog_panel"), "Quit's question");
    EXPECT_GT(SamplePlayer::CaptionPixels(L"ui_dialog_yes"), 30);
    EXPECT_GT(SamplePlayer::CaptionPixels(L"ui_dialog_no"), 30);
    // The title below takes no clicks while the question is open.
    player.ClickAt(SamplePlayer::CentreOf(L"title_start"));
    player.RunFor(0.2);
    EXPECT_TRUE(SamplePlayer::Find(L"ui_dialog_yes"));
    EXPECT_FALSE(SamplePlayer::Find(L"dialogue_box"));
    player.Click(L"ui_dialog_no");
    ASSERT_TRUE(player.RunUntil([] { return !SamplePlayer::Find(L"ui_dialog_panel") && SamplePlayer::ShowsTitle(); }));
    player.RunFor(0.3);
    EXPECT_TRUE(player.Running());
    EXPECT_EQ(SamplePlayer::LightPixels(340, 245, 600, 50), 0) << "the question is gone";
    // Asked again, Yes ends the player.
    player.Click(L"title_quit");
    ASSERT_TRUE(player.RunUntil([] { return SamplePlayer::ShowsButtons({L"ui_dialog_yes", L"ui_dialog_no"}); }));
    player.RunFor(0.2);
    player.Click(L"ui_dialog_yes");
    EXPECT_TRUE(player.RunUntil([&player] { return !player.Running(); }, 5));
    const std::string shown = player.Stderr();
    EXPECT_EQ(shown.find("Corvane"), std::string::npos) << shown;
  });
}

// The scene lives: the evening sky drifts behind the meadow, the dialogue box's frame is one small picture drawn
// as a nine-patch around the box, Tomas's mouth opens while his voice plays and closes once it ends, and Mira
// blinks.
TEST(SamplePlayThrough, SkyDriftsAndTomasMouthMovesWithHisVoice) {
  PlayInChild([] {
    SamplePlayer player("lively");
    ASSERT_TRUE(player.ReachTitle());
    // The pointer rests away from Start (where the click that skipped the movie left it); one move onto Start
    // with its click, in the same frame, starts the story.
    EXPECT_FALSE(SamplePlayer::Find(L"dialogue_box"));
    player.MoveAndClick(L"title_start");
    const ShownLine first = player.NextLine(L"");
    player.RunFor(0.2);
    EXPECT_GT(SamplePlayer::LightPixels(108, 578, 800, 60), 100) << "the story's first line is drawn";

    const std::shared_ptr<qor::NObj> frame = SamplePlayer::Find(L"dialogue_frame");
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetNType(), qor::NType::nine_cg);
    const qor::TextureInfo frame_info =
        frame->GetAbstractState().GetComponent<qor::CSpriteAnimationCtrl>().GetCurrentTextureInfo();
    EXPECT_EQ(frame_info.render_size, (CoreMath::Vector2<int>{1160, 180}));
    EXPECT_EQ(frame_info.texture->getSize(), glm::ivec2(48, 48));

    // A row of sky one second apart: the clouds have moved on.
    const auto sky_row = [] {
      std::vector<int> row;
      for (int x = 0; x < 1280; x += 8) {
        const CoreMath::Colour c = SamplePlayer::Pixel(x, 150);
        row.push_back(static_cast<int>(c.r) * 65536 + static_cast<int>(c.g) * 256 + static_cast<int>(c.b));
      }
      return row;
    };
    // The meadow in front of the sky is drawn at the game's size.
    EXPECT_EQ(SamplePlayer::PictureSize(L"meadow"), glm::ivec2(1280, 720));
    const std::vector<int> sky_before = sky_row();
    player.RunFor(1.0);
    EXPECT_NE(sky_row(), sky_before);

    // Petals fall over the scene: after a second the maker has live petals, and its newest is lower a moment later.
    const std::shared_ptr<qor::NObj> petals = SamplePlayer::Find(L"petals");
    ASSERT_TRUE(petals);
    EXPECT_EQ(petals->GetNType(), qor::NType::particle_maker);
    const auto* maker = dynamic_cast<qor::NParticleMaker*>(petals.get());
    ASSERT_TRUE(maker);
    ASSERT_FALSE(maker->GetParticles().empty());
    // The newest petal, known again later by the values drawn for it.
    const qor::ParticleValues newest = maker->GetParticles().back();
    const auto height = [maker, &newest]() -> std::optional<float> {
      for (const qor::ParticleValues& p : maker->GetParticles())
        if (p.running && p.lifetime_ms == newest.lifetime_ms && p.rotation_start == newest.rotation_start &&
            p.zoom_start == newest.zoom_start && p.colour_start == newest.colour_start &&
            p.acceleration == newest.acceleration)
          return p.position.y;
      return std::nullopt;
    };
    const std::optional<float> petal_y = height();
    ASSERT_TRUE(petal_y);
    player.RunFor(0.3);
    const std::optional<float> later_y = height();
    ASSERT_TRUE(later_y);
    EXPECT_GT(*later_y, *petal_y);

    // Tomas's line comes with his voice: his mouth opens, and closes again after the voice.
    const auto mouth_image = [] {
      const std::shared_ptr<qor::NObj> mouth = SamplePlayer::Find(L"tomas_mouth");
      return mouth ? mouth->GetAbstractState().GetComponent<qor::CSpriteAnimationCtrl>().GetData().anim_name
                   : std::wstring();
    };
    EXPECT_EQ(mouth_image(), L"tomas_mouth_closed.png");
    player.ClickAt({640, 120});
    ASSERT_TRUE(player.RunUntil([&first] { return SamplePlayer::ShowsNewLine(first.text); }));
    EXPECT_EQ(SamplePlayer::Line().speaker, L"Tomas");
    EXPECT_TRUE(player.RunUntil([&mouth_image] { return mouth_image() != L"tomas_mouth_closed.png"; }, 3.0));
    EXPECT_TRUE(player.RunUntil([&mouth_image] { return mouth_image() == L"tomas_mouth_closed.png"; }, 5.0));

    // Mira runs in for her line and blinks: her sprite sheet's cells show her eyes open most of the time and shut
    // for a moment every three seconds. Her eyes' middle (at 40 and 56 across, 37 down her 96 x 192 picture, whose
    // corner stands at 380 420) is dark while they are open and skin while they are shut.
    const std::shared_ptr<qor::NObj> mira = SamplePlayer::Find(L"mira");
    ASSERT_TRUE(mira);
    const qor::SpriteAnimationData& blink =
        mira->GetAbstractState().GetComponent<qor::CSpriteAnimationCtrl>().GetData();
    EXPECT_EQ(blink.anim_name, L"mira_blink");
    EXPECT_EQ(blink.anim_vec.size(), 30u);
    ASSERT_TRUE(player.RunUntil([] { return SamplePlayer::WaitsAtLine(); }, 5.0));
    const std::wstring hello = SamplePlayer::Line().text;
    player.ClickAt({640, 120});
    ASSERT_EQ(player.NextLine(hello).speaker, L"Mira");
    const auto eye_open = SamplePlayer::MirasEyesOpen;
    EXPECT_TRUE(player.RunUntil([&eye_open] { return !eye_open(); }, 5.0)) << "she shuts her eyes";
    const CoreMath::Colour lid = SamplePlayer::Pixel(420, 456);
    EXPECT_GT(lid.r, 200);
    EXPECT_TRUE(player.RunUntil(eye_open, 2.0)) << "and opens them again";
    EXPECT_TRUE(player.RunUntil([&eye_open] { return !eye_open(); }, 5.0)) << "and blinks again";
    const std::string shown = player.Stderr();
    EXPECT_EQ(shown.find("Corvane"), std::string::npos) << shown;
  });
}

// From the title to the other ending with the keyboard and the wheel: Enter starts nothing (the title is for the
// mouse), then Enter, Space and the wheel turned down read on; the hill way.
TEST(SamplePlayThrough, KeysAndWheelReadTheHillWayToTheEnd) {
  PlayInChild([] {
    SamplePlayer player("keys");
    // Enter skips the opening movie.
    ASSERT_TRUE(player.RunUntil([] { return SamplePlayer::Find(L"opening") != nullptr; }));
    player.Key(SDLK_RETURN);
    ASSERT_TRUE(player.RunUntil(SamplePlayer::ShowsTitle, 2.0));
    player.Click(L"title_start");
    int turn = 0;
    auto next = [&player, &turn] {
      switch (turn++ % 3) {
        case 0:
          player.Key(SDLK_RETURN);
          break;
        case 1:
          player.Key(SDLK_SPACE);
          break;
        default:
          player.Wheel(-1);
          break;
      }
    };
    const std::vector<ShownLine> opening = player.ReadOn(next, [] {
      return SamplePlayer::ShowsButtons({L"choice_river", L"choice_hill"});
    });
    EXPECT_EQ(Speakers(opening), kOpening);
    player.Click(L"choice_hill");
    EXPECT_TRUE(player.RunUntil([] { return !SamplePlayer::Find(L"choice_hill"); }));
    EXPECT_EQ(SamplePlayer::Number(L"route"), 2);
    // The meadow's drifting sky is gone by the time of the hill's ending (it would show through the last fade).
    bool clouds_at_the_end = false;
    bool hill_at_game_size = false;
    const std::vector<ShownLine> hill_way = player.ReadOn(next, [&clouds_at_the_end, &hill_at_game_size] {
      if (SamplePlayer::PictureSize(L"meadow") == glm::ivec2(1280, 720) && SamplePlayer::Find(L"mira") != nullptr &&
          SamplePlayer::Find(L"clouds") == nullptr)
        hill_at_game_size = true;
      if (SamplePlayer::Find(L"ending") != nullptr && SamplePlayer::Find(L"clouds") != nullptr)
        clouds_at_the_end = true;
      return SamplePlayer::Find(L"title_start") != nullptr;
    });
    EXPECT_FALSE(clouds_at_the_end) << "the meadow's drifting sky is gone on the hill";
    EXPECT_TRUE(hill_at_game_size) << "the hill's picture is drawn at the game's size";
    ASSERT_FALSE(hill_way.empty());
    EXPECT_EQ(hill_way.front().speaker, L"Tomas");
    EXPECT_NE(hill_way.front().text.find(L"valley"), std::wstring::npos);
    EXPECT_EQ(hill_way.back().text, L"The End");
    EXPECT_TRUE(player.RunUntil([] { return SamplePlayer::ShowsButtons({L"title_start", L"title_quit"}); }));
    const std::string shown = player.Stderr();
    EXPECT_EQ(shown.find("Corvane"), std::string::npos) << shown;
  });
}

// The orchard way: on a tile map the wanderer walks to the tile that is clicked, along its row and then its column;
// a tree on the row refuses that leg of the walk. Reaching the gate leads up the hill, where clicks read on again.
TEST(SamplePlayThrough, OrchardWalkToAClickedTileAndThroughTheGateUpTheHill) {
  PlayInChild([] {
    SamplePlayer player("orchard");
    ASSERT_TRUE(player.ReachTitle());
    player.Click(L"title_start");
    auto click = [&player] { player.ClickAt({640, 120}); };
    const std::vector<ShownLine> opening = player.ReadOn(click, [] {
      return SamplePlayer::ShowsButtons({L"choice_river", L"choice_hill", L"choice_orchard"});
    });
    EXPECT_EQ(Speakers(opening), kOpening);
    player.RunFor(0.3);
    EXPECT_GT(SamplePlayer::CaptionPixels(L"choice_orchard"), 30);
    player.Click(L"choice_orchard");
    ASSERT_TRUE(player.RunUntil([] { return SamplePlayer::Find(L"wanderer") != nullptr; }));
    EXPECT_EQ(SamplePlayer::Number(L"route"), 3);
    // Tomas and Mira stay behind in the meadow: no one stands below the map.
    EXPECT_TRUE(player.RunUntil([] { return !SamplePlayer::Find(L"tomas") && !SamplePlayer::Find(L"mira"); }, 3.0));

    // A tile's centre in game pixels (tiles of 64, from the top left); the wanderer's red cloak shows just above it.
    auto centre = [](int column, int row) { return Point{column * 64.0f + 32, row * 64.0f + 32}; };
    auto cloak_at = [](int column, int row) {
      const CoreMath::Colour c = SamplePlayer::Pixel(column * 64 + 32, row * 64 + 26);
      return c.r > 180 && c.g < 90 && c.b < 90;
    };
    ASSERT_TRUE(player.RunUntil([&] { return cloak_at(2, 6); }, 5.0)) << "the wanderer starts at 2 6";
    EXPECT_FALSE(cloak_at(9, 6));
    // The map reaches the bottom of the screen: below the dialogue box its grass shows, not the meadow's path (on a
    // loaded machine the scene's change may still be fading in when the wanderer first shows).
    const auto grass_at = [](int x) {
      const CoreMath::Colour c = SamplePlayer::Pixel(x, 712);
      return c.g > c.r + 40 && c.g > c.b + 40;
    };
    for (const int x : {640, 700})
      EXPECT_TRUE(player.RunUntil([&] { return grass_at(x); }, 5.0)) << "the orchard's grass at " << x << " 712";
    player.ClickAt(centre(9, 6));
    EXPECT_TRUE(player.RunUntil([&] { return cloak_at(9, 6); }, 5.0)) << "walked along the row";
    EXPECT_FALSE(cloak_at(2, 6));

    // Saved here with F5, walked on up the column, loaded with F9: the wanderer is back at 9 6, and clicks walk on.
    player.Key(SDLK_F5);
    ASSERT_TRUE(player.RunUntil([&player] { return fs::exists(player.Dir() / "SaveData" / "saveslot0.png"); }));
    player.RunFor(0.5);
    player.ClickAt(centre(9, 3));
    EXPECT_TRUE(player.RunUntil([&] { return cloak_at(9, 3); }, 5.0)) << "walked up its own column";
    player.Key(SDLK_F9);
    EXPECT_TRUE(player.RunUntil([&] { return cloak_at(9, 6) && !cloak_at(9, 3); }, 5.0)) << "loaded back at 9 6";
    player.RunFor(0.5);

    // The gate is at 18 1: the way along row 6 is blocked by a tree at 12 6, so only the walk up column 9 is taken.
    player.ClickAt(centre(18, 1));
    EXPECT_TRUE(player.RunUntil([&] { return cloak_at(9, 1); }, 5.0)) << "walked up the column";
    player.RunFor(0.5);
    EXPECT_TRUE(cloak_at(9, 1));
    EXPECT_TRUE(SamplePlayer::Find(L"orchard_walk") != nullptr) << "the gate is not reached yet";

    // Along row 1 to the gate: the hill scene starts, and a click reads on again.
    player.ClickAt(centre(18, 1));
    const ShownLine first = player.NextLine(L"");
    EXPECT_EQ(first.speaker, L"Tomas");
    EXPECT_NE(first.text.find(L"valley"), std::wstring::npos);
    EXPECT_TRUE(
        player.RunUntil([] { return !SamplePlayer::Find(L"orchard_walk") && !SamplePlayer::Find(L"wanderer"); }));
    EXPECT_FALSE(cloak_at(18, 1));
    click();
    const std::vector<ShownLine> rest = player.ReadOn(click, [] { return SamplePlayer::ShowsTitle(); });
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back().text, L"The End");
    EXPECT_TRUE(player.RunUntil(SamplePlayer::ShowsTitle));

    // A second game takes the orchard way again: the map and the wanderer are made anew, at the start.
    player.Click(L"title_start");
    player.ReadOn(click, [] { return SamplePlayer::ShowsButtons({L"choice_orchard"}); });
    player.Click(L"choice_orchard");
    EXPECT_TRUE(player.RunUntil([&] { return cloak_at(2, 6); }, 5.0)) << "the wanderer starts at 2 6 again";
    EXPECT_FALSE(cloak_at(18, 1));
    const std::string shown = player.Stderr();
    EXPECT_EQ(shown.find("Corvane"), std::string::npos) << shown;
  });
}

// A quick save made mid-scene (F5) and loaded after the story went on (F9) brings the saved line back, drawn, and
// the next click reads on from there; the choice made after a load is kept by the save of it.
TEST(SamplePlayThrough, QuickSaveMidSceneLoadsBackDrawnAndClickable) {
  PlayInChild([] {
    SamplePlayer player("quicksave");
    ASSERT_TRUE(player.ReachTitle());
    player.Click(L"title_start");
    const Point empty_spot{640, 120};
    std::wstring before = player.NextLine(L"").text;
    player.ClickAt(empty_spot);
    const ShownLine saved = player.NextLine(before);
    // The notes fade out and are gone in 1.8 s of the player's clock, which a wait for the files can outlast: they
    // are watched from the key on.
    const auto saved_note = player.WatchNote(L"note_save");
    player.Key(SDLK_F5);
    EXPECT_TRUE(player.RunUntil([&player] { return fs::exists(player.Dir() / "SaveData" / "saveslot0.png"); }));
    EXPECT_TRUE(player.RunUntil([&saved_note] { return saved_note->made; }));
    // The story goes on two lines.
    before = saved.text;
    for (int i = 0; i < 2; ++i) {
      player.ClickAt(empty_spot);
      before = player.NextLine(before).text;
    }
    ASSERT_NE(before, saved.text);

    const auto loaded_note = player.WatchNote(L"note_load");
    player.Key(SDLK_F9);
    ASSERT_TRUE(
        player.RunUntil([&saved] { return SamplePlayer::WaitsAtLine() && SamplePlayer::Line().text == saved.text; }));
    EXPECT_EQ(SamplePlayer::Line().speaker, saved.speaker);
    EXPECT_TRUE(player.RunUntil([&loaded_note] { return loaded_note->made; }));
    // Drawn: the frame shows the meadow's evening sky again and the text in the dialogue box.
    player.RunFor(0.3);
    EXPECT_TRUE(qor::CoreHelper::SysVars().allow_render.getCurVal());
    const CoreMath::Colour sky = SamplePlayer::Pixel(640, 20);
    EXPECT_GT(sky.b, sky.g) << sky.r << "," << sky.g << "," << sky.b;
    EXPECT_GT(sky.b, 80);
    EXPECT_GT(SamplePlayer::LightPixels(108, 578, 800, 60), 100);
    // Clickable: the next click reads on from the saved line.
    player.ClickAt(empty_spot);
    const ShownLine after = player.NextLine(saved.text);
    EXPECT_NE(after.text, saved.text);
    const std::string shown = player.Stderr();
    EXPECT_EQ(shown.find("Corvane"), std::string::npos) << shown;
  });
}

// Where the note "Saved to slot 1" in the top left corner reaches past the end of the shorter "Loaded".
struct Area {
  int left;
  int top;
  int width;
  int height;
};
constexpr Area kPastLoaded{130, 12, 90, 34};

// The notes' letters are light with a dark edge; the sky and the petals up there are never that dark. The edge
// shows while the note keeps a third of its alpha or more, the first 1.2 s of its fade (its light letters count as
// light only in the first quarter second): longer than the player's clock moves in one frame (a longer frame is
// skipped with the clocks restarted), so some frame drawn with the note shows them, however slow the frames.
int NoteEdgePixels(qor::Texture& frame, const Area& area) {
  int count = 0;
  for (int y = area.top; y < area.top + area.height; ++y)
    for (int x = area.left; x < area.left + area.width; ++x) {
      const CoreMath::Colour c = frame.getPixelColour({x, y}).value_or(CoreMath::Colour{255, 255, 255, 255});
      if (std::max({c.r, c.g, c.b}) < 100) ++count;
    }
  return count;
}
constexpr Area kLoaded{24, 14, 90, 30};

// A game saved in slot 1 while Mira blinks (her animation is made by the scene's own script), the player quit and
// started again: the title's load screen brings the game back at the saved line, with Mira blinking, drawn and
// clickable, and without the note that said the game was saved.
TEST(SamplePlayThrough, ASlotSavedBeforeQuittingLoadsAfterTheNextStart) {
  PlayInChild([] {
    SamplePlayer player("restart", GameFolder::kept_for_next_start);
    ASSERT_TRUE(player.ReachTitle());
    player.Click(L"title_start");
    const Point empty_spot{640, 120};
    std::wstring before = player.NextLine(L"").text;
    ShownLine line;
    for (int i = 0; i < 4 && NHelper::trim(line.speaker) != L"Mira"; ++i) {
      player.ClickAt(empty_spot);
      line = player.NextLine(before);
      before = line.text;
    }
    ASSERT_EQ(NHelper::trim(line.speaker), L"Mira");
    ASSERT_TRUE(SamplePlayer::Find(L"mira"));
    player.Click(L"hud_save");
    ASSERT_TRUE(player.RunUntil([] { return SamplePlayer::Find(L"ui_slot_1") != nullptr; }));
    player.RunFor(0.2);
    // The note in the top left corner says so; its words reach past where "Loaded" ends. It fades out over 1.8 s
    // of the player's clock: the frames that show it are watched from the click on, and its letters are found by
    // their dark edge (see NoteEdgePixels), since a slow build's frame may move the fade on by all its own time.
    const auto note =
        player.WatchNote(L"note_saved", [](qor::Texture& frame) { return NoteEdgePixels(frame, kPastLoaded) > 30; });
    player.Click(L"ui_slot_1");
    EXPECT_TRUE(player.RunUntil([&note] { return note->made; }));
    EXPECT_TRUE(player.RunUntil([&note] { return note->lit || note->gone; }));
    EXPECT_TRUE(note->lit) << "Saved to slot 1: " << *note;
    EXPECT_TRUE(player.RunUntil([&player] { return fs::exists(player.Dir() / "SaveData" / "saveslot1.png"); }));
    // The window is closed: the game asks first, and a yes ends it.
    player.CloseWindow();
    ASSERT_TRUE(player.RunUntil([] { return SamplePlayer::ShowsButtons({L"ui_dialog_yes", L"ui_dialog_no"}); }));
    player.RunFor(0.2);
    player.Click(L"ui_dialog_yes");
    EXPECT_TRUE(player.RunUntil([&player] { return !player.Running(); }, 5.0));
  });
  PlayInChild([] {
    SamplePlayer player("restart", GameFolder::left_by_last_start);
    ASSERT_TRUE(player.ReachTitle());
    player.Click(L"title_load");
    ASSERT_TRUE(player.RunUntil([] { return SamplePlayer::Find(L"ui_slot_1") != nullptr; }));
    EXPECT_NE(SamplePlayer::TextObj(L"ui_time_1")->GetState().text, L"Empty");
    player.RunFor(0.2);
    // The slot's picture on the load screen (320 x 180, a quarter of the game's size) shows no note in its corner.
    const std::shared_ptr<qor::NObj> shot = SamplePlayer::Find(L"ui_shot_1");
    ASSERT_TRUE(shot);
    qor::Texture* const picture =
        shot->GetAbstractState().GetComponent<qor::CSpriteAnimationCtrl>().GetCurrentTextureInfo().texture;
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->getSize(), glm::ivec2(320, 180));
    EXPECT_EQ(SamplePlayer::LightPixelsOf(picture, 0, 0, 60, 14), 0) << "the note is no part of the slot's picture";
    // This note fades out too: the frames that show it are watched from the click on (see the save's above). The
    // frame that shows the letters of "Loaded" shows none past its end.
    int past_loaded = -1;
    const auto loaded = player.WatchNote(L"note_load", [&past_loaded](qor::Texture& frame) {
      if (NoteEdgePixels(frame, kLoaded) <= 30) return false;
      past_loaded = NoteEdgePixels(frame, kPastLoaded);
      return true;
    });
    player.Click(L"ui_slot_1");
    ASSERT_TRUE(player.RunUntil([] {
      return SamplePlayer::WaitsAtLine() && NHelper::trim(SamplePlayer::Line().speaker) == L"Mira";
    })) << player.Stderr();
    EXPECT_TRUE(player.RunUntil([&loaded] { return loaded->made; }));
    // The note of the save and the screen it was made from are no part of the slot: the corner shows "Loaded"
    // alone, and no screen stands over the story.
    EXPECT_FALSE(SamplePlayer::Find(L"note_saved")) << "the note of the save is no part of it";
    EXPECT_FALSE(SamplePlayer::Find(L"ui_panel"));
    EXPECT_TRUE(player.RunUntil([&loaded] { return loaded->lit || loaded->gone; }));
    EXPECT_TRUE(loaded->lit) << "Loaded: " << *loaded;
    EXPECT_EQ(past_loaded, 0) << "nothing of \"Saved to slot 1\" past the end of \"Loaded\"";
    const std::shared_ptr<qor::NObj> mira = SamplePlayer::Find(L"mira");
    ASSERT_TRUE(mira);
    const qor::SpriteAnimationData& blink =
        mira->GetAbstractState().GetComponent<qor::CSpriteAnimationCtrl>().GetData();
    EXPECT_EQ(blink.anim_name, L"mira_blink");
    EXPECT_EQ(blink.anim_vec.size(), 30u);
    // She is drawn blinking: her eyes shut for a moment and open again.
    EXPECT_TRUE(player.RunUntil([] { return !SamplePlayer::MirasEyesOpen(); }, 5.0)) << "she shuts her eyes";
    EXPECT_TRUE(player.RunUntil(SamplePlayer::MirasEyesOpen, 2.0)) << "and opens them again";
    // Drawn and clickable: the dialogue box shows the line, and a click reads on.
    player.RunFor(0.3);
    EXPECT_GT(SamplePlayer::LightPixels(108, 578, 800, 60), 100);
    const std::wstring saved = SamplePlayer::Line().text;
    player.ClickAt({640, 120});
    EXPECT_NE(player.NextLine(saved).text, saved);
    const std::string shown = player.Stderr();
    EXPECT_EQ(shown.find("Corvane"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("cannot be rebuilt"), std::string::npos) << shown;
  });
}

// The save screen keeps a game mid-scene in a slot with its picture and time; the load screen, from the story and
// from the title after a new start, brings it back drawn and clickable. The settings screen and the backlog open
// over the story and close again without moving it on.
TEST(SamplePlayThrough, SaveAndLoadScreensSettingsAndBacklog) {
  PlayInChild([] {
    SamplePlayer player("slots");
    ASSERT_TRUE(player.ReachTitle());
    player.RunFor(0.3);
    // With no save there is no Continue, and Load stands right under Start: its caption is in the second row.
    EXPECT_EQ(SamplePlayer::Find(L"title_continue"), nullptr);
    EXPECT_GT(SamplePlayer::LightPixels(540, 380, 200, 50), 30) << "Load right under Start";
    // The title's load screen shows three empty slots.
    player.Click(L"title_load");
    ASSERT_TRUE(player.RunUntil([] { return SamplePlayer::Find(L"ui_slot_3") != nullptr; }));
    EXPECT_EQ(SamplePlayer::TextObj(L"ui_time_1")->GetState().text, L"Empty");
    player.Key(SDLK_ESCAPE);
    ASSERT_TRUE(player.RunUntil([] { return !SamplePlayer::Find(L"ui_panel"); }));
    player.Click(L"title_start");
    const Point empty_spot{640, 120};
    std::wstring before = player.NextLine(L"").text;
    player.ClickAt(empty_spot);
    const ShownLine saved = player.NextLine(before);

    // The top bar's captions stand on one baseline: the first letter of each ("Save", "Load", "Log", "Settings",
    // none with a tail) ends on the same row.
    player.RunFor(0.2);
    std::vector<int> baselines;
    for (const wchar_t* button : {L"hud_save", L"hud_load", L"hud_log", L"hud_settings"}) {
      const Point centre = SamplePlayer::CentreOf(button);
      baselines.push_back(SamplePlayer::FirstLetterBottom(static_cast<int>(centre.x) - 41, 16, 82, 34));
    }
    ASSERT_GT(baselines.front(), 16);
    for (const int baseline : baselines) EXPECT_NEAR(baseline, baselines.front(), 1) << "the top bar's baselines";

    // Save into slot 2: the screen closes, a note says so, and the slot has its picture.
    player.Click(L"hud_save");
    ASSERT_TRUE(player.RunUntil([] { return SamplePlayer::Find(L"ui_slot_2") != nullptr; }));
    player.RunFor(0.2);
    // The slots' pictures (each empty slot shows a frame of its own) stand apart: in the rows between one and the
    // next, the panel shows its plain fill.
    EXPECT_EQ(SamplePlayer::NotPanelPixels(320, 247, 120, 6), 0) << "the first two slots' pictures touch";
    EXPECT_EQ(SamplePlayer::NotPanelPixels(320, 337, 120, 6), 0) << "the last two slots' pictures touch";
    // The Save button under the screen it opened shows its idle (blue) face, not its pressed (brown) one, though the
    // pointer still rests on it.
    const CoreMath::Colour save_face = SamplePlayer::Pixel(812, 24);
    EXPECT_GT(save_face.b, save_face.r) << "Save idle under its screen";
    // The screen takes the clicks: one beside its buttons does not read on.
    player.ClickAt({1100, 650});
    player.RunFor(0.2);
    EXPECT_EQ(SamplePlayer::Line().text, saved.text);
    // The note fades out and is gone in 1.8 s of the player's clock, which the click's frames can outlast in a slow
    // build: it is watched from the click on.
    const auto saved_note = player.WatchNote(L"note_saved");
    player.Click(L"ui_slot_2");
    EXPECT_TRUE(player.RunUntil([&saved_note] { return saved_note->made; }));
    EXPECT_TRUE(player.RunUntil([] { return !SamplePlayer::Find(L"ui_panel"); }));
    EXPECT_TRUE(player.RunUntil([&player] { return fs::exists(player.Dir() / "SaveData" / "saveslot2.png"); }));

    // The backlog opens with the wheel turned up and holds the lines read; Esc closes it, the story stays.
    player.Wheel(1);
    EXPECT_TRUE(player.RunUntil([] { return qor::CoreHelper::SysVars().backlogShowing.getCurVal(); }));
    player.Key(SDLK_ESCAPE);
    EXPECT_TRUE(player.RunUntil([] { return !qor::CoreHelper::SysVars().backlogShowing.getCurVal(); }));
    EXPECT_TRUE(player.RunUntil([] { return !SamplePlayer::Find(L"ui_log_close"); }));
    EXPECT_EQ(SamplePlayer::Line().text, saved.text);

    // Opened again: Tomas's voiced line has its replay button inside the log's panel (which starts at x 90), clear
    // of its rim, drawn there left of the text, which starts at x 160. The wheel turned down at the newest line closes
    // the whole screen, the panel and its Close button with the view; the story stays.
    const int close_area_before = SamplePlayer::LightPixels(940, 450, 200, 40);
    player.Wheel(1);
    ASSERT_TRUE(player.RunUntil([] {
      return qor::CoreHelper::SysVars().backlogShowing.getCurVal() && SamplePlayer::Find(L"ui_log_close") != nullptr;
    }));
    player.RunFor(0.5);
    const Point replay = SamplePlayer::CentreOf(L"~vn_backlog_btn0");
    EXPECT_GE(replay.x - 16, 90 + 16) << "the replay button's left edge is well inside the panel";
    EXPECT_LE(replay.x + 16, 160) << "the replay button is left of the text";
    EXPECT_GT(SamplePlayer::LightPixels(static_cast<int>(replay.x) - 16, static_cast<int>(replay.y) - 16, 32, 32), 20)
        << "the replay button's light triangle is drawn";
    EXPECT_GT(SamplePlayer::LightPixels(940, 450, 200, 40), close_area_before + 30) << "the Close button's caption";
    player.Wheel(-1);
    EXPECT_TRUE(player.RunUntil([] {
      return !qor::CoreHelper::SysVars().backlogShowing.getCurVal() && !SamplePlayer::Find(L"ui_log_close") &&
             !SamplePlayer::Find(L"ui_log_panel");
    }));
    player.RunFor(0.5);
    EXPECT_LT(SamplePlayer::LightPixels(940, 450, 200, 40), close_area_before + 30) << "the Close button is gone";
    EXPECT_EQ(SamplePlayer::Line().text, saved.text);

    // The settings open over the story and close with Back.
    player.Click(L"hud_settings");
    // The screen is built over several frames on a slow machine: wait for the button that is clicked next too.
    ASSERT_TRUE(player.RunUntil(
        [] { return SamplePlayer::Find(L"ui_speed") != nullptr && SamplePlayer::Find(L"ui_back") != nullptr; }));
    player.Click(L"ui_back");
    EXPECT_TRUE(player.RunUntil([] { return !SamplePlayer::Find(L"ui_back"); }));
    EXPECT_EQ(SamplePlayer::Line().text, saved.text);

    // The story goes on, then the load screen brings the saved line back.
    player.ClickAt(empty_spot);
    before = player.NextLine(saved.text).text;
    player.Click(L"hud_load");
    ASSERT_TRUE(player.RunUntil([] { return SamplePlayer::Find(L"ui_slot_2") != nullptr; }));
    EXPECT_NE(SamplePlayer::TextObj(L"ui_time_2")->GetState().text, L"Empty");
    EXPECT_EQ(SamplePlayer::TextObj(L"ui_time_1")->GetState().text, L"Empty");
    player.Click(L"ui_slot_2");
    ASSERT_TRUE(
        player.RunUntil([&saved] { return SamplePlayer::WaitsAtLine() && SamplePlayer::Line().text == saved.text; }));
    EXPECT_FALSE(SamplePlayer::Find(L"ui_panel"));
    player.RunFor(0.3);
    EXPECT_GT(SamplePlayer::LightPixels(108, 578, 800, 60), 100);
    player.ClickAt(empty_spot);
    EXPECT_NE(player.NextLine(saved.text).text, saved.text);
    const std::string shown = player.Stderr();
    EXPECT_EQ(shown.find("Corvane"), std::string::npos) << shown;
  });
}

// The opening movie plays before the title over the whole screen, with its sound, and a click skips it; the title
// then shows the game's own pointer, an arrow at the pointer's place, instead of the system's.
TEST(SamplePlayThrough, OpeningMovieFillsTheScreenWithItsSoundAndAClickSkipsIt) {
  PlayInChild([] {
    SamplePlayer player("movie");
    ASSERT_TRUE(player.RunUntil([] { return SamplePlayer::Find(L"opening") != nullptr; }));
    EXPECT_FALSE(SamplePlayer::Find(L"title_start"));
    std::shared_ptr<qor::NMovie> movie = std::dynamic_pointer_cast<qor::NMovie>(SamplePlayer::Find(L"opening"));
    ASSERT_TRUE(movie);
    const std::weak_ptr<qor::NMovie> kept = movie;
    // Past its fade-in, the movie fills the game area: its sky at the top corners, its meadow at the bottom ones.
    const auto sky = [](int x, int y) {
      const CoreMath::Colour c = SamplePlayer::Pixel(x, y);
      return c.b > 100 && c.b > c.g;
    };
    const auto grass = [](int x, int y) {
      const CoreMath::Colour c = SamplePlayer::Pixel(x, y);
      return c.g > 60 && c.g > c.r && c.g > c.b;
    };
    EXPECT_TRUE(player.RunUntil([&] { return sky(8, 8) && sky(1270, 8) && grass(8, 710) && grass(1270, 710); }, 2.5));
    // Its chime plays through OpenAL. A frame longer than the sound queued ahead (390 ms under ThreadSanitizer on a
    // busy machine) lets the source run dry and stop until the next frame starts it again, so the check gives it
    // the next frames.
    const ALuint source = dynamic_cast<qor::VideoBuffer&>(*movie->GetMovie()).GetSource();
    ASSERT_NE(source, 0u);
    ALint state = 0;
    const auto playing = [source, &state] {
      alGetSourcei(source, AL_SOURCE_STATE, &state);
      return state == AL_PLAYING;
    };
    EXPECT_TRUE(player.RunUntil(playing, 0.2)) << "source state " << state;

    // A click skips it: it goes at once, its sound with it, and the title comes.
    movie.reset();
    player.ClickAt({1100, 120});
    EXPECT_TRUE(player.RunUntil([&kept] { return kept.expired(); }, 0.5));
    state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    EXPECT_NE(state, AL_PLAYING);
    ASSERT_TRUE(player.RunUntil(SamplePlayer::ShowsTitle));
    EXPECT_FALSE(SamplePlayer::Find(L"dialogue_box")) << "the click did not start the story";

    // The game's pointer: the system's is hidden, and the arrow's pale gold fill shows just below and right of the
    // pointer, and moves with it.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    const auto arrow_at = [](int x, int y) {
      const CoreMath::Colour c = SamplePlayer::Pixel(x + 3, y + 10);
      return c.r > 240 && c.g > 205 && c.g < 240 && c.b > 110 && c.b < 150;
    };
    player.MoveTo({1100, 150});
    player.RunFor(0.1);
    EXPECT_TRUE(arrow_at(1100, 150));
    player.MoveTo({1150, 250});
    player.RunFor(0.1);
    EXPECT_TRUE(arrow_at(1150, 250));
    EXPECT_FALSE(arrow_at(1100, 150));
    const std::string shown = player.Stderr();
    EXPECT_EQ(shown.find("Corvane"), std::string::npos) << shown;
  });
}

// Closing the window asks first, as the title's Quit does, with SDL's quit event of the window's close button: during
// the opening movie the question comes over it, and No lets it play on; on the title the question comes on its
// panel, and No leaves the title as it was. In the story, closed twice at once,
// one question comes; No plays on from the line shown, and a click reads on. Closed again, Yes ends the player.
TEST(SamplePlayThrough, ClosingTheWindowAsksFirst) {
  PlayInChild([] {
    SamplePlayer player("close");
    const auto asks = [] { return SamplePlayer::ShowsButtons({L"ui_dialog_yes", L"ui_dialog_no"}); };
    ASSERT_TRUE(player.RunUntil([] { return SamplePlayer::Find(L"opening") != nullptr; }));
    // The movie lasts three seconds of the player's own clock, however slow the build: the waits over it are of
    // that clock too, not lengthened as the waits for a state are.
    const auto pass_over_the_movie = [&player](double seconds) { player.RunFor(seconds / corvane_test::BuildScale()); };
    pass_over_the_movie(0.3);
    player.CloseWindow();
    ASSERT_TRUE(player.RunUntil(asks));
    pass_over_the_movie(0.3);
    EXPECT_GT(SamplePlayer::LightPixels(340, 245, 600, 50), 100) << "the question is shown over the movie";
    EXPECT_GT(SamplePlayer::CaptionPixels(L"ui_dialog_no"), 30);
    player.Click(L"ui_dialog_no");
    ASSERT_TRUE(player.RunUntil([] { return !SamplePlayer::Find(L"ui_dialog_panel"); }));
    EXPECT_TRUE(SamplePlayer::Find(L"opening")) << "the answer did not skip the movie";
    ASSERT_TRUE(player.ReachTitle());
    player.CloseWindow();
    ASSERT_TRUE(player.RunUntil(asks));
    EXPECT_TRUE(player.Running());
    EXPECT_EQ(SamplePlayer::Text(L"ui_dialog_question"), L"Leave the meadow for now?");
    player.RunFor(0.3);
    EXPECT_GT(SamplePlayer::LightPixels(340, 245, 600, 50), 100) << "the question is shown";
    player.Click(L"ui_dialog_no");
    ASSERT_TRUE(player.RunUntil([] { return !SamplePlayer::Find(L"ui_dialog_panel") && SamplePlayer::ShowsTitle(); }));
    EXPECT_TRUE(player.Running());

    player.Click(L"title_start");
    const ShownLine first = player.NextLine(L"");
    player.CloseWindow();
    player.CloseWindow();
    ASSERT_TRUE(player.RunUntil(asks));
    player.RunFor(0.3);
    EXPECT_GT(SamplePlayer::CaptionPixels(L"ui_dialog_yes"), 30);
    // The story below takes no click while it asks.
    player.ClickAt({640, 120});
    player.RunFor(0.2);
    EXPECT_EQ(SamplePlayer::Line().text, first.text);
    player.Click(L"ui_dialog_no");
    ASSERT_TRUE(player.RunUntil([] { return !SamplePlayer::Find(L"ui_dialog_panel"); }));
    player.RunFor(0.5);
    EXPECT_FALSE(SamplePlayer::Find(L"ui_dialog_panel")) << "one question for the two closes";
    EXPECT_TRUE(player.Running());
    EXPECT_EQ(SamplePlayer::Line().text, first.text) << "No plays on from the line shown";
    player.ClickAt({640, 120});
    EXPECT_NE(player.NextLine(first.text).text, first.text);

    player.CloseWindow();
    ASSERT_TRUE(player.RunUntil(asks));
    player.RunFor(0.2);
    player.Click(L"ui_dialog_yes");
    EXPECT_TRUE(player.RunUntil([&player] { return !player.Running(); }, 5.0));
  });
}

// The window can be resized: the picture keeps its aspect between black bars, and clicks land where the window
// shows the buttons.
TEST(SamplePlayThrough, AResizedWindowKeepsTheAspectAndTakesClicks) {
  PlayInChild([] {
    SamplePlayer player("resize");
    EXPECT_NE(SDL_GetWindowFlags(player.App().GetWindow()) & SDL_WINDOW_RESIZABLE, 0u);
    // Left alone, the opening movie ends by itself and the title follows on the picture the movie ended on: the
    // last frame drawn with the movie and the title's show the same meadow where the title puts nothing of its own.
    // The sky, the far hills and the grass beside the title's lettering and buttons, away from the hills' edges.
    const std::vector<Point> points = {{60, 40}, {1220, 40}, {60, 420}, {1220, 420}, {60, 680}, {1220, 680}};
    const auto read_points = [&points] {
      std::vector<CoreMath::Colour> colours;
      const std::shared_ptr<qor::Texture> frame = qor::CRenderMgr::GetInstance().GetScreenshot();
      if (!frame) return colours;
      for (const Point& p : points)
        colours.push_back(SamplePlayer::PixelOf(*frame, static_cast<int>(p.x), static_cast<int>(p.y)));
      return colours;
    };
    ASSERT_TRUE(player.RunUntil([] { return SamplePlayer::Find(L"opening") != nullptr; }));
    std::vector<CoreMath::Colour> movie_end;
    ASSERT_TRUE(player.RunUntil([&] {
      if (SamplePlayer::Find(L"opening") != nullptr) movie_end = read_points();
      return SamplePlayer::ShowsTitle();
    }));
    const std::vector<CoreMath::Colour> title = read_points();
    ASSERT_EQ(movie_end.size(), points.size());
    ASSERT_EQ(title.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
      const CoreMath::Colour& m = movie_end[i];
      const CoreMath::Colour& t = title[i];
      EXPECT_LE(std::max({std::abs(m.r - t.r), std::abs(m.g - t.g), std::abs(m.b - t.b)}), 24)
          << "at " << points[i].x << " " << points[i].y << ": the movie ends on " << int(m.r) << "," << int(m.g) << ","
          << int(m.b) << ", the title shows " << int(t.r) << "," << int(t.g) << "," << int(t.b);
    }
    ASSERT_TRUE(player.ReachTitle(false));
    SDL_SetWindowSize(player.App().GetWindow(), 1000, 1000);
    player.RunFor(0.3);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(player.App().GetWindow(), &width, &height);
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 1000);
    // 1280 x 720 shown 1000 wide: bars of (1000 - 562.5) / 2 above and below.
    const Point top_left = SamplePlayer::WindowPoint({0, 0});
    const Point bottom_right = SamplePlayer::WindowPoint({1280, 720});
    EXPECT_NEAR(top_left.x, 0, 1);
    EXPECT_NEAR(top_left.y, 218.75, 1);
    EXPECT_NEAR(bottom_right.x, 1000, 1);
    EXPECT_NEAR(bottom_right.y, 781.25, 1);
    player.Click(L"title_start");
    EXPECT_FALSE(player.NextLine(L"").text.empty());
  });
}

}  // namespace
