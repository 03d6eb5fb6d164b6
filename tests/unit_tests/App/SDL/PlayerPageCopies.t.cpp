// Large text pages played in the player beside a sprite that moves every frame: once a page stands for a few frames
// over a scene drawn the same before it, the player lays it down by copying back what it left on the frame (the
// page's glyph batch says so for its last draw), and every such frame shows what the page drawn glyph by glyph
// shows. One row a kind of page: plain, with styles, with ruby, written vertically, shadowed, revealed letter by
// letter, in another font, over the whole window, and a reveal that a save, a load, a side script's waits and jumps
// meet half done. The player starts once per process, so each row plays in a child process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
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
#include "Utilities/SourceTree.h"
#include "Utilities/WaitScale.h"

namespace {

namespace fs = std::filesystem;
using corvane_test::PlayDriver;

struct Box {
  int left, top, width, height;
};
constexpr Box kBox{40, 40, 1200, 560};
constexpr Box kWholeWindow{0, 0, 1280, 720};

// A Latin page of `letters` letters, and a Japanese one.
std::string LatinPage(size_t letters) {
  const std::string words =
      "The path ran down through the meadow to the river, where the old mill stood in the reeds. ";
  std::string page;
  while (page.size() < letters) page += words;
  page.resize(letters);
  return page;
}
std::string JapanesePage(int characters) {
  const char* pieces[] = {"吾輩は猫である。", "名前はまだ無い。", "どこで生れたかとんと見当がつかぬ。"};
  std::string page;
  for (int k = 0; k < characters / 8; ++k) page += pieces[k % 3];
  return page;
}

struct Row {
  const char* name;
  Box box;
  const char* font;  // a font of the sample's, or one of the check data copied in
  int size;
  std::string box_lines;  // after the box is made
  std::string page;
  // Shown at once; then, with `rest`, a click reveals the rest a letter a second, and the page is looked at while
  // that reveal runs, half done. With the save, load and side script, these meet it there.
  std::string rest = "";
  bool save_load_and_side_script = false;
  bool letters_appear_whole = false;  // no fade as the reveal shows them
};

void WriteGame(const fs::path& dir, const Row& row) {
  PlayDriver::WriteGameWithSampleSettings(dir);
  PlayDriver::WritePicture(dir, "dot.png", 16, 16, [](int) { return std::array<uint8_t, 4>{0, 200, 255, 255}; });
  const fs::path font = corvane_check::SourceTreePath("tests/data/test_data") / row.font;
  if (fs::exists(font)) fs::copy_file(font, dir / "Data" / "Fonts" / row.font, fs::copy_options::overwrite_existing);
  std::ofstream script(dir / "Data" / "Scripts" / "main.txt", std::ios::binary);
  script << "clearRGB 0 0 0\n"
         << "keyDown l.click continueRead\n"
         << "keyDown f5 save 1 1 1\n"
         << "keyDown f9 load 1\n"
         << "textbox page " << row.box.left << " " << row.box.top << " 10 " << row.box.width << " " << row.box.height
         << " " << row.font << " " << row.size << "\n"
         << "useTextbox page\n"
         << "textWordWrap page true\n"
         << "textSpeed page 0\n"
         << (row.letters_appear_whole ? "textFlowEffect 0\n" : "") << row.box_lines << "cg dot dot.png 20 690 20\n"
         << "move dot 1200 690 1000000\n";
  if (row.save_load_and_side_script) script << "parallel_script side.txt\n";
  script << "\"" << row.page << "\\w\n";
  if (!row.rest.empty()) script << "~textSpeed page 1000\n-\" " << row.rest << "\\w\n";
  script << "~wait 1000000\n";
  std::ofstream(dir / "Data" / "Scripts" / "side.txt", std::ios::binary) << "var n = 0\n"
                                                                            "bookmark tick\n"
                                                                            "var n = n + 1\n"
                                                                            "wait 20\n"
                                                                            "jump tick\n";
}

const qor::CGlyphBatch* PageBatch() {
  const std::shared_ptr<qor::NTextbox> box = PlayDriver::TextObj(L"page");
  return box ? box->GetTextboxBuffer().GetGlyphBatch() : nullptr;
}

// The box's rectangle of the frame on screen (top row first), as RGBA bytes.
std::vector<uint8_t> Rect(const Box& box) {
  const std::shared_ptr<qor::Texture> frame = qor::CRenderMgr::GetInstance().GetScreenshot();
  std::vector<uint8_t> bytes;
  if (!frame) return bytes;
  bytes.reserve(static_cast<size_t>(box.width) * box.height * 4);
  for (int y = box.top; y < box.top + box.height; ++y)
    for (int x = box.left; x < box.left + box.width; ++x) {
      const CoreMath::Colour c = frame->getPixelColour({x, y}).value_or(CoreMath::Colour{0, 0, 0, 0});
      for (const float channel : {c.r, c.g, c.b, c.a}) bytes.push_back(static_cast<uint8_t>(channel));
    }
  return bytes;
}

int Inked(const std::vector<uint8_t>& bytes) {
  int inked = 0;
  for (size_t i = 0; i + 3 < bytes.size(); i += 4)
    if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 0) ++inked;
  return inked;
}

// The page as the frame on screen shows it, against the same state drawn again glyph by glyph (no pictures, no
// copy, every letter handed over again): the number of pixels that differ (-1: sizes differ).
int PageDiffersFromGlyphs(const Box& box, int& inked) {
  const std::vector<uint8_t> shown = Rect(box);
  inked = Inked(shown);
  qor::CRenderMgr& renderer = qor::CRenderMgr::GetInstance();
  const bool was_checking = qor::CRenderMgr::check_unchanged_frames;
  qor::CRenderMgr::check_unchanged_frames = true;
  qor::CGlyphBatch::take_pictures = false;
  renderer.RequestFullFrame();
  renderer.Render();
  qor::CGlyphBatch::take_pictures = true;
  qor::CRenderMgr::check_unchanged_frames = was_checking;
  const std::vector<uint8_t> glyphs = Rect(box);
  if (glyphs.size() != shown.size()) return -1;
  int differing = 0;
  for (size_t i = 0; i + 3 < shown.size(); i += 4)
    if (shown[i] != glyphs[i] || shown[i + 1] != glyphs[i + 1] || shown[i + 2] != glyphs[i + 2] ||
        shown[i + 3] != glyphs[i + 3])
      ++differing;
  return differing;
}

bool Revealing() {
  const std::shared_ptr<qor::NTextbox> box = PlayDriver::TextObj(L"page");
  return box && box->IsDisplayingText();
}
bool Stands() {
  const std::shared_ptr<qor::NTextbox> box = PlayDriver::TextObj(L"page");
  return box && !box->IsDisplayingText() && !box->GetState().text.empty() && qor::CParserMgr::Exists() &&
         qor::CParserMgr::GetInstance().HasMainParser() &&
         qor::CParserMgr::GetInstance().MainParser().getParserState() == qor::ParserState::PARSE_FIN;
}
int ShownLetters() {
  const qor::CGlyphBatch* batch = PageBatch();
  return batch ? batch->GetLastAddedLetters() : 0;
}

// Frames drawn until `enough` says so (or the time runs out): each that copied the page back (every one, with
// `every_frame`) must show it as its glyphs draw it. Returns how many copied it back.
int WatchFrames(PlayDriver& player, const Box& box, const std::function<bool(int drawn)>& enough, bool every_frame) {
  int drawn = 0;
  int copied = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(20.0 * corvane_test::WaitScale());
  while (!enough(drawn) && std::chrono::steady_clock::now() < end && PlayDriver::Running()) {
    const uint32_t before = qor::CRenderMgr::GetInstance().FramesDrawn();
    const uint64_t copies = qor::CGlyphBatch::CopiesLaidBack();
    player.Frame();
    if (qor::CRenderMgr::GetInstance().FramesDrawn() == before) continue;
    ++drawn;
    // The checking mode draws every frame laid from a copy again glyph by glyph after it: the count of copies laid
    // back tells of the frame, the batch's flag of that drawing. The page is the only box large enough for a copy.
    const bool copied_back = qor::CGlyphBatch::CopiesLaidBack() > copies;
    copied += copied_back ? 1 : 0;
    if (!copied_back && !every_frame) continue;
    int inked = 0;
    SCOPED_TRACE("frame " + std::to_string(drawn));
    EXPECT_EQ(PageDiffersFromGlyphs(box, inked), 0) << "the page on screen is not what its glyphs draw";
    EXPECT_GT(inked, 1000) << "the page shows next to nothing";
  }
  return copied;
}

void EndRow(PlayDriver& player, std::vector<std::string>& reports);

void PlayRow(const Row& row) {
  const fs::path dir = PlayDriver::SharedGameDir("corvane_page_copies", ::getppid());
  WriteGame(dir, row);
  std::vector<std::string> reports;
  qor::CRenderMgr::report_frame_difference = [&reports](const std::string& report) { reports.push_back(report); };
  PlayDriver player(dir);
  if (!row.rest.empty()) {
    ASSERT_TRUE(player.RunUntil([] { return Stands() && ShownLetters() > 0; })) << player.Stderr();
    const int first = ShownLetters();
    player.ClickAt({640, 300});
    ASSERT_TRUE(player.RunUntil([first] { return Revealing() && ShownLetters() > first + 1; })) << player.Stderr();
    if (row.save_load_and_side_script) {
      player.Key(SDLK_F5);
      player.RunFrames(5);
      ASSERT_TRUE(fs::exists(dir / "SaveData")) << "no save was written";
      player.Key(SDLK_F9);
      // The line loaded shows whole, and stands.
      ASSERT_TRUE(player.RunUntil([first] { return Stands() && ShownLetters() > first; })) << player.Stderr();
    } else {
      // The reveal goes on, every frame compared. Letters that fade in change the page every frame; letters that
      // appear whole leave it standing between two, and those frames copy it back.
      const int from = ShownLetters();
      const int copied = WatchFrames(
          player, row.box, [from](int drawn) { return drawn >= 40 && ShownLetters() > from + 1; }, true);
      EXPECT_TRUE(Revealing()) << "the reveal ran to its end while watched";
      if (row.letters_appear_whole) {
        EXPECT_GT(copied, 5) << "the page revealed was never copied back between two letters";
      }
      return EndRow(player, reports);
    }
  } else {
    ASSERT_TRUE(player.RunUntil(Stands)) << player.Stderr();
  }
  const int copied = WatchFrames(
      player, row.box, [](int drawn) { return drawn >= 30; }, false);
  EXPECT_GT(copied, 15) << "the standing page was not copied back";
  EndRow(player, reports);
}

void EndRow(PlayDriver& player, std::vector<std::string>& reports) {
  EXPECT_TRUE(reports.empty()) << reports.size()
                               << " frame check reports, the first: " << (reports.empty() ? "" : reports.front());
  qor::CRenderMgr::report_frame_difference = nullptr;
  player.ExpectQuietLog();
}

TEST(PlayerPageCopies, AStandingOrHalfRevealedPageIsCopiedBackWithThePixelsItsGlyphsDraw) {
  const std::string latin = LatinPage(900);
  const std::string rest = LatinPage(300);
  const Row rows[] = {
      {"plain", kBox, "sample_serif.otf", 24, "textShadow page 0\n", latin},
      {"styles", kBox, "sample_serif.otf", 24, "",
       "<textColour #FFD060>Mira</> waves. <textSize 36>Stop!</> <textShadow 1 2 #FF0000 2 2>The night is "
       "cold.</> <textColour 255 255 255 128>A faint voice.</> " +
           latin},
      {"ruby", kBox, "sample_serif.otf", 24, "",
       "Mira stopped at the <ruby stile>gate</> and the <ruby weir>mill</>. " + latin},
      {"vertical", kBox, "sample_serif.otf", 24, "textDir page vertical\n", latin},
      {"shadow", kBox, "sample_serif.otf", 24, "textShadow page 1 2 #FF0000 2 2\n", latin},
      {"reveal half done, letters fading in", kBox, "sample_serif.otf", 24, "", latin, rest},
      {"reveal half done, letters appearing whole", kBox, "sample_serif.otf", 24, "", latin, rest, false, true},
      {"another font", kBox, "NotoSansCJKjp-Regular.ttf", 24, "", JapanesePage(400)},
      {"whole window", kWholeWindow, "sample_serif.otf", 20, "", LatinPage(1800)},
      {"save, load, waits and jumps meet a reveal half done", kBox, "sample_serif.otf", 24, "", latin, rest, true,
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    corvane_test::PlayInChild([&row] { PlayRow(row); });
  }
  std::error_code ignored;
  fs::remove_all(PlayDriver::SharedGameDir("corvane_page_copies", ::getpid()), ignored);
}

}  // namespace
