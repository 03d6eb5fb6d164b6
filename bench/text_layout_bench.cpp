// Text layout benchmark: a 2,000-character page of mixed Japanese and Latin text laid out into a text box
// (horizontal with kinsoku, horizontal with word wrap, vertical), in microseconds per page once the glyph cache
// is warm. Takes a font file (default: Debian's Noto Sans CJK, package fonts-noto-cjk).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "80.Obj/Text/Textbox/Textbox.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"
#include "BenchSetup.h"

namespace {

// Each timing averages 200 layouts of 2,000 characters, 400,000 characters in all.
constexpr int kPages = 200;
constexpr size_t kPageLength = 2000;

std::wstring MakePage() {
  const std::wstring pieces[] = {
      L"吾輩は猫である。名前はまだ無い。",       L"The quick brown fox jumps over the lazy dog. ",
      L"「どこで生れたかとんと見当がつかぬ。」", L"Corvane lays out text in boxes, ",
      L"何でも薄暗いじめじめした所で",           L"ニャーニャー泣いていた事だけは記憶している。\n",
      L"version 1.2.3 (2026) -- ok? ",
  };
  std::wstring page;
  // The pieces repeat in turn until the page is long enough; the resize then cuts the surplus, so
  // the last piece may end midway.
  for (size_t k = 0; page.size() < kPageLength; ++k) page += pieces[k % std::size(pieces)];
  page.resize(kPageLength);
  return page;
}

double LayOut(qor::NTextbox& box, const std::wstring& page) {
  // Done once per mode and before the clock starts, so glyphs that a mode is the first to need are
  // not counted in its time.
  box.FormatText(page, true);  // warms the glyph cache
  const auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < kPages; ++k) box.FormatText(page, true);
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kPages;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> font_file = corvane_bench::ReadCjkFont(argc, argv);
  if (!font_file) return 1;
  // The font bytes are moved on into the stream, not copied; font_file must not be read after
  // this.
  std::string bytes = std::move(*font_file);
  auto font = std::make_shared<qor::Font>();
  if (!font->loadFromStream(std::make_shared<NStream>(L"/bench.ttc", std::move(bytes)))) return 1;

  const std::wstring page = MakePage();
  qor::NTextbox box(qor::NType::textbox, L"bench");
  qor::sTextbox& state = box.ChangeStateInPlace();
  state.faceStyle.setFont(font);
  state.faceStyle.setCharSize(24);
  state.SetSize(800, 0);
  // Of the characters in these two lists, the page holds 。, 」, ー and 「; the other two never come
  // up in this text.
  state.disallow_start_chars = {L'、', L'。', L'」', L'ー', L'？'};
  state.disallow_end_chars = {L'「'};

  const double kinsoku = LayOut(box, page);
  // Taken before the next layout, so the count printed belongs to the kinsoku run and not to the
  // wrapped or vertical one.
  const size_t lines = box.GetState().lines.size();
  // The box keeps its state between runs, so the kinsoku lists still apply while words wrap.
  box.ChangeStateInPlace().wordWrap = true;
  const double wrapped = LayOut(box, page);
  // Turned off again, or the vertical run would measure word wrap as well.
  box.ChangeStateInPlace().wordWrap = false;
  box.ChangeStateInPlace().textVertical = true;
  // Lines now run downwards, so the 800 px limit moves to the height: about 800 / 24 = 33
  // full-width characters to a column. The 8000 px width leaves room for the 60 or more columns
  // this needs.
  box.ChangeStateInPlace().SetSize(8000, 800);
  const double vertical = LayOut(box, page);

  std::printf("font: %s, page of %zu characters at 24 px in an 800 px box (%zu lines), %d pages each\n",
              corvane_bench::CjkFontPath(argc, argv).c_str(), page.size(), lines, kPages);
  std::printf("horizontal, kinsoku:   %10.1f us/page\n", kinsoku);
  std::printf("horizontal, word wrap: %10.1f us/page\n", wrapped);
  std::printf("vertical:              %10.1f us/page\n", vertical);
  return 0;
}
