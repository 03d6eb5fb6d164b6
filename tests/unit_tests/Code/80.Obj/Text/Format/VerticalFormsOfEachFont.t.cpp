// Vertical boxes played frame by frame and read back: each letter of the vertical set (the punctuation, brackets
// and dashes with a Unicode vertical presentation form, the small kana and the long-vowel mark: 71 characters) takes
// the vertical shape of the font that draws it. For every pair of the four CJK fonts of the check data (Noto Sans
// CJK, Noto Serif CJK, DroidSansFallbackFull and Motoya L Cedar, subsets of Debian's font packages, see
// tests/data/make_test_data.py) as box font and drawing font, a letter inside a `<textFont>` tag, and a letter of a
// shown box whose font `textFont` changes, draws the ink the letter draws in a box of the drawing font itself.
// Plain and with a side script and a state loop beside.
#include <fmt/format.h>
#include <fmt/xchar.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "89.Misc/Helper.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Code/88.Managers/CommandMgr/DocsClaims.h"
#include "Utilities/CjkFonts.h"

namespace {

using corvane_check::Pixels;
using docs_check::DocsClaim;
using docs_check::DocsClaims;

using corvane_test::FontFile;
constexpr const auto& kFonts = corvane_test::kCjkFonts;

const std::wstring& VerticalSet() {
  static const std::wstring set = [] {
    std::wstring text =
        L"!():;?[]_{},\u2013\u2014\u3001\u3002\u3008\u3009\u300A\u300B\u300C\u300D\u300E\u300F\u3010\u3011\u3014"
        L"\u3015\u3016\u3017\u3041\u3043\u3045\u3047\u3049\u3063\u3083\u3085\u3087\u308E\u3095\u3096\u30A1\u30A3"
        L"\u30A5\u30A7\u30A9\u30C3\u30E3\u30E5\u30E7\u30EE\u30F5\u30F6\u30FC";
    for (wchar_t c = 0x31F0; c < 0x3200; ++c) text.push_back(c);
    return text;
  }();
  return set;
}

// One box per letter, on a grid of cells.
constexpr int kColumns = 12;
constexpr int kCellW = 104;
constexpr int kCellH = 120;
constexpr int kSize = 40;

void AddFonts() {
  auto& streams = static_cast<qortests::CStreamLoadMgr&>(::CStreamLoadMgr::GetInstance());
  for (const FontFile& font : kFonts) {
    const std::string bytes =
        docs_check::ReadAll(docs_check::SourceTop() / "tests/data/test_data" / std::string(font.source));
    ASSERT_FALSE(bytes.empty()) << font.source;
    streams.AddVirtualBinaryFile(NHelper::s2ws(std::string("/Fonts/") + font.file), bytes);
  }
}

// The script that shows every letter of the set in a vertical box of its own in `box_font`, inside a `<textFont
// tag_font>` tag unless that is empty.
std::string Boxes(const char* box_font, const char* tag_font) {
  std::string script = "clear\ncameraReset\n";
  for (size_t i = 0; i < VerticalSet().size(); ++i) {
    const int x = static_cast<int>(i % kColumns) * kCellW + 30;
    const int y = static_cast<int>(i / kColumns) * kCellH + 36;
    const std::string letter = NHelper::ws2s(std::wstring(1, VerticalSet()[i]));
    const std::string text = *tag_font ? fmt::format("<textFont {}>{}</>", tag_font, letter) : letter;
    script += fmt::format(
        "textbox g{0} {1} {2} 10 60 110 {3} {4}\ntextShadow g{0} 0\ntextSpeed g{0} 0\ntextDir g{0} vertical\n"
        "useTextbox g{0}\n\"{5}\n~\n",
        i, x, y, box_font, kSize, text);
  }
  return script;
}

// What one cell shows, cut to its ink: the brightness of each pixel.
struct Ink {
  int w = 0, h = 0;
  std::vector<uint8_t> lum;
  uint8_t at(int x, int y) const { return lum[static_cast<size_t>(y * w + x)]; }
};

std::vector<Ink> InkOfCells(const Pixels& frame) {
  std::vector<Ink> cells;
  for (size_t i = 0; i < VerticalSet().size(); ++i) {
    const int x0 = static_cast<int>(i % kColumns) * kCellW;
    const int y0 = static_cast<int>(i / kColumns) * kCellH;
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    for (int y = y0; y < y0 + kCellH && y < frame.height(); ++y)
      for (int x = x0; x < x0 + kCellW && x < frame.width(); ++x) {
        const auto c = frame.atFromTop(x, y);
        if (std::max({c.r, c.g, c.b}) <= 60) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    Ink ink;
    if (right >= left) {
      ink.w = right - left + 1;
      ink.h = bottom - top + 1;
      for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
          const auto c = frame.atFromTop(x, y);
          ink.lum.push_back(std::max({c.r, c.g, c.b}));
        }
    }
    cells.push_back(std::move(ink));
  }
  return cells;
}

// The brightness around a pixel (3 x 3), 0 outside the ink: what is left of a glyph drawn half a pixel aside.
int Blurred(const Ink& ink, int x, int y) {
  int sum = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (x + dx >= 0 && x + dx < ink.w && y + dy >= 0 && y + dy < ink.h) sum += ink.at(x + dx, y + dy);
  return sum;
}

// The same ink: the same size within two pixels, and, laid over each other as well as they go (a pixel aside
// at most: a letter placed by another font's measures may fall half a pixel aside), the same shape.
bool SameInk(const Ink& a, const Ink& b) {
  if (std::abs(a.w - b.w) > 2 || std::abs(a.h - b.h) > 2) return false;
  if (a.lum.empty() || b.lum.empty()) return a.lum.empty() == b.lum.empty();
  double best = 1.0;
  for (int oy = -1; oy <= 1; ++oy)
    for (int ox = -1; ox <= 1; ++ox) {
      double differing = 0.0;
      double total = 0.0;
      for (int y = -1; y <= std::max(a.h, b.h); ++y)
        for (int x = -1; x <= std::max(a.w, b.w); ++x) {
          const int va = Blurred(a, x, y);
          const int vb = Blurred(b, x + ox, y + oy);
          differing += std::abs(va - vb);
          total += va + vb;
        }
      if (total > 0.0) best = std::min(best, differing / total);
    }
  return best <= 0.2;
}

Pixels Show(DocsClaims& check, const std::string& script) {
  check.Play(script);
  check.PlayFor(60);
  return DocsClaims::Frame();
}

constexpr const char* kEntry =
    "In a column, punctuation, brackets, small kana and the long-vowel mark take the vertical forms of the font that "
    "draws them (a `<textFont>` tag's, or the one `textFont` gives the box later)";

// Each letter drawn in a box of `box` with `draw` as its drawing font against the letter in a box of `draw`: the
// letters that differ, listed in the failure.
void ExpectLikeItsOwnBox(const std::vector<Ink>& own, const std::vector<Ink>& drawn, const FontFile& box,
                         const FontFile& draw, const char* how) {
  ASSERT_EQ(own.size(), drawn.size());
  std::string differing;
  size_t same = 0;
  for (size_t i = 0; i < own.size(); ++i) {
    if (SameInk(own[i], drawn[i])) {
      ++same;
      continue;
    }
    differing += NHelper::ws2s(std::wstring(1, VerticalSet()[i])) +
                 fmt::format(" ({}x{} against {}x{}) ", drawn[i].w, drawn[i].h, own[i].w, own[i].h);
  }
  EXPECT_EQ(same, own.size()) << draw.name << " " << how << " in a " << box.name << " box differs from a " << draw.name
                              << " box: " << differing;
  std::cout << "  " << draw.name << " " << how << " in a " << box.name << " box: " << same << " of " << own.size()
            << " letters as in its own box\n";
}

std::vector<DocsClaim> VerticalFormClaims() {
  std::vector<DocsClaim> claims;
  for (const FontFile& draw : kFonts) {
    claims.push_back({"commands.md", kEntry, "",
                      [draw](DocsClaims& check) {
                        const std::vector<Ink> own = InkOfCells(Show(check, Boxes(draw.file, "")));
                        for (const FontFile& box : kFonts) {
                          SCOPED_TRACE(fmt::format("{} tag in a {} box", draw.name, box.name));
                          ExpectLikeItsOwnBox(own, InkOfCells(Show(check, Boxes(box.file, draw.file))), box, draw,
                                              "tag");
                        }
                      },
                      nullptr, DocsClaim::Run::played});
    claims.push_back({"commands.md", kEntry, "",
                      [draw](DocsClaims& check) {
                        const std::vector<Ink> own = InkOfCells(Show(check, Boxes(draw.file, "")));
                        for (const FontFile& box : kFonts) {
                          SCOPED_TRACE(fmt::format("textFont {} on a shown {} box", draw.name, box.name));
                          (void)Show(check, Boxes(box.file, ""));
                          std::string change;
                          for (size_t i = 0; i < VerticalSet().size(); ++i)
                            change += fmt::format("textFont g{} {}\n", i, draw.file);
                          ExpectLikeItsOwnBox(own, InkOfCells(Show(check, change)), box, draw, "by textFont");
                        }
                      },
                      nullptr, DocsClaim::Run::played});
  }
  return claims;
}

class VerticalFormsOfEachFont : public DocsClaims {};

TEST_F(VerticalFormsOfEachFont, EachLetterTakesTheFormsOfTheFontThatDrawsIt) {
  AddFonts();
  CheckClaims(VerticalFormClaims());
}

TEST_F(VerticalFormsOfEachFont, EachLetterTakesTheFormsOfTheFontThatDrawsItWithScriptsBeside) {
  AddFonts();
  RunSideBySide();
  CheckClaims(VerticalFormClaims());
}

}  // namespace
