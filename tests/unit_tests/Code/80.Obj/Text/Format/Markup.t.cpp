// Checks of the inline markup reader: a table of marked-up texts read the way the layout reads them, giving the
// shown text with its styled runs (size, colours, shadow, font) or the "bad format text" failure; escapes, the
// skip-markup form of the backlog, white space, and the ruby records with their indices.
#include "80.Obj/Text/Textbox/Format/Markup.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "80.Obj/Text/Textbox/Textbox_state.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/FontMgr/FontMgr.h"
#include "89.Misc/Helper.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using CoreMath::Colour;
using qor::RubyInfo;

// A run of glyphs of one style.
struct StyledRun {
  tstring text;
  int size = 20;
  Colour fill = Colour::White;
  float shadow = 0.0f;
  bool operator==(const StyledRun&) const = default;
};

std::ostream& operator<<(std::ostream& out, const StyledRun& run) {
  return out << "'" << NHelper::ws2s(run.text) << "' size " << run.size << " fill (" << run.fill.r << ", " << run.fill.g
             << ", " << run.fill.b << ", " << run.fill.a << ") shadow " << run.shadow;
}

struct Read {
  bool ok = true;
  std::vector<StyledRun> runs;
  std::vector<RubyInfo> ruby;
  std::vector<std::shared_ptr<qor::Font>> fonts;  // per glyph
};

class MarkupTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    std::shared_ptr<NStream> stream = ::CStreamLoadMgr::GetInstance().get_stream(
        L"/test_data/NotoSansCJKjp-Regular.ttf", StreamLifetime::temporary, ::CStreamLoadMgr::GetPath::read_data_dir);
    ASSERT_TRUE(stream);
    CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Fonts/NotoSansCJKjp-Regular.ttf", stream->getData());
    box.faceStyle.setCharSize(20);
  }

  // Reads the source as the layout does, appending each glyph to the box's text.
  Read Format(const tstring& source, bool skip_markup = false) {
    Read read;
    qor::MarkupState markup;
    for (size_t i = 0; i < source.size(); ++i) {
      const int step = qor::ReadMarkupChar(box, source, skip_markup, i, box.faceStyle, markup, read.ruby);
      if (step == qor::kBadFormat) {
        read.ok = false;
        break;
      }
      if (step == qor::kMarkup) continue;
      const qor::CFaceBuffer& style = markup.StyleFor(box.faceStyle);
      box.text.push_back(source[i]);
      read.fonts.push_back(style.getFont());
      StyledRun run{tstring(1, source[i]), style.getCharacterSize(), style.getFillColor(), style.getOutlineThickness()};
      if (!read.runs.empty() && read.runs.back().size == run.size && read.runs.back().fill == run.fill &&
          read.runs.back().shadow == run.shadow)
        read.runs.back().text += run.text;
      else
        read.runs.push_back(run);
    }
    return read;
  }

  static bool LoggedBadFormat(const tstring& source) {
    for (const tstring& line : CheckLogMgr()._error_logs)
      if (line.find(L"bad format text: '" + source + L"'") != tstring::npos) return true;
    return false;
  }

  qor::sTextbox box;
};

TEST_F(MarkupTest, TextsGiveTheirStyledRuns) {
  const Colour yellow{255, 255, 0, 255};
  struct Case {
    const wchar_t* source;
    std::vector<StyledRun> runs;
  };
  const std::vector<Case> cases{
      {L"this <>is</> the start", {{L"this is the start"}}},
      {L"<textColour 255 255 0 | textSize 64>is</>", {{L"is", 64, yellow}}},
      {L"how <textColour 255 255 0 | textSize 64>is</> this", {{L"how "}, {L"is", 64, yellow}, {L" this"}}},
      {L"<textColour #FF000080>r</>", {{L"r", 20, {255, 0, 0, 128}}}},
      {L"this </>is the start", {{L"this is the start"}}},
      {L"fufu\\<\\<", {{L"fufu<<"}}},
      {L"a\\\\<", {{L"a\\<"}}},
      {L"a\\>b", {{L"a>b"}}},
      {L"x<", {{L"x"}}},
      {L"</abc/>x", {{L"x"}}},
      // An open tag written "<.../>" closes at once and is not applied.
      {L"<textSize 30/>b", {{L"b"}}},
      // A tag left open styles everything after it.
      {L"a <textSize 30>bc", {{L"a "}, {L"bc", 30}}},
      // Four tokens are outside textSize's limits, and an unknown name is ignored: no error, no change.
      {L"<textSize 30 31 32>x</>", {{L"x"}}},
      {L"<colour 1 2 3>x</>", {{L"x"}}},
      {L"<textShadow 1 2 255 0 0 255 3 4>s</>", {{L"s", 20, Colour::White, 2.0f}}},
      {L"<textShadow 0>s</>", {{L"s"}}},
      // The ideographic space separates like a space; a fraction of a size is cut off.
      {L"<textSize\x3000"
       L"30.9>x</>",
       {{L"x", 30}}},
      // The first entry of a name wins; the entries after a repeated one still apply.
      {L"<textSize 30 | textSize 40 | textColour 1 2 3>x</>", {{L"x", 30, {1, 2, 3, 255}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.source));
    box.text.clear();
    const Read read = Format(c.source);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.runs, c.runs);
  }
}

TEST_F(MarkupTest, MalformedTextsFailWithTheirLogLine) {
  for (const wchar_t* source : {
           L"<textColour 255 255 0 |textSize 64>is</>",
           L"how <textColour 255  255 0| textSize 64>is</> this",
           L"this <>is<> the start",
           L"this <is<> the start",
           L"this <>is> the start",
           L"this >is<> the start",
           L"</abc>x",
           L"<textSize>x</>",
           L"<textSize >x</>",
           L"<textSize big>x</>",
           L"<textColour red>x</>",
           L"<textShadow 1 2>x</>",
           L"<rubyAt x>a</>",
           L"<| textSize 3>x</>",
           L"this <textFont asdf>is</> the start",
       }) {
    SCOPED_TRACE(NHelper::ws2s(source));
    box.text.clear();
    CheckLogMgr()._error_logs.clear();
    EXPECT_FALSE(Format(source).ok);
    EXPECT_TRUE(LoggedBadFormat(source));
  }
  // The missing font names its path first.
  bool font_logged = false;
  for (const tstring& line : CheckLogMgr()._error_logs)
    font_logged = font_logged || line.find(L"failed to load font:'/Fonts/asdf'") != tstring::npos;
  EXPECT_TRUE(font_logged);
}

TEST_F(MarkupTest, ShadowReadsItsOffsetsAfterTheColour) {
  box.text.clear();
  qor::MarkupState markup;
  std::vector<RubyInfo> ruby;
  const tstring source = L"<textShadow 1 2 #00FF00 5 6>";
  for (size_t i = 0; i + 1 < source.size(); ++i)
    ASSERT_EQ(qor::ReadMarkupChar(box, source, false, i, box.faceStyle, markup, ruby), qor::kMarkup);
  ASSERT_EQ(qor::ReadMarkupChar(box, source, false, source.size() - 1, box.faceStyle, markup, ruby), qor::kMarkup);
  ASSERT_TRUE(markup.tag_style);
  EXPECT_EQ(markup.tag_style->getOutlineColor(), (Colour{0, 255, 0, 255}));
  EXPECT_EQ(markup.tag_style->getShadowOffset().x, 5);
  EXPECT_EQ(markup.tag_style->getShadowOffset().y, 6);

  qor::MarkupState rgb;
  const tstring numbers = L"<textShadow 1 2 10 20 30 7 8>";
  for (size_t i = 0; i < numbers.size(); ++i) qor::ReadMarkupChar(box, numbers, false, i, box.faceStyle, rgb, ruby);
  ASSERT_TRUE(rgb.tag_style);
  // A fourth number after red, green and blue is the alpha; the offsets are read from tokens 7 and 8 (the
  // colour always takes four places), so 8 is the x offset and the missing y is 0.
  EXPECT_EQ(rgb.tag_style->getOutlineColor(), (Colour{10, 20, 30, 7}));
  EXPECT_EQ(rgb.tag_style->getShadowOffset().x, 8);
  EXPECT_EQ(rgb.tag_style->getShadowOffset().y, 0);
  EXPECT_EQ(rgb.tag_style->getOutlineThickness(), 2.0f);
}

TEST_F(MarkupTest, FontTagStylesOnlyItsGlyphs) {
  const Read read = Format(L"how <textFont   NotoSansCJKjp-Regular.ttf   >is</> this");
  ASSERT_TRUE(read.ok);
  ASSERT_EQ(read.fonts.size(), 11u);
  EXPECT_FALSE(read.fonts[3]);
  ASSERT_TRUE(read.fonts[4]);
  EXPECT_EQ(read.fonts[4]->getFilepathFromQorRoot(), "/Fonts/NotoSansCJKjp-Regular.ttf");
  EXPECT_EQ(read.fonts[5], read.fonts[4]);
  EXPECT_FALSE(read.fonts[6]);
}

TEST_F(MarkupTest, RubyRecordsIndexTheWholeBoxText) {
  Read first = Format(L"this <ruby yeah>is</> the");
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(box.text, L"this is the");
  ASSERT_EQ(first.ruby.size(), 1u);
  EXPECT_EQ(first.ruby[0], (RubyInfo{L"is", L"yeah", 5, 6, std::nullopt}));
  // Text appended by a later push counts from the box's whole text.
  Read second = Format(L" <ruby beginning>start</>");
  ASSERT_TRUE(second.ok);
  ASSERT_EQ(second.ruby.size(), 1u);
  EXPECT_EQ(second.ruby[0], (RubyInfo{L"start", L"beginning", 12, 16, std::nullopt}));

  struct Case {
    const wchar_t* source;
    RubyInfo ruby;
  };
  for (const Case& c : std::vector<Case>{
           {L"<ruby this    is the    fufu>is</>", {L"is", L"this    is the    fufu", 0, 1, std::nullopt}},
           {L"<rubyAt 4 | ruby x>ab</>", {L"ab", L"x", 0, 1, 4}},
           // The separator is not part of the text of the entry it ends.
           {L"<ruby x y | rubyAt -2>ab</>", {L"ab", L"x y", 0, 1, -2}},
           {L"<rubyAt 3>ab</>", {L"ab", L"", 0, 1, 3}},
       }) {
    SCOPED_TRACE(NHelper::ws2s(c.source));
    box.text.clear();
    const Read read = Format(c.source);
    ASSERT_TRUE(read.ok);
    ASSERT_EQ(read.ruby.size(), 1u);
    EXPECT_EQ(read.ruby[0], c.ruby);
  }
  // A ruby tag with an empty text makes no record.
  box.text.clear();
  EXPECT_TRUE(Format(L"<ruby >ab</>").ruby.empty());
}

TEST_F(MarkupTest, BacklogFormattingLaysOutEveryCharacterButEscapes) {
  const tstring text = L"「+ - * / % !  < > <= >= | & || && == != 」";
  const Read read = Format(text, true);
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(box.text, text);
  box.text.clear();
  Format(L"a\\<b", true);
  EXPECT_EQ(box.text, L"a<b");
}

TEST(MarkupSpace, IsOneFixedSet) {
  for (wchar_t c : {L' ', L'\t', L'\n', L'\v', L'\f', L'\r', wchar_t{0x3000}})
    EXPECT_TRUE(qor::IsMarkupSpace(c)) << int(c);
  for (wchar_t c : {L'a', L'|', wchar_t{0xA0}, wchar_t{0x2003}, wchar_t{0}})
    EXPECT_FALSE(qor::IsMarkupSpace(c)) << int(c);
}

}  // namespace
