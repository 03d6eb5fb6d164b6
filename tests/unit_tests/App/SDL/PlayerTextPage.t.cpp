// A page of dialogue played in the player while a side script sets a counter text every frame and a state loop
// moves a sprite at every fixed step: the page's reveal runs to its end, the page stands, a click brings the next one.
// Every frame drawn while the page stands must show what the page drawn plainly (glyph by glyph, every letter handed
// over again) shows, the counter must change on screen, and the next page must leave nothing of the old one. The player
// starts once per process, so the play runs in a child process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/Buffers/TextboxBuffer/GlyphBatch.h"
#include "81.Components/Buffers/TextboxBuffer/TextboxBuffer.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "Utilities/PlayDriver.h"
#include "Utilities/PlayerRun.h"
#include "Utilities/WaitScale.h"

namespace {

namespace fs = std::filesystem;
using corvane_test::PlayDriver;

// The page: a box of 1200 x 400 at (40, 40), red shadows moved by (2, 2) behind white letters, a word with ruby.
// The counter sits below it, the moving sprite lower still.
constexpr int kBoxLeft = 40;
constexpr int kBoxTop = 40;
constexpr int kBoxWidth = 1200;
constexpr int kBoxHeight = 400;
constexpr int kCounterTop = 500;
constexpr int kCounterHeight = 60;

// The counter is set anew every frame, or after a pause of that many milliseconds.
void WriteGame(const fs::path& dir, int counter_pause_ms) {
  PlayDriver::WriteGameWithSampleSettings(dir);
  PlayDriver::WritePicture(dir, "dot.png", 16, 16, [](int) { return std::array<uint8_t, 4>{0, 200, 255, 255}; });
  std::ofstream(dir / "Data" / "Scripts" / "main.txt", std::ios::binary)
      << "clearRGB 0 0 0\n"
         "textbox dialogue_box 40 40 10 1200 400 sample_serif.otf 32\n"
         "useTextbox dialogue_box\n"
         "textWordWrap dialogue_box true\n"
         "textShadow dialogue_box 1 2 #FF0000 2 2\n"
         "textSpeed dialogue_box 2\n"
         "keyDown l.click continueRead\n"
         "cg dot dot.png 20 640 20\n"
         "stateLoop dot states.txt st_ run\n"
         "parallel_script counter.txt\n"
         "\"The path ran down through the meadow to the river, where the old mill stood in the reeds. Mira "
         "stopped at the <ruby stile>gate</> and looked back at the farm, its roof bright in the evening sun, and "
         "at the long shadows of the poplars that lay across the field like the hands of a clock.\\w\n"
         "\"A short page.\\w\n"
         "~wait 1000000\n";
  // The side script reads a line a frame while the story waits: each of its lines sets the counter anew.
  std::ofstream counter(dir / "Data" / "Scripts" / "counter.txt", std::ios::binary);
  counter << "bookmark tick\n";
  for (int n = 1; n <= 200; ++n) {
    counter << "text counter 40 500 30 sample_serif.otf 40 left \"frame " << n << "\"\n";
    if (counter_pause_ms > 0) counter << "wait " << counter_pause_ms << "\n";
  }
  counter << "jump tick\n";
  std::ofstream(dir / "Data" / "Scripts" / "states.txt", std::ios::binary) << "bookmark st_run\n"
                                                                              "move2 dot 1 0\n";
}

// A rectangle of the frame on screen (top row first), as RGBA bytes.
std::vector<uint8_t> Rect(int left, int top, int width, int height) {
  const std::shared_ptr<qor::Texture> frame = qor::CRenderMgr::GetInstance().GetScreenshot();
  std::vector<uint8_t> bytes;
  if (!frame) return bytes;
  bytes.reserve(static_cast<size_t>(width) * height * 4);
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x) {
      const CoreMath::Colour c = frame->getPixelColour({x, y}).value_or(CoreMath::Colour{0, 0, 0, 0});
      for (const float channel : {c.r, c.g, c.b, c.a}) bytes.push_back(static_cast<uint8_t>(channel));
    }
  return bytes;
}
std::vector<uint8_t> Page() { return Rect(kBoxLeft, kBoxTop, kBoxWidth, kBoxHeight); }
std::vector<uint8_t> Counter() { return Rect(kBoxLeft, kCounterTop, kBoxWidth, kCounterHeight); }

// Pixels of a rectangle that are not the black the screen is cleared to.
int Inked(const std::vector<uint8_t>& bytes) {
  int inked = 0;
  for (size_t i = 0; i + 3 < bytes.size(); i += 4)
    if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 0) ++inked;
  return inked;
}
int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return -1;
  int differing = 0;
  for (size_t i = 0; i + 3 < a.size(); i += 4)
    if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] || a[i + 3] != b[i + 3]) ++differing;
  return differing;
}

// The page as the frame on screen shows it, against the same state drawn again plainly: no pictures, every letter
// handed over again. The page's batch keeps what it had, so the next frame goes on as it would have.
int PageDiffersFromPlain() {
  const std::vector<uint8_t> shown = Page();
  qor::CRenderMgr& renderer = qor::CRenderMgr::GetInstance();
  const bool was_checking = qor::CRenderMgr::check_unchanged_frames;
  qor::CRenderMgr::check_unchanged_frames = true;
  qor::CGlyphBatch::take_pictures = false;
  renderer.RequestFullFrame();
  renderer.Render();
  qor::CGlyphBatch::take_pictures = true;
  qor::CRenderMgr::check_unchanged_frames = was_checking;
  return Differing(shown, Page());
}

// The main script waits for the player at a fully shown page (side scripts run on top of it).
bool WaitsAtPage() {
  const std::shared_ptr<qor::NTextbox> box = PlayDriver::TextObj(L"dialogue_box");
  return box && qor::CParserMgr::Exists() && qor::CParserMgr::GetInstance().HasMainParser() &&
         qor::CParserMgr::GetInstance().MainParser().getParserState() == qor::ParserState::PARSE_FIN &&
         !box->IsDisplayingText() && !box->GetState().text.empty();
}

const qor::CTextboxBuffer& PageBuffer() { return PlayDriver::TextObj(L"dialogue_box")->GetTextboxBuffer(); }

// The log holds no trouble but the state loop's: it asks for its script at every fixed step, and a step that comes
// while the last run still reads its lines is refused with a warning.
void ExpectNoTroubleButTheLoops(const fs::path& dir) {
  std::ifstream file(dir / "debug.txt", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  for (const std::string& line : PlayDriver::TroubleLines(log))
    if (line.find("script id: 'dot' already exists + running") == std::string::npos)
      ADD_FAILURE() << "debug.txt: " << line;
}

struct Play {
  const char* name;
  bool every_page_in_pictures;
  int counter_pause_ms;
};

void PlayThePages(const Play& play) {
  const fs::path dir = PlayDriver::SharedGameDir("corvane_text_page", ::getppid());
  WriteGame(dir, play.counter_pause_ms);
  qor::CGlyphBatch::pictures_for_every_page = play.every_page_in_pictures;
  std::vector<std::string> reports;
  qor::CRenderMgr::report_frame_difference = [&reports](const std::string& report) { reports.push_back(report); };
  PlayDriver player(dir);

  // The reveal runs to its end while the counter and the sprite move.
  ASSERT_TRUE(player.RunUntil(WaitsAtPage)) << player.Stderr();
  ASSERT_NE(PlayDriver::Text(L"dialogue_box").find(L"hands of a clock"), std::wstring::npos);
  const std::map<int, qor::RubyText>& rubies = PlayDriver::TextObj(L"dialogue_box")->GetState().rubyTexts;
  ASSERT_EQ(rubies.size(), 1u);
  ASSERT_TRUE(rubies.begin()->second.ruby_textbox);
  EXPECT_EQ(rubies.begin()->second.ruby_textbox->GetState().text, L"stile");
  const float dot_x = PlayDriver::CentreOf(L"dot").x;

  // The page stands: each frame drawn shows it as its glyphs draw it, while the counter's text changes.
  std::set<std::vector<uint8_t>> counters;
  std::set<std::wstring> counter_texts;
  int drawn = 0;
  int from_pictures = 0;
  int kept_letters = 0;
  // At least 40 frames drawn (a loaded machine leaves more of the loop's turns undrawn), and until the loop has moved
  // the sprite and the paused counter has changed a few times.
  const auto more = [&] {
    return drawn < 40 || PlayDriver::CentreOf(L"dot").x < dot_x + 10 || counter_texts.size() < 4;
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(15.0 * corvane_test::WaitScale());
  for (int frame = 0; more() && std::chrono::steady_clock::now() < end && PlayDriver::Running(); ++frame) {
    const uint32_t before = qor::CRenderMgr::GetInstance().FramesDrawn();
    player.Frame();
    if (qor::CRenderMgr::GetInstance().FramesDrawn() == before) continue;
    ++drawn;
    // The checking mode draws a frame laid from pictures again glyph by glyph after it: the flag then tells of that.
    const qor::CGlyphBatch& batch = *PageBuffer().GetGlyphBatch();
    if (qor::CRenderMgr::check_unchanged_frames ? batch.GetPictureQuads() > 0 : batch.LastDrawUsedPictures())
      ++from_pictures;
    if (PageBuffer().LastDrawKeptLetters()) ++kept_letters;
    counters.insert(Counter());
    counter_texts.insert(PlayDriver::Text(L"counter"));
    SCOPED_TRACE("standing frame " + std::to_string(frame));
    ASSERT_TRUE(WaitsAtPage());
    EXPECT_EQ(PageDiffersFromPlain(), 0) << "the page on screen is not what its glyphs draw";
  }
  if (play.every_page_in_pictures) {
    EXPECT_GT(from_pictures, drawn / 2) << "the standing page did not come from its pictures";
  }
  if (play.counter_pause_ms == 0) {
    // Every frame shows a new counter; every text set counts as a change to what faces draw, so the page's
    // letters are handed over again each frame.
    EXPECT_GT(drawn, 30);
    EXPECT_GT(counter_texts.size(), 30u) << "the side script's counter stood still";
  } else {
    EXPECT_GE(counter_texts.size(), 4u) << "the side script's counter stood still";
    EXPECT_GT(kept_letters, 0) << "the page never kept its letters between two counters";
  }
  EXPECT_EQ(counters.size(), counter_texts.size()) << "the counter's text changed, but not on screen";
  // Where each frame's comparison above is slow (an instrumented build), the loop may move the sprite less in the
  // frames compared: the page stands on while it moves on.
  EXPECT_TRUE(player.RunUntil([dot_x] { return PlayDriver::CentreOf(L"dot").x >= dot_x + 10; }))
      << "the state loop did not move the sprite";
  ASSERT_TRUE(WaitsAtPage());

  // A click: the next page replaces the old one, of whose letters nothing is left.
  const std::vector<uint8_t> old_page = Page();
  const auto below_first_line = [] { return Rect(kBoxLeft, kBoxTop + 80, kBoxWidth, kBoxHeight - 80); };
  ASSERT_GT(Inked(below_first_line()), 1000) << "the old page has lines below the first";
  player.ClickAt({640, 300});
  ASSERT_TRUE(player.RunUntil([] { return WaitsAtPage() && PlayDriver::Text(L"dialogue_box") == L"A short page."; }));
  player.RunFrames(10);
  EXPECT_EQ(PageDiffersFromPlain(), 0) << "the next page on screen is not what its glyphs draw";
  const std::vector<uint8_t> page = Page();
  EXPECT_GT(Inked(page), 100) << "the next page shows nothing";
  EXPECT_EQ(Inked(below_first_line()), 0) << "letters of the old page are left";
  EXPECT_GT(Differing(old_page, page), 0);

  EXPECT_TRUE(reports.empty()) << reports.size() << " frame check reports, the first: " << reports.front();
  qor::CRenderMgr::report_frame_difference = nullptr;
  ExpectNoTroubleButTheLoops(dir);
}

// As the player draws pages (this one stays glyph by glyph), with every page that can be laid down from pictures
// laid down so, and with a counter that stands for a while, so that the page keeps its letters between two.
TEST(PlayerTextPage, AStandingPageBesideASideScriptAndAStateLoopShowsWhatItsGlyphsDrawThenGivesWayToTheNext) {
  const Play plays[] = {
      {"pages as the player takes them", false, 0},
      {"every page in pictures", true, 0},
      {"a counter that stands a while", false, 50},
      {"a counter that stands a while, every page in pictures", true, 50},
  };
  for (const Play& play : plays) {
    SCOPED_TRACE(play.name);
    corvane_test::PlayInChild([&play] { PlayThePages(play); });
  }
  std::error_code ignored;
  fs::remove_all(PlayDriver::SharedGameDir("corvane_text_page", ::getpid()), ignored);
}

}  // namespace
