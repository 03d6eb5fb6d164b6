// Checks of the text box object: the letter reveal on a driven clock at several speeds, the reveal finished at
// once (speed 0, outside play mode, skip reading), pushing text (replace, append while revealing or idle, empty
// text), a script waiting for the display, its end at any alpha, a draw that changes nothing, the continue action,
// the repeat, the read transition of read text, the dialogue box name dropped on disable, the waiting icon's place and
// its restart, reloading table text, and a whole box drawn through the camera and read back.
#include "80.Obj/Text/Textbox/Textbox.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Text/Face/Face.h"
#include "81.Components/Buffers/TextboxBuffer/TextboxBuffer.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "87.CmdHandlers/CmdHandlerScript.h"
#include "87.CmdHandlers/CmdHandlerSystem.h"
#include "88.Managers/CSVMgr/CSVMgr.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/GameStateMgr/GameStateMgr.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"
#include "89.Misc/Helper.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/PixelReadback.h"

namespace {

using qor::NTextbox;
using qor::ParserState;
using qor::sTextbox;
using qor::TextReadMethod;

constexpr int64_t kMs = 1'000'000;

class NTextboxTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    qor::CTimeMgr::DestroyInstance();
    qor::CTimeMgr::SetInstance(std::make_unique<qortests::CTimeMgr>([this] { return _now; }));
    std::shared_ptr<NStream> stream = ::CStreamLoadMgr::GetInstance().get_stream(
        L"/test_data/NotoSansCJKjp-Regular.ttf", StreamLifetime::temporary, ::CStreamLoadMgr::GetPath::read_data_dir);
    ASSERT_TRUE(stream);
    CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Fonts/Noto.ttf", stream->getData());
    qor::CoreHelper::CoreVars().gameplaymode = true;
    qor::CoreHelper::SetTextReadMethod(TextReadMethod::normal);
  }

  // A text box named "box" with the check font at size 20 and its own speed (no flow: letters pop in).
  static std::shared_ptr<NTextbox> Box(int speed, int strength = 0, const tstring& name = L"box") {
    auto box = std::make_shared<NTextbox>(qor::NType::textbox, name, 0, 0);
    sTextbox& state = box->ChangeStateInPlace();
    EXPECT_TRUE(state.loadFontFromFile(L"Noto.ttf"));
    state.faceStyle.setCharSize(20);
    state.textSpeed = speed;
    state.textFlowStrength = strength;
    return box;
  }
  static void MakeDialogueBox(const tstring& name) { qor::CoreHelper::SysVars().curUseTextboxName.PushNewVal(name); }
  static qor::Parser& CurParser() { return qor::CParserMgr::GetInstance().CurParser(); }
  static qortests::CTimeMgr& Time() { return static_cast<qortests::CTimeMgr&>(qor::CTimeMgr::GetInstance()); }
  // One frame `ms` after the previous one: the box's update pass, then its drawing.
  void Frame(NTextbox& box, int64_t ms) {
    _now += ms * kMs;
    Time().SetDeltaUpdateMs(static_cast<double>(ms));
    Time().SetDeltaRenderMs(static_cast<double>(ms));
    box.DoUpdate();
    box.Render();
  }

  int64_t _now = 1000 * kMs;
};

// Letters shown after t ms at each speed; the reveal ends by itself once the last letter is opaque.
TEST_F(NTextboxTest, RevealFollowsTheClock) {
  struct Case {
    int speed;
    int strength;
    int64_t elapsed;
    int revealed;
    size_t shown;
    bool displaying;
  };
  const Case cases[] = {
      {30, 8, 0, 0, 0, true},     {30, 8, 95, 3, 3, true},     {40, 8, 200, 5, 5, true},
      {10, 0, 85, 8, 8, true},    {30, 8, 509, 16, 10, true},  // the last letter still fades in
      {30, 8, 510, 0, 10, false},                              // ... and is opaque: the reveal ends
      {30, 0, 271, 0, 10, false}, {100, 0, 901, 0, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed << " strength " << c.strength << " after " << c.elapsed);
    auto box = Box(c.speed, c.strength);
    ASSERT_TRUE(box->PushText(L"abcdefghij", true, true));
    EXPECT_TRUE(box->IsRevealPending());
    EXPECT_TRUE(box->IsDisplayingText());
    Frame(*box, 0);  // the reveal starts, timed from the push
    EXPECT_TRUE(box->IsRevealRunning());
    Frame(*box, c.elapsed);
    EXPECT_EQ(box->GetRevealedCount(), c.revealed);
    EXPECT_EQ(box->GetShownText(), tstring(L"abcdefghij").substr(0, c.shown));
    EXPECT_EQ(box->IsDisplayingText(), c.displaying);
  }
}

// A reveal is timed from the moment its text came: when the game is held before the next update (a pop-up, a long
// load), that update shows the letters due by then, as a wait of the same length has passed meanwhile.
TEST_F(NTextboxTest, RevealIsTimedFromTheText) {
  auto box = Box(30);
  ASSERT_TRUE(box->SetText(L"abcdefghij", true));
  _now += 95 * kMs;  // held: no update, nothing drawn
  Frame(*box, 16);   // 111 ms since the text came
  EXPECT_EQ(box->GetRevealedCount(), 3);
  EXPECT_EQ(box->GetShownText(), L"abc");
  _now += 1000 * kMs;
  Frame(*box, 16);
  EXPECT_FALSE(box->IsDisplayingText());
  EXPECT_EQ(box->GetShownText(), L"abcdefghij");
}

// A screenshot or a save's picture taken after a line shows the line as the frame drawn then shows it, also when no
// frame was drawn since the line (the game was held 300 ms): the picture is not the last frame read back.
TEST_F(NTextboxTest, PictureAfterALineShowsTheDrawnFrame) {
  ASSERT_TRUE(qor::CRenderMgr::GetInstance().Init(240, 40));
  qor::CCameraMgr::GetInstance().SetViewportSize({240, 40});
  const std::filesystem::path write_dir =
      *CStreamLoadMgr::GetInstance().get_full_path(L"", CStreamLoadMgr::GetPath::write_dir);
  struct Case {
    const char* label;
    std::function<std::filesystem::path()> take;  // the picture's file
  };
  const Case cases[] = {
      {"screenshot",
       [&] {
         const std::filesystem::path folder = write_dir / "Screenshots";
         std::filesystem::create_directories(folder);
         for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove(entry.path());
         ParseInfo info;
         info.tokens = {L"screenshot"};
         EXPECT_EQ(NCommands::Execute_screenshot(info), CommandResult::success);
         // The picture is written on the writer thread.
         CStreamLoadMgr::GetInstance().wait_for_background_writes();
         std::vector<std::filesystem::path> files;
         for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
         EXPECT_EQ(files.size(), 1u);
         return files.empty() ? std::filesystem::path() : files[0];
       }},
      {"save picture",
       [&] {
         EXPECT_TRUE(qor::CGameStateMgr::GetInstance().saveSaveData("SaveData/saveslot_textbox", 240, 40));
         CStreamLoadMgr::GetInstance().wait_for_background_writes();
         return write_dir / "SaveData" / "saveslot_textbox.png";
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const tstring name = L"box" + std::to_wstring(n++);
    MakeDialogueBox(name);
    auto box = Box(30, 0, name);
    ASSERT_TRUE(qor::CObjMgr::GetInstance().AddToEntities(box));
    box->ChangeStateInPlace().GetComponent<qor::CTransform>().SetPositionXY({4.0f, 4.0f});
    qor::CoreMgr::GetInstance().Render(true);  // the frame before the line

    ASSERT_TRUE(box->SetText(L"名名名名名名名名名名", true));
    _now += 300 * kMs;
    Time().SetDeltaUpdateMs(300.0);
    box->DoUpdate();
    const std::filesystem::path file = c.take();
    int w = 0, h = 0, channels = 0;
    stbi_uc* picture = stbi_load(file.string().c_str(), &w, &h, &channels, 4);
    ASSERT_TRUE(picture) << file;
    qor::CoreMgr::GetInstance().Render(true);  // the frame drawn next
    const corvane_check::Pixels frame = corvane_check::ReadPixels(*qor::CRenderMgr::GetInstance().GetFrameBuffer());
    EXPECT_EQ(w, frame.width());
    EXPECT_EQ(h, frame.height());
    int differing = 0;
    int inked = 0;
    for (int y = 0; y < std::min(h, frame.height()); ++y)
      for (int x = 0; x < std::min(w, frame.width()); ++x) {
        const stbi_uc* p = picture + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
        const corvane_check::Rgba at{p[0], p[1], p[2], p[3]};
        if (!(at == frame.atFromTop(x, y))) ++differing;
        if (!(at == frame.atFromTop(w - 1, h - 1))) ++inked;
      }
    stbi_image_free(picture);
    EXPECT_EQ(differing, 0);
    EXPECT_GT(inked, 100) << "the letters due after 300 ms are in the picture";
    std::filesystem::remove(file);
    box->Destroy();
  }
  std::filesystem::remove(write_dir / "SaveData" / "saveslot_textbox.xml");
  std::filesystem::remove(write_dir / "SaveData" / "saveslot_textbox.mcdat");
}

// Speed 0 (also a negative speed), outside play mode and in skip reading the whole text shows in the next frame.
TEST_F(NTextboxTest, RevealFinishesAtOnce) {
  struct Case {
    const char* label;
    int speed;
    bool gameplay;
    TextReadMethod method;
  };
  const Case cases[] = {
      {"speed 0", 0, true, TextReadMethod::normal},
      {"negative speed", -5, true, TextReadMethod::normal},
      {"editing", 30, false, TextReadMethod::normal},
      {"skip reading", 30, true, TextReadMethod::read_skip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    qor::CoreHelper::CoreVars().gameplaymode = c.gameplay;
    qor::CoreHelper::SetTextReadMethod(c.method);
    auto box = Box(c.speed);
    ASSERT_TRUE(box->PushText(L"abcdefghij", true, true));
    EXPECT_TRUE(box->IsDisplayingText());
    Frame(*box, 1);
    EXPECT_FALSE(box->IsDisplayingText());
    EXPECT_EQ(box->GetShownText(), L"abcdefghij");
    EXPECT_EQ(box->GetRevealStartIdx(), 10);
  }
  // Skip reading also completes a reveal that was already running.
  qor::CoreHelper::CoreVars().gameplaymode = true;
  qor::CoreHelper::SetTextReadMethod(TextReadMethod::normal);
  auto box = Box(30);
  ASSERT_TRUE(box->SetText(L"abcdefghij", true));
  Frame(*box, 1);
  Frame(*box, 40);
  ASSERT_TRUE(box->IsRevealRunning());
  qor::CoreHelper::SetTextReadMethod(TextReadMethod::read_skip);
  Frame(*box, 1);
  EXPECT_FALSE(box->IsDisplayingText());
  EXPECT_EQ(box->GetShownText(), L"abcdefghij");
}

TEST_F(NTextboxTest, PushTextReplacesOrAppends) {
  auto box = Box(30);
  ASSERT_TRUE(box->SetText(L"fufu"));
  ASSERT_TRUE(box->PushText(L"haha", false, false));
  EXPECT_EQ(box->GetState().getString(), L"fufuhaha");
  EXPECT_EQ(box->GetState().getFormattedString(), L"fufuhaha");
  EXPECT_FALSE(box->IsDisplayingText());
  EXPECT_EQ(box->GetShownText(), L"fufuhaha");

  ASSERT_TRUE(box->PushText(L"haha", true, false));
  EXPECT_EQ(box->GetState().getString(), L"haha");
  EXPECT_EQ(box->GetState().getFormattedString(), L"haha");

  // Empty text: appended, nothing changes; replacing empties the box.
  EXPECT_TRUE(box->PushText(L"", false, true));
  EXPECT_EQ(box->GetState().getString(), L"haha");
  EXPECT_FALSE(box->IsDisplayingText());
  EXPECT_TRUE(box->PushText(L"", true, false));
  EXPECT_EQ(box->GetState().getString(), L"");
  EXPECT_TRUE(box->GetState().lines.empty() || box->GetState().lines.front().empty());

  // No font: the layout fails and the reveal is unchanged.
  auto bare = std::make_shared<NTextbox>(qor::NType::textbox, L"bare");
  EXPECT_FALSE(bare->PushText(L"abc", true, true));
  EXPECT_FALSE(bare->IsDisplayingText());
}

TEST_F(NTextboxTest, AppendingRevealsOnlyWhatWasNotShown) {
  // While 3 of 10 letters are revealed: the reveal starts again at letter 3.
  auto running = Box(30, 8);
  ASSERT_TRUE(running->SetText(L"abcdefghij", true));
  Frame(*running, 1);
  Frame(*running, 95);
  ASSERT_EQ(running->GetRevealedCount(), 3);
  ASSERT_TRUE(running->PushText(L"klm", false, true));
  EXPECT_EQ(running->GetRevealStartIdx(), 3);
  EXPECT_TRUE(running->IsRevealPending());
  Frame(*running, 1);
  EXPECT_EQ(running->GetShownText(), L"abc");

  // Idle with 10 letters: only the letters from 10 on reveal.
  auto idle = Box(30, 8);
  ASSERT_TRUE(idle->SetText(L"abcdefghij", false));
  ASSERT_TRUE(idle->PushText(L"klm", false, true));
  EXPECT_EQ(idle->GetRevealStartIdx(), 10);
  Frame(*idle, 1);
  Frame(*idle, 31);
  EXPECT_EQ(idle->GetShownText(), L"abcdefghijk");

  // Replacing reveals the whole new text; RestartTextDisplay does so for the same text.
  ASSERT_TRUE(idle->PushText(L"xyz", true, true));
  EXPECT_EQ(idle->GetRevealStartIdx(), 0);
  idle->FinishTextDisplay();
  idle->RestartTextDisplay();
  EXPECT_TRUE(idle->IsRevealPending());
  EXPECT_EQ(idle->GetRevealStartIdx(), 0);
}

// `wait textDisplayFin` is released in the frame the dialogue box's reveal ends; another box releases nothing.
TEST_F(NTextboxTest, ReleasesAScriptWaitingForTheDisplay) {
  MakeDialogueBox(L"box");
  auto other = Box(10, 0, L"other");
  auto box = Box(10);
  ASSERT_TRUE(other->SetText(L"abc", true));
  CurParser().setParserState(ParserState::WAIT_TEXTDISPLAYFIN);
  Frame(*other, 1);
  Frame(*other, 100);
  EXPECT_FALSE(other->IsDisplayingText());
  EXPECT_EQ(CurParser().getParserState(), ParserState::WAIT_TEXTDISPLAYFIN);

  ASSERT_TRUE(box->SetText(L"abcd", true));
  Frame(*box, 1);
  Frame(*box, 25);
  EXPECT_TRUE(box->IsDisplayingText());
  EXPECT_EQ(CurParser().getParserState(), ParserState::WAIT_TEXTDISPLAYFIN);
  Frame(*box, 20);  // 46 ms since the text came: the fourth letter is in
  EXPECT_FALSE(box->IsDisplayingText());
  EXPECT_EQ(CurParser().getParserState(), ParserState::PARSE_CONT);
}

// The reveal ends by time at any alpha of the box: a fractional one (a fading parent gives one) and none at all, so
// a script waiting for a transparent box's display goes on.
TEST_F(NTextboxTest, RevealEndsAtAnyAlpha) {
  MakeDialogueBox(L"box");
  for (const float alpha : {156.86f, 0.0f}) {
    SCOPED_TRACE(testing::Message() << "alpha " << alpha);
    auto box = Box(10);
    box->ChangeStateInPlace().GetComponent<qor::CColour>().SetColour({255, 255, 255, alpha});
    ASSERT_TRUE(box->SetText(L"abcd", true));
    CurParser().setParserState(ParserState::WAIT_TEXTDISPLAYFIN);
    Frame(*box, 1);
    Frame(*box, 25);
    EXPECT_TRUE(box->IsDisplayingText());
    Frame(*box, 20);
    EXPECT_FALSE(box->IsDisplayingText());
    EXPECT_EQ(CurParser().getParserState(), ParserState::PARSE_CONT);
  }
}

// Drawing changes nothing, however often the box is drawn between two updates: a running reveal, a script waiting
// for it, a repeating box and skip reading move on in the update pass only.
TEST_F(NTextboxTest, DrawingChangesNothing) {
  MakeDialogueBox(L"box");
  auto box = Box(10);
  ASSERT_TRUE(box->SetText(L"abcd", true));
  CurParser().setParserState(ParserState::WAIT_TEXTDISPLAYFIN);
  Frame(*box, 1);
  Frame(*box, 15);
  ASSERT_TRUE(box->IsRevealRunning());
  ASSERT_EQ(box->GetShownText(), L"a");
  for (int i = 0; i < 5; ++i) {
    _now += 100 * kMs;
    box->Render();
  }
  EXPECT_TRUE(box->IsRevealRunning());
  EXPECT_EQ(box->GetRevealedCount(), 1);
  EXPECT_EQ(box->GetShownText(), L"a");
  EXPECT_EQ(CurParser().getParserState(), ParserState::WAIT_TEXTDISPLAYFIN);
  box->DoUpdate();
  EXPECT_FALSE(box->IsDisplayingText());
  EXPECT_EQ(CurParser().getParserState(), ParserState::PARSE_CONT);

  box->ChangeStateInPlace().textRepeat = true;
  box->Render();
  box->Render();
  EXPECT_FALSE(box->IsDisplayingText());
  box->DoUpdate();
  EXPECT_TRUE(box->IsRevealPending());
  box->DoUpdate();
  ASSERT_TRUE(box->IsRevealRunning());

  qor::CoreHelper::SetTextReadMethod(TextReadMethod::read_skip);
  box->Render();
  EXPECT_TRUE(box->IsRevealRunning());
  box->DoUpdate();
  EXPECT_FALSE(box->IsRevealRunning());
  EXPECT_EQ(box->GetShownText(), L"abcd");
}

// The continue action first completes a revealing dialogue box (the script keeps waiting), then continues.
TEST_F(NTextboxTest, ContinueCompletesTheRevealFirst) {
  MakeDialogueBox(L"box");
  auto box = Box(30);
  ASSERT_TRUE(qor::CObjMgr::GetInstance().AddToEntities(box));
  ASSERT_TRUE(box->SetText(L"abcdefghij", true));
  Frame(*box, 1);
  CurParser().setParserState(ParserState::PARSE_FIN);

  ParseInfo info;
  info.line = L"continueRead";
  info.tokens = {L"continueRead"};
  EXPECT_EQ(NCommands::Execute_continueRead(info), CommandResult::success);
  EXPECT_FALSE(box->IsDisplayingText());
  EXPECT_EQ(box->GetShownText(), L"abcdefghij");
  EXPECT_EQ(CurParser().getParserState(), ParserState::PARSE_FIN);
  EXPECT_EQ(NCommands::Execute_continueRead(info), CommandResult::success);
  EXPECT_EQ(CurParser().getParserState(), ParserState::PARSE_CONT);

  // A transparent dialogue box holds the story back.
  CurParser().setParserState(ParserState::PARSE_FIN);
  box->ChangeState(qor::NStateGetMethod::PUSH).GetComponent<qor::CColour>().SetColour({255, 255, 255, 0});
  EXPECT_EQ(NCommands::Execute_continueRead(info), CommandResult::failure_no_error);
  EXPECT_EQ(CurParser().getParserState(), ParserState::PARSE_FIN);
}

// A repeating box reveals again in the next frame, or once the auto wait has passed with followSystemAuto.
TEST_F(NTextboxTest, RepeatingBoxRestartsItsReveal) {
  auto box = Box(10);
  box->ChangeStateInPlace().textRepeat = true;
  ASSERT_TRUE(box->SetText(L"ab", false));
  Frame(*box, 1);
  EXPECT_TRUE(box->IsRevealPending());
  Frame(*box, 1);
  EXPECT_TRUE(box->IsRevealRunning());
  EXPECT_EQ(box->GetShownText(), L"");

  qor::CoreHelper::SysVars().user_vars.getCurValToModify().el[L"vn_sysAutoWait"] =
      qor::VNVar(100.5f, qor::VNVarRange::TEMP_LOCAL);
  auto automatic = Box(10);
  automatic->ChangeStateInPlace().textRepeat = true;
  automatic->ChangeStateInPlace().followSystemAuto = true;
  ASSERT_TRUE(automatic->SetText(L"ab", false));
  Frame(*automatic, 60);
  EXPECT_FALSE(automatic->IsDisplayingText());
  Frame(*automatic, 40);  // 100 ms, the wait truncated to 100
  EXPECT_TRUE(automatic->IsRevealPending());
}

// Finished text gets the pending fade of read text; it runs once more text is appended.
TEST_F(NTextboxTest, ReadTextFadesWhenMoreTextComes) {
  auto box = Box(30);
  box->ChangeStateInPlace().read_transition_dest_alpha = 100;
  box->ChangeStateInPlace().read_transition_ms = 500;
  ASSERT_TRUE(box->SetText(L"ab", false));
  const std::shared_ptr<qor::NFace> first = box->GetState().lines.at(0).at(0);
  ASSERT_TRUE(first->GetReadTransition());
  EXPECT_EQ(first->GetReadTransition()->dest_alpha, 100);
  EXPECT_EQ(first->GetReadTransition()->transition_ms, 500.0f);
  EXPECT_FALSE(first->HasStartedReadTransition());

  ASSERT_TRUE(box->PushText(L"cd", false, true));
  EXPECT_TRUE(first->HasStartedReadTransition());
  const std::shared_ptr<qor::NFace> appended = box->GetState().lines.at(0).at(2);
  EXPECT_FALSE(appended->GetReadTransition());

  // Dest alpha 255: nothing fades.
  auto plain = Box(30);
  ASSERT_TRUE(plain->SetText(L"ab", false));
  EXPECT_FALSE(plain->GetState().lines.at(0).at(0)->GetReadTransition());

  // Outside play mode no fade is set.
  qor::CoreHelper::CoreVars().gameplaymode = false;
  auto editing = Box(30);
  editing->ChangeStateInPlace().read_transition_dest_alpha = 100;
  ASSERT_TRUE(editing->SetText(L"ab", false));
  EXPECT_FALSE(editing->GetState().lines.at(0).at(0)->GetReadTransition());
}

TEST_F(NTextboxTest, DisablingTheDialogueBoxDropsItsName) {
  MakeDialogueBox(L"box");
  auto other = Box(30, 0, L"other");
  other->OnDisable();
  EXPECT_EQ(qor::CoreHelper::SysVars().GetCurUseTextareaName(), L"box");
  auto box = Box(30);
  box->OnDisable();
  EXPECT_EQ(qor::CoreHelper::SysVars().GetCurUseTextareaName(), L"");
}

// A ruby over a two-letter word with four ruby letters reveals at half the base speed, drawn once the letters
// before the word are revealed.
TEST_F(NTextboxTest, RubyRevealsInStepWithItsWord) {
  auto box = Box(40);
  ASSERT_TRUE(box->SetText(L"a<ruby なまえの>名前</>b", true));
  ASSERT_EQ(box->GetState().rubyTexts.size(), 1u);
  const std::shared_ptr<NTextbox> ruby = box->GetState().rubyTexts.at(1).ruby_textbox;
  ASSERT_TRUE(ruby);
  Frame(*box, 1);
  Frame(*box, 20);  // "a" not yet revealed: the ruby is not drawn
  EXPECT_FALSE(ruby->GetState().textSpeed);
  Frame(*box, 30);  // 50 ms: "a" is in
  ASSERT_TRUE(ruby->GetState().textSpeed);
  EXPECT_EQ(*ruby->GetState().textSpeed, 20);
  EXPECT_TRUE(ruby->IsRevealRunning());
  // The finished base box finishes its ruby.
  box->FinishTextDisplay();
  Frame(*box, 1);
  EXPECT_FALSE(ruby->IsDisplayingText());
}

// The first waiting icon follows the text (position type 0) or stays at its offset (type 1).
TEST_F(NTextboxTest, WaitIconGoesAfterTheText) {
  sprite_checks::AddPicture(CheckStreamLoadMgr(), L"icon.png", 16, 16,
                            std::vector<corvane_check::Rgba>(256, sprite_checks::kRed));
  auto box = Box(30);
  sTextbox& state = box->ChangeStateInPlace();
  ASSERT_TRUE(state.SetWaitIcon(0, 0, L"icon.png", {4.0f, 0.0f}));
  ASSERT_TRUE(box->SetText(L"ab"));
  const qor::NFace& last = *box->GetState().lines.at(0).at(1);
  const CoreMath::Vector2<float> at = const_cast<qor::NFace&>(last).GetTransform().GetPositionXY();
  const auto width = static_cast<float>(last.GetBuffer().getGlyph().textureRect.width);
  auto icon_position = [&] {
    return box->GetState().waitIcons.at(0).icon->GetAbstractState().GetComponent<qor::CTransform>().GetPositionXY();
  };
  EXPECT_EQ(icon_position(), (CoreMath::Vector2<float>{at.x + width + 4.0f, last.GetBuffer().getBasePos().y - 16.0f}));

  box->ChangeStateInPlace().waitIcons.at(0).position_type = 1;
  box->ChangeStateInPlace().waitIcons.at(0).offset = {500.0f, 300.0f};
  box->SetTextAlignment(0);
  EXPECT_EQ(icon_position(), (CoreMath::Vector2<float>{500.0f, 300.0f}));

  box->ChangeStateInPlace().waitIcons.at(0).position_type = 7;
  _app.TakeMessages();
  box->SetTextAlignment(0);
  EXPECT_EQ(icon_position(), (CoreMath::Vector2<float>{500.0f, 300.0f}));
  const std::vector<std::string> messages = _app.TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("invalid position_type: 7"), std::string::npos) << messages[0];
}

// A waiting icon that is a plain picture stands as it is for every new text, with nothing reported; an animated
// icon starts again at its first frame with each new text.
TEST_F(NTextboxTest, WaitingIconRestartsOnlyAnAnimation) {
  qor::CoreHelper::CoreVars().gameplaymode = true;
  for (const auto& [name, colour] : {std::pair{L"knob.png", sprite_checks::kRed}, {L"lit.png", sprite_checks::kBlue}})
    sprite_checks::AddPicture(CheckStreamLoadMgr(), name, 4, 4, std::vector<corvane_check::Rgba>(16, colour));
  qor::CoreHelper::SysVars().animationRes.getCurValToModify().el[L"blink"] =
      qor::SysVars::AnimRes{0, {L"1", L"knob.png", L"100", L"lit.png", L"100"}};
  struct Case {
    const wchar_t* icon;
    bool animated;
  };
  for (const Case& c : {Case{L"knob.png", false}, Case{L"blink", true}}) {
    SCOPED_TRACE(testing::Message() << NHelper::ws2s(c.icon));
    MakeDialogueBox(L"box");
    auto box = Box(0);
    ASSERT_TRUE(box->ChangeStateInPlace().SetWaitIcon(0, 0, c.icon, {4.0f, 0.0f}));
    const std::shared_ptr<qor::NObj> icon = box->GetState().waitIcons.at(0).icon;
    auto& animation = icon->ChangeAbstractStateInPlace().GetComponent<qor::CSpriteAnimationCtrl>();
    CheckLogMgr()._error_logs.clear();
    for (const wchar_t* text : {L"Hello there.", L"And again.", L"Once more."}) {
      ASSERT_TRUE(box->SetText(text, true));
      CurParser().setParserState(ParserState::PARSE_FIN);
      Frame(*box, 16);
      if (c.animated) {
        EXPECT_EQ(animation.GetData().frame_idx, 0) << "a new text shows the first frame";
        Frame(*box, 100);
        EXPECT_EQ(animation.GetData().frame_idx, 1) << "and the animation plays on";
      } else {
        EXPECT_TRUE(animation.GetData().anim_vec.empty());
        EXPECT_EQ(animation.GetAnimName(), L"knob.png");
      }
    }
    for (const tstring& report : CheckLogMgr()._error_logs) ADD_FAILURE() << NHelper::ws2s(report);
  }
}

// A free text object fitted to its text: the bounds are the text's size and the text starts at the corner.
TEST_F(NTextboxTest, FitSizeToTextMovesTheTextToTheCorner) {
  auto text = std::make_shared<NTextbox>(qor::NType::text, L"free");
  sTextbox& state = text->ChangeStateInPlace();
  ASSERT_TRUE(state.loadFontFromFile(L"Noto.ttf"));
  state.faceStyle.setCharSize(20);
  ASSERT_TRUE(text->SetText(L"ag"));
  const qor::FloatRect bounds = state.textBounds;
  ASSERT_NE(bounds.top, 0.0f);
  std::vector<float> base_y;
  for (const auto& face : state.lines.at(0)) base_y.push_back(face->GetBuffer().getBasePos().y);
  const qor::CTextboxBuffer* before = &text->GetTextboxBuffer();

  text->FitSizeToText();
  const sTextbox& fitted = text->GetState();
  EXPECT_EQ(fitted.GetComponent<qor::CTransform>().GetBounds(), (CoreMath::Vector3{bounds.width, bounds.height, 0}));
  for (size_t i = 0; i < base_y.size(); ++i)
    EXPECT_EQ(fitted.lines.at(0).at(i)->GetBuffer().getBasePos().y, base_y[i] - bounds.top);
  EXPECT_NE(&text->GetTextboxBuffer(), before);
}

// In a column, punctuation, brackets, small kana and the long-vowel mark take the font's own vertical forms, drawn
// upright; a character the font has no vertical form of keeps its own glyph (set sideways when it turns in
// vertical text) instead of a presentation form the font lacks; other characters are not touched.
TEST_F(NTextboxTest, VerticalTextTakesTheFontsOwnVerticalForms) {
  auto box = Box(0);
  sTextbox& state = box->ChangeStateInPlace();
  state.SetSize(400, 2000);
  state.textVertical = true;
  struct Case {
    wchar_t c;
    bool font_form;
    bool sideways;
  };
  const Case cases[] = {
      {0x3001, true, false},   // 、
      {0x3002, true, false},   // 。
      {0x300C, true, false},   // 「
      {0x3083, true, false},   // ゃ
      {0x30FC, true, false},   // ー, sideways without a vertical form
      {L'(', false, true},     // no vertical form of its own, no presentation form in the font
      {0x2014, false, true},   // —, likewise
      {0x3042, false, false},  // あ
  };
  tstring text;
  for (const Case& c : cases) text += c.c;
  ASSERT_TRUE(box->SetText(text, false));
  qor::Font& font = *state.faceStyle.getFont();
  ASSERT_EQ(state.lines.size(), 1u);
  ASSERT_EQ(state.lines[0].size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<int>(c.c));
    const qor::CFaceBuffer& buffer = state.lines[0][i]->GetBuffer();
    EXPECT_EQ(buffer.getChar(), c.c);
    EXPECT_TRUE(font.hasGlyph(static_cast<uint32_t>(buffer.getChar())));
    EXPECT_EQ(buffer.isVerticalForm(), c.font_form);
    EXPECT_EQ(state.lines[0][i]->GetTransform().GetRotation().z != 0.0f, c.sideways);
    const qor::Glyph& horizontal = font.getGlyph(static_cast<uint32_t>(c.c), 20, false, 0.0f);
    EXPECT_EQ(&buffer.getGlyph() != &horizontal, c.font_form);
  }
  EXPECT_EQ(state.getString(), text);
}

// Fitting a free text to its text moves its ruby with the base word: the ruby keeps its place beside the base, above
// it in horizontal text and right of the column in vertical text.
TEST_F(NTextboxTest, FitSizeToTextMovesTheRubyWithItsBase) {
  for (const bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    auto text = std::make_shared<NTextbox>(qor::NType::text, L"free", -1, -1);
    sTextbox& state = text->ChangeStateInPlace();
    ASSERT_TRUE(state.loadFontFromFile(L"Noto.ttf"));
    state.faceStyle.setCharSize(20);
    state.textVertical = vertical;
    ASSERT_TRUE(text->SetText(L"x<ruby ab>cd</>"));
    ASSERT_EQ(state.rubyTexts.size(), 1u);
    const std::shared_ptr<NTextbox> ruby = state.rubyTexts.begin()->second.ruby_textbox;
    ASSERT_TRUE(ruby && !ruby->GetState().lines.empty() && !ruby->GetState().lines.front().empty());
    ASSERT_NE(vertical ? state.textBounds.left : state.textBounds.top, 0.0f);
    // The first ruby letter's place from the first base letter's ("c", the second face of the line).
    auto ruby_from_base = [&] {
      const CoreMath::Vector2<float> base = text->GetState().lines.at(0).at(1)->GetTransform().GetPositionXY();
      const CoreMath::Vector2<float> at = ruby->GetState().lines.front().front()->GetTransform().GetPositionXY();
      return CoreMath::Vector2<float>{at.x - base.x, at.y - base.y};
    };
    const CoreMath::Vector2<float> before = ruby_from_base();
    EXPECT_LT(vertical ? -before.x : before.y, 0.0f);  // right of the column, above the line
    text->FitSizeToText();
    EXPECT_EQ(ruby_from_base(), before);
  }
}

// Table text: backslash-n breaks the line, two backslashes and n show a backslash and n, \c and \w go, cells join
// without a separator; a missing cell keeps the text.
TEST_F(NTextboxTest, ReloadTableTextRebuildsTheText) {
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Scripts/lines.csv", "id,text\r\n1,a\\nb\r\n2,x\\\\ny\r\n3,\\cq\\w\r\n");
  ASSERT_TRUE(CCSVMgr::GetInstance().SetColumnToRead(L"text"));
  ASSERT_TRUE(CCSVMgr::GetInstance().loadcsv(L"Scripts/lines.csv", 0));
  auto box = Box(30);
  EXPECT_TRUE(box->ReloadTableText());  // no cells: nothing changes
  ASSERT_TRUE(box->SetText(L"old"));
  box->ChangeStateInPlace().table_text_infos = {
      {L"Scripts/lines.csv", 0}, {L"Scripts/lines.csv", 1}, {L"Scripts/lines.csv", 2}};
  ASSERT_TRUE(box->ReloadTableText());
  EXPECT_EQ(box->GetState().getString(), L"a\nbx\\nyq");
  EXPECT_FALSE(box->IsDisplayingText());

  box->ChangeStateInPlace().table_text_infos.push_back({L"Scripts/lines.csv", 10});
  EXPECT_FALSE(box->ReloadTableText());
  EXPECT_EQ(box->GetState().getString(), L"a\nbx\\nyq");
}

// `wait textDisplayFin` waits only while the dialogue box reveals; skip reading reads on only once it is done.
TEST_F(NTextboxTest, ReadingWaitsForTheRevealingDialogueBox) {
  MakeDialogueBox(L"box");
  auto box = Box(30);
  ASSERT_TRUE(qor::CObjMgr::GetInstance().AddToEntities(box));
  ParseInfo wait;
  wait.line = L"wait textDisplayFin";
  wait.tokens = {L"wait", L"textDisplayFin"};
  wait.source_parser_unique_id = CurParser().GetData().unique_id;

  ASSERT_TRUE(box->SetText(L"abc", false));
  CurParser().setParserState(ParserState::PARSE_CONT);
  NCommands::Execute_wait(wait);
  EXPECT_NE(CurParser().getParserState(), ParserState::WAIT_TEXTDISPLAYFIN);

  ASSERT_TRUE(box->SetText(L"abc", true));
  NCommands::Execute_wait(wait);
  EXPECT_EQ(CurParser().getParserState(), ParserState::WAIT_TEXTDISPLAYFIN);
  box->FinishTextDisplay();
  EXPECT_EQ(CurParser().getParserState(), ParserState::PARSE_CONT);

  // Skipping as the player switches it on, over every line whether read before or not: the read tracker sets the
  // method from the switch on every line.
  qor::CoreHelper::SysVars().user_vars.getCurValToModify().el[L"vn_sysTextSkipOn"] =
      qor::VNVar(true, qor::VNVarRange::SYSTEM);
  qor::CoreHelper::SysVars().sysTextSkipMethod = 0;
  qor::CoreHelper::SetTextReadMethod(TextReadMethod::read_skip);
  ASSERT_TRUE(box->SetText(L"abc", true));
  CurParser().setParserState(ParserState::PARSE_FIN);
  qor::CVNLayerMgr::GetInstance().ApplyTextreadMethod();
  EXPECT_EQ(CurParser().getParserState(), ParserState::PARSE_FIN);
  Frame(*box, 1);  // skip reading finishes the reveal in the next frame
  qor::CVNLayerMgr::GetInstance().ApplyTextreadMethod();
  EXPECT_EQ(CurParser().getParserState(), ParserState::PARSE_CONT);
}

// ---- recorded scenarios ----

// A scenario box named "obj" with the scenario font at that size and a black shadow of thickness 2.
std::shared_ptr<NTextbox> ScenarioBox(int width, int height, int size) {
  auto box = std::make_shared<NTextbox>(qor::NType::textbox, L"obj", width, height);
  sTextbox& state = box->ChangeStateInPlace();
  EXPECT_TRUE(state.loadFontFromFile(NConstants::test_data_absolute_directory + L"KozMinPro-Light_0.otf"));
  state.faceStyle.setCharSize(size);
  state.SetTextShadow(1, 2, {0, 0}, CoreMath::Colour{0, 0, 0, 255});
  return box;
}

TEST(NBacklog, Basic) {}

TEST(NFace, Basic) {}

TEST_F(NTextboxTest, Basic) {
  auto box = std::make_shared<NTextbox>(qor::NType::textbox, L"obj", 10, 10);
  box.reset();
}

TEST_F(NTextboxTest, TextAddition) {
  const std::shared_ptr<NTextbox> box = ScenarioBox(0, 0, 32);
  sTextbox& state = box->ChangeStateInPlace();
  ASSERT_TRUE(box->SetText(L"fufuhaha", false));
  ASSERT_EQ(state.getString(), L"fufuhaha");
  ASSERT_EQ(state.getFormattedString(), L"fufuhaha");
  ASSERT_TRUE(box->SetText(L"fufu\nhaha", false));
  ASSERT_EQ(state.getString(), L"fufu\nhaha");
  ASSERT_EQ(state.getFormattedString(), L"fufu\nhaha");
  ASSERT_TRUE(box->SetText(L"fufu", false));
  ASSERT_TRUE(box->PushText(L"haha", false, false));
  ASSERT_EQ(state.getString(), L"fufuhaha");
  ASSERT_EQ(state.getFormattedString(), L"fufuhaha");
  ASSERT_TRUE(box->SetText(L"fufu", false));
  ASSERT_TRUE(box->PushText(L"haha", true, false));
  ASSERT_EQ(state.getString(), L"haha");
  ASSERT_EQ(state.getFormattedString(), L"haha");
}

TEST_F(NTextboxTest, FormattedStringCheck_Exclusion) {
  const std::shared_ptr<NTextbox> box = ScenarioBox(100, 100, 32);
  sTextbox& state = box->ChangeStateInPlace();
  ASSERT_TRUE(box->SetText(L"fufu\\<\\<", false));
  ASSERT_EQ(state.getString(), L"fufu<<");
}

// A word longer than the box is broken where the pen passes the width, and a box taller than its lines keeps only
// the lines that fit: "fufuha" reaches 97 px of the 100, the third line would start below the box. The recorded
// run kept the text unbroken, which no font can give under these layout rules.
TEST_F(NTextboxTest, FormattedStringCheck) {
  const std::shared_ptr<NTextbox> box = ScenarioBox(100, 100, 32);
  sTextbox& state = box->ChangeStateInPlace();
  ASSERT_TRUE(box->SetText(L"fufuhahafufuhahafufuhahafufuhahafufuhahafufuhaha", false));
  ASSERT_EQ(state.getString(), L"fufuhahafufu");
  ASSERT_EQ(state.getFormattedString(), L"fufuha\nhafufu");
}

// Characters that may not start a line stay on the line they would leave; one that may not end a line moves to
// the next with the character after it. With empty sets a 10 px box takes one letter per line until it is full
// (the recorded run kept "affffffffff" unbroken there, which no Latin font can give at size 32).
TEST_F(NTextboxTest, DisallowStartEndChars) {
  const std::shared_ptr<NTextbox> box = ScenarioBox(100, 100, 32);
  sTextbox& state = box->ChangeStateInPlace();
  tstring text = L"affffffffff";
  state.SetSize(10, 300);
  ASSERT_TRUE(box->SetText(text, false));
  ASSERT_EQ(state.getString(), L"afffff");
  ASSERT_EQ(state.getFormattedString(), L"a\nf\nf\nf\nf\nf");
  state.disallow_start_chars = {L'f'};
  ASSERT_TRUE(box->SetText(text, false));
  ASSERT_EQ(state.getFormattedString(), L"affffffffff");
  text = L"abbcfe";
  state.SetSize(55, 300);
  state.disallow_start_chars = {};
  state.disallow_end_chars = {};
  ASSERT_TRUE(box->SetText(text, false));
  ASSERT_EQ(state.getFormattedString(), L"abbc\nfe");
  state.disallow_start_chars = {};
  state.disallow_end_chars = {L'c'};
  ASSERT_TRUE(box->SetText(text, false));
  ASSERT_EQ(state.getFormattedString(), L"abb\ncfe");
}

TEST_F(NTextboxTest, WordWrap) {
  const std::shared_ptr<NTextbox> box = ScenarioBox(100, 100, 42);
  sTextbox& state = box->ChangeStateInPlace();
  const tstring text = L"this is going to asdf";
  state.SetSize(300, 300);
  state.wordWrap = false;
  ASSERT_TRUE(box->SetText(text, false));
  EXPECT_EQ(state.getFormattedString(), L"this is going to a\nsdf");
  state.wordWrap = true;
  ASSERT_TRUE(box->SetText(text, false));
  ASSERT_EQ(state.getFormattedString(), L"this is going to \nasdf");
}

}  // namespace
