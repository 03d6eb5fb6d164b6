// Checks of the text box state: defaults and components, the line size, the reveal speed, the glyph bounds of
// free text and text boxes, popping letters, fonts, wait-icon slots and the markup form of ruby.
#include "80.Obj/Text/Textbox/Textbox_state.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Text/Face/Face.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Mask/Mask.h"
#include "81.Components/Node.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/FontMgr/FontMgr.h"
#include "88.Managers/VarParserMgr/VNVar.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using qor::NFace;
using qor::sTextbox;

// Builds text boxes, alone or inside state objects, gives them fonts, glyph faces, icons and ruby,
// and checks what the state then reports. SetUp runs before each test and puts a font and an image
// from the check data at virtual paths, so that tests load both by bare file name. Tests that add
// glyphs follow a fixed order: load the font, set the character size, append a line, then call
// Face and AddFace, because Face takes over the box's style as it stands at that moment.
class TextboxStateTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so without this test the
    // lines below would run on a half-prepared fixture.
    if (HasFatalFailure()) return;
    // The check data's font, also reachable as a project font under "Fonts/".
    std::shared_ptr<NStream> stream = ::CStreamLoadMgr::GetInstance().get_stream(
        L"/test_data/NotoSansCJKjp-Regular.ttf", StreamLifetime::temporary, ::CStreamLoadMgr::GetPath::read_data_dir);
    // Leaves SetUp before the null stream is dereferenced; the test body is then skipped.
    ASSERT_TRUE(stream);
    CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Fonts/Noto.ttf", stream->getData());
    std::shared_ptr<NStream> icon = ::CStreamLoadMgr::GetInstance().get_stream(
        L"/test_data/icon.png", StreamLifetime::temporary, ::CStreamLoadMgr::GetPath::read_data_dir);
    ASSERT_TRUE(icon);
    CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Images/icon.png", icon->getData());
  }

  static void SetSystemNumber(const wchar_t* name, float value) {
    qor::LineTrackVar<qor::SysVars::UserVars>& vars = qor::CoreHelper::SysVars().user_vars;
    vars.getCurValToModify().el[name] = qor::VNVar(value, qor::VNVarRange::SYSTEM);
  }

  // A face of the character at the base position, in the box's font at size 32.
  static std::shared_ptr<NFace> Face(const sTextbox& box, wchar_t c, float x, float y) {
    auto face = std::make_shared<NFace>();
    // The style goes in first because the assignment replaces the whole buffer, and would
    // overwrite a character or position set before it.
    face->GetBuffer() = box.faceStyle;
    face->GetBuffer().setChar(c);
    face->GetBuffer().setBasePos({x, y});
    return face;
  }
};

TEST_F(TextboxStateTest, NewStateHasItsDefaultsAndComponentsInOrder) {
  sTextbox box;
  EXPECT_TRUE(box.displayActive);
  EXPECT_EQ(box.textFlowStrength, 8);
  EXPECT_EQ(box.textShadow, 1);
  EXPECT_EQ(box.read_transition_dest_alpha, 255);
  EXPECT_EQ(box.read_transition_ms, 0);
  EXPECT_EQ(box.faceStyle.getFillColor(), CoreMath::Colour::White);
  EXPECT_EQ(box.faceStyle.getOutlineColor(), CoreMath::Colour::Black);
  EXPECT_FALSE(box.faceStyle.getFont());
  // Line size and speed start unset, which is not the same as 0: the first is worked out when
  // asked for, and an unset speed hands the choice to the system's settings.
  EXPECT_FALSE(box.textLineSize);
  EXPECT_FALSE(box.textSpeed);
  EXPECT_EQ(box.textBounds, qor::FloatRect{});
  const std::vector<const std::type_info*> expected{
      &typeid(qor::CNode),      &typeid(qor::CRenderable), &typeid(qor::CPlayable), &typeid(qor::CTweenCtrl),
      &typeid(qor::CTransform), &typeid(qor::CColour),     &typeid(qor::CMask)};
  // Must stop the test on a mismatch, since the loop below indexes both lists by the expected
  // count.
  ASSERT_EQ(box.GetComponents().size(), expected.size());
  // Compares the type_info objects themselves, not their addresses, which may differ for one and
  // the same type.
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(*box.GetComponents()[i].type, *expected[i]) << i;
  EXPECT_EQ(box.GetComponent<qor::CPlayable>().GetPlayState(), qor::PlayState::playing);
}

TEST_F(TextboxStateTest, LineSizeIsOneAndAHalfSizesStoredAtFirstUse) {
  sTextbox box;
  ASSERT_TRUE(box.loadFontFromFile(L"Noto.ttf"));
  box.faceStyle.setCharSize(32);
  EXPECT_EQ(box.getTextLineSize(), 48);
  box.faceStyle.setCharSize(20);
  // Size 20 would give 30, but the 48 worked out from size 32 was stored by the first call and
  // stays.
  EXPECT_EQ(box.getTextLineSize(), 48);
  sTextbox fontless;  // the failed check "font", and size 0 gives 0
  EXPECT_EQ(fontless.getTextLineSize(), 0);
  sTextbox odd;
  odd.faceStyle.setCharSize(21);
  // 21 * 1.5 is 31.5, cut down to 31. This box has no font either, so the character size alone
  // decides.
  EXPECT_EQ(odd.getTextLineSize(), 31);
}

TEST_F(TextboxStateTest, SpeedComesFromTheBoxOrTheSystemsReadingMode) {
  SetSystemNumber(L"vn_sysTextSpeed", 30);
  SetSystemNumber(L"vn_sysAutoSpeed", 55.9f);
  sTextbox box;
  EXPECT_EQ(box.GetTextSpeed(), 30);
  box.followSystemAuto = true;
  // The fraction is dropped, not rounded: 55.9 gives 55.
  EXPECT_EQ(box.GetTextSpeed(), 55);
  box.followSystemAuto = false;
  qor::CoreHelper::SetTextReadMethod(qor::TextReadMethod::read_continue);
  // The box no longer follows auto mode, yet the global reading mode read_continue picks the auto
  // speed as well.
  EXPECT_EQ(box.GetTextSpeed(), 55);
  box.textSpeed = 12;
  // The box's own speed wins over both system speeds, even with read_continue still set.
  EXPECT_EQ(box.GetTextSpeed(), 12);
  box.textSpeed = -5;
  // A negative speed of the box counts as 0 and does not fall back to the system's 55.
  EXPECT_EQ(box.GetTextSpeed(), 0);
  // Back to normal reading before the last check; in read_continue the box would take the auto
  // speed and the -3 would never be read.
  qor::CoreHelper::SetTextReadMethod(qor::TextReadMethod::normal);
  box.textSpeed.reset();
  SetSystemNumber(L"vn_sysTextSpeed", -3);
  EXPECT_EQ(box.GetTextSpeed(), 0);
}

TEST_F(TextboxStateTest, FreeTextBoundsStartAtItsFirstGlyphOtherBoxesAtTheOrigin) {
  qor::StateObj<sTextbox> free_text(qor::NType::text, L"free");
  qor::StateObj<sTextbox> textbox(qor::NType::textbox, L"box");
  // Both objects get the same glyph at the same place, so any difference in their bounds comes
  // from the object type.
  for (auto* obj : {&free_text, &textbox}) {
    sTextbox& box = obj->ChangeStateInPlace();
    ASSERT_TRUE(box.loadFontFromFile(L"Noto.ttf"));
    box.faceStyle.setCharSize(32);
    box.lines.emplace_back();
    ASSERT_TRUE(box.AddFace(Face(box, L'名', 10.0f, 50.0f)));
  }
  const qor::Glyph& glyph = free_text.GetState().lines[0][0]->GetBuffer().getGlyph();
  // Glyph bounds are relative to the base position, so they are shifted by it: a glyph with a top
  // of -28 would begin at y = 22.
  const qor::FloatRect first{10.0f + glyph.bounds.left, 50.0f + glyph.bounds.top, glyph.bounds.width,
                             glyph.bounds.height};
  EXPECT_EQ(free_text.GetState().textBounds, first);
  const qor::FloatRect& grown = textbox.GetState().textBounds;
  EXPECT_EQ(grown.left, 0.0f);
  EXPECT_EQ(grown.top, 0.0f);
  // With the left edge held at 0, the width equals the glyph's right edge; the height works the
  // same way.
  EXPECT_EQ(grown.width, first.left + first.width);
  EXPECT_EQ(grown.height, first.top + first.height);

  // A second glyph further right grows the free text's bounds to hold both.
  sTextbox& box = free_text.ChangeStateInPlace();
  box.AddFace(Face(box, L'名', 60.0f, 50.0f));
  EXPECT_EQ(box.textBounds.left, first.left);
  // The same character stands 50 further right, so only the right edge moves: a first width of 30
  // would become 80.
  EXPECT_EQ(box.textBounds.width, 50.0f + first.width);
  EXPECT_EQ(box.getString(), L"名名");
  EXPECT_EQ(box.getFormattedString(), L"名名");
  EXPECT_FALSE(box.AddFace(nullptr));
  EXPECT_EQ(box.getString(), L"名名");
}

TEST_F(TextboxStateTest, VerticalBoxesMeasureWithVerticalBounds) {
  sTextbox box;
  ASSERT_TRUE(box.loadFontFromFile(L"Noto.ttf"));
  box.faceStyle.setCharSize(32);
  // Has to be set before AddFace, which grows the bounds as each glyph is added.
  box.textVertical = true;
  box.lines.emplace_back();
  box.AddFace(Face(box, L'名', 100.0f, 0.0f));
  const qor::Glyph& glyph = box.lines[0][0]->GetBuffer().getGlyph();
  // A box outside any state object also measures from the origin, so the width is the right edge,
  // here taken from the vertical bounds.
  EXPECT_EQ(box.textBounds.width, 100.0f + glyph.verticalBounds.left + glyph.verticalBounds.width);
}

TEST_F(TextboxStateTest, PopLetterTakesTrailingEmptyLinesWithTheLastGlyph) {
  sTextbox box;
  ASSERT_TRUE(box.loadFontFromFile(L"Noto.ttf"));
  box.faceStyle.setCharSize(20);
  box.lines.emplace_back();
  box.AddFace(Face(box, L'a', 0, 0));
  box.AddFace(Face(box, L'b', 10, 0));
  // Reaches the formatted text only: the texts are now "ab" and "ab\n", so taking one character
  // off each leaves "a" and "ab".
  box.AddFormattedChar(L'\n');
  box.lines.emplace_back();
  box.lines.emplace_back();
  box.PopLetter();
  ASSERT_EQ(box.lines.size(), 1u);
  ASSERT_EQ(box.lines[0].size(), 1u);
  EXPECT_EQ(box.getString(), L"a");
  EXPECT_EQ(box.getFormattedString(), L"ab");  // the last character of each text goes
  box.PopLine();
  EXPECT_TRUE(box.lines.empty());
  box.PopLetter();
  box.PopLetter();  // nothing left: no change, no fault
  EXPECT_EQ(box.getString(), L"");

  box.lines.emplace_back();
  box.AddFace(Face(box, L'c', 0, 0));
  box.rubyTexts[0] = qor::RubyText{L"c", L"x", 0, 0, std::nullopt, nullptr};
  box.ClearText();
  EXPECT_EQ(box.getString(), L"");
  EXPECT_TRUE(box.lines.empty());
  EXPECT_EQ(box.textBounds, qor::FloatRect{});
  // Clearing drops text, lines and bounds but keeps the ruby entries and the font, so a caller
  // that wants the ruby gone must remove it separately.
  EXPECT_EQ(box.rubyTexts.size(), 1u);
  EXPECT_TRUE(box.faceStyle.getFont());
}

TEST_F(TextboxStateTest, FontsLoadFromTheFontsFolder) {
  sTextbox box;
  EXPECT_EQ(box.GetFontName(), L"");
  // Quotes around the name are accepted and do not become part of the path.
  ASSERT_TRUE(box.loadFontFromFile(L"\"Noto.ttf\""));
  ASSERT_TRUE(box.loadFontFromFile(L"Noto.ttf"));
  // Loading the same file twice adds two entries; the list does not merge duplicates, and the
  // latest one becomes the current font.
  EXPECT_EQ(box.loadedFonts.size(), 2u);
  EXPECT_EQ(box.loadedFonts[1], box.faceStyle.getFont());
  EXPECT_EQ(box.GetFontName(), L"/Fonts/Noto.ttf");

  EXPECT_FALSE(box.loadFontFromFile(L"asdf"));
  // A failed load adds no entry and leaves the current font in use.
  EXPECT_EQ(box.loadedFonts.size(), 2u);
  EXPECT_EQ(box.GetFontName(), L"/Fonts/Noto.ttf");
  // Guards the call to back() below, which is undefined on an empty list.
  ASSERT_FALSE(CheckLogMgr()._error_logs.empty());
  EXPECT_NE(CheckLogMgr()._error_logs.back().find(L"failed to load font: 'asdf'"), tstring::npos);
}

TEST_F(TextboxStateTest, ShadowSettingsGoToTheFaceStyle) {
  sTextbox box;
  // Of the four settings only the first is kept in the box itself; thickness, offset and colour
  // are stored in the face style, where the glyphs pick them up.
  box.SetTextShadow(0, 2, {3, -1}, {1, 2, 3, 4});
  EXPECT_EQ(box.textShadow, 0);
  EXPECT_EQ(box.faceStyle.getOutlineThickness(), 2.0f);
  EXPECT_EQ(box.faceStyle.getShadowOffset().x, 3);
  EXPECT_EQ(box.faceStyle.getShadowOffset().y, -1);
  EXPECT_EQ(box.faceStyle.getOutlineColor(), (CoreMath::Colour{1, 2, 3, 4}));
}

TEST_F(TextboxStateTest, WaitIconSlotsGrowToTheIndex) {
  sTextbox box;
  EXPECT_FALSE(box.SetWaitIcon(0, 0, L"", {0, 0}));
  // An empty image name is turned down before the slots grow, unlike a name that fails to load.
  EXPECT_TRUE(box.waitIcons.empty());
  // An image that cannot be loaded still grows the slots, and leaves the slot as it was.
  EXPECT_FALSE(box.SetWaitIcon(1, 1, L"missing.png", {4, 5}));
  EXPECT_EQ(box.waitIcons.size(), 2u);
  ASSERT_TRUE(box.SetWaitIcon(2, 1, L"icon.png", {4, 5}));
  // Index 2 needs three slots; the ones before it stay without an icon.
  ASSERT_EQ(box.waitIcons.size(), 3u);
  EXPECT_FALSE(box.waitIcons[0].icon);
  EXPECT_FALSE(box.waitIcons[1].icon);
  ASSERT_TRUE(box.waitIcons[2].icon);
  EXPECT_EQ(box.waitIcons[2].icon->GetNType(), qor::NType::cg);
  EXPECT_EQ(box.waitIcons[2].position_type, 1);
  EXPECT_EQ(box.waitIcons[2].offset.x, 4.0f);
}

TEST_F(TextboxStateTest, MarkupStringWritesTheRubyBack) {
  sTextbox box;
  box.text = L"abcd";
  // The key is the index of the first character, and the range includes both ends: 1 to 2 covers
  // "bc".
  box.rubyTexts[1] = qor::RubyText{L"bc", L"x", 1, 2, std::nullopt, nullptr};
  EXPECT_EQ(box.GetMarkupString(), L"a<ruby x>bc</>d");
  box.rubyTexts[1].absolute_offset = 4;
  EXPECT_EQ(box.GetMarkupString(), L"a<rubyAt 4 | ruby x>bc</>d");
  // Start and end are equal for a single character. This range begins right after the previous
  // one, so its tag follows the closing mark with no text between.
  box.rubyTexts[3] = qor::RubyText{L"d", L"y z", 3, 3, std::nullopt, nullptr};
  EXPECT_EQ(box.GetMarkupString(), L"a<rubyAt 4 | ruby x>bc</><ruby y z>d</>");
}

TEST_F(TextboxStateTest, CopiesShareFacesAndFonts) {
  sTextbox box;
  ASSERT_TRUE(box.loadFontFromFile(L"Noto.ttf"));
  box.faceStyle.setCharSize(20);
  box.lines.emplace_back();
  box.AddFace(Face(box, L'a', 0, 0));
  const sTextbox copy = box;
  // The copy holds the same face objects, so a change made to a face through one box shows in the
  // other.
  EXPECT_EQ(copy.lines[0][0], box.lines[0][0]);
  EXPECT_EQ(copy.faceStyle.getFont(), box.faceStyle.getFont());
  // Components are separate objects in each copy, unlike the faces and the font.
  EXPECT_NE(&copy.GetComponent<qor::CTransform>(), &box.GetComponent<qor::CTransform>());
}

}  // namespace
