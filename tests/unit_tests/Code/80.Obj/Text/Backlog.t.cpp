// Checks of the backlog: entries with the new-page prefix and the speaker, continuations, voices attached to
// their lines, refusals, scrolling past both ends with the view shown in the formatting box, scroll ratios, the
// visible voices, set-up failures, the per-frame pass, and the backlog commands.
#include "80.Obj/Text/Backlog/Backlog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/Sprite/Basic/Sprite.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "80.Obj/UI/Button/NButton.h"
#include "81.Components/Transform/Transform.h"
#include "87.CmdHandlers/CmdHandlerText.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "89.Misc/Helper.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using namespace qor;
using Lines = std::vector<tstring>;

// The check font at size 32 has a line size of 48: a box 150 high shows three lines.
constexpr int kViewLines = 3;

class BacklogTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    CoreHelper::CoreVars().gameplaymode = true;
    std::shared_ptr<NStream> font = ::CStreamLoadMgr::GetInstance().get_stream(
        L"/test_data/KozMinPro-Light_0.otf", StreamLifetime::temporary, ::CStreamLoadMgr::GetPath::read_data_dir);
    ASSERT_TRUE(font);
    CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Fonts/Koz.otf", font->getData());
    // The voice buttons' picture, 150 x 150.
    std::shared_ptr<NStream> picture = ::CStreamLoadMgr::GetInstance().get_stream(
        L"/test_data/icon_small.png", StreamLifetime::temporary, ::CStreamLoadMgr::GetPath::read_data_dir);
    ASSERT_TRUE(picture);
    CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Images/voice.png", picture->getData());
    CoreHelper::Entities().pBacklog = std::make_shared<NBacklog>();
    box = MakeBox(L"logbox", 48 * kViewLines + 6);
    ASSERT_TRUE(box);
    ASSERT_TRUE(Backlog().setTextbox(box));
    ASSERT_TRUE(Backlog().Init(Res()));
  }
  void TearDown() override {
    CoreHelper::Entities().pBacklog.reset();
    ObjCreationFixture::TearDown();
  }

  static std::shared_ptr<NTextbox> MakeBox(const tstring& name, int height, bool with_font = true) {
    auto made = std::make_shared<NTextbox>(NType::textbox, name);
    sTextbox& state = made->ChangeStateInPlace();
    if (with_font && !state.loadFontFromFile(L"Koz.otf")) return nullptr;
    state.faceStyle.setCharSize(32);
    state.SetSize(4000, height);
    if (!CObjMgr::GetInstance().AddToEntities(made)) return nullptr;
    return made;
  }
  static UIBasicRes Res() {
    UIBasicRes res;
    res.image_untouched = res.image_touched = res.image_clicked = L"voice.png";
    return res;
  }
  static NBacklog& Backlog() { return *CoreHelper::Entities().pBacklog; }
  static SysVars& Sys() { return CoreHelper::SysVars(); }
  static ParseInfo Args(std::vector<tstring> tokens) {
    ParseInfo info;
    info.tokens = std::move(tokens);
    return info;
  }
  static void PushLines(int count) {
    for (int i = 0; i < count; ++i) ASSERT_TRUE(Backlog().pushNewLine(L"l" + std::to_wstring(i), i == 0));
  }
  static void AddNewlines(int count) {
    for (int i = 1; i < count; ++i) ASSERT_TRUE(Backlog().pushNewLine(L"\nl" + std::to_wstring(i), false));
  }
  const tstring& Shown() { return box->GetState().getString(); }

  std::shared_ptr<NTextbox> box;
};

// Entries and continuations with their settings, each on an empty backlog: the display lines kept.
TEST_F(BacklogTest, LinesKept) {
  struct Push {
    tstring text;
    bool new_entry;
  };
  struct Case {
    const char* label;
    tstring speaker;
    tstring prefix;
    std::vector<Push> pushes;
    Lines lines;
  };
  const std::vector<Case> cases = {
      {"speaker right before the word", L"A", L"", {{L"word", true}}, {L"Aword"}},
      {"prefix only between entries", L"", L"\\n", {{L"one", true}, {L"two", true}}, {L"one", L"two"}},
      {"prefix and speaker", L"B: ", L"\\n--\\n", {{L"one", true}, {L"two", true}}, {L"B: one", L"--", L"B: two"}},
      {"continuation on the last line", L"S", L"\\n", {{L"a", true}, {L"b", false}, {L"\nc", false}}, {L"Sab", L"c"}},
      {"line feeds split lines", L"", L"", {{L"x\ny\n", true}}, {L"x", L"y", L""}},
      {"empty text stores nothing", L"S", L"", {{L"", true}}, {}},
      {"markup is plain text in the backlog", L"", L"", {{L"a <textSize 40>b</> c", true}}, {L"a <textSize 40>b</> c"}},
      {"more lines than the view",
       L"",
       L"\\n",
       {{L"1", true}, {L"2", true}, {L"3", true}, {L"4", true}, {L"5", true}},
       {L"1", L"2", L"3", L"4", L"5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Backlog().ClearLines();
    Sys().backlog_current_speaker.PushNewVal(c.speaker);
    Sys().backlog_new_page_prefix.PushNewVal(c.prefix);
    for (const Push& push : c.pushes) EXPECT_TRUE(Backlog().pushNewLine(push.text, push.new_entry));
    EXPECT_EQ(Backlog().GetLines(), c.lines);
  }
}

TEST_F(BacklogTest, WhenNothingIsStored) {
  corvane_test::ConsoleLog log;
  Backlog().SetAddLines(false);
  Backlog().pushVoice(L"v.ogg");
  EXPECT_TRUE(Backlog().pushNewLine(L"kept out", true));
  EXPECT_TRUE(Backlog().GetLines().empty());
  EXPECT_EQ(Backlog().GetPendingVoices().size(), 1u);  // the voice waits for a stored line
  Backlog().SetAddLines(true);

  Backlog().setShowing(true);
  EXPECT_FALSE(Backlog().pushNewLine(L"while showing", true));
  EXPECT_TRUE(log.Took("attempting to log to backlog when backlog showing. likely you faded it out."));
  Backlog().setShowing(false);

  CoreHelper::CoreVars().gameplaymode = false;
  EXPECT_TRUE(Backlog().pushNewLine(L"editing", true));
  EXPECT_TRUE(Backlog().GetLines().empty());
}

TEST_F(BacklogTest, VoicesAttachToTheirLines) {
  corvane_test::ConsoleLog log;
  Sys().backlog_new_page_prefix.PushNewVal(L"\\n");
  // Two voices before one line: the older goes with it, the newer waits.
  Backlog().pushVoice(L"a.ogg");
  Backlog().pushVoice(L"b.ogg");
  ASSERT_TRUE(Backlog().pushNewLine(L"first", true));
  EXPECT_EQ(Backlog().GetLineVoices(), (std::map<int, tstring>{{0, L"a.ogg"}}));
  // The prefix's line feed puts the next entry, and its voice, on line 1.
  ASSERT_TRUE(Backlog().pushNewLine(L"second", true));
  EXPECT_EQ(Backlog().GetLineVoices(), (std::map<int, tstring>{{0, L"a.ogg"}, {1, L"b.ogg"}}));
  // A continuation's voice goes to the line its leading line feeds reach.
  Backlog().pushVoice(L"c.ogg");
  ASSERT_TRUE(Backlog().pushNewLine(L"\n\nthird", false));
  EXPECT_EQ(Backlog().GetLineVoices().at(3), L"c.ogg");
  // A voice for a line that has one: refused, voice and text dropped.
  Backlog().pushVoice(L"d.ogg");
  EXPECT_FALSE(Backlog().pushNewLine(L" more", false));
  EXPECT_TRUE(log.Took("backlog voice already exists at line: 3"));
  EXPECT_TRUE(Backlog().GetPendingVoices().empty());
  EXPECT_EQ(Backlog().GetLines(), (Lines{L"first", L"second", L"", L"third"}));
}

// Scrolling a backlog of six lines with a view of three: what the formatting box shows after each step.
TEST_F(BacklogTest, ScrollPastBothEnds) {
  PushLines(1);
  AddNewlines(6);
  ASSERT_EQ(Backlog().GetLines().size(), 6u);
  ASSERT_EQ(Backlog().GetMaxLinesToDisplayInView(), kViewLines);
  Parser& parser = CParserMgr::GetInstance().CurParser();
  parser.setParserState(ParserState::WAIT_CMDFIN);

  struct Step {
    int delta;
    bool close_at_end;
    bool showing;
    int bottom;
    const wchar_t* shown;
    float ratio;
  };
  const std::vector<Step> steps = {
      {-1, true, true, 5, L"l3\nl4\nl5", 1.0f},  // the first step up opens at the newest lines
      {-1, true, true, 4, L"l2\nl3\nl4", 2.0f / 3.0f},
      {-10, true, true, 2, L"l0\nl1\nl2", 0.0f},  // past the top: the oldest lines
      {2, false, true, 4, L"l2\nl3\nl4", 2.0f / 3.0f},
      {3, false, true, 7, L"l5", 1.0f},  // past the newest line without closing: fewer lines
      {1, true, false, 8, L"", 1.0f},    // and with closing: hidden
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.delta);
    Backlog().scrollBacklog(step.delta, step.close_at_end);
    EXPECT_EQ(Sys().backlogShowing.getCurVal(), step.showing);
    EXPECT_EQ(Backlog().GetBottomLine(), step.bottom);
    if (step.showing) {
      EXPECT_EQ(Shown(), step.shown);
    }
    EXPECT_FLOAT_EQ(Backlog().getScrollRatio(), step.ratio);
    EXPECT_EQ(box->GetState().displayActive, step.showing);
  }
  EXPECT_EQ(parser.getParserState(), ParserState::PARSE_CONT);
  // The wrapping size is back after each view.
  EXPECT_EQ(box->GetState().width, 4000);

  // By ratio: 0 the oldest lines, 1 the newest.
  Backlog().scrollBacklog(-1, true);
  Backlog().setScrollRatio(0.0f);
  EXPECT_EQ(Shown(), L"l0\nl1\nl2");
  Backlog().setScrollRatio(1.0f);
  EXPECT_EQ(Shown(), L"l3\nl4\nl5");
  EXPECT_FLOAT_EQ(Backlog().getScrollRatio(), 1.0f);

  // A parser waiting for a click keeps waiting when the backlog closes.
  parser.setParserState(ParserState::PARSE_FIN);
  Backlog().scrollBacklog(5, true);
  EXPECT_EQ(parser.getParserState(), ParserState::PARSE_FIN);
}

TEST_F(BacklogTest, VisibleVoices) {
  PushLines(1);
  AddNewlines(6);
  Backlog().pushVoice(L"v4.ogg");
  ASSERT_TRUE(Backlog().pushNewLine(L"\n\nl6", false));  // its voice goes to line 7, two line feeds down
  struct Case {
    int scroll;
    int n;
    int line;
    const wchar_t* voice;
  };
  // Lines 0..7 with a voice at line 7; the view shows 5..7, then 4..6.
  const std::vector<Case> cases = {{-1, 0, 2, L"v4.ogg"}, {0, 1, -1, L""}, {-1, 0, -1, L""}};
  for (const Case& c : cases) {
    Backlog().scrollBacklog(c.scroll, true);
    const std::pair<int, tstring> voice = Backlog().getVisibleVoice(c.n);
    EXPECT_EQ(voice.first, c.line);
    EXPECT_EQ(voice.second, c.voice);
  }
}

TEST_F(BacklogTest, SetUpFailures) {
  corvane_test::ConsoleLog log;
  NBacklog fresh;
  EXPECT_FALSE(fresh.Init(Res()));
  EXPECT_TRUE(fresh.pushNewLine(L"no box yet", true));
  fresh.scrollBacklog(-1, true);
  EXPECT_TRUE(log.Took("attempting to scroll backlog when not initialised"));

  const std::shared_ptr<NTextbox> indented = MakeBox(L"indented", 100);
  indented->ChangeStateInPlace().auto_indent_chars.insert(L'「');
  EXPECT_FALSE(fresh.setTextbox(indented));
  EXPECT_TRUE(log.Took("cannot apply auto indent on backlog textbox"));
  EXPECT_EQ(indented->GetNType(), NType::textbox);

  ASSERT_TRUE(fresh.setTextbox(MakeBox(L"nofont", 100, false)));
  EXPECT_FALSE(fresh.Init(Res()));
  EXPECT_TRUE(log.Took("no font set"));

  const std::shared_ptr<NTextbox> flat = MakeBox(L"flat", 100);
  flat->ChangeStateInPlace().textLineSize = 0;
  ASSERT_TRUE(fresh.setTextbox(flat));
  EXPECT_FALSE(fresh.Init(Res()));
  EXPECT_EQ(fresh.GetMaxLinesToDisplayInView(), -1);

  ASSERT_TRUE(fresh.setTextbox(MakeBox(L"nores", 100)));
  EXPECT_FALSE(fresh.Init(UIBasicRes{}));
  EXPECT_TRUE(log.Took("button resources not set"));
  EXPECT_EQ(fresh.GetMaxLinesToDisplayInView(), 2);
}

TEST_F(BacklogTest, UpdatePass) {
  EXPECT_EQ(box->GetNType(), NType::sysBacklogTextbox);
  EXPECT_EQ(Sys().curBacklogUseTextboxName.getCurVal(), L"logbox");
  Sys().backlogShowing.PushNewVal(true);
  Backlog().Update();
  EXPECT_TRUE(box->GetState().displayActive);
  Sys().backlogShowing.PushNewVal(false);
  Backlog().Update();
  EXPECT_FALSE(box->GetState().displayActive);

  // A box that stops running is forgotten with the lines.
  PushLines(2);
  box->Destroy();
  Backlog().Update();
  EXPECT_FALSE(Backlog().GetFormattingTextbox());
  EXPECT_TRUE(Backlog().GetLines().empty());
  EXPECT_EQ(Sys().curBacklogUseTextboxName.getCurVal(), L"");

  // Editing forgets everything, pending voices included.
  Backlog().pushVoice(L"v.ogg");
  CoreHelper::CoreVars().gameplaymode = false;
  Backlog().Update();
  EXPECT_TRUE(Backlog().GetPendingVoices().empty());
}

TEST_F(BacklogTest, Commands) {
  corvane_test::ConsoleLog log;
  struct Case {
    const char* label;
    std::vector<tstring> tokens;
    std::function<CommandResult(const ParseInfo&)> handler;
    CommandResult result;
  };
  const std::vector<Case> cases = {
      {"offset cut to integers", {L"", L"1.5", L"-2"}, NCommands::Execute_backlogVoiceOffset, CommandResult::success},
      {"offset not a number",
       {L"", L"a", L"2"},
       NCommands::Execute_backlogVoiceOffset,
       CommandResult::failure_invalid_tokens},
      {"overwrite", {L"", L"false"}, NCommands::Execute_backlogVoiceOverwrite, CommandResult::success},
      {"overwrite not a bool",
       {L"", L"no"},
       NCommands::Execute_backlogVoiceOverwrite,
       CommandResult::failure_invalid_tokens},
      {"speaker", {L"", L"\"Ann: \""}, NCommands::Execute_backlogCurSpeaker, CommandResult::success},
      {"prefix kept as written", {L"", L"\"\\n\""}, NCommands::Execute_backlogNewPagePrefix, CommandResult::success},
      {"scroll while hidden", {L"", L"-1"}, NCommands::Execute_backlog_scroll, CommandResult::failure_no_error},
      {"continuation unquoted",
       {L"", L"word"},
       NCommands::Execute_backlogAddLineCont,
       CommandResult::failure_invalid_tokens},
      {"continuation", {L"", L"\"said\""}, NCommands::Execute_backlogAddLineCont, CommandResult::success},
      {"add lines not a bool", {L"", L"1"}, NCommands::Execute_backlogAddLines, CommandResult::failure_invalid_tokens},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.handler(Args(c.tokens)), c.result);
  }
  EXPECT_EQ(Sys().backlog_voice_button_offset.getCurVal(), (CoreMath::Vector2<int>{1, -2}));
  EXPECT_FALSE(Sys().backlog_overwrite_playing_voices.getCurVal());
  EXPECT_EQ(Sys().backlog_current_speaker.getCurVal(), L"Ann: ");
  EXPECT_EQ(Sys().backlog_new_page_prefix.getCurVal(), L"\\n");
  EXPECT_EQ(Backlog().GetLines(), Lines{L"said"});
  EXPECT_FALSE(Sys().backlogShowing.getCurVal());

  // Open, scroll, and a continuation refused by the showing backlog still succeeds.
  Backlog().scrollBacklog(-1, true);
  EXPECT_EQ(NCommands::Execute_backlog_scroll(Args({L"", L"x"})), CommandResult::failure_invalid_tokens);
  EXPECT_EQ(NCommands::Execute_backlogAddLineCont(Args({L"", L"\"late\""})), CommandResult::success);
  EXPECT_TRUE(log.Took("attempting to log to backlog when backlog showing."));
  EXPECT_EQ(NCommands::Execute_backlog_scroll(Args({L"", L"1"})), CommandResult::success);
  EXPECT_FALSE(Sys().backlogShowing.getCurVal());

  EXPECT_EQ(NCommands::Execute_backlogAddLines(Args({L"", L"false"})), CommandResult::success);
  EXPECT_FALSE(Backlog().GetAddLines());
  EXPECT_EQ(NCommands::Execute_backlogReset(Args({L""})), CommandResult::success);
  EXPECT_TRUE(Backlog().GetLines().empty());

  // Play-only commands while editing.
  CoreHelper::CoreVars().gameplaymode = false;
  EXPECT_EQ(NCommands::Execute_backlogReset(Args({L""})), CommandResult::failure_play_mode_only);
  EXPECT_EQ(NCommands::Execute_backlogAddLines(Args({L"", L"true"})), CommandResult::failure_play_mode_only);
}

TEST_F(BacklogTest, ConfigCommand) {
  corvane_test::ConsoleLog log;
  // A sprite's name: the type clash is logged.
  ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(
      NSprite::Create(NType::cg, L"picture", NConstants::test_data_absolute_directory + L"mirel_01.png")));
  EXPECT_EQ(NCommands::Execute_backlogConfig(Args({L"", L"picture"})), CommandResult::failure_no_error);
  EXPECT_TRUE(log.Took("is being used by different ntype!"));
  EXPECT_EQ(NCommands::Execute_backlogConfig(Args({L"", L"missing"})), CommandResult::failure_no_error);

  // The dialogue box becomes the backlog's box: the dialogue box name is emptied. Resources that set only the
  // untouched image are completed.
  ASSERT_TRUE(MakeBox(L"dialogue", 200));
  Sys().curUseTextboxName.PushNewVal(L"dialogue");
  UIBasicRes only_untouched;
  only_untouched.image_untouched = L"voice.png";
  Sys().resources.PushNewVal(only_untouched);
  EXPECT_EQ(NCommands::Execute_backlogConfig(Args({L"", L"dialogue"})), CommandResult::success);
  EXPECT_EQ(Sys().curUseTextboxName.getCurVal(), L"");
  EXPECT_EQ(Backlog().GetFormattingTextbox()->GetName(), L"dialogue");
  EXPECT_EQ(Backlog().GetVoiceButtonRes().image_clicked, L"voice.png");
  EXPECT_EQ(Backlog().GetVoiceButtonRes().image_disabled, L"voice.png");

  // A state without a backlog.
  CoreHelper::Entities().pBacklog.reset();
  EXPECT_EQ(NCommands::Execute_backlogConfig(Args({L"", L"dialogue"})), CommandResult::failure_error_handled);
  EXPECT_EQ(NCommands::Execute_backlog_scroll(Args({L"", L"1"})), CommandResult::failure_error_handled);
}

// One voice-replay button per view line, a layer above the box; a button shows and reacts only while the backlog
// shows a voice at its slot, and then stands beside that voice's line.
TEST_F(BacklogTest, VoiceButtons) {
  std::vector<std::shared_ptr<NButton>> buttons;
  for (int i = 0; i < kViewLines; ++i) {
    buttons.push_back(
        std::dynamic_pointer_cast<NButton>(CObjHelper::getObjWithName(L"~vn_backlog_btn" + std::to_wstring(i))));
    ASSERT_TRUE(buttons.back()) << i;
    EXPECT_EQ(buttons.back()->GetTriggerType(), NButton::trigger_backlog_voice);
    EXPECT_EQ(buttons.back()->GetBacklogVoiceIndex(), i);
    EXPECT_EQ(buttons.back()->GetState().GetComponent<CTransform>().getQorR(),
              box->GetState().GetComponent<CTransform>().getQorR() + 1);
  }
  EXPECT_FALSE(CObjHelper::getObjWithName(L"~vn_backlog_btn" + std::to_wstring(kViewLines)));
  // Hidden: no state change.
  EXPECT_FALSE(buttons[0]->SetBtnState(BtnState::touched));

  PushLines(1);
  AddNewlines(6);
  Backlog().pushVoice(L"v4.ogg");
  ASSERT_TRUE(Backlog().pushNewLine(L"\n\nl6", false));
  Backlog().scrollBacklog(-1, true);
  ASSERT_EQ(Backlog().getVisibleVoice(0).first, 2);
  Sys().backlog_voice_button_offset.getCurValToModify() = {5, 7};
  buttons[0]->DoUpdate();
  // Beside line 2 of the view (line size 48): x - 150 + 5, y + 3 * 48 - 150 + 7.
  const CoreMath::Vector3& at = buttons[0]->GetState().GetComponent<CTransform>().GetPosition();
  const CoreMath::Vector3& box_at = box->GetState().GetComponent<CTransform>().GetPosition();
  EXPECT_EQ(at.x, box_at.x - 150 + 5);
  EXPECT_EQ(at.y, box_at.y + 3 * 48 - 150 + 7);
  // Moved after the button's update, it is followed by the frame's step before the drawing; drawing moves nothing.
  Sys().backlog_voice_button_offset.getCurValToModify() = {6, 7};
  buttons[0]->Render();
  EXPECT_EQ(buttons[0]->GetState().GetComponent<CTransform>().GetPosition().x, box_at.x - 150 + 5) << "drawn";
  buttons[0]->Update_Render();
  EXPECT_EQ(buttons[0]->GetState().GetComponent<CTransform>().GetPosition().x, box_at.x - 150 + 6) << "frame step";
  // No voice at the second slot.
  EXPECT_FALSE(buttons[1]->SetBtnState(BtnState::touched));

  // Made again by a second set-up, replacing the older buttons.
  ASSERT_TRUE(Backlog().Init(Res()));
  EXPECT_TRUE(buttons[0]->IsKilledOrPendingDestroy() || buttons[0]->GetRunState() != NRunState::running);
}

// A saved backlog keeps its voice buttons' resources and nothing it collected; a node without resources or an empty
// node gives no backlog.
TEST_F(BacklogTest, SaveDataKeepsResourcesOnly) {
  PushLines(2);
  Backlog().pushVoice(L"v1.ogg");
  pugi::xml_document doc;
  CObjMgr::GetInstance().SaveObjToDataDFS(Backlog(), doc.append_child("Backlog"));
  const pugi::xml_node obj = doc.child("Backlog").child("obj");
  ASSERT_TRUE(obj);
  EXPECT_STREQ(obj.child("properties").child("UIBasicRes").attribute("image_untouched").value(), "voice.png");

  const std::shared_ptr<NBacklog> loaded = NBacklog::CreateFromData(obj);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->GetName(), L"vn_backlog");
  EXPECT_EQ(loaded->GetVoiceButtonRes(), Res());
  EXPECT_TRUE(loaded->GetLines().empty());
  EXPECT_TRUE(loaded->GetPendingVoices().empty());

  obj.child("properties").remove_child("UIBasicRes");
  EXPECT_FALSE(NBacklog::CreateFromData(obj));
  EXPECT_FALSE(NBacklog::CreateFromData(pugi::xml_node()));
}

}  // namespace
