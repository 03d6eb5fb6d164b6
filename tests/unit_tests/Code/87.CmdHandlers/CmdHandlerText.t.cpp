// The recorded scenarios of the text commands on a text box made by the `textbox` command (suite
// CmdHandlerTextTest: plain lines, style tags, ruby, the backlog, escapes and whole-string styles), and checks of
// the `textbox` and `textboxSkin` command forms: sizes, the "0" form, the camera keyword, the initial text,
// replacing a box, refusals that keep the old box, and skins with their scales.
#include "87.CmdHandlers/CmdHandlerText.h"

#include <fmt/xchar.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <utility>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/Sprite/Basic/Sprite.h"
#include "80.Obj/Text/Backlog/Backlog.h"
#include "80.Obj/Text/Face/Face.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Node.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "87.CmdHandlers/CmdHandlerVar.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"
#include "89.Misc/Helper.h"
#include "98.CoreConnector/CoreConnector.h"
#include "Code/88.Managers/ResourceMgrs/00/DecodeBudgetScope.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using namespace qor;

// The name is shared by the standard box and by the lookups, so a test that gives this name to
// another kind of object after StandardTextbox gets a name clash.
const tstring obj_name = L"obj";
// Handed to the commands as text through std::to_wstring and compared with glyph sizes as a
// number, so one constant feeds both the input and the expected value.
constexpr int font_size = 32;
// The commands take this absolute path, and glyph checks compare it with getFilepathFromQorRoot()
// widened by s2ws. The two strings must match exactly, so a change to the spelling of the path
// breaks the glyph style checks as well as the loading.
const tstring font_filepath = NConstants::test_data_absolute_directory + L"KozMinPro-Light_0.otf";

// The helpers build a ParseInfo by hand and call the command functions directly, so most tests
// need no script or parser. Results are then read back by looking the object up by name, which
// also proves that the command registered it.
class CmdHandlerTextTest : public ObjCreationFixture {
 protected:
  // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
  // here before shared state is touched. Game play mode is on for each test of the suite;
  // Overwrite_reload_useTextbox turns it off again for itself.
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    CoreHelper::CoreVars().gameplaymode = true;
  }

  // Only the tokens are filled; the raw line stays empty. Token 0 is the place of the command
  // word: several tests leave it empty and still succeed, but textbox0 and text0 are told from the
  // plain forms by it.
  static ParseInfo Args(std::vector<tstring> tokens) {
    ParseInfo info;
    info.tokens = std::move(tokens);
    return info;
  }
  // The counterpart of Args for the line commands, which read the raw line and not tokens. The
  // line must carry its own prefix: a quote for Execute_line, a dash and a quote for
  // Execute_lineCont.
  static ParseInfo LineInfo(const tstring& line) {
    ParseInfo info;
    info.line = line;
    return info;
  }
  // The standard set-up: the box made by the command, found, and used as the dialogue box.
  static std::shared_ptr<NTextbox> StandardTextbox() {
    // GoogleTest's fatal ASSERT macros need a function that returns void, so this helper uses
    // EXPECT and carries on after a failure. Callers therefore have to ASSERT the returned pointer
    // before using it.
    EXPECT_EQ(NCommands::Execute_textbox(
                  Args({L"", obj_name, L"0", L"0", L"81", L"800", L"200", font_filepath, std::to_wstring(font_size)})),
              CommandResult::success);
    const ObjSearchResult result = CObjHelper::searchObjWithName(obj_name, {NType::textbox}, true);
    EXPECT_TRUE(result.is_valid_search && result.foundEntity);
    // Making a box does not make it the dialogue box. This step puts its name into
    // curUseTextboxName, and the line commands then write into that box.
    EXPECT_EQ(NCommands::Execute_useTextbox(Args({L"", obj_name})), CommandResult::success);
    EXPECT_EQ(CoreHelper::SysVars().curUseTextboxName.getCurVal(), obj_name);
    // The cast gives null both for an empty search result and for an object of another class, so
    // one check by the caller covers both.
    return std::dynamic_pointer_cast<NTextbox>(result.foundEntity);
  }
  // Free texts and text boxes are both NTextbox objects and differ by their NType, so the type
  // filter of the search is what tells them apart. Null means that no free text was found under
  // the name.
  static std::shared_ptr<NTextbox> FindText(const tstring& name) {
    const ObjSearchResult result = CObjHelper::searchObjWithName(name, {NType::text}, false);
    return result.is_valid_search ? std::dynamic_pointer_cast<NTextbox>(result.foundEntity) : nullptr;
  }
  // The same lookup for the textbox type. Tests use it for both outcomes: a non-null result after
  // a success, and null after a refused command that should leave nothing behind.
  static std::shared_ptr<NTextbox> FindBox(const tstring& name) {
    const ObjSearchResult result = CObjHelper::searchObjWithName(name, {NType::textbox}, false);
    return result.is_valid_search ? std::dynamic_pointer_cast<NTextbox>(result.foundEntity) : nullptr;
  }
};

TEST_F(CmdHandlerTextTest, Execute_textbox) {
  ASSERT_EQ(NCommands::Execute_textbox(
                Args({L"", obj_name, L"0", L"0", L"81", L"800", L"200", font_filepath, std::to_wstring(font_size)})),
            CommandResult::success);
  const ObjSearchResult result = CObjHelper::searchObjWithName(obj_name, {NType::textbox}, true);
  ASSERT_TRUE(result.is_valid_search && result.foundEntity);
}

TEST_F(CmdHandlerTextTest, AddLine_LikeComment) {
  const std::shared_ptr<NTextbox> obj = StandardTextbox();
  ASSERT_TRUE(obj);
  // Two slashes start a comment in a script, as in the script of Overwrite_reload_useTextbox.
  // After the opening quote they are plain text, so all of them must reach the box.
  ASSERT_EQ(NCommands::Execute_line(LineInfo(L"\"this is ///////////////////////////")), CommandResult::success);
  ASSERT_EQ(obj->GetState().getString(), L"this is ///////////////////////////");
}

TEST_F(CmdHandlerTextTest, AddLines) {
  const std::shared_ptr<NTextbox> obj = StandardTextbox();
  ASSERT_TRUE(obj);
  ASSERT_EQ(NCommands::Execute_line(LineInfo(L"\"this is the start")), CommandResult::success);
  ASSERT_EQ(obj->GetState().getString(), L"this is the start");
  // The continuation appends to the text already shown instead of replacing it, and the blank
  // after its quote is kept: without it the words would read startfufuhaha.
  ASSERT_EQ(NCommands::Execute_lineCont(LineInfo(L"-\" fufuhaha")), CommandResult::success);
  ASSERT_EQ(obj->GetState().getString(), L"this is the start fufuhaha");
  // The loop covers the glyphs of the first line and of the continuation, so it also shows that
  // appended text gets the box's default style.
  for (const sTextbox::Line& line : obj->GetState().lines) {
    for (const std::shared_ptr<NFace>& face : line) {
      const CFaceBuffer& buffer = face->GetBuffer();
      ASSERT_EQ(buffer.getCharacterSize(), static_cast<unsigned int>(font_size));
      ASSERT_EQ(NHelper::s2ws(buffer.getFont()->getFilepathFromQorRoot()), font_filepath);
      ASSERT_EQ(buffer.getStyle(), FaceStyle::Regular);
      ASSERT_EQ(buffer.getFillColor(), CoreMath::Colour::White);
      ASSERT_EQ(buffer.getOutlineColor(), CoreMath::Colour::Black);
      ASSERT_EQ(buffer.getOutlineThickness(), 2);
    }
  }
}

TEST_F(CmdHandlerTextTest, NewlineFormat) {
  const std::shared_ptr<NTextbox> obj = StandardTextbox();
  ASSERT_TRUE(obj);
  // The doubled backslash in the source gives the handler two characters, a backslash and an n.
  // The box's string must hold one newline character in their place.
  ASSERT_EQ(NCommands::Execute_line(LineInfo(L"\"this is\\nthe start")), CommandResult::success);
  ASSERT_EQ(obj->GetState().getString(), L"this is\nthe start");
}

TEST_F(CmdHandlerTextTest, Overwrite_reload_useTextbox) {
  const tstring textbox_name = L"my_textbox";
  // The script is first stepped by hand with play mode off. Playing is switched on through the
  // editor connector only at the end, for the single update.
  CoreHelper::CoreVars().gameplaymode = false;
  const tstring format_text =
      L"\n"
      L"        textbox {0} 0 0 0 130 130 {1} 23 // create: \"textbox A\"\n"
      L"        useTextbox {0}\n"
      L"        fadeout {0} // destroy \"textbox A\". this should trigger useTextbox name to get reset.\n"
      L"        wait\n"
      L"        textbox {0} 0 0 0 130 130 {1} 23 // create: \"textbox B\" with same name again\n"
      L"        useTextbox {0}\n"
      L"        ";
  // Guards the literal against accidental edits. A deliberate change to the script, even to its
  // blanks, needs a new length here and probably new line numbers below.
  ASSERT_EQ(format_text.size(), 311u);
  // fmt::runtime is needed because the format is an ordinary string variable and cannot be checked
  // at compile time.
  const tstring script = fmt::format(fmt::runtime(format_text), textbox_name, font_filepath);
  // ResetWithParser belongs to the test's own parser manager, hence the downcast. static_cast does
  // no check at run time, so the installed instance must really be of that type.
  auto& parsers = static_cast<qortests::CParserMgr&>(CParserMgr::GetInstance());
  ASSERT_TRUE(parsers.ResetWithParser(Parser::CreateWithContent(L"test", script, ScriptType::MAIN_STACK_SCRIPT)));
  SysVars& sysvars = CoreHelper::SysVars();
  // Searches anew on each call, because the name refers to box A, then to nothing, then to box B
  // as the script advances.
  const auto find = [&textbox_name] { return CObjHelper::searchObjWithName(textbox_name, {NType::textbox}, false); };

  CParserMgr::GetInstance().CurParser().ReadScript(3);
  ASSERT_EQ(CParserMgr::GetInstance().CurParser().GetData().readlineno, 3);
  ASSERT_TRUE(find().foundEntity);
  ASSERT_EQ(sysvars.curUseTextboxName.getCurVal(), textbox_name);

  // Runs the fadeout and the wait. Once they are through, the box must be gone and the name in use
  // must be empty, or later lines would still point at a destroyed box.
  CParserMgr::GetInstance().CurParser().ReadScript(5);
  ASSERT_EQ(CParserMgr::GetInstance().CurParser().GetData().readlineno, 5);
  ASSERT_FALSE(find().foundEntity);
  ASSERT_EQ(sysvars.curUseTextboxName.getCurVal(), L"");

  CParserMgr::GetInstance().CurParser().ReadScript(7);
  ASSERT_EQ(CParserMgr::GetInstance().CurParser().GetData().readlineno, 7);
  ASSERT_TRUE(find().foundEntity);
  ASSERT_EQ(sysvars.curUseTextboxName.getCurVal(), textbox_name);

  ASSERT_TRUE(QorCoreConnector::TogglePlay_Internal(QorEditor::EditorState::playing));
  CoreMgr::GetInstance().Update();
  ASSERT_EQ(CParserMgr::GetInstance().CurParser().GetData().readlineno, 8);
  ASSERT_EQ(CoreHelper::SysVars().curUseTextboxName.getCurVal(), textbox_name);
}

// Each form of the command: result, then the box's size, position, layer, alpha, camera relationship and text.
TEST_F(CmdHandlerTextTest, TextboxCommandForms) {
  // The defaults describe a plain, opaque box without text, so a row spells out only what differs.
  // Failing rows leave them alone, since the loop stops before it reads them.
  struct Case {
    const char* label;
    std::vector<tstring> tokens;
    CommandResult result;
    float alpha = 255.0f;
    CameraRelationship camera = CameraRelationship::none;
    tstring text = L"";
  };
  const tstring font = font_filepath;
  // Token order is command, name, x, y, layer, width, height, font and character size, then an
  // optional camera keyword and an optional quoted text. Nine tokens are the minimum; the row with
  // too few has eight. The failing rows share the name e, which no successful row uses, so a box
  // found under it can only come from a failed command.
  const std::vector<Case> cases = {
      {"plain", {L"textbox", L"a", L"10", L"20", L"3", L"130", L"130", font, L"23"}, CommandResult::success},
      {"transparent form",
       {L"textbox0", L"b", L"0", L"0", L"0", L"130", L"130", font, L"23"},
       CommandResult::success,
       0.0f},
      {"camera keyword and text",
       {L"textbox", L"c", L"0", L"0", L"0", L"130", L"130", font, L"23", L"on_camera", L"\"one\\ntwo\""},
       CommandResult::success,
       255.0f,
       CameraRelationship::on_camera,
       L"one\ntwo"},
      {"text without keyword",
       {L"textbox", L"d", L"0", L"0", L"0", L"130", L"130", font, L"23", L"\"hi\""},
       CommandResult::success,
       255.0f,
       CameraRelationship::none,
       L"hi"},
      {"position not a number",
       {L"textbox", L"e", L"x", L"0", L"0", L"130", L"130", font, L"23"},
       CommandResult::failure_invalid_tokens},
      {"too few tokens",
       {L"textbox", L"e", L"0", L"0", L"0", L"130", L"130", font},
       CommandResult::failure_invalid_tokens},
      {"zero width",
       {L"textbox", L"e", L"0", L"0", L"0", L"0", L"130", font, L"23"},
       CommandResult::failure_invalid_tokens},
      {"negative height",
       {L"textbox", L"e", L"0", L"0", L"0", L"130", L"-4", font, L"23"},
       CommandResult::failure_invalid_tokens},
      {"missing font",
       {L"textbox", L"e", L"0", L"0", L"0", L"130", L"130", L"nofont.otf", L"23"},
       CommandResult::failure_no_error},
      {"bad initial text",
       {L"textbox", L"e", L"0", L"0", L"0", L"130", L"130", font, L"23", L"\"<textFont x>\""},
       CommandResult::failure_error_handled},
  };
  // Created before the loop so that the messages logged by the rows can still be asked for after
  // it.
  corvane_test::ConsoleLog log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ParseInfo info = Args(c.tokens);
    info.parse_type = 1;
    ASSERT_EQ(NCommands::Execute_textbox(info), c.result);
    const std::shared_ptr<NTextbox> box = FindBox(c.tokens[1]);
    // A refused command must leave nothing under its name. That includes the row whose font loads
    // but whose initial text has a bad tag, so a half-made box must not stay registered.
    if (c.result != CommandResult::success) {
      EXPECT_FALSE(box);
      continue;
    }
    ASSERT_TRUE(box);
    const sTextbox& state = box->GetState();
    EXPECT_EQ(state.width, 130);
    EXPECT_EQ(state.height, 130);
    EXPECT_EQ(state.faceStyle.getCharacterSize(), 23u);
    // No token sets the outline or the shadow; 2 and 1 are what the command gives a new box by
    // itself.
    EXPECT_EQ(state.faceStyle.getOutlineThickness(), 2);
    EXPECT_EQ(state.textShadow, 1);
    // The transform's bounds must follow the width token too, not just the width kept in the text
    // state.
    EXPECT_EQ(state.GetComponent<CTransform>().GetBounds().x, 130.0f);
    EXPECT_EQ(state.GetComponent<CColour>().GetColour().a, c.alpha);
    EXPECT_EQ(state.GetComponent<CRenderable>().GetCameraRelationship(), c.camera);
    EXPECT_EQ(state.getString(), c.text);
  }
  // The message names both sizes even when just one is wrong: this is the row with width 130 and
  // height -4.
  EXPECT_TRUE(log.Took("textbox width and height need to be > 0. width: 130, height: -4"));
  // Holding this pointer keeps the first box alive after it is replaced. Its address can then not
  // be reused, which makes the later comparison of the two pointers reliable.
  const std::shared_ptr<NTextbox> a = FindBox(L"a");
  EXPECT_EQ(a->GetState().GetComponent<CTransform>().GetPositionXY(), (CoreMath::Vector2<float>{10, 20}));

  // A second line of the same name replaces the box; a failing one keeps it.
  ASSERT_EQ(NCommands::Execute_textbox(Args({L"textbox", L"a", L"5", L"5", L"0", L"60", L"60", font, L"20"})),
            CommandResult::success);
  const std::shared_ptr<NTextbox> replaced = FindBox(L"a");
  ASSERT_TRUE(replaced);
  EXPECT_NE(replaced, a);
  EXPECT_EQ(replaced->GetState().width, 60);
  EXPECT_EQ(NCommands::Execute_textbox(Args({L"textbox", L"a", L"5", L"5", L"0", L"60", L"60", L"gone.otf", L"20"})),
            CommandResult::failure_no_error);
  // The same object, not merely one of the same name, must still be there. So the font has to be
  // loaded before the old box is given up.
  EXPECT_EQ(FindBox(L"a"), replaced);

  // A name held by another type is refused with the type clash.
  ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(
      NSprite::Create(NType::cg, L"pic", NConstants::test_data_absolute_directory + L"mirel_01.png")));
  // The name pic belongs to a sprite of type cg. Replacement by name works only within the type,
  // so the command is refused although its tokens are valid.
  EXPECT_EQ(NCommands::Execute_textbox(Args({L"textbox", L"pic", L"0", L"0", L"0", L"60", L"60", font, L"20"})),
            CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("is being used by different ntype!"));
}

// A character size below 1 (a box, a free text, a markup tag) is refused with a log line; nothing is made with it.
TEST_F(CmdHandlerTextTest, CharacterSizesBelowOneAreRefused) {
  corvane_test::ConsoleLog log;
  const std::shared_ptr<NTextbox> box = StandardTextbox();
  ASSERT_TRUE(box);
  // The rows call different commands, so each one carries its call as a function and the loop
  // compares just the result and the logged text.
  struct Case {
    const char* label;
    std::function<CommandResult()> run;
    CommandResult result;
    const char* logged;
  };
  // The rows cover three ways in: the box command, the free text command and the textSize tag. The
  // row with 0.5 expects the message to say size: 0, because the number is cut to a whole one
  // before the check: 0.5 becomes 0, which is not above 0. Bad tokens give failure_invalid_tokens,
  // while a bad tag fails during layout and gives failure_error_handled.
  const Case cases[] = {
      {"box",
       [] {
         return NCommands::Execute_textbox(
             Args({L"textbox", L"neg", L"0", L"0", L"0", L"60", L"60", font_filepath, L"-32"}));
       },
       CommandResult::failure_invalid_tokens, "textbox character size needs to be > 0. size: -32"},
      {"free text",
       [] {
         return NCommands::Execute_text(Args({L"text", L"neg", L"0", L"0", L"0", font_filepath, L"-40", L"\"x\""}));
       },
       CommandResult::failure_invalid_tokens, "text character size needs to be > 0. size: -40"},
      {"free text zero",
       [] {
         return NCommands::Execute_text(Args({L"text", L"neg", L"0", L"0", L"0", font_filepath, L"0", L"\"x\""}));
       },
       CommandResult::failure_invalid_tokens, "text character size needs to be > 0. size: 0"},
      {"free text below one",
       [] {
         return NCommands::Execute_text(Args({L"text", L"neg", L"0", L"0", L"0", font_filepath, L"0.5", L"\"x\""}));
       },
       CommandResult::failure_invalid_tokens, "text character size needs to be > 0. size: 0"},
      {"box zero",
       [] {
         return NCommands::Execute_textbox(
             Args({L"textbox", L"neg", L"0", L"0", L"0", L"60", L"60", font_filepath, L"0"}));
       },
       CommandResult::failure_invalid_tokens, "textbox character size needs to be > 0. size: 0"},
      {"markup", [] { return NCommands::Execute_line(LineInfo(L"\"a<textSize -40>b</>")); },
       CommandResult::failure_error_handled, "invalid char size: -40"},
      {"markup zero", [] { return NCommands::Execute_line(LineInfo(L"\"a<textSize 0>b</>")); },
       CommandResult::failure_error_handled, "invalid char size: 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.run(), c.result);
    EXPECT_TRUE(log.Took(c.logged));
  }
  // Each box and free text row uses the name neg, so these two lookups after the loop cover all of
  // them.
  EXPECT_FALSE(FindBox(L"neg"));
  EXPECT_FALSE(FindText(L"neg"));
  // A refused tag must not leak its size into the box's own style, which is still 32.
  EXPECT_EQ(box->GetState().faceStyle.getCharacterSize(), font_size);
}

// A character size beyond what a glyph texture takes (a box, a free text, a markup tag, a saved box) is taken as the
// largest one, with a log line, instead of rendering glyphs the GPU cannot hold.
TEST_F(CmdHandlerTextTest, CharacterSizesAreCappedToWhatAGlyphTextureTakes) {
  corvane_test::ConsoleLog log;
  const std::shared_ptr<NTextbox> box = StandardTextbox();
  ASSERT_TRUE(box);
  // The limit is asked for at run time instead of being written down as a number. The sizes used
  // below, 20000 and 60000, have to lie above it, or the cap would not act and the expected log
  // lines would not appear.
  const int32_t largest = CFaceBuffer::MaxCharSize();
  ASSERT_GE(largest, 1024);
  // Gives the largest character size among the laid-out glyphs. It starts at 0, so a text without
  // glyphs yields 0 and cannot pass for a capped one.
  const auto largest_face = [](NTextbox& text) {
    int32_t size = 0;
    text.ForEachFaceBuffer([&size](CFaceBuffer& face) {
      size = std::max(size, face.getCharacterSize());
      return true;
    });
    return size;
  };

  EXPECT_EQ(
      NCommands::Execute_textbox(Args({L"textbox", L"big", L"0", L"0", L"0", L"60", L"60", font_filepath, L"20000"})),
      CommandResult::success);
  ASSERT_TRUE(FindBox(L"big"));
  // This box has no text and so no glyphs to measure; the cap is read from its style instead.
  EXPECT_EQ(FindBox(L"big")->GetState().faceStyle.getCharacterSize(), largest);
  EXPECT_TRUE(log.Took(fmt::format("char size 20000 is larger than a glyph texture takes; {} is used", largest)));

  EXPECT_EQ(NCommands::Execute_text(Args({L"text", L"bigt", L"0", L"0", L"0", font_filepath, L"60000", L"\"x\""})),
            CommandResult::success);
  ASSERT_TRUE(FindText(L"bigt"));
  EXPECT_EQ(FindText(L"bigt")->GetState().faceStyle.getCharacterSize(), largest);
  // The line size must follow the capped character size and not the 60000 asked for, or the lines
  // would be spaced for glyphs that are never made.
  EXPECT_EQ(FindText(L"bigt")->GetState().textLineSize, std::optional<int>(largest));
  EXPECT_EQ(largest_face(*FindText(L"bigt")), largest);
  EXPECT_TRUE(log.Took("char size 60000 is larger than a glyph texture takes"));

  // Only the b is inside the tag. The box's own size is 32, so the largest glyph found can reach
  // the limit only through the tagged one.
  EXPECT_EQ(NCommands::Execute_line(LineInfo(L"\"a<textSize 20000>b</>")), CommandResult::success);
  EXPECT_EQ(largest_face(*box), largest);
  EXPECT_TRUE(log.Took("char size 20000 is larger than a glyph texture takes"));

  // A saved box is read by CreateFromData and does not pass through the command, so the cap has to
  // hold on this path as well.
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(
      "<obj name=\"saved\" nType=\"10\"><components/><properties fontName=\"/test_data/KozMinPro-Light_0.otf\" "
      "fontSize=\"60000\"/><children/></obj>"));
  const std::shared_ptr<NTextbox> saved = NTextbox::CreateFromData(doc.child("obj"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->GetState().faceStyle.getCharacterSize(), largest);
  EXPECT_TRUE(log.Took("char size 60000 is larger than a glyph texture takes"));
}

// Every laid-out character is a face held against the media total: a text whose faces would pass it is laid out as
// far as the total holds and the rest is cut, with the total's one line; and one box lays out at most 100,000
// characters, the rest cut with a line of its own.
TEST_F(CmdHandlerTextTest, LaidOutCharactersAreHeldToTheMediaTotalAndToTheCharactersABoxLaysOut) {
  // Adds up the faces of all lines, which is the number of characters really laid out. The name
  // must belong to an existing free text, because the lookup result is used without a null check.
  const auto faces_of = [](const tstring& name) {
    size_t count = 0;
    for (const sTextbox::Line& line : FindText(name)->GetState().lines) count += line.size();
    return count;
  };
  using DecodeBudget::InUse;
  using DecodeBudget::Kind;
  {
    // Room for exactly 200 faces. It is added to what is in use at this moment, so the test does
    // not depend on what fonts or earlier objects already take from the total.
    constexpr uint64_t kRoom = 200 * NFace::kLaidOutBytes;
    // The lowered limit belongs to this inner block. It has to end there, because the 100,005
    // characters laid out afterwards need far more room than 200 faces.
    corvane_test::DecodeBudgetScope budget(Kind::media_total, InUse(Kind::media_total) + kRoom);
    corvane_test::ConsoleLog log;
    // A thousand characters are five times what the room holds, so the cut must happen. The quotes
    // are part of the token, since the command takes quoted text.
    const tstring text = L"\"" + tstring(1000, L'名') + L"\"";
    ASSERT_EQ(NCommands::Execute_text(Args({L"text", L"many", L"0", L"0", L"0", font_filepath, L"8", text})),
              CommandResult::success);
    // Takes the log as one string because several searches, including one for a message that must
    // be absent, look at the same output.
    const std::string logged = log.Take();
    EXPECT_NE(logged.find("decoded media would take"), std::string::npos) << logged;
    EXPECT_NE(logged.find("left to lay out in text box 'many' (the rest is cut)"), std::string::npos) << logged;
    // An upper bound and not an exact count: anything else charged to the total during the command
    // may leave room for fewer than 200 faces. The next check rules out that nothing was laid out.
    EXPECT_LE(faces_of(L"many"), 200u);
    EXPECT_GT(faces_of(L"many"), 0u) << "laid out as far as the total holds";
    EXPECT_EQ(logged.find("is full"), std::string::npos) << logged;
  }
  corvane_test::ConsoleLog log;
  // Five characters above the limit of 100,000, so the message must report 5 cut characters and
  // exactly 100,000 faces must remain. The command still succeeds, as cutting is not an error.
  const tstring text = L"\"" + tstring(100'005, L'a') + L"\"";
  ASSERT_EQ(NCommands::Execute_text(Args({L"text", L"long", L"0", L"0", L"0", font_filepath, L"8", text})),
            CommandResult::success);
  EXPECT_TRUE(
      log.Took("text box 'long' lays out at most 100000 characters: the rest of its text (5 characters) is cut"));
  EXPECT_EQ(faces_of(L"long"), 100'000u);
}

TEST_F(CmdHandlerTextTest, TextCommandForms) {
  struct Case {
    const char* label;
    std::vector<tstring> tokens;
    CommandResult result;
    tstring text = L"";
    float alpha = 255.0f;
    bool vertical = false;
    CameraRelationship camera = CameraRelationship::none;
  };
  const tstring font = font_filepath;
  // Token order is command, name, x, y, layer, font and size, then the options, with the quoted
  // text after them. A limit is cut to a whole number: 2.9 becomes 2 and keeps the a and the
  // newline, since the backslash and n are already one character by then. A negative limit cuts
  // nothing, and 0 leaves an empty text. With 14 characters the 13 of the opening tag and one
  // letter remain, which gives a.
  const std::vector<Case> cases = {
      {"eight tokens with markup",
       {L"text", L"a", L"795", L"370", L"2997", font, L"32", L"\"<textColour 255 0 0>red</> ok\""},
       CommandResult::success,
       L"red ok"},
      {"transparent form",
       {L"text0", L"b", L"0", L"0", L"0", font, L"32", L"\"fade\""},
       CommandResult::success,
       L"fade",
       0.0f},
      {"every option",
       {L"text", L"c", L"0", L"0", L"0", font, L"32", L"vertical", L"left", L"9", L"on_camera", L"\"abc\""},
       CommandResult::success,
       L"abc",
       255.0f,
       true,
       CameraRelationship::on_camera},
      {"horizontal keyword",
       {L"text", L"d", L"0", L"0", L"0", font, L"32", L"horizontal", L"\"abc\""},
       CommandResult::success,
       L"abc"},
      {"limit 3", {L"text", L"e", L"0", L"0", L"0", font, L"32", L"3", L"\"abcde\""}, CommandResult::success, L"abc"},
      {"limit cuts after the line is prepared",
       {L"text", L"f", L"0", L"0", L"0", font, L"32", L"2.9", L"\"a\\nbc\""},
       CommandResult::success,
       L"a\n"},
      {"negative limit",
       {L"text", L"g", L"0", L"0", L"0", font, L"32", L"-2", L"\"abcde\""},
       CommandResult::success,
       L"abcde"},
      {"limit 0", {L"text", L"h", L"0", L"0", L"0", font, L"32", L"0", L"\"abcde\""}, CommandResult::success, L""},
      // The limit counts raw characters, markup included: a tag cut open shows nothing.
      {"limit splits a tag",
       {L"text", L"k", L"0", L"0", L"0", font, L"32", L"4", L"\"<textSize 40>ab</>\""},
       CommandResult::success,
       L""},
      {"limit inside tagged text",
       {L"text", L"l", L"0", L"0", L"0", font, L"32", L"14", L"\"<textSize 40>ab</>\""},
       CommandResult::success,
       L"a"},
      {"unquoted text", {L"text", L"i", L"0", L"0", L"0", font, L"32", L"word"}, CommandResult::success, L""},
      {"options use up the text's place",
       {L"text", L"j", L"0", L"0", L"0", font, L"32", L"vertical", L"middle"},
       CommandResult::failure_invalid_tokens},
      {"position not a number",
       {L"text", L"j", L"x", L"0", L"0", font, L"32", L"\"a\""},
       CommandResult::failure_invalid_tokens},
      {"size not a number",
       {L"text", L"j", L"0", L"0", L"0", font, L"big", L"\"a\""},
       CommandResult::failure_invalid_tokens},
      {"too few tokens", {L"text", L"j", L"0", L"0", L"0", font, L"32"}, CommandResult::failure_invalid_tokens},
      {"missing font",
       {L"text", L"j", L"0", L"0", L"0", L"nofont.otf", L"32", L"\"a\""},
       CommandResult::failure_no_error},
      {"text that cannot be laid out",
       {L"text", L"j", L"0", L"0", L"0", font, L"32", L"\"<textFont x>a</>\""},
       CommandResult::failure_error_handled},
  };
  // Spans all rows, so that the font message of the missing-font row can be checked after the
  // loop.
  corvane_test::ConsoleLog log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ParseInfo info = Args(c.tokens);
    info.parse_type = 1;
    ASSERT_EQ(NCommands::Execute_text(info), c.result);
    const std::shared_ptr<NTextbox> text = FindText(c.tokens[1]);
    if (c.result != CommandResult::success) {
      EXPECT_FALSE(text);
      continue;
    }
    ASSERT_TRUE(text);
    // Boxes and free texts share a class, so the type has to be checked separately from the
    // pointer.
    EXPECT_EQ(text->GetNType(), NType::text);
    const sTextbox& state = text->GetState();
    EXPECT_EQ(state.getFormattedString(), c.text);
    // The command has no width or height tokens; -1 in both marks a text without a box size of its
    // own.
    EXPECT_EQ(state.width, -1);
    EXPECT_EQ(state.height, -1);
    EXPECT_EQ(state.faceStyle.getCharacterSize(), 32);
    // The line size is the character size of 32, although no token sets it.
    EXPECT_EQ(state.textLineSize, 32);
    // With speed 0 the text does not appear letter by letter, so it must already be complete right
    // after the command.
    EXPECT_EQ(state.textSpeed, 0);
    EXPECT_EQ(state.textShadow, 1);
    EXPECT_EQ(state.faceStyle.getOutlineThickness(), 2);
    EXPECT_EQ(state.textVertical, c.vertical);
    EXPECT_FALSE(text->IsDisplayingText()) << "shown at once";
    EXPECT_EQ(state.GetComponent<CColour>().GetColour().a, c.alpha);
    EXPECT_EQ(state.GetComponent<CRenderable>().GetCameraRelationship(), c.camera);
    // The object takes the size of its laid-out text.
    const auto bounds = state.GetComponent<CTransform>().GetBounds();
    EXPECT_EQ(bounds.x, state.textBounds.width);
    EXPECT_EQ(bounds.y, state.textBounds.height);
  }
  EXPECT_TRUE(log.Took("failed to load font: 'nofont.otf'"));

  // The first case's glyphs take their colours from the markup.
  const std::vector<std::shared_ptr<NFace>> faces = getFacesInRange(FindText(L"a")->GetState(), 0, 5);
  // The range includes both ends: indexes 0 to 5 give six faces for the six characters of "red
  // ok", the blank among them.
  ASSERT_EQ(faces.size(), 6u);
  EXPECT_EQ(faces[0]->GetBuffer().getFillColor(), (CoreMath::Colour{255, 0, 0, 255}));
  // Index 5 is the k after the closing tag, so the colour must be back to the default white there.
  EXPECT_EQ(faces[5]->GetBuffer().getFillColor(), (CoreMath::Colour{255, 255, 255, 255}));
  const CTransform& placed = FindText(L"a")->GetState().GetComponent<CTransform>();
  EXPECT_EQ(placed.GetPositionXY(), (CoreMath::Vector2<float>{795, 370}));
  // The layer token of the command comes back as the transform's third position value.
  EXPECT_EQ(placed.getQorR(), 2997.0f);
}

TEST_F(CmdHandlerTextTest, TextAlignmentNamesThePointOfThePosition) {
  const tstring font = font_filepath;
  struct Case {
    const char* label;
    std::vector<tstring> options;
    // The position as fractions of the text's width and height taken off (x, y).
    float width_part;
    float height_part;
  };
  // The keyword picks which point of the text lies on the given position. If a text is 120 wide,
  // right puts its left edge at 400 - 120 = 280 and middle at 400 - 60 = 340. Vertical text runs
  // downwards, so right then takes off the full height and leaves x alone.
  const std::vector<Case> cases = {
      {"none", {}, 0.0f, 0.0f},
      {"left", {L"left"}, 0.0f, 0.0f},
      {"right", {L"right"}, 1.0f, 0.0f},
      {"middle", {L"middle"}, 0.5f, 0.5f},
      {"vertical right", {L"vertical", L"right"}, 0.0f, 1.0f},
      {"vertical middle", {L"vertical", L"middle"}, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each row uses the name t again, so its text replaces the one of the row before. The options
    // go between the size and the quoted text, which has to come after them.
    std::vector<tstring> tokens = {L"text", L"t", L"400", L"300", L"0", font, L"32"};
    tokens.insert(tokens.end(), c.options.begin(), c.options.end());
    tokens.push_back(L"\"place me\"");
    ASSERT_EQ(NCommands::Execute_text(Args(tokens)), CommandResult::success);
    // The pointer returned by FindText is gone after this statement, so the reference stays valid
    // only while the object is registered. Nothing in the row may replace the text before its
    // checks are done.
    const sTextbox& state = FindText(L"t")->GetState();
    // With an empty size all the fractions would give the same position and each row would pass,
    // so the sizes are checked first.
    ASSERT_GT(state.textBounds.width, 0.0f);
    ASSERT_GT(state.textBounds.height, 0.0f);
    EXPECT_EQ(state.textAlignment, 0) << "the keyword does not align the lines";
    const CoreMath::Vector2<float> position = state.GetComponent<CTransform>().GetPositionXY();
    EXPECT_FLOAT_EQ(position.x, 400.0f - c.width_part * state.textBounds.width);
    EXPECT_FLOAT_EQ(position.y, 300.0f - c.height_part * state.textBounds.height);
  }
}

TEST_F(CmdHandlerTextTest, TextReplacesItsNamesakeAndGoesToTheBacklog) {
  const tstring font = font_filepath;
  corvane_test::ConsoleLog log;
  ASSERT_EQ(NCommands::Execute_text(Args({L"text", L"cap", L"0", L"0", L"0", font, L"32", L"\"one\""})),
            CommandResult::success);
  // Kept so that the old object can still be examined after its replacement: it must be marked
  // killed, not merely be missing from the lookup.
  const std::shared_ptr<NTextbox> first = FindText(L"cap");
  ASSERT_TRUE(first);
  ASSERT_EQ(NCommands::Execute_text(Args({L"text", L"cap", L"0", L"0", L"0", font, L"32", L"\"two\""})),
            CommandResult::success);
  const std::shared_ptr<NTextbox> second = FindText(L"cap");
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_EQ(first->GetRunState(), NRunState::killed);
  EXPECT_EQ(second->GetState().getString(), L"two");

  // A failing line keeps the old text.
  EXPECT_EQ(NCommands::Execute_text(Args({L"text", L"cap", L"0", L"0", L"0", L"gone.otf", L"32", L"\"three\""})),
            CommandResult::failure_no_error);
  EXPECT_EQ(FindText(L"cap"), second);

  // A name held by another type is refused with the type clash.
  ASSERT_TRUE(StandardTextbox());
  // The standard box made just before holds this name as a textbox, so a free text cannot take it
  // over.
  EXPECT_EQ(NCommands::Execute_text(Args({L"text", obj_name, L"0", L"0", L"0", font, L"32", L"\"x\""})),
            CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("is being used by different ntype!"));

  // "inBacklog" right after the text adds it as a new entry; anywhere else it is ignored.
  CoreHelper::Entities().pBacklog = std::make_shared<NBacklog>();
  // The reference is valid only while the shared entity slot holds the backlog. The slot is
  // emptied at the end of the test, after its last use.
  NBacklog& backlog = *CoreHelper::Entities().pBacklog;
  // This box is made directly and not by the command, so it has no font yet. The font is loaded
  // before the box is handed to the backlog.
  const auto log_box = std::make_shared<NTextbox>(NType::textbox, L"log_box", 800, 600);
  ASSERT_TRUE(log_box->ChangeStateInPlace().loadFontFromFile(font));
  ASSERT_TRUE(backlog.setTextbox(log_box));
  ASSERT_EQ(
      NCommands::Execute_text(Args({L"text", L"cap", L"0", L"0", L"0", font, L"32", L"\"Chapter 1\"", L"inBacklog"})),
      CommandResult::success);
  // Here x stands between the text and the keyword. The command still succeeds and shows Chapter
  // 2, but no entry is added, so the list below holds Chapter 1 alone.
  ASSERT_EQ(NCommands::Execute_text(
                Args({L"text", L"cap", L"0", L"0", L"0", font, L"32", L"\"Chapter 2\"", L"x", L"inBacklog"})),
            CommandResult::success);
  EXPECT_EQ(backlog.GetLines(), (std::vector<tstring>{L"Chapter 1"}));

  // While the backlog shows the line is refused there and the old text stays.
  const std::shared_ptr<NTextbox> before = FindText(L"cap");
  backlog.setShowing(true);
  EXPECT_EQ(
      NCommands::Execute_text(Args({L"text", L"cap", L"0", L"0", L"0", font, L"32", L"\"Chapter 3\"", L"inBacklog"})),
      CommandResult::failure_error_handled);
  // The refusal has to come before the old text is replaced, otherwise the screen would lose
  // Chapter 2 and gain nothing.
  EXPECT_EQ(FindText(L"cap"), before);
  EXPECT_EQ(before->GetState().getString(), L"Chapter 2");
  backlog.setShowing(false);
  CoreHelper::Entities().pBacklog.reset();
}

TEST_F(CmdHandlerTextTest, TextboxSkin) {
  const tstring image = NConstants::test_data_absolute_directory + L"mirel_01.png";
  // No dialogue box: nothing to dress.
  EXPECT_EQ(NCommands::Execute_textboxSkin(Args({L"", image, L"10", L"20"})), CommandResult::success);
  const std::shared_ptr<NTextbox> obj = StandardTextbox();
  ASSERT_TRUE(obj);
  // The lambda returns by value, so each call gives the box's children as they are at that moment;
  // the count can be compared after each row.
  auto skins = [&] { return obj->GetState().GetComponent<CNode>().GetChildren(); };

  struct Case {
    const char* label;
    std::vector<tstring> tokens;
    CommandResult result;
    // The number of skins on the box after the row, not the number the row adds.
    size_t skins;
    // In percent, where 100 is the natural size. Rows that fail or end with no skin leave it
    // empty, as the loop skips them before comparing.
    CoreMath::Vector3 scale;
  };
  // The rows build on one another and must stay in this order. Each success with a position adds a
  // skin beside the earlier ones, so the count goes 0, 0, 1, 2, 3 and the two failures leave it at
  // 3. An image without a position adds nothing. One scale serves both x and y, two scales set
  // them separately, and z stays 100.
  const std::vector<Case> cases = {
      {"file alone", {L"", image}, CommandResult::success, 0, {}},
      {"none", {L"", L"none"}, CommandResult::success, 0, {}},
      {"position", {L"", image, L"10", L"20"}, CommandResult::success, 1, {100, 100, 100}},
      {"one scale", {L"", image, L"10", L"20", L"50%"}, CommandResult::success, 2, {50, 50, 100}},
      {"two scales", {L"", image, L"10", L"20", L"50%", L"200%"}, CommandResult::success, 3, {50, 200, 100}},
      {"position not a number", {L"", image, L"a", L"20"}, CommandResult::failure_invalid_tokens, 3, {}},
      {"missing image", {L"", L"nothing.png", L"0", L"0"}, CommandResult::failure_no_error, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(NCommands::Execute_textboxSkin(Args(c.tokens)), c.result);
    ASSERT_EQ(skins().size(), c.skins);
    if (c.result != CommandResult::success || c.skins == 0) continue;
    // A new skin is added at the end, so the last child is the one this row made.
    NObj& skin = *skins().back();
    // The name is built from the box's name, obj, and the ending _skin. All skins of a box
    // therefore share one name and are told apart here by their place among the children.
    EXPECT_EQ(skin.GetName(), L"obj_skin");
    const CTransform& transform = skin.GetAbstractState().GetComponent<CTransform>();
    EXPECT_EQ(transform.GetPositionXY(), (CoreMath::Vector2<float>{10, 20}));
    // No token gives this value; the command sets the skin's layer to -1 itself.
    EXPECT_EQ(transform.getQorR(), -1.0f);
    EXPECT_EQ(transform.GetScale(), c.scale);
  }
}

// ---- style tags, ruby, the backlog, escapes and whole-string styles ----

const tstring font_filepath2 = NConstants::test_data_absolute_directory + L"NotoSansCJKjp-Regular.ttf";

// The six values of a glyph in the box's default style, in order.
void AssertDefaultGlyphStyle(const CFaceBuffer& buffer) {
  // A failed ASSERT returns only from this function. Callers that go on afterwards have to ask
  // HasFatalFailure to stop as well.
  ASSERT_EQ(buffer.getCharacterSize(), static_cast<unsigned int>(font_size));
  ASSERT_EQ(NHelper::s2ws(buffer.getFont()->getFilepathFromQorRoot()), font_filepath);
  ASSERT_EQ(buffer.getStyle(), FaceStyle::Regular);
  ASSERT_EQ(buffer.getFillColor(), CoreMath::Colour::White);
  ASSERT_EQ(buffer.getOutlineColor(), CoreMath::Colour::Black);
  ASSERT_EQ(buffer.getOutlineThickness(), 2);
}

// Calls check(glyph index, buffer) for every glyph of every laid-out line, in order.
template <class Check>
void ForEachGlyph(const sTextbox& state, Check check) {
  // The index runs on across lines instead of starting again at 0, and blanks count as glyphs. In
  // "how is this" the word "is" therefore has the indexes 4 and 5.
  int index = 0;
  for (const sTextbox::Line& line : state.lines) {
    for (const std::shared_ptr<NFace>& face : line) check(index++, face->GetBuffer());
  }
}

std::wstring FontPath(const CFaceBuffer& buffer) { return NHelper::s2ws(buffer.getFont()->getFilepathFromQorRoot()); }

TEST_F(CmdHandlerTextTest, StyleFormat_Errors) {
  ASSERT_TRUE(StandardTextbox());
  struct Case {
    tstring line;
    bool succeeds;
  };
  // An opened tag needs its closing form: a second opening tag, a bare < or a bare > makes the
  // line fail, and so does a font that cannot be loaded. The one tolerated slip is a closing tag
  // with nothing open, which simply vanishes.
  const std::vector<Case> cases = {
      {L"this <>is<> the start", false}, {L"this <is<> the start", false},
      {L"this <>is> the start", false},  {L"this >is<> the start", false},
      {L"this </>is the start", true},   {L"this <textFont asdf>is</> the start", false},
  };
  ParseInfo info;
  for (const Case& c : cases) {
    // The ParseInfo is reused, so only the line changes from row to row. The opening quote is
    // added here to keep the table readable.
    info.line = L"\"" + c.line;
    if (c.succeeds)
      ASSERT_EQ(NCommands::Execute_line(info), CommandResult::success) << NHelper::ws2s(c.line);
    else
      ASSERT_NE(NCommands::Execute_line(info), CommandResult::success) << NHelper::ws2s(c.line);
  }
}

TEST_F(CmdHandlerTextTest, StyleFormat) {
  const std::shared_ptr<NTextbox> obj = StandardTextbox();
  ASSERT_TRUE(obj);
  ASSERT_FALSE(obj->GetState().textVertical);
  // The whole list is a lambda so that it can run once for horizontal and once for vertical text.
  // A failed ASSERT leaves only the innermost function, hence the HasFatalFailure checks after
  // each pass over the glyphs.
  const auto run = [&] {
    // 1, 2: empty tags vanish and leave the default style.
    for (const auto& [line, plain] : std::vector<std::pair<tstring, tstring>>{
             {L"this <>is</> the start", L"this is the start"}, {L"<>is</>", L"is"}}) {
      ASSERT_EQ(NCommands::Execute_line(LineInfo(L"\"" + line)), CommandResult::success);
      ASSERT_EQ(obj->GetState().getString(), plain);
      ForEachGlyph(obj->GetState(), [](int, const CFaceBuffer& buffer) { AssertDefaultGlyphStyle(buffer); });
      if (HasFatalFailure()) return;
    }
    // Expects the style of the tag used below: yellow at size 64. The tag gives three colour
    // values, so the alpha must stay at full. Font, outline and thickness are not named in the tag
    // and must keep the box's defaults.
    const auto assert_tagged = [](const CFaceBuffer& buffer) {
      ASSERT_EQ(buffer.getCharacterSize(), 64u);
      ASSERT_EQ(FontPath(buffer), font_filepath);
      ASSERT_EQ(buffer.getStyle(), FaceStyle::Regular);
      ASSERT_EQ(buffer.getFillColor().r, CoreMath::Colour::ValOne);
      ASSERT_EQ(buffer.getFillColor().g, CoreMath::Colour::ValOne);
      ASSERT_EQ(buffer.getFillColor().b, CoreMath::Colour::ValZero);
      ASSERT_EQ(buffer.getFillColor().a, CoreMath::Colour::ValOne);
      ASSERT_EQ(buffer.getOutlineColor(), CoreMath::Colour::Black);
      ASSERT_EQ(buffer.getOutlineThickness(), 2);
    };
    // 3: two style functions in one tag.
    ASSERT_EQ(NCommands::Execute_line(LineInfo(L"\"<textColour 255 255 0 | textSize 64>is</>")),
              CommandResult::success);
    ASSERT_EQ(obj->GetState().getString(), L"is");
    ForEachGlyph(obj->GetState(), [&](int, const CFaceBuffer& buffer) { assert_tagged(buffer); });
    if (HasFatalFailure()) return;
    // 4: only the glyphs inside the tag take its style.
    ASSERT_EQ(NCommands::Execute_line(LineInfo(L"\"how <textColour 255 255 0 | textSize 64>is</> this")),
              CommandResult::success);
    ASSERT_EQ(obj->GetState().getString(), L"how is this");
    ForEachGlyph(obj->GetState(), [&](int index, const CFaceBuffer& buffer) {
      if (index == 4 || index == 5) {
        assert_tagged(buffer);
        return;
      }
      ASSERT_EQ(buffer.getStyle(), FaceStyle::Regular);
      ASSERT_EQ(buffer.getFillColor(), CoreMath::Colour::White);
      ASSERT_EQ(buffer.getOutlineColor(), CoreMath::Colour::Black);
      ASSERT_EQ(buffer.getOutlineThickness(), 2);
    });
    if (HasFatalFailure()) return;
    // 5: the joiner is exactly " | ".
    ParseInfo info;
    // The blank after the bar is missing, so the two functions are not split and the line is
    // refused.
    info.line = L"\"<textColour 255 255 0 |textSize 64>is</>";
    ASSERT_NE(NCommands::Execute_line(info), CommandResult::success);
    // Here the blank is missing before the bar, and there are also two blanks between two of the
    // numbers.
    info.line = L"\"how <textColour 255  255 0| textSize 64>is</> this";
    ASSERT_NE(NCommands::Execute_line(info), CommandResult::success);
    // 6: a font for the tagged word, with or without blanks around its path.
    for (const tstring format : {L"how <textFont {}>is</> this", L"how <textFont   {}   >is</> this"}) {
      const tstring line = fmt::format(fmt::runtime(format), font_filepath2);
      ASSERT_EQ(NCommands::Execute_line(LineInfo(L"\"" + line)), CommandResult::success);
      ASSERT_EQ(obj->GetState().getString(), L"how is this");
      ForEachGlyph(obj->GetState(), [](int index, const CFaceBuffer& buffer) {
        // The conditional operator binds weaker than ||, so this reads as: the second font for
        // index 4 or 5, the standard font elsewhere. Comparing exact paths also shows that the
        // blanks around the path in the tag were dropped.
        ASSERT_EQ(FontPath(buffer), index == 4 || index == 5 ? font_filepath2 : font_filepath);
      });
      if (HasFatalFailure()) return;
    }
  };
  run();
  if (HasFatalFailure()) return;
  // The same box is switched to vertical in place. Each Execute_line replaces the text, so nothing
  // from the first run disturbs the second.
  obj->ChangeStateInPlace().textVertical = true;
  run();
}

TEST_F(CmdHandlerTextTest, StyleFormat_Ruby) {
  const std::shared_ptr<NTextbox> obj = StandardTextbox();
  ASSERT_TRUE(obj);
  // The runs of several blanks are deliberate: the ruby must come back exactly as written, without
  // being split or squeezed at its blanks.
  const tstring ruby_text = L"this    is the    fufu";
  // An entry is keyed by the index of its word's first character, and the end index is inclusive:
  // "is" in "this is the" covers 5 and 6. find is used because the map is const and a missing
  // entry must show as a failure.
  const auto assert_entry = [&](int key, int start, int end, const tstring& word, const tstring& ruby) {
    const std::map<int, RubyText>& ruby_texts = obj->GetState().rubyTexts;
    const auto found = ruby_texts.find(key);
    ASSERT_TRUE(found != ruby_texts.end());
    const RubyText& ruby_info = found->second;
    ASSERT_EQ(ruby_info.start_idx, start);
    ASSERT_EQ(ruby_info.end_idx, end);
    ASSERT_EQ(ruby_info.word, word);
    ASSERT_EQ(ruby_info.ruby, ruby);
  };
  const auto run = [&] {
    ASSERT_EQ(NCommands::Execute_line(LineInfo(L"\"this <ruby yeah>is</> the")), CommandResult::success);
    ASSERT_EQ(obj->GetState().getString(), L"this is the");
    ASSERT_EQ(obj->GetState().rubyTexts.size(), 1u);
    assert_entry(5, 5, 6, L"is", L"yeah");
    if (HasFatalFailure()) return;

    // "this is the" has 11 characters and the blank takes index 11, so "start" covers 12 to 16.
    // The indexes count from the beginning of the whole text, not of the continuation, and the
    // entry of the first line has to stay.
    ASSERT_EQ(NCommands::Execute_lineCont(LineInfo(L"-\" <ruby beginning>start</>")), CommandResult::success);
    ASSERT_EQ(obj->GetState().getString(), L"this is the start");
    ASSERT_EQ(obj->GetState().rubyTexts.size(), 2u);
    assert_entry(5, 5, 6, L"is", L"yeah");
    assert_entry(12, 12, 16, L"start", L"beginning");
    if (HasFatalFailure()) return;

    ParseInfo info;
    info.line = L"\"" + fmt::format(L"this <ruby {}>is</> the", ruby_text);
    ASSERT_EQ(NCommands::Execute_line(info), CommandResult::success);
    ASSERT_EQ(obj->GetState().getString(), L"this is the");
    // Back to one entry: a new line starts with an empty ruby map, so the words of the text before
    // it leave nothing behind.
    ASSERT_EQ(obj->GetState().rubyTexts.size(), 1u);
    assert_entry(5, 5, 6, L"is", ruby_text);
  };
  run();
  if (HasFatalFailure()) return;
  obj->ChangeStateInPlace().textVertical = true;
  run();
}

TEST_F(CmdHandlerTextTest, StyleFormat_WithBacklog) {
  const std::shared_ptr<NTextbox> used_textbox = StandardTextbox();
  ASSERT_TRUE(used_textbox);
  std::shared_ptr<NBacklog> backlog = std::make_shared<NBacklog>();
  CoreHelper::Entities().pBacklog = backlog;
  // The second box is only made, not put to use, so the line commands go on writing to the
  // standard box. It gets the same size and font to serve as the backlog's display.
  ASSERT_EQ(NCommands::Execute_textbox(Args({L"", L"backlog_textbox", L"0", L"0", L"81", L"800", L"200", font_filepath,
                                             std::to_wstring(font_size)})),
            CommandResult::success);
  const ObjSearchResult result = CObjHelper::searchObjWithName(L"backlog_textbox", {NType::textbox}, true);
  ASSERT_TRUE(result.is_valid_search && result.foundEntity);
  const std::shared_ptr<NTextbox> backlog_textbox = std::dynamic_pointer_cast<NTextbox>(result.foundEntity);
  ASSERT_TRUE(backlog->setTextbox(backlog_textbox));

  // A bare < or > would be read as markup, so each is written with a backslash; the other
  // operators need none. Four backslashes vanish, which is why the expected text has 41 characters
  // and the written one 45.
  const tstring text = L"\u300C+ - * / % !  \\< \\> \\<= \\>= | & || && == != \u300D";
  const tstring plain = L"\u300C+ - * / % !  < > <= >= | & || && == != \u300D";
  ASSERT_EQ(text.size(), 45u);
  ASSERT_EQ(plain.size(), 41u);
  ParseInfo info;
  info.line = L"\"" + text;
  ASSERT_EQ(NCommands::Execute_line(info), CommandResult::success);
  ASSERT_EQ(used_textbox->GetState().getString(), plain);
  // The backlog's box must show the same unescaped text as the dialogue box, so one line command
  // has to feed both.
  ASSERT_EQ(backlog_textbox->GetState().getString(), plain);
  info.line = L"-\"" + text;
  ASSERT_EQ(NCommands::Execute_lineCont(info), CommandResult::success);
}

TEST_F(CmdHandlerTextTest, VariableText) {
  const std::shared_ptr<NTextbox> obj = StandardTextbox();
  ASSERT_TRUE(obj);
  // Ten characters, since the backslash and the n count separately. With the two quotes added for
  // the variable command the token has 12, as checked below.
  const tstring contents = L"fufu\\nhaha";
  ASSERT_EQ(contents.size(), 10u);
  ParseInfo var_info;
  var_info.tokens = {L"var", L"contents", L"=", fmt::format(L"\"{}\"", contents)};
  ASSERT_EQ(var_info.tokens[3].size(), 12u);
  // The set command gets the assignment both as tokens and as one raw line. Joining the tokens
  // keeps the two forms in step.
  var_info.line_non_parsed = NHelper::joinTokens(var_info.tokens, 0);
  var_info.source_parser_unique_id = CParserMgr::GetInstance().MainParser().GetData().unique_id;
  CmdHandlers::ExecuteVarSet(var_info, VNVarRange::TEMP_LOCAL);

  ParseInfo info;
  // The line is built from the contents string itself, with its two-character newline mark, so the
  // line command has to turn the mark into a real newline.
  info.line = fmt::format(L"\"{}", contents);
  ASSERT_EQ(NCommands::Execute_line(info), CommandResult::success);
  ASSERT_EQ(obj->GetState().getString(), L"fufu\nhaha");
}

TEST_F(CmdHandlerTextTest, user_defined_target_ApplyStyleFunctionToWholeString) {
  // The blanks just inside the angle brackets are part of the case: the tag must still be read as
  // textColour. The 35 characters include the quotes, the tag and its closing form.
  const tstring text_argument =
      L"\"< textColour 0 0 0 >\u543E\u8F29\u306F\u6587\u5B57\u738B\u3067\u3042\u308B\u3002</>\"";
  ASSERT_EQ(text_argument.size(), 35u);
  // Differs from the thickness of 2 that the text command sets, so the change made by the shadow
  // command can be seen.
  constexpr int wanted_outline_thickness = 0;
  ASSERT_EQ(NCommands::Execute_text(Args(
                {L"", obj_name, L"795", L"370", L"2997", font_filepath, std::to_wstring(font_size), text_argument})),
            CommandResult::success);
  const ObjSearchResult result = CObjHelper::searchObjWithName(obj_name, {NType::text}, true);
  ASSERT_TRUE(result.is_valid_search && result.foundEntity);
  const std::shared_ptr<NTextbox> obj = std::dynamic_pointer_cast<NTextbox>(result.foundEntity);
  // The order matters: the pointer is checked before it is used, and the lines and the last line
  // must not be empty before back() is called on them.
  ASSERT_TRUE(obj && !obj->GetState().lines.empty() && !obj->GetState().lines.back().empty());
  // A copy, not a reference, taken before the shadow command, so that the glyphs are later
  // compared with the old colour even if the faces are rebuilt.
  const CoreMath::Colour colour_current = obj->GetState().lines.back().back()->GetBuffer().getFillColor();

  ASSERT_EQ(NCommands::Execute_textShadow(Args({L"", obj_name, std::to_wstring(wanted_outline_thickness)})),
            CommandResult::success);
  // Each glyph must take the new outline while keeping the colour from its tag: restyling the
  // whole string must not wipe out styles given by markup.
  ForEachGlyph(obj->GetState(), [&](int, const CFaceBuffer& buffer) {
    ASSERT_EQ(buffer.getFillColor(), colour_current);
    ASSERT_EQ(buffer.getOutlineThickness(), wanted_outline_thickness);
  });
}

}  // namespace
