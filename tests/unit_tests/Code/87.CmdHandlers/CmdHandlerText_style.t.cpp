// Checks of the text style and reading-mode commands: the style each command line leaves in the box's state,
// the shown glyphs restyled when the box is named (drawn and read back for colour, size, shadow and weight; laid
// out for alignment and direction), refusals that change nothing, earlier script lines keeping their look, auto
// reading going on after its wait, skipping only read text unless told to skip on, and the skip method kept in
// the settings file for the next start.
#include <fmt/xchar.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/Text/Backlog/Backlog.h"
#include "80.Obj/Text/Face/Face.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/Buffers/TextboxBuffer/TextboxBuffer.h"
#include "81.Components/Transform/Transform.h"
#include "87.CmdHandlers/CmdHandlerText.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/GL/GLState.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/PixelReadback.h"

namespace {

using namespace qor;
using corvane_check::Pixels;
using corvane_check::Rgba;
using Handler = CommandResult (*)(const ParseInfo&);

const tstring kFont = NConstants::test_data_absolute_directory + L"NotoSansCJKjp-Regular.ttf";
constexpr int64_t kMs = 1'000'000;
constexpr int kWidth = 160;
constexpr int kHeight = 80;
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kYellow{255, 255, 0, 255};

ParseInfo Args(std::vector<tstring> tokens) {
  ParseInfo info;
  info.tokens = std::move(tokens);
  return info;
}

// A dialogue box "box" at (10, 8), 140 x 60, the check font at size 20, used as the dialogue box.
class TextStyleCommandTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    CoreHelper::CoreVars().gameplaymode = true;
    ASSERT_TRUE(CRenderMgr::GetInstance().Init(kWidth, kHeight));
    CCameraMgr::GetInstance().SetViewportSize({kWidth, kHeight});
    CCameraMgr::GetInstance().RecalculateMatrices();
    ASSERT_EQ(NCommands::Execute_textbox(Args({L"textbox", L"box", L"10", L"8", L"0", L"140", L"60", kFont, L"20"})),
              CommandResult::success);
    ASSERT_EQ(NCommands::Execute_useTextbox(Args({L"useTextbox", L"box"})), CommandResult::success);
    box = Find(L"box");
    ASSERT_TRUE(box);
  }
  void TearDown() override {
    EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__));
    ObjCreationFixture::TearDown();
  }

  static std::shared_ptr<NTextbox> Find(const tstring& name) {
    const ObjSearchResult result = CObjHelper::searchObjWithName(name, {NType::textbox, NType::text}, false);
    return std::dynamic_pointer_cast<NTextbox>(result.foundEntity);
  }
  static void Line(const tstring& text) {
    ParseInfo info;
    info.line = L"\"" + text;
    ASSERT_EQ(NCommands::Execute_line(info), CommandResult::success);
  }
  static void Run(Handler handler, std::vector<tstring> tokens, CommandResult expected = CommandResult::success) {
    ASSERT_EQ(handler(Args(std::move(tokens))), expected);
  }
  Pixels Draw() {
    GL::Framebuffer& target = *CRenderMgr::GetInstance().GetFrameBuffer();
    target.clearColour({0, 0, 0, 0});
    target.bind();
    GL::SetDepthTest(false);
    box->GetTextboxBuffer().DrawTextbox(*box, -1, -1, -1);
    return corvane_check::ReadPixels(target);
  }
  static int Count(const Pixels& pixels, const Rgba& colour) {
    int count = 0;
    for (int y = 0; y < pixels.height(); ++y)
      for (int x = 0; x < pixels.width(); ++x) count += pixels.at(x, y) == colour ? 1 : 0;
    return count;
  }
  const sTextbox& State() const { return box->GetState(); }
  std::vector<NFace*> Faces() const {
    std::vector<NFace*> faces;
    for (const sTextbox::Line& line : box->GetState().lines)
      for (const std::shared_ptr<NFace>& face : line) faces.push_back(face.get());
    return faces;
  }

  std::shared_ptr<NTextbox> box;
};

// Each command line, in order on the dialogue box or on "box" by name, and what it leaves in the box's state;
// a refused line changes nothing of what the next row looks at.
TEST_F(TextStyleCommandTest, CommandLinesLeaveTheirStyleInTheState) {
  sprite_checks::AddPicture(CheckStreamLoadMgr(), L"icon.png", 2, 2, std::vector<Rgba>(4, sprite_checks::kGreen));
  using Check = std::function<void(const sTextbox&)>;
  struct Case {
    const char* label;
    Handler handler;
    std::vector<tstring> tokens;
    CommandResult result;
    Check check;
  };
  const auto style = [](int32_t bits) {
    return [bits](const sTextbox& s) { EXPECT_EQ(s.faceStyle.getStyle(), bits); };
  };
  const auto fill = [](CoreMath::Colour colour) {
    return [colour](const sTextbox& s) { EXPECT_EQ(s.faceStyle.getFillColor(), colour); };
  };
  const auto shadow = [](int value, float thickness, CoreMath::Vector2<int> offset, CoreMath::Colour colour) {
    return [=](const sTextbox& s) {
      EXPECT_EQ(s.textShadow, value);
      EXPECT_EQ(s.faceStyle.getOutlineThickness(), thickness);
      EXPECT_EQ(s.faceStyle.getShadowOffset(), offset);
      EXPECT_EQ(s.faceStyle.getOutlineColor(), colour);
    };
  };
  const auto size = [](int value) {
    return [value](const sTextbox& s) { EXPECT_EQ(s.faceStyle.getCharacterSize(), value); };
  };
  const auto speed = [](std::optional<int> value, bool follow_auto) {
    return [=](const sTextbox& s) {
      EXPECT_EQ(s.textSpeed, value);
      EXPECT_EQ(s.followSystemAuto, follow_auto);
    };
  };
  const CommandResult ok = CommandResult::success;
  const CommandResult invalid = CommandResult::failure_invalid_tokens;
  using namespace NCommands;
  const std::vector<Case> cases = {
      {"size", Execute_textSize, {L"textSize", L"24"}, ok, size(24)},
      {"size 0 refused by the buffer", Execute_textSize, {L"textSize", L"0"}, ok, size(24)},
      {"size by name, decimal", Execute_textSize, {L"textSize", L"box", L"26.7"}, ok, size(26)},
      {"size not a number", Execute_textSize, {L"textSize", L"big"}, invalid, size(26)},
      {"line size",
       Execute_textLineSize,
       {L"textLineSize", L"40"},
       ok,
       [](const sTextbox& s) { EXPECT_EQ(s.textLineSize, 40); }},
      {"colour #RRGGBBAA", Execute_textColour, {L"textColour", L"#00FF0080"}, ok, fill({0, 255, 0, 128})},
      {"colour r g b", Execute_textColour, {L"textColour", L"1", L"2", L"3"}, ok, fill({1, 2, 3, 255})},
      {"colour by name r g b a",
       Execute_textColour,
       {L"textColour", L"box", L"4", L"5", L"6", L"7"},
       ok,
       fill({4, 5, 6, 7})},
      {"colour name without colour", Execute_textColour, {L"textColour", L"box"}, invalid, fill({4, 5, 6, 7})},
      {"colour bad hex", Execute_textColour, {L"textColour", L"#GG0000"}, invalid, fill({4, 5, 6, 7})},
      {"speed", Execute_textSpeed, {L"textSpeed", L"30"}, ok, speed(30, false)},
      {"speed follows system auto",
       Execute_textSpeed,
       {L"textSpeed", L"followSystemAuto"},
       ok,
       speed(std::nullopt, true)},
      {"speed by name", Execute_textSpeed, {L"textSpeed", L"box", L"0"}, ok, speed(0, false)},
      {"speed follows system", Execute_textSpeed, {L"textSpeed", L"followSystem"}, ok, speed(std::nullopt, false)},
      {"speed negative", Execute_textSpeed, {L"textSpeed", L"-1"}, invalid, speed(std::nullopt, false)},
      {"speed word", Execute_textSpeed, {L"textSpeed", L"fast"}, invalid, speed(std::nullopt, false)},
      {"bold", Execute_textBold, {L"textBold", L"true"}, ok, style(1)},
      {"italic", Execute_textItalic, {L"textItalic", L"true"}, ok, style(3)},
      {"bold off", Execute_textBold, {L"textBold", L"false"}, ok, style(2)},
      {"underline by name", Execute_textUnderline, {L"textUnderline", L"box", L"true"}, ok, style(6)},
      {"strike", Execute_textStrike, {L"textStrike", L"true"}, ok, style(14)},
      {"style not a bool", Execute_textItalic, {L"textItalic", L"yes"}, invalid, style(14)},
      {"shadow 0 alone", Execute_textShadow, {L"textShadow", L"0"}, ok, shadow(0, 0, {0, 0}, {255, 255, 255, 255})},
      {"shadow hex with offset",
       Execute_textShadow,
       {L"textShadow", L"1", L"2", L"#FF0000", L"3", L"4"},
       ok,
       shadow(1, 2, {3, 4}, {255, 0, 0, 255})},
      {"shadow numbers with offset after alpha",
       Execute_textShadow,
       {L"textShadow", L"box", L"1", L"2", L"10", L"20", L"30", L"40", L"5", L"6"},
       ok,
       shadow(1, 2, {5, 6}, {10, 20, 30, 40})},
      {"shadow without colour",
       Execute_textShadow,
       {L"textShadow", L"1", L"2"},
       invalid,
       shadow(1, 2, {5, 6}, {10, 20, 30, 40})},
      {"word wrap",
       Execute_textWordWrap,
       {L"textWordWrap", L"true"},
       ok,
       [](const sTextbox& s) { EXPECT_TRUE(s.wordWrap); }},
      {"auto indent list and offset",
       Execute_textAutoIndent,
       {L"textAutoIndent", L"\"「（\"", L"2"},
       ok,
       [](const sTextbox& s) {
         EXPECT_EQ(s.auto_indent_chars, (std::set<wchar_t>{L'「', L'（'}));
         EXPECT_EQ(s.auto_indent_offset_extra, 2);
       }},
      {"auto indent by name",
       Execute_textAutoIndent,
       {L"textAutoIndent", L"box", L"\"『\""},
       ok,
       [](const sTextbox& s) {
         EXPECT_EQ(s.auto_indent_chars, (std::set<wchar_t>{L'「', L'（', L'『'}));
         EXPECT_EQ(s.auto_indent_offset_extra, 0);
       }},
      {"indent",
       Execute_textIndent,
       {L"textIndent", L"12"},
       ok,
       [](const sTextbox& s) { EXPECT_EQ(s.auto_indent_offset, 12); }},
      {"indent not a number",
       Execute_textIndent,
       {L"textIndent", L"box", L"wide"},
       ok,
       [](const sTextbox& s) { EXPECT_EQ(s.auto_indent_offset, 0); }},
      {"disallow start",
       Execute_textDisallowStart,
       {L"textDisallowStart", L"\"、。\""},
       ok,
       [](const sTextbox& s) {
         EXPECT_EQ(s.disallow_start_chars, (std::set<wchar_t>{L'、', L'。'}));
       }},
      {"disallow end by name",
       Execute_textDisallowEnd,
       {L"textDisallowEnd", L"box", L"「"},
       ok,
       [](const sTextbox& s) { EXPECT_EQ(s.disallow_end_chars, (std::set<wchar_t>{L'「'})); }},
      {"extra spacing",
       Execute_textExtraSpacing,
       {L"textExtraSpacing", L"2", L"5"},
       ok,
       [](const sTextbox& s) {
         EXPECT_EQ(s.extra_spacing, (CoreMath::Vector2<int>{2, 5}));
       }},
      {"extra spacing not a number",
       Execute_textExtraSpacing,
       {L"textExtraSpacing", L"2", L"x"},
       invalid,
       [](const sTextbox& s) {
         EXPECT_EQ(s.extra_spacing, (CoreMath::Vector2<int>{2, 5}));
       }},
      {"direction other word",
       Execute_textDir,
       {L"textDir", L"sideways"},
       ok,
       [](const sTextbox& s) { EXPECT_FALSE(s.textVertical); }},
      {"alignment middle",
       Execute_textAlignment,
       {L"textAlignment", L"middle"},
       ok,
       [](const sTextbox& s) { EXPECT_EQ(s.textAlignment, 1); }},
      {"alignment by name",
       Execute_textAlignment,
       {L"textAlignment", L"box", L"right"},
       ok,
       [](const sTextbox& s) { EXPECT_EQ(s.textAlignment, 2); }},
      {"alignment other word",
       Execute_textAlignment,
       {L"textAlignment", L"centre"},
       invalid,
       [](const sTextbox& s) { EXPECT_EQ(s.textAlignment, 2); }},
      {"wait icon",
       Execute_textWaitIcon,
       {L"textWaitIcon", L"1", L"icon.png", L"10.7", L"-3.2"},
       ok,
       [](const sTextbox& s) {
         ASSERT_FALSE(s.waitIcons.empty());
         EXPECT_EQ(s.waitIcons[0].position_type, 1);
         EXPECT_EQ(s.waitIcons[0].offset, (CoreMath::Vector2<float>{10, -4}));
         EXPECT_TRUE(s.waitIcons[0].icon);
       }},
      {"wait icon position not a number",
       Execute_textWaitIcon,
       {L"textWaitIcon", L"icon.png", L"x", L"3"},
       invalid,
       [](const sTextbox& s) { EXPECT_EQ(s.waitIcons[0].position_type, 1); }},
      {"wait icon missing image",
       Execute_textWaitIcon,
       {L"textWaitIcon", L"none.png", L"0", L"0"},
       CommandResult::failure_no_error,
       [](const sTextbox&) {}},
      {"flow",
       Execute_textFlowEffect,
       {L"textFlowEffect", L"4"},
       ok,
       [](const sTextbox& s) { EXPECT_EQ(s.textFlowStrength, 4); }},
      {"flow negative",
       Execute_textFlowEffect,
       {L"textFlowEffect", L"-1"},
       CommandResult::failure_error_handled,
       [](const sTextbox& s) { EXPECT_EQ(s.textFlowStrength, 4); }},
      {"repeat",
       Execute_textRepeat,
       {L"textRepeat", L"box", L"true"},
       ok,
       [](const sTextbox& s) { EXPECT_TRUE(s.textRepeat); }},
      {"read alpha",
       Execute_textReadAlpha,
       {L"textReadAlpha", L"128", L"500"},
       ok,
       [](const sTextbox& s) {
         EXPECT_EQ(s.read_transition_dest_alpha, 128);
         EXPECT_EQ(s.read_transition_ms, 500);
       }},
      {"read alpha by name",
       Execute_textReadAlpha,
       {L"textReadAlpha", L"b.x", L"0"},
       ok,
       [](const sTextbox& s) {
         EXPECT_EQ(s.read_transition_dest_alpha, 0);
         EXPECT_EQ(s.read_transition_ms, 0);
       }},
      {"read alpha without number",
       Execute_textReadAlpha,
       {L"textReadAlpha", L"box", L"all"},
       invalid,
       [](const sTextbox& s) { EXPECT_EQ(s.read_transition_dest_alpha, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(c.handler(Args(c.tokens)), c.result);
    c.check(State());
  }
}

// The commands that act on the shown text itself: pop, clear and showing it again.
TEST_F(TextStyleCommandTest, PopClearAndRedisplayActOnTheShownText) {
  Line(L"abcd");
  Run(NCommands::Execute_textPop, {L"textPop", L"3"});
  EXPECT_EQ(State().getString(), L"a");
  EXPECT_EQ(Faces().size(), 1u);
  Run(NCommands::Execute_textPop, {L"textPop", L"0"});
  EXPECT_EQ(State().getString(), L"a");
  Run(NCommands::Execute_textPop, {L"textPop", L"box", L"99999999"});
  EXPECT_EQ(State().getString(), L"");
  EXPECT_TRUE(Faces().empty());
  Run(NCommands::Execute_textPop, {L"textPop", L"x"}, CommandResult::failure_invalid_tokens);

  // Only the named boxes are cleared; without a name only the dialogue box.
  ASSERT_EQ(NCommands::Execute_textbox(
                Args({L"textbox", L"other", L"0", L"0", L"0", L"100", L"40", kFont, L"20", L"\"kept\""})),
            CommandResult::success);
  Line(L"abc");
  Run(NCommands::Execute_textClear, {L"textClear"});
  EXPECT_EQ(State().getString(), L"");
  EXPECT_EQ(Find(L"other")->GetState().getString(), L"kept");
  Line(L"abc");
  Run(NCommands::Execute_textClear, {L"textClear", L"o.*"});
  EXPECT_EQ(State().getString(), L"abc");
  EXPECT_EQ(Find(L"other")->GetState().getString(), L"");

  // The reveal starts again from the first letter.
  box->FinishTextDisplay();
  Run(NCommands::Execute_textRedisplay, {L"textRedisplay"});
  EXPECT_TRUE(box->IsDisplayingText());
  EXPECT_EQ(box->GetRevealStartIdx(), 0);
  // A name that matches nothing changes nothing and succeeds.
  Run(NCommands::Execute_textRedisplay, {L"textRedisplay", L"nobody"});
}

// Without a name only later text takes the style; with the name the glyphs shown take it too, as drawn.
TEST_F(TextStyleCommandTest, NamedBoxesRestyleTheShownGlyphs) {
  Run(NCommands::Execute_textShadow, {L"textShadow", L"box", L"0"});
  Run(NCommands::Execute_textColour, {L"textColour", L"255", L"0", L"0"});
  Line(L"名名");
  const int red = Count(Draw(), kRed);
  ASSERT_GT(red, 40);

  Run(NCommands::Execute_textColour, {L"textColour", L"0", L"0", L"255"});
  EXPECT_EQ(Count(Draw(), kRed), red);
  Run(NCommands::Execute_textColour, {L"textColour", L"box", L"0", L"255", L"0"});
  Pixels pixels = Draw();
  EXPECT_EQ(Count(pixels, kRed), 0);
  EXPECT_EQ(Count(pixels, kGreen), red);

  // A yellow shadow of thickness 1 moved by (3, 3) shows beside the glyphs; shadow 0 takes it away again.
  Run(NCommands::Execute_textShadow, {L"textShadow", L"box", L"1", L"1", L"#FFFF00", L"3", L"3"});
  pixels = Draw();
  EXPECT_GT(Count(pixels, kYellow), 20);
  EXPECT_EQ(Count(pixels, kGreen), red);
  Run(NCommands::Execute_textShadow, {L"textShadow", L"box", L"0"});
  EXPECT_EQ(Count(Draw(), kYellow), 0);

  // Italic only keeps the bit: the glyphs draw as before. Bold draws heavier glyphs.
  Run(NCommands::Execute_textItalic, {L"textItalic", L"box", L"true"});
  for (const NFace* face : Faces()) EXPECT_EQ(face->GetBuffer().getStyle(), FaceStyle::Italic);
  EXPECT_EQ(Count(Draw(), kGreen), red);
  Run(NCommands::Execute_textBold, {L"textBold", L"box", L"true"});
  EXPECT_GT(Count(Draw(), kGreen), red);
  Run(NCommands::Execute_textBold, {L"textBold", L"box", L"false"});

  // A new size lays the text out again in the box's style (the named colour reached the box too), larger.
  Run(NCommands::Execute_textSize, {L"textSize", L"box", L"40"});
  EXPECT_EQ(State().getString(), L"名名");
  for (const NFace* face : Faces()) EXPECT_EQ(face->GetBuffer().getCharacterSize(), 40);
  pixels = Draw();
  EXPECT_EQ(Count(pixels, kBlue), 0);
  EXPECT_GT(Count(pixels, kGreen), 3 * red);

  // A new font reaches every shown glyph.
  const tstring serif = NConstants::test_data_absolute_directory + L"KozMinPro-Light_0.otf";
  Run(NCommands::Execute_textFont, {L"textFont", L"box", serif});
  for (const NFace* face : Faces())
    EXPECT_EQ(NHelper::s2ws(face->GetBuffer().getFont()->getFilepathFromQorRoot()), serif);
  Run(NCommands::Execute_textFont, {L"textFont", L"missing.otf"}, CommandResult::failure_error_handled);
}

// Alignment moves the shown line along the box; a vertical box lays its letters out top to bottom; a text with
// angle brackets and backslashes survives being laid out again.
TEST_F(TextStyleCommandTest, LayoutFollowsAlignmentAndDirection) {
  Line(L"名");
  const auto first_x = [&] { return Faces().front()->GetTransform().GetPositionXY().x; };
  const float left = first_x();
  Run(NCommands::Execute_textAlignment, {L"textAlignment", L"box", L"middle"});
  const float middle = first_x();
  Run(NCommands::Execute_textAlignment, {L"textAlignment", L"right"});
  const float right = first_x();
  EXPECT_NEAR(middle - left, (right - left) / 2, 1.0f);
  EXPECT_GT(right - left, 100.0f);
  Run(NCommands::Execute_textAlignment, {L"textAlignment", L"left"});
  EXPECT_EQ(first_x(), left);

  Line(L"名名名");
  Run(NCommands::Execute_textDir, {L"textDir", L"box", L"vertical"});
  ASSERT_TRUE(State().textVertical);
  std::vector<NFace*> faces = Faces();
  ASSERT_EQ(faces.size(), 3u);
  for (size_t i = 1; i < faces.size(); ++i) {
    const CoreMath::Vector2<float> before = faces[i - 1]->GetTransform().GetPositionXY();
    const CoreMath::Vector2<float> at = faces[i]->GetTransform().GetPositionXY();
    EXPECT_EQ(at.x, before.x);
    EXPECT_GT(at.y, before.y + 15.0f);
  }
  Run(NCommands::Execute_textDir, {L"textDir", L"box", L"horizontal"});
  faces = Faces();
  EXPECT_GT(faces[1]->GetTransform().GetPositionXY().x, faces[0]->GetTransform().GetPositionXY().x + 15.0f);

  ParseInfo info;
  info.line = L"\"a \\<b\\> \\\\d";
  ASSERT_EQ(NCommands::Execute_line(info), CommandResult::success);
  ASSERT_EQ(State().getString(), L"a <b> \\d");
  Run(NCommands::Execute_textExtraSpacing, {L"textExtraSpacing", L"box", L"1", L"0"});
  EXPECT_EQ(State().getString(), L"a <b> \\d");
  EXPECT_EQ(Faces().size(), 8u);
}

// The backlog's formatting box takes no indent; the other targets of the same line do.
TEST_F(TextStyleCommandTest, BacklogBoxRefusesIndents) {
  CoreHelper::Entities().pBacklog = std::make_shared<NBacklog>();
  ASSERT_EQ(NCommands::Execute_textbox(Args({L"textbox", L"log_box", L"0", L"0", L"0", L"800", L"600", kFont, L"20"})),
            CommandResult::success);
  const std::shared_ptr<NTextbox> log_box = Find(L"log_box");
  ASSERT_TRUE(log_box);
  ASSERT_TRUE(CoreHelper::Entities().pBacklog->setTextbox(log_box));
  const std::shared_ptr<NTextbox> formatting = CoreHelper::Entities().pBacklog->GetFormattingTextbox();
  ASSERT_TRUE(formatting);
  corvane_test::ConsoleLog log;
  Run(NCommands::Execute_textIndent, {L"textIndent", L".*box", L"7"});
  EXPECT_TRUE(log.Took("cannot apply textAutoIndent to backlog textbox"));
  EXPECT_EQ(formatting->GetState().auto_indent_offset, 0);
  EXPECT_EQ(State().auto_indent_offset, 7);
  Run(NCommands::Execute_textAutoIndent, {L"textAutoIndent", L".*box", L"\"「\"", L"1"});
  EXPECT_TRUE(formatting->GetState().auto_indent_chars.empty());
  EXPECT_EQ(State().auto_indent_offset_extra, 1);
  CoreHelper::Entities().pBacklog.reset();
}

// Moving back to an earlier script line shows the earlier look, glyphs included; the line of the change keeps it.
TEST_F(TextStyleCommandTest, EarlierLinesKeepTheirLook) {
  CoreHelper::CoreVars().gameplaymode = false;
  Parser& main = CParserMgr::GetInstance().MainParser();
  main.GetData().readlineno = 100;
  Run(NCommands::Execute_textColour, {L"textColour", L"255", L"0", L"0"});
  Line(L"名名");
  main.GetData().readlineno = 105;
  Run(NCommands::Execute_textColour, {L"textColour", L"box", L"0", L"255", L"0"});
  Run(NCommands::Execute_textBold, {L"textBold", L"box", L"true"});
  for (const NFace* face : Faces()) {
    EXPECT_EQ(face->GetBuffer().getFillColor(), (CoreMath::Colour{0, 255, 0, 255}));
    EXPECT_EQ(face->GetBuffer().getStyle(), FaceStyle::Bold);
  }
  main.GetData().readlineno = 103;
  EXPECT_EQ(State().faceStyle.getFillColor(), (CoreMath::Colour{255, 0, 0, 255}));
  for (const NFace* face : Faces()) {
    EXPECT_EQ(face->GetBuffer().getFillColor(), (CoreMath::Colour{255, 0, 0, 255}));
    EXPECT_EQ(face->GetBuffer().getStyle(), FaceStyle::Regular);
  }
}

// ---- reading modes ----

// Periods in front of a dialogue line are blank lines above its text, as many as the box (two lines tall here) has
// room for: the text itself is never pushed out of the box by them, and it is drawn.
TEST_F(TextStyleCommandTest, LeadingPeriodsGiveBlankLinesTheBoxHasRoomFor) {
  struct Case {
    const wchar_t* line;
    const wchar_t* shown;
  };
  const std::vector<Case> cases = {
      {L"..名\\n名", L"名\n名"},
      {L"..名", L"\n名"},
      {L".名", L"\n名"},
      // Too tall by itself: shown from its start, cut where the box is full.
      {L"...名\\n名\\n名", L"名\n名\n"},
      {L"名\\n名", L"名\n名"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.line));
    Line(c.line);
    EXPECT_EQ(State().getString(), c.shown);
    EXPECT_GT(Count(Draw(), {255, 255, 255, 255}), 40) << "the text is drawn";
  }
  // A box without a height keeps every blank line.
  box->ChangeState(NStateGetMethod::PUSH).height = 0;
  Line(L"..名\\n名");
  EXPECT_EQ(State().getString(), L"\n\n名\n名");
}

// A line that fails on its markup keeps the letters before the error on screen and still waits for the player.
TEST_F(TextStyleCommandTest, MarkupErrorKeepsTheShownLettersAndTheWait) {
  CoreHelper::SysVars().textAutoWait.PushNewVal(kTextWaitMarkedOnly);
  ParseInfo info;
  info.line = L"\"名名<textFont missing.otf>名</>\\w";
  CParserMgr::GetInstance().CurParser().setParserState(ParserState::PARSE_CONT);
  EXPECT_EQ(NCommands::Execute_line(info), CommandResult::failure_error_handled);
  EXPECT_EQ(State().getString(), L"名名");
  EXPECT_GT(Count(Draw(), {255, 255, 255, 255}), 40);
  EXPECT_FALSE(box->IsDisplayingText());
  EXPECT_EQ(CParserMgr::GetInstance().CurParser().getParserState(), ParserState::PARSE_FIN);
}

// Markup that names no style, and text cut where the box is full, are logged once for the line: not again when
// the same text is laid out again nor while it is drawn frame after frame.
TEST_F(TextStyleCommandTest, IgnoredMarkupAndCutTextAreLoggedOncePerLine) {
  struct Case {
    const wchar_t* line;
    const char* logged;  // nullptr: nothing
  };
  const std::vector<Case> cases = {
      {L"<colour 255 0 0>名</> <size 40>名</>", "markup '<colour 255 0 0>' names no style and is ignored"},
      {L"名 < 名 and 名 > 名", "markup '< 名 and 名 >' names no style and is ignored"},
      {L"<textSize 1 2 3>名</>", "markup '<textSize 1 2 3>' names no style"},
      {L"名\\n名\\n名", "text box 'box' (140 x 60) is full: the rest of its text is cut"},
      {L"<textColour 255 0 0>名</>\\n<ruby yeah>名</>", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.line));
    corvane_test::ConsoleLog log;
    Line(c.line);
    const std::string first = log.Take();
    if (c.logged) {
      const size_t at = first.find(c.logged);
      EXPECT_NE(at, std::string::npos) << first;
      EXPECT_EQ(first.find(c.logged, at + 1), std::string::npos) << "once: " << first;
    } else {
      EXPECT_EQ(first.find("names no style"), std::string::npos) << first;
      EXPECT_EQ(first.find("is full"), std::string::npos) << first;
    }
    // Drawn frame after frame and laid out again: not logged again.
    for (int frame = 0; frame < 3; ++frame) box->Render();
    tstring prepared = c.line;
    NCommands::PrepareLineText(prepared);
    ASSERT_TRUE(box->PushText(prepared, true, true));
    const std::string again = log.Take();
    EXPECT_EQ(again.find("names no style"), std::string::npos) << again;
    EXPECT_EQ(again.find("is full"), std::string::npos) << again;
  }
}

class ReadingModeTest : public TextStyleCommandTest {
 protected:
  void SetUp() override {
    TextStyleCommandTest::SetUp();
    if (HasFatalFailure()) return;
    CTimeMgr::DestroyInstance();
    CTimeMgr::SetInstance(std::make_unique<qortests::CTimeMgr>([this] { return now; }));
    main = &CParserMgr::GetInstance().MainParser();
    main->GetData().readline_tracker = {{1, 10}};
    At(3);
  }
  void TearDown() override {
    CoreHelper::SetTextReadMethod(TextReadMethod::normal);
    TextStyleCommandTest::TearDown();
  }
  void At(int32_t line) { main->GetData().readlineno = line; }
  static bool Var(const tstring& name) {
    const VNVarTable& vars = CoreHelper::SysVars().user_vars.getCurVal().el;
    const auto found = vars.find(name);
    return found != vars.end() && found->second.GetBool();
  }
  static TextReadMethod Method() { return CoreHelper::GetTextReadMethod(); }

  Parser* main = nullptr;
  CTimeMgr::TimePoint now = 1000 * kMs;
};

// Read version 0 lets auto and skip exclude each other, version 1 lets both be on; forced normal reading wins.
TEST_F(ReadingModeTest, AutoAndSkipFollowTheRuleSet) {
  Run(NCommands::Execute_textReadSkip, {L"textReadSkip", L"true"});
  EXPECT_TRUE(Var(L"vn_sysTextSkipOn"));
  EXPECT_EQ(Method(), TextReadMethod::read_skip);
  Run(NCommands::Execute_textReadAuto, {L"textReadAuto", L"true"});
  EXPECT_TRUE(Var(L"vn_sysTextAutoOn"));
  EXPECT_FALSE(Var(L"vn_sysTextSkipOn"));
  EXPECT_EQ(Method(), TextReadMethod::read_continue);
  Run(NCommands::Execute_textReadSkip, {L"textReadSkip", L"true"});
  EXPECT_FALSE(Var(L"vn_sysTextAutoOn"));

  struct Version {
    const wchar_t* token;
    CommandResult result;
  };
  for (const Version& v :
       {Version{L"2", CommandResult::failure_invalid_tokens}, Version{L"-1", CommandResult::failure_invalid_tokens},
        Version{L"one", CommandResult::failure_invalid_tokens}, Version{L"1.9", CommandResult::success}}) {
    SCOPED_TRACE(NHelper::ws2s(v.token));
    Run(NCommands::Execute_textReadVersion, {L"textReadVersion", v.token}, v.result);
  }
  EXPECT_EQ(CoreHelper::SysVars().user_vars.getCurVal().el.at(L"vn_sysTextReadVersion").GetNumber(), 1.0);
  Run(NCommands::Execute_textReadAuto, {L"textReadAuto", L"true"});
  EXPECT_TRUE(Var(L"vn_sysTextAutoOn"));
  EXPECT_TRUE(Var(L"vn_sysTextSkipOn"));
  EXPECT_EQ(Method(), TextReadMethod::read_skip);

  Run(NCommands::Execute_textReadNormalForce, {L"textReadNormalForce", L"true"});
  EXPECT_EQ(Method(), TextReadMethod::normal);
  Run(NCommands::Execute_textReadSkip, {L"textReadSkip", L"true"});
  EXPECT_EQ(Method(), TextReadMethod::normal);
  Run(NCommands::Execute_textReadNormalForce, {L"textReadNormalForce", L"false"});
  EXPECT_EQ(Method(), TextReadMethod::read_skip);

  Run(NCommands::Execute_textReadNormal, {L"textReadNormal"});
  EXPECT_EQ(Method(), TextReadMethod::normal);
  EXPECT_FALSE(Var(L"vn_sysTextAutoOn"));
  EXPECT_FALSE(Var(L"vn_sysTextSkipOn"));
  Run(NCommands::Execute_textReadAuto, {L"textReadAuto", L"maybe"}, CommandResult::failure_invalid_tokens);
}

// Skipping stops at unread text with skip method 1 (and, under version 0, drops the request); with skip method 0
// it goes on through unread text. The player's layer lets a skipping parser read on only past read lines.
TEST_F(ReadingModeTest, SkipModeSkipsReadTextOnlyUnlessSetToSkipOn) {
  Line(L"名");
  box->FinishTextDisplay();
  CVNLayerMgr& layer = CVNLayerMgr::GetInstance();

  // A read line: the waiting parser reads on.
  Run(NCommands::Execute_textReadSkip, {L"textReadSkip", L"true"});
  main->setParserState(ParserState::PARSE_FIN);
  layer.ApplyTextreadMethod();
  EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);

  // An unread line: skipping ends there with its log line.
  At(20);
  corvane_test::ConsoleLog log;
  Run(NCommands::Execute_textReadSkip, {L"textReadSkip", L"true"});
  EXPECT_TRUE(log.Took("skip fin. out of range (skipmode:1"));
  EXPECT_EQ(Method(), TextReadMethod::normal);
  EXPECT_FALSE(Var(L"vn_sysTextSkipOn"));
  main->setParserState(ParserState::PARSE_FIN);
  layer.ApplyTextreadMethod();
  EXPECT_EQ(main->getParserState(), ParserState::PARSE_FIN);

  // Skip method 0 skips on through unread text.
  CoreHelper::SysVars().sysTextSkipMethod = 0;
  At(30);
  Run(NCommands::Execute_textReadSkip, {L"textReadSkip", L"true"});
  EXPECT_EQ(Method(), TextReadMethod::read_skip);
  layer.ApplyTextreadMethod();
  EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
}

// Auto reading holds a finished line for the system's auto wait, then reads on.
TEST_F(ReadingModeTest, AutoReadingGoesOnAfterItsWait) {
  CoreHelper::SysVars().user_vars.getCurValToModify().el[L"vn_sysAutoWait"] = VNVar(300.0f, VNVarRange::SYSTEM);
  Line(L"名");
  box->FinishTextDisplay();
  Run(NCommands::Execute_textReadAuto, {L"textReadAuto", L"true"});
  ASSERT_EQ(Method(), TextReadMethod::read_continue);
  main->setParserState(ParserState::PARSE_FIN);
  CVNLayerMgr& layer = CVNLayerMgr::GetInstance();
  for (const int64_t ms : {0, 150, 299}) {
    now = (1000 + ms) * kMs;
    layer.ApplyTextreadMethod();
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_FIN) << ms;
  }
  now = 1301 * kMs;
  layer.ApplyTextreadMethod();
  EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);

  // Back to normal reading: a finished line waits for the click.
  Run(NCommands::Execute_textReadAuto, {L"textReadAuto", L"false"});
  main->setParserState(ParserState::PARSE_FIN);
  now += 5000 * kMs;
  layer.ApplyTextreadMethod();
  EXPECT_EQ(main->getParserState(), ParserState::PARSE_FIN);
}

// While editing the reading switches are refused and change nothing; the stored settings are taken in any mode.
TEST_F(ReadingModeTest, EditingRefusesTheReadingSwitches) {
  CoreHelper::CoreVars().gameplaymode = false;
  const std::vector<std::pair<Handler, std::vector<tstring>>> switches = {
      {NCommands::Execute_textReadAuto, {L"textReadAuto", L"true"}},
      {NCommands::Execute_textReadSkip, {L"textReadSkip", L"true"}},
      {NCommands::Execute_textReadNormal, {L"textReadNormal"}},
      {NCommands::Execute_textReadNormalForce, {L"textReadNormalForce", L"true"}},
      {NCommands::Execute_textReadVersion, {L"textReadVersion", L"1"}},
      {NCommands::Execute_textSkipMode, {L"textSkipMode", L"0"}},
  };
  for (const auto& [handler, tokens] : switches) {
    SCOPED_TRACE(NHelper::ws2s(tokens[0]));
    Run(handler, tokens, CommandResult::failure_play_mode_only);
  }
  EXPECT_FALSE(Var(L"vn_sysTextAutoOn"));
  EXPECT_FALSE(Var(L"vn_sysTextSkipOn"));
  EXPECT_EQ(CoreHelper::SysVars().sysTextSkipMethod, 1);

  SysVars& sysvars = CoreHelper::SysVars();
  Run(NCommands::Execute_textAutoWait, {L"textAutoWait", L"2"});
  EXPECT_EQ(sysvars.textAutoWait.getCurVal(), 2);
  Run(NCommands::Execute_textAutoWait, {L"textAutoWait", L"often"}, CommandResult::failure_invalid_tokens);
  Run(NCommands::Execute_textAutoNewline, {L"textAutoNewline", L"true"});
  EXPECT_TRUE(sysvars.textAutoNewline.getCurVal());
  Run(NCommands::Execute_textAutoNewline, {L"textAutoNewline", L"1"}, CommandResult::failure_invalid_tokens);
  Run(NCommands::Execute_restoreReadOnContinue, {L"restoreReadOnContinue", L"false"});
  EXPECT_FALSE(sysvars.restoreReadOnContinue.getCurVal());
}

// The skip method goes into the settings file in the write folder, and the next start reads it back.
TEST_F(ReadingModeTest, SkipModeIsKeptInTheSettingsFile) {
  // The settings as they were are written back afterwards, so later checks read the project's own settings.
  struct RestoreSettings {
    pugi::xml_document original;
    ~RestoreSettings() { EXPECT_TRUE(NHelperXML::SaveConfigFile(original)); }
  } restore;
  ASSERT_TRUE(NHelperXML::LoadConfigFile(restore.original));
  Run(NCommands::Execute_textSkipMode, {L"textSkipMode", L"0"});
  SysVars& sysvars = CoreHelper::SysVars();
  EXPECT_EQ(sysvars.sysTextSkipMethod, 0);
  EXPECT_EQ(sysvars.user_vars.getCurVal().el.at(L"vn_sysTextSkipMethod").GetNumber(), 0.0);
  pugi::xml_document written;
  ASSERT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(written, L"settings.xml") ||
              NHelperXML::LoadFile_FromWriteDirectory(written, NConstants::config_directory + L"settings.xml"));
  EXPECT_EQ(written.child("Ferrowin").child("GameSettings").attribute("vn_sysTextSkipMethod").as_int(-5), 0);

  // A fresh start takes the stored value.
  sysvars.sysTextSkipMethod = 1;
  ASSERT_TRUE(CVNLayerMgr::GetInstance().LoadSettings());
  EXPECT_EQ(CoreHelper::SysVars().sysTextSkipMethod, 0);
  Run(NCommands::Execute_textSkipMode, {L"textSkipMode", L"1"});
  Run(NCommands::Execute_textSkipMode, {L"textSkipMode", L"x"}, CommandResult::failure_invalid_tokens);
  CoreHelper::SysVars().sysTextSkipMethod = 0;
  ASSERT_TRUE(CVNLayerMgr::GetInstance().LoadSettings());
  EXPECT_EQ(CoreHelper::SysVars().sysTextSkipMethod, 1);
}

}  // namespace
