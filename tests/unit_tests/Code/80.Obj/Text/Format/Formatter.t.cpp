// Checks of the text layout with the check data's CJK font: line breaks by width, word wrap and kinsoku, a word
// longer than a line, auto indent, line feeds, dash joining, the box-full rule, vertical text with its forms and
// sideways glyphs, ruby boxes, line alignment, the next-letter position, the vertical orientation table, random
// texts that always end with every glyph inside the box, and a replaced page laid out as in a new box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/mat4x4.hpp>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "80.Obj/Text/Face/Face.h"
#include "80.Obj/Text/Textbox/Format/VerticalText.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "89.Misc/Helper.h"
#include "90.Utility/GL/Image.h"
#include "Code/80.Obj/Text/SavedFace.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using qor::NFace;
using qor::NTextbox;
using qor::sTextbox;

class FormatterTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    std::shared_ptr<NStream> stream = ::CStreamLoadMgr::GetInstance().get_stream(
        L"/test_data/NotoSansCJKjp-Regular.ttf", StreamLifetime::temporary, ::CStreamLoadMgr::GetPath::read_data_dir);
    ASSERT_TRUE(stream);
    CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Fonts/Noto.ttf", stream->getData());
  }

  // A text box with the check font at that size and box size.
  static std::unique_ptr<NTextbox> Box(int size, int width, int height, bool vertical = false) {
    auto box = std::make_unique<NTextbox>(qor::NType::textbox, L"box");
    sTextbox& state = box->ChangeStateInPlace();
    EXPECT_TRUE(state.loadFontFromFile(L"Noto.ttf"));
    state.faceStyle.setCharSize(size);
    state.SetSize(width, height);
    state.textVertical = vertical;
    return box;
  }
  static NFace& FaceAt(NTextbox& box, size_t line, size_t index) { return *box.GetState().lines.at(line).at(index); }
  static CoreMath::Vector2<float> Base(NTextbox& box, size_t line, size_t index) {
    return FaceAt(box, line, index).GetBuffer().getBasePos();
  }
  static const qor::Glyph& GlyphOf(NTextbox& box, wchar_t c) {
    const qor::CFaceBuffer& style = box.GetState().faceStyle;
    return style.getFont()->getGlyph(c, style.getCharacterSize(), false, 0.0f);
  }
};

TEST_F(FormatterTest, LinesBreakWhereThePenPassesTheWidthOrAtWordStarts) {
  auto plain = Box(42, 300, 0);
  ASSERT_TRUE(plain->FormatText(L"this is going to asdf", true));
  EXPECT_EQ(plain->GetState().getFormattedString(), L"this is going to a\nsdf");
  EXPECT_EQ(plain->GetState().getString(), L"this is going to asdf");
  EXPECT_EQ(plain->GetState().lines.size(), 2u);

  auto wrapped = Box(42, 300, 0);
  wrapped->ChangeStateInPlace().wordWrap = true;
  ASSERT_TRUE(wrapped->FormatText(L"this is going to asdf", true));
  EXPECT_EQ(wrapped->GetState().getFormattedString(), L"this is going to \nasdf");
  // The moved word starts the new line at x = 0, one line lower.
  EXPECT_EQ(Base(*wrapped, 1, 0).x, 0.0f);
  EXPECT_EQ(Base(*wrapped, 1, 0).y, 2.0f * 63.0f);
}

TEST_F(FormatterTest, KinsokuKeepsOrMovesCharactersAtTheLineEnd) {
  struct Case {
    int size;
    int width;
    const wchar_t* disallow_start;
    const wchar_t* disallow_end;
    const wchar_t* text;
    const wchar_t* formatted;
  };
  // The width that "abb" just fills at size 32: the pen passes it after "abbc".
  auto probe = Box(32, 0, 0);
  const int abb = static_cast<int>(std::ceil(GlyphOf(*probe, L'a').advance + 2 * GlyphOf(*probe, L'b').advance));
  for (const Case& c : std::vector<Case>{
           {32, 10, L"f", L"", L"affffffffff", L"affffffffff"},
           {32, abb, L"", L"", L"abbcfe", L"abbc\nfe"},
           {32, abb, L"", L"c", L"abbcfe", L"abb\ncfe"},
           // A character that may not end a line starts the next one.
           {32, abb, L"", L"f", L"abbcfe", L"abbc\nfe"},
       }) {
    SCOPED_TRACE(NHelper::ws2s(c.text));
    auto box = Box(c.size, c.width, 0);
    for (const wchar_t* ch = c.disallow_start; *ch; ++ch) box->ChangeStateInPlace().disallow_start_chars.insert(*ch);
    for (const wchar_t* ch = c.disallow_end; *ch; ++ch) box->ChangeStateInPlace().disallow_end_chars.insert(*ch);
    ASSERT_TRUE(box->FormatText(c.text, true));
    EXPECT_EQ(box->GetState().getFormattedString(), c.formatted);
    EXPECT_EQ(box->GetState().getString(), c.text);
  }
}

TEST_F(FormatterTest, CharactersMovedToTheNextLineAreReadAgainWithTheirMarkup) {
  struct Case {
    const wchar_t* text;
    bool word_wrap;
    const wchar_t* disallow_end;
    const wchar_t* formatted;
    const char* red;           // per glyph of the box text: r red, . the box's colour
    const wchar_t* ruby_word;  // the word the one ruby box sits over, or null for none
  };
  const Case cases[] = {
      // The moved word opened a tag before it, or the tag opens inside it after its first letter.
      {L"this is going to <textColour 255 0 0>asdf</> ok", true, L"", L"this is going to \nasdf ok",
       ".................rrrr...", nullptr},
      {L"this is going to a<textColour 255 0 0>sdf</>", true, L"", L"this is going to \nasdf", "..................rrr",
       nullptr},
      // An escaped character moved with its word stays a glyph.
      {L"this is going to \\<sdf", true, L"", L"this is going to \n<sdf", ".....................", nullptr},
      // The ruby over a moved word, and one whose tag opens after the word's first letter.
      {L"this is going to <ruby かな>asdf</>", true, L"", L"this is going to \nasdf", ".....................", L"asdf"},
      {L"this is going to a<ruby かな>sdf</>", true, L"", L"this is going to \nasdf", ".....................", L"sdf"},
      // Kinsoku: the character that may not end a line goes to the next one in its own colour, and the tag
      // after it is read again.
      {L"this is going to<textColour 255 0 0> 「</>asdf", false, L"「", L"this is going to \n「asdf",
       "................rr....", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.text));
    auto box = Box(42, 300, 0);
    sTextbox& state = box->ChangeStateInPlace();
    state.wordWrap = c.word_wrap;
    for (const wchar_t* ch = c.disallow_end; *ch; ++ch) state.disallow_end_chars.insert(*ch);
    ASSERT_TRUE(box->FormatText(c.text, true));
    EXPECT_EQ(state.getFormattedString(), c.formatted);
    std::string red;
    for (const sTextbox::Line& line : state.lines)
      for (const auto& face : line)
        red += face->GetBuffer().getFillColor() == CoreMath::Colour{255, 0, 0, 255} ? 'r' : '.';
    EXPECT_EQ(red, c.red);
    if (c.ruby_word) {
      ASSERT_EQ(state.rubyTexts.size(), 1u);
      const qor::RubyText& ruby = state.rubyTexts.begin()->second;
      EXPECT_EQ(ruby.word, c.ruby_word);
      EXPECT_EQ(state.getString().substr(static_cast<size_t>(ruby.start_idx), ruby.word.size()), ruby.word);
    } else {
      EXPECT_TRUE(state.rubyTexts.empty());
    }
  }
}

TEST_F(FormatterTest, WordLongerThanALineBreaksWhereThePenPassesTheWidth) {
  auto box = Box(32, 100, 0);
  box->ChangeStateInPlace().wordWrap = true;
  ASSERT_TRUE(box->FormatText(L"ab abcdefghijklmnopqrstuvwxyz", true));
  const sTextbox& state = box->GetState();
  EXPECT_EQ(state.getString(), L"ab abcdefghijklmnopqrstuvwxyz");
  // The long word moved off the first line once, then broke by the pen.
  EXPECT_EQ(state.getFormattedString().substr(0, 4), L"ab \n");
  EXPECT_GT(state.lines.size(), 3u);
  for (const sTextbox::Line& line : state.lines)
    for (const auto& face : line) EXPECT_LE(face->GetBuffer().getBasePos().x, 100.0f);
}

TEST_F(FormatterTest, LineFeedsAutoIndentAndDashes) {
  auto box = Box(30, 0, 0);
  ASSERT_TRUE(box->FormatText(L"ab\ncd", true));
  const sTextbox& state = box->GetState();
  ASSERT_EQ(state.lines.size(), 2u);
  EXPECT_EQ(state.lines[0].back()->GetBuffer().getChar(), L'\n');
  EXPECT_EQ(Base(*box, 1, 0).x, 0.0f);
  EXPECT_EQ(Base(*box, 1, 0).y, Base(*box, 0, 0).y + 45.0f);
  EXPECT_EQ(state.getFormattedString(), L"ab\ncd");

  // A text opening with an auto-indent character indents every later line by extra + its image width.
  auto indented = Box(30, 100, 0);
  indented->ChangeStateInPlace().auto_indent_chars.insert(L'「');
  indented->ChangeStateInPlace().auto_indent_offset_extra = 2;
  ASSERT_TRUE(indented->FormatText(L"「ああああああ」", true));
  const int offset = 2 + GlyphOf(*indented, L'「').textureRect.width;
  EXPECT_EQ(indented->GetState().auto_indent_offset, offset);
  ASSERT_GE(indented->GetState().lines.size(), 2u);
  EXPECT_EQ(FaceAt(*indented, 1, 0).GetBuffer().getAutoIndentOffset(), offset);
  EXPECT_EQ(Base(*indented, 1, 0).x, static_cast<float>(offset));
  // The second glyph's image starts `extra` after the opening character's image.
  const qor::Glyph& open = GlyphOf(*indented, L'「');
  const qor::Glyph& a = GlyphOf(*indented, L'あ');
  EXPECT_EQ(Base(*indented, 0, 1).x + a.bounds.left,
            Base(*indented, 0, 0).x + open.bounds.left + static_cast<float>(open.textureRect.width) + 2.0f);

  // Two dashes in a row join; the first does not move.
  auto dashes = Box(30, 0, 0);
  ASSERT_TRUE(dashes->FormatText(L"a--", true));
  const qor::Glyph& dash = GlyphOf(*dashes, L'-');
  EXPECT_EQ(Base(*dashes, 0, 1).x, GlyphOf(*dashes, L'a').advance);
  EXPECT_EQ(Base(*dashes, 0, 2).x, Base(*dashes, 0, 1).x + static_cast<float>(dash.textureRect.width) - 3.0f);
}

TEST_F(FormatterTest, FullBoxKeepsTheLinesThatFit) {
  auto box = Box(30, 60, 100);
  ASSERT_TRUE(box->FormatText(L"ああああああああああああああああ", true));
  const sTextbox& state = box->GetState();
  // Lines sit at y = 45 and 90; the third (135) does not fit.
  EXPECT_EQ(state.lines.size(), 2u);
  EXPECT_NE(state.getFormattedString().back(), L'\n');
  EXPECT_LT(state.getString().size(), 16u);
  for (const sTextbox::Line& line : state.lines) EXPECT_FALSE(line.empty());
}

TEST_F(FormatterTest, VerticalTextUsesVerticalFormsAndTurnsLatin) {
  auto box = Box(30, 300, 0, true);
  ASSERT_TRUE(box->FormatText(L"名、A", true));
  const sTextbox& state = box->GetState();
  // The check font has its own vertical form of "、" (and no presentation form): the text keeps the character.
  EXPECT_EQ(state.getString(), L"名、A");
  EXPECT_TRUE(FaceAt(*box, 0, 1).GetBuffer().isVerticalForm());
  // The first column is the line size at the box's right side; its pen runs down the middle of its letters, which
  // stand at the column's left side: x = width - line size + half the letter size.
  EXPECT_EQ(Base(*box, 0, 0).x, 300.0f - 45.0f + 15.0f);
  EXPECT_EQ(Base(*box, 0, 0).y, 0.0f);
  EXPECT_EQ(Base(*box, 0, 1).y, GlyphOf(*box, L'名').verticalAdvance);
  EXPECT_EQ(FaceAt(*box, 0, 0).GetTransform().GetRotation().z, 0.0f);
  EXPECT_EQ(FaceAt(*box, 0, 2).GetTransform().GetRotation().z, 90.0f);

  // Columns break at the height and run right to left; a line feed starts a new column.
  auto columns = Box(30, 300, 70, true);
  ASSERT_TRUE(columns->FormatText(L"あいうえ\nお", true));
  ASSERT_EQ(columns->GetState().lines.size(), 3u);
  EXPECT_EQ(Base(*columns, 1, 0).x, 300.0f - 90.0f + 15.0f);
  EXPECT_EQ(Base(*columns, 2, 0).x, 300.0f - 135.0f + 15.0f);
}

// The glyph's image (its size and texels) as the layout leaves it, before any upload; empty without one.
std::pair<std::pair<int, int>, std::vector<uint8_t>> ImageOf(const qor::Glyph& glyph) {
  if (!glyph.texture || !glyph.texture->GetImageData()) return {};
  return {{glyph.textureRect.width, glyph.textureRect.height}, glyph.texture->GetImageData()->bytes};
}

// Every character the engine sets in a form of its own in a column, laid out with each check font: two Noto CJK faces
// and DroidSansFallbackFull, whose `vert` substitutions point at pieces of ideographs ("〗" at the top half of one, of
// the bracket's size turned). Where the font has the character's Unicode presentation form, the column shows that
// form's pixels; otherwise the font's own vertical form where it has a sound one, else the character's usual glyph.
// The check fonts carry every character of the set that their Debian originals have.
TEST_F(FormatterTest, EachCheckFontSetsTheWholeVerticalSetInItsRightForms) {
  std::wstring set;
  std::wstring kana_and_long_vowel;
  for (wchar_t c = 1; c < 0xFFFF; ++c) {
    if (!qor::hasVerticalShape(c)) continue;
    set += c;
    if (qor::toVerticalForm(c) == c) kana_and_long_vowel += c;
  }
  ASSERT_EQ(set.size(), 71u);
  std::wstring small_katakana_extension;
  for (wchar_t c = 0x31F0; c <= 0x31FF; ++c) small_katakana_extension += c;
  struct FontCase {
    const wchar_t* file;
    // The characters whose own `vert` form the font draws right and has no presentation form beside.
    std::wstring own_forms;
    // The characters of the set that the Debian font itself lacks.
    std::wstring lacked;
  };
  const std::wstring cjk_punctuation = L"、。〈〉《》「」『』【】〔〕〖〗";
  const FontCase cases[] = {
      {L"NotoSansCJKjp-Regular.ttf", cjk_punctuation + kana_and_long_vowel, L""},
      {L"KozMinPro-Light_0.otf", cjk_punctuation + kana_and_long_vowel, L""},
      {L"DroidSansFallback_vert.ttf", L"", L"!(),:;?[]_{}\u2013\u2014〈〉ゕゖ" + small_katakana_extension},
  };
  constexpr int kSize = 30;
  for (const FontCase& font_case : cases) {
    SCOPED_TRACE(NHelper::ws2s(font_case.file));
    std::shared_ptr<NStream> stream = ::CStreamLoadMgr::GetInstance().get_stream(
        L"/test_data/" + tstring(font_case.file), StreamLifetime::temporary, ::CStreamLoadMgr::GetPath::read_data_dir);
    ASSERT_TRUE(stream);
    CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Fonts/" + tstring(font_case.file), stream->getData());
    auto box = std::make_unique<NTextbox>(qor::NType::textbox, L"box");
    sTextbox& state = box->ChangeStateInPlace();
    ASSERT_TRUE(state.loadFontFromFile(font_case.file));
    state.faceStyle.setCharSize(kSize);
    state.SetSize(300, 0);
    state.textVertical = true;
    ASSERT_TRUE(box->FormatText(set, true));
    ASSERT_EQ(box->GetState().lines.size(), 1u);
    ASSERT_EQ(box->GetState().lines[0].size(), set.size());
    qor::Font& font = *box->GetState().faceStyle.getFont();
    for (size_t i = 0; i < set.size(); ++i) {
      const wchar_t c = set[i];
      SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<uint32_t>(c));
      const bool lacked = font_case.lacked.find(c) != std::wstring::npos;
      EXPECT_EQ(font.hasGlyph(c), !lacked);
      const qor::CFaceBuffer& drawn = FaceAt(*box, 0, i).GetBuffer();
      const qor::Glyph& glyph = font.getGlyph(drawn.getChar(), kSize, false, 0.0f, drawn.isVerticalForm());
      const wchar_t form = qor::toVerticalForm(c);
      if (form != c && font.hasGlyph(form)) {
        EXPECT_EQ(ImageOf(glyph), ImageOf(font.getGlyph(form, kSize, false, 0.0f))) << "not the presentation form";
      } else if (font_case.own_forms.find(c) != std::wstring::npos) {
        EXPECT_TRUE(drawn.isVerticalForm());
        EXPECT_NE(ImageOf(glyph), ImageOf(font.getGlyph(c, kSize, false, 0.0f)));
      } else {
        EXPECT_EQ(drawn.getChar(), c);
        EXPECT_FALSE(drawn.isVerticalForm());
      }
    }
  }
}

TEST_F(FormatterTest, VerticalOrientationTable) {
  using qor::VerticalOrientation;
  struct Case {
    wchar_t c;
    VerticalOrientation o;
  };
  for (const Case& c : std::vector<Case>{{L'A', VerticalOrientation::R},
                                         {L'1', VerticalOrientation::R},
                                         {L' ', VerticalOrientation::R},
                                         {L'あ', VerticalOrientation::U},
                                         {L'名', VerticalOrientation::U},
                                         {0x3001, VerticalOrientation::Tu},
                                         {0x30FC, VerticalOrientation::Tr},
                                         {0xFE11, VerticalOrientation::U},
                                         {0xD800, VerticalOrientation::R},
                                         {0xFFFF, VerticalOrientation::R},
                                         {static_cast<wchar_t>(0x1F600), VerticalOrientation::R}})
    EXPECT_EQ(qor::getVerticalOrientation(c.c), c.o) << std::hex << int(c.c);
  EXPECT_TRUE(qor::isRotatedInVertical(L'A'));
  EXPECT_FALSE(qor::isRotatedInVertical(L'あ'));
  EXPECT_EQ(qor::toVerticalForm(L'('), wchar_t{0xFE35});
  EXPECT_EQ(qor::toVerticalForm(0x3017), wchar_t{0xFE18});
  EXPECT_EQ(qor::toVerticalForm(L'a'), L'a');
}

TEST_F(FormatterTest, RubyBoxesSitOverTheirBaseWords) {
  auto box = Box(40, 0, 0);
  ASSERT_TRUE(box->FormatText(L"a<ruby なまえ>名前</>b", true));
  sTextbox& state = box->ChangeStateInPlace();
  EXPECT_EQ(state.getString(), L"a名前b");
  ASSERT_EQ(state.rubyTexts.size(), 1u);
  const qor::RubyText& ruby = state.rubyTexts.at(1);
  EXPECT_EQ(ruby.word, L"名前");
  EXPECT_EQ(ruby.ruby, L"なまえ");
  EXPECT_EQ(ruby.end_idx, 2);
  ASSERT_TRUE(ruby.ruby_textbox);
  const sTextbox& ruby_state = ruby.ruby_textbox->GetState();
  EXPECT_EQ(ruby_state.getString(), L"なまえ");
  EXPECT_EQ(ruby_state.faceStyle.getCharacterSize(), 20);
  // Above the base: the smallest glyph top less 2 + half the size + 2.
  const float top = std::min(FaceAt(*box, 0, 1).GetTransform().GetPositionXY().y,
                             FaceAt(*box, 0, 2).GetTransform().GetPositionXY().y);
  EXPECT_EQ(ruby_state.GetComponent<qor::CTransform>().GetPositionXY().y, std::floor(top - 2 - 20 - 2));

  // A base broken over two lines puts the ruby at x = 0 over the second part; a ruby without base glyphs gets no
  // box while a later one does.
  auto broken = Box(40, 60, 0);
  ASSERT_TRUE(broken->FormatText(L"あ<ruby x>いうえ</><ruby y></>お<ruby z>か</>", true));
  const auto& rubies = broken->GetState().rubyTexts;
  ASSERT_EQ(rubies.count(1), 1u);
  EXPECT_EQ(rubies.at(1).ruby_textbox->GetState().GetComponent<qor::CTransform>().GetPositionXY().x, 0.0f);
  EXPECT_EQ(rubies.size(), 2u);
  EXPECT_EQ(rubies.count(5), 1u);
}

TEST_F(FormatterTest, LinesAlignAndRealignToTheSamePlaces) {
  auto box = Box(30, 200, 0);
  ASSERT_TRUE(box->FormatText(L"ab\nあいう", true));
  auto positions = [&box]() {
    std::vector<float> xs;
    for (const sTextbox::Line& line : box->GetState().lines)
      for (const auto& face : line) xs.push_back(face->GetTransform().GetPositionXY().x);
    return xs;
  };
  const std::vector<float> left = positions();
  // Left: the first visible glyph's image at its auto-indent offset (0 here).
  EXPECT_EQ(FaceAt(*box, 0, 0).GetTransform().GetPositionXY().x, 0.0f);
  EXPECT_EQ(FaceAt(*box, 1, 0).GetTransform().GetPositionXY().x, 0.0f);

  box->SetTextAlignment(2);
  // Right: the last visible glyph of each line ends at the width.
  const qor::Glyph& u = GlyphOf(*box, L'う');
  EXPECT_EQ(FaceAt(*box, 1, 2).GetTransform().GetPositionXY().x, 200.0f - static_cast<float>(u.textureRect.width));
  const qor::Glyph& b = GlyphOf(*box, L'b');
  EXPECT_EQ(FaceAt(*box, 0, 1).GetTransform().GetPositionXY().x, 200.0f - static_cast<float>(b.textureRect.width));
  const std::vector<float> right = positions();
  box->SetTextAlignment(2);
  EXPECT_EQ(positions(), right);
  box->SetTextAlignment(0);
  EXPECT_EQ(positions(), left);

  // Middle: the line moves by half the width less half its span from its first image's left to its last
  // image's right edge.
  box->SetTextAlignment(3);
  const float fx = FaceAt(*box, 1, 0).GetTransform().GetPositionXY().x;
  const float lx = FaceAt(*box, 1, 2).GetTransform().GetPositionXY().x;
  box->SetTextAlignment(1);
  EXPECT_EQ(FaceAt(*box, 1, 0).GetTransform().GetPositionXY().x,
            fx + std::floor(100.0f - ((lx - fx) + static_cast<float>(u.textureRect.width)) * 0.5f));

  // An alignment outside 0-2 leaves the laid-out places (with the failed check).
  box->SetTextAlignment(3);
  std::vector<float> reset;
  for (const sTextbox::Line& line : box->GetState().lines)
    for (const auto& face : line)
      reset.push_back(std::floor(face->GetBuffer().getGlyph().bounds.left + face->GetBuffer().getBasePos().x));
  EXPECT_EQ(positions(), reset);
}

TEST_F(FormatterTest, VerticalAlignmentMovesColumnsAlongTheHeight) {
  auto box = Box(30, 200, 300, true);
  ASSERT_TRUE(box->FormatText(L"あい", true));
  box->SetTextAlignment(2);
  // Bottom: the last letter's position plus the character size reaches the height.
  EXPECT_EQ(FaceAt(*box, 0, 1).GetTransform().GetPositionXY().y + 30.0f, 300.0f);
  box->SetTextAlignment(0);
  EXPECT_EQ(FaceAt(*box, 0, 0).GetTransform().GetPositionXY().y, 0.0f);
}

TEST_F(FormatterTest, EachLineMovesByItsLineOffsetFromItsLaidOutPlace) {
  struct Case {
    bool vertical;
    int alignment;
  };
  const Case cases[] = {{false, 0}, {false, 1}, {false, 2}, {true, 0}, {true, 1}, {true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.vertical ? "vertical" : "horizontal") + ", alignment " + std::to_string(c.alignment));
    auto box = Box(30, 240, 240, c.vertical);
    box->ChangeStateInPlace().auto_indent_chars = {L'「'};
    ASSERT_TRUE(box->FormatText(L"「あい-- うえお、かきくけこさしすabc\n\nAy たち」", true));
    sTextbox& state = box->ChangeStateInPlace();
    ASSERT_GE(state.lines.size(), 3u);
    // Every face at its laid-out place, then each line's offset as the alignment's source gives it.
    std::vector<std::vector<CoreMath::Vector2<float>>> laid;
    for (const sTextbox::Line& line : state.lines) {
      laid.emplace_back();
      for (const auto& face : line) {
        const qor::Glyph& glyph = face->GetBuffer().getGlyph();
        const qor::FloatRect& corner = c.vertical ? glyph.verticalBounds : glyph.bounds;
        const CoreMath::Vector2<float> base = face->GetBuffer().getBasePos();
        laid.back().push_back({std::floor(corner.left + base.x), std::floor(corner.top + base.y)});
        face->GetTransform().SetPositionXY(laid.back().back());
      }
    }
    std::vector<CoreMath::Vector2<float>> offsets;
    for (const sTextbox::Line& line : state.lines) offsets.push_back(qor::get_line_offset(*box, c.alignment, line));

    box->SetTextAlignment(c.alignment);
    for (size_t l = 0; l < state.lines.size(); ++l) {
      EXPECT_EQ(offsets[l].x, std::floor(offsets[l].x));
      EXPECT_EQ(offsets[l].y, std::floor(offsets[l].y));
      for (size_t k = 0; k < state.lines[l].size(); ++k) {
        const CoreMath::Vector2<float> want{laid[l][k].x + offsets[l].x, laid[l][k].y + offsets[l].y};
        EXPECT_EQ(state.lines[l][k]->GetTransform().GetPositionXY(), want) << "line " << l << ", glyph " << k;
      }
    }
    EXPECT_EQ(qor::get_line_offset(*box, c.alignment, sTextbox::Line{}), (CoreMath::Vector2<float>{0.0f, 0.0f}));
  }
}

TEST_F(FormatterTest, NextLetterPositionFollowsTheLastLetter) {
  auto box = Box(24, 600, 0);
  EXPECT_EQ(box->GetNextLetterPosition().letter, nullptr);
  EXPECT_EQ(box->GetNextLetterPosition().position, (CoreMath::Vector2<float>{0.0f, 36.0f}));
  // A column's pen runs down the middle of its letters: half the letter size right of the column's left side.
  box->ChangeStateInPlace().textVertical = true;
  EXPECT_EQ(box->GetNextLetterPosition().position, (CoreMath::Vector2<float>{576.0f, 0.0f}));
  box->ChangeStateInPlace().lines.emplace_back();
  EXPECT_EQ(box->GetNextLetterPosition().position, (CoreMath::Vector2<float>{576.0f, 0.0f}));
  box->ChangeStateInPlace().textVertical = false;

  ASSERT_TRUE(box->FormatText(L"AB", true));
  const NTextbox::NextLetter after_b = box->GetNextLetterPosition();
  ASSERT_EQ(after_b.letter, &FaceAt(*box, 0, 1));
  EXPECT_EQ(after_b.position.x, Base(*box, 0, 1).x + GlyphOf(*box, L'B').advance);
  EXPECT_EQ(after_b.position.y, 36.0f);
  // Appended text goes on where the text ended.
  ASSERT_TRUE(box->FormatText(L"C", false));
  EXPECT_EQ(Base(*box, 0, 2).x, after_b.position.x);

  ASSERT_TRUE(box->FormatText(L"A\n", true));
  EXPECT_EQ(box->GetNextLetterPosition().letter, nullptr);
  EXPECT_EQ(box->GetNextLetterPosition().position, (CoreMath::Vector2<float>{0.0f, 72.0f}));
  box->ChangeStateInPlace().lines.emplace_back();  // two empty lines after the written one
  EXPECT_EQ(box->GetNextLetterPosition().position, (CoreMath::Vector2<float>{0.0f, 108.0f}));

  auto vertical = Box(24, 600, 100, true);
  ASSERT_TRUE(vertical->FormatText(L"あいうえおかきくけこさしすせそ", true));
  const size_t n = vertical->GetState().lines.size();
  ASSERT_EQ(n, 3u);
  const NTextbox::NextLetter next = vertical->GetNextLetterPosition();
  EXPECT_EQ(next.position.x, 600.0f - 3 * 36.0f + 12.0f);
  const NFace& last = *vertical->GetState().lines.back().back();
  EXPECT_EQ(next.position.y, last.GetBuffer().getBasePos().y + last.GetBuffer().getGlyph().verticalAdvance);

  auto ended = Box(24, 600, 0, true);
  ASSERT_TRUE(ended->FormatText(L"あ\n", true));
  EXPECT_EQ(ended->GetNextLetterPosition().position, (CoreMath::Vector2<float>{540.0f, 0.0f}));
}

TEST_F(FormatterTest, BadMarkupFailsAndKeepsWhatWasLaidOut) {
  auto box = Box(24, 600, 0);
  EXPECT_FALSE(box->FormatText(L"ab>cd", true));
  EXPECT_EQ(box->GetState().getString(), L"ab");
  auto fontless = std::make_unique<NTextbox>(qor::NType::textbox, L"none");
  EXPECT_FALSE(fontless->FormatText(L"ab", true));
  EXPECT_EQ(fontless->GetState().getString(), L"");
}

// Random texts of kana, kanji, Latin, spaces and line feeds in random boxes, with every line-break rule: the
// layout always ends, lays out every character unless the box filled, and places every glyph inside the box
// (a break comes before the glyph that would start past the width, so each pen position is within it; only a
// character that may not start a line stays past it).
TEST_F(FormatterTest, RandomTextsAlwaysEndInsideTheBox) {
  const std::wstring alphabet = L"aAbB1 -ーあいうえお名前「」、。！？\n";
  std::mt19937 random(20261217);
  for (int round = 0; round < 300; ++round) {
    const int width = 40 + static_cast<int>(random() % 400);
    const int height = (random() % 3 == 0) ? 0 : 40 + static_cast<int>(random() % 400);
    const bool vertical = random() % 3 == 0;
    auto box = Box(12 + static_cast<int>(random() % 30), width, height, vertical);
    sTextbox& state = box->ChangeStateInPlace();
    state.wordWrap = random() % 2 == 0;
    if (random() % 2 == 0) {
      state.disallow_start_chars = {L'、', L'。', L'」', L'ー'};
      state.disallow_end_chars = {L'「'};
    }
    std::wstring text;
    const size_t length = random() % 120;
    for (size_t k = 0; k < length; ++k) text.push_back(alphabet[random() % alphabet.size()]);
    SCOPED_TRACE(testing::Message() << "round " << round << " text '" << NHelper::ws2s(text) << "' " << width << "x"
                                    << height << (vertical ? " vertical" : "") << (state.wordWrap ? " wrap" : ""));
    ASSERT_TRUE(box->FormatText(text, true));
    // A horizontal box without a height never fills: every character is laid out.
    if (height == 0 && !vertical) {
      EXPECT_EQ(state.getString(), text);
    }
    for (const sTextbox::Line& line : state.lines) {
      for (const auto& face : line) {
        const CoreMath::Vector2<float> pen = face->GetBuffer().getBasePos();
        const wchar_t ch = face->GetBuffer().getChar();
        const bool kept_on_line = std::any_of(state.disallow_start_chars.begin(), state.disallow_start_chars.end(),
                                              [ch](wchar_t k) { return k == ch || qor::toVerticalForm(k) == ch; });
        if (!vertical) {
          if (!kept_on_line) {
            ASSERT_LE(pen.x, static_cast<float>(width));
          }
          if (height > 0) {
            ASSERT_LE(pen.y, static_cast<float>(height));
          }
        } else {
          ASSERT_GE(pen.x, 0.0f);
          // An upright glyph after a sideways one moves on by half the sideways glyph after the column check.
          if (height > 0 && !kept_on_line) {
            ASSERT_LE(pen.y, static_cast<float>(height + state.faceStyle.getCharacterSize()));
          }
        }
      }
    }
  }
}

TEST_F(FormatterTest, ReplacedPageIsLaidOutAsInANewBox) {
  struct Case {
    const wchar_t* before;
    bool vertical_before;
    const wchar_t* after;
    bool vertical_after;
    int alignment;
  };
  const Case cases[] = {
      // A long page, then a short one: most old glyphs are left over.
      {L"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。", false, L"xy", false, 0},
      // A short page, then a longer one with markup, a line feed and joined dashes: new glyphs are made too.
      {L"ab", false, L"a<textColour 255 0 0 | textSize 40>red</>b\nsecond ーーー line", false, 1},
      // Upright and sideways glyphs of a column, then a horizontal page.
      {L"縦書きabc「かな」ー。", true, L"横書きtext「かな」", false, 2},
      {L"横書きtext", false, L"縦書きabc「かな」ー。", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.before) + " -> " + NHelper::ws2s(c.after));
    auto box = Box(32, 300, 300, c.vertical_before);
    ASSERT_TRUE(box->FormatText(c.before, true));
    std::set<const NFace*> old_faces;
    for (const sTextbox::Line& line : box->GetState().lines) {
      for (const auto& face : line) {
        old_faces.insert(face.get());
        face->SetReadTransition({90, 300.0f, 0.0f});
        face->StartReadTransition();
      }
    }
    box->ChangeStateInPlace().textVertical = c.vertical_after;
    box->ChangeStateInPlace().textAlignment = c.alignment;
    ASSERT_TRUE(box->FormatText(c.after, true));

    auto fresh = Box(32, 300, 300, c.vertical_after);
    fresh->ChangeStateInPlace().textAlignment = c.alignment;
    ASSERT_TRUE(fresh->FormatText(c.after, true));

    const sTextbox& got = box->GetState();
    const sTextbox& want = fresh->GetState();
    EXPECT_EQ(got.getString(), want.getString());
    EXPECT_EQ(got.getFormattedString(), want.getFormattedString());
    EXPECT_EQ(got.textBounds.left, want.textBounds.left);
    EXPECT_EQ(got.textBounds.width, want.textBounds.width);
    ASSERT_EQ(got.lines.size(), want.lines.size());
    for (size_t l = 0; l < got.lines.size(); ++l) {
      ASSERT_EQ(got.lines[l].size(), want.lines[l].size()) << "line " << l;
      for (size_t k = 0; k < got.lines[l].size(); ++k) {
        SCOPED_TRACE("line " + std::to_string(l) + ", glyph " + std::to_string(k));
        NFace& a = *got.lines[l][k];
        NFace& b = *want.lines[l][k];
        EXPECT_EQ(text_checks::SavedFace(a), text_checks::SavedFace(b));
        EXPECT_EQ(a.GetTransform().GetTransformWorld(), b.GetTransform().GetTransformWorld());
        EXPECT_EQ(a.GetTransform().GetRotation(), b.GetTransform().GetRotation());
        EXPECT_EQ(a.GetBuffer().isVerticalForm(), b.GetBuffer().isVerticalForm());
        EXPECT_EQ(a.GetBuffer().getAutoIndentOffset(), b.GetBuffer().getAutoIndentOffset());
        EXPECT_EQ(a.GetBuffer().getFont(), b.GetBuffer().getFont());
        EXPECT_FALSE(a.GetReadTransition());
        EXPECT_EQ(a.GetRunState(), qor::NRunState::running);
      }
    }
    // The new page is made of the old page's glyph objects where there were enough.
    EXPECT_TRUE(old_faces.count(got.lines.front().front().get()));
  }
}

TEST_F(FormatterTest, GlyphsHeldElsewhereKeepTheirLookWhenThePageIsReplaced) {
  auto box = Box(32, 300, 0);
  ASSERT_TRUE(box->FormatText(L"abc", true));
  const std::shared_ptr<NFace> held = box->GetState().lines[0][1];
  const CoreMath::Vector2<float> base = held->GetBuffer().getBasePos();
  const CoreMath::Vector2<float> place = held->GetTransform().GetPositionXY();
  const glm::mat4 world = held->GetTransform().GetTransformWorld();

  ASSERT_TRUE(box->FormatText(L"xyz", true));
  EXPECT_EQ(box->GetState().getString(), L"xyz");
  for (const auto& face : box->GetState().lines[0]) EXPECT_NE(face.get(), held.get());
  EXPECT_EQ(held->GetBuffer().getChar(), L'b');
  EXPECT_EQ(held->GetBuffer().getBasePos(), base);
  EXPECT_EQ(held->GetTransform().GetPositionXY(), place);
  EXPECT_EQ(held->GetTransform().GetTransformWorld(), world);
}

}  // namespace
