// Checks of dialogue lines: new and continued lines in the dialogue text box, leading periods, escapes, the wait
// marks under each automatic-wait method, the failures, string and command macros, the choice of text boxes, the
// text tables switched between two languages, and dialogue scripts run through the line runner.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/Text/Backlog/Backlog.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "87.CmdHandlers/CmdHandlerScript.h"
#include "87.CmdHandlers/CmdHandlerText.h"
#include "88.Managers/CSVMgr/CSVMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "89.Misc/Helper.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using namespace qor;

// Two languages of three lines; the second English row holds a wait mark and a line break.
constexpr std::string_view lines_csv =
    "\xEF\xBB\xBF"
    "id,en,ja\r\n"
    "1,Good morning.,おはよう。\r\n"
    "2,\"Fine, thanks.\\n\\w\",元気です。\r\n"
    "3,Bye.,さようなら。\r\n";

class DialogueLineTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    CoreHelper::CoreVars().gameplaymode = true;
    std::shared_ptr<NStream> font = ::CStreamLoadMgr::GetInstance().get_stream(
        L"/test_data/KozMinPro-Light_0.otf", StreamLifetime::temporary, ::CStreamLoadMgr::GetPath::read_data_dir);
    ASSERT_TRUE(font);
    CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Fonts/Koz.otf", font->getData());
    CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Scripts/lines.csv", std::string(lines_csv));
    box = MakeBox(NType::textbox, L"box");
    ASSERT_TRUE(box);
    ASSERT_EQ(NCommands::Execute_useTextbox(Args({L"useTextbox", L"box"})), CommandResult::success);
  }

  // A registered text box with the check font, wide enough that no line of these checks breaks.
  static std::shared_ptr<NTextbox> MakeBox(NType type, const tstring& name) {
    auto made = std::make_shared<NTextbox>(type, name);
    sTextbox& state = made->ChangeStateInPlace();
    if (!state.loadFontFromFile(L"Koz.otf")) return nullptr;
    state.faceStyle.setCharSize(32);
    state.SetSize(4000, 0);
    if (!CObjMgr::GetInstance().AddToEntities(made)) return nullptr;
    return made;
  }
  static ParseInfo Args(std::vector<tstring> tokens) {
    ParseInfo info;
    info.tokens = std::move(tokens);
    return info;
  }
  static ParseInfo LineInfo(const tstring& line) {
    ParseInfo info;
    info.line = line;
    return info;
  }
  static CommandResult Line(const tstring& text) { return NCommands::Execute_line(LineInfo(L"\"" + text)); }
  static CommandResult Cont(const tstring& text) { return NCommands::Execute_lineCont(LineInfo(L"-\"" + text)); }
  static Parser& CurParser() { return CParserMgr::GetInstance().CurParser(); }
  static SysVars& Sys() { return CoreHelper::SysVars(); }
  const tstring& Text() { return box->GetState().getString(); }

  std::shared_ptr<NTextbox> box;
};

TEST_F(DialogueLineTest, NewLinesReplaceAndContinuationsAppend) {
  ASSERT_EQ(Line(L"this is the start"), CommandResult::success);
  EXPECT_EQ(Text(), L"this is the start");
  ASSERT_EQ(Cont(L" fufuhaha"), CommandResult::success);
  EXPECT_EQ(Text(), L"this is the start fufuhaha");
  ASSERT_EQ(Line(L"this is ///////////////////////////"), CommandResult::success);
  EXPECT_EQ(Text(), L"this is ///////////////////////////");
  EXPECT_TRUE(box->GetState().table_text_infos.empty());
}

TEST_F(DialogueLineTest, TextPreparation) {
  struct Case {
    const char* label;
    bool auto_newline;
    std::vector<tstring> lines;  // the first a new line, the rest continuations
    tstring shown;
  };
  const std::vector<Case> cases = {
      {"escaped line feed", false, {L"this is\\nthe start"}, L"this is\nthe start"},
      {"escaped backslash before n", false, {L"Line\\\\nnot a break"}, L"Line\\nnot a break"},
      {"leading periods", false, {L"...Hi"}, L"\n\n\nHi"},
      {"periods only lead", false, {L"..a.b"}, L"\n\na.b"},
      {"marks are not shown", false, {L"Hello\\c", L" more\\w"}, L"Hello more"},
      {"carriage return dropped", false, {L"a\rb"}, L"ab"},
      {"automatic new line", true, {L"first", L"second"}, L"first\nsecond"},
      {"continuation into an empty box", false, {L"", L"x"}, L"x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    box->SetText(L"", false);
    Sys().textAutoNewline.PushNewVal(c.auto_newline);
    for (size_t i = 0; i < c.lines.size(); ++i) {
      if (i == 0 && c.lines[i].empty()) continue;
      ASSERT_EQ(i == 0 ? Line(c.lines[i]) : Cont(c.lines[i]), CommandResult::success);
    }
    EXPECT_EQ(Text(), c.shown);
  }
}

TEST_F(DialogueLineTest, PrepareLineText) {
  struct Case {
    const wchar_t* text;
    const wchar_t* prepared;
  };
  const std::vector<Case> cases = {
      {L"a\\nb\\c\\w\r", L"a\nb"},
      // A doubled backslash before n stays a backslash (escaped for the layout) and n; so does a backslash at the
      // end of a line.
      {L"a\\\\nb", L"a\\\\nb"},
      {L"x\\\r\ny", L"x\\\\ny"},
      {L"\"quoted\"", L"quoted"},
  };
  for (const Case& c : cases) {
    tstring text = c.text;
    NCommands::PrepareLineText(text);
    EXPECT_EQ(text, c.prepared) << NHelper::ws2s(c.text);
  }
}

// Which lines make the parser wait, for each automatic-wait method, in play and while editing.
TEST_F(DialogueLineTest, WaitDecision) {
  struct Case {
    int method;
    bool gameplay;
    const wchar_t* text;
    bool waits;
  };
  const std::vector<Case> cases = {
      {0, true, L"Hello", false},  {0, true, L"Hello\\w", true},   {0, true, L"", false},
      {1, true, L"Hello", true},   {1, true, L"Hello\\c", false},  {1, true, L"Hi\\c\\w", true},
      {2, true, L"Hello", false},  {2, true, L"", true},           {2, true, L"Hello\\w", true},
      {1, false, L"Hello", false}, {0, false, L"Hello\\w", false}, {2, false, L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "method " << c.method << " gameplay " << c.gameplay << " text "
                                      << NHelper::ws2s(c.text));
    // Values stored in play are not seen while editing: the editing cases get a box of their own.
    if (!c.gameplay && CoreHelper::CoreVars().gameplaymode) {
      CoreHelper::CoreVars().gameplaymode = false;
      box = MakeBox(NType::textbox, L"edit_box");
      ASSERT_TRUE(box);
      ASSERT_EQ(NCommands::Execute_useTextbox(Args({L"", L"edit_box"})), CommandResult::success);
    }
    Sys().textAutoWait.PushNewVal(static_cast<TextAutoWaitMethod>(c.method));
    box->SetText(L"before", false);
    CurParser().setParserState(ParserState::PARSE_CONT);
    ASSERT_EQ(Line(c.text), CommandResult::success);
    EXPECT_EQ(CurParser().getParserState() == ParserState::PARSE_FIN, c.waits);
    // The prefix alone changes nothing on screen.
    if (tstring(c.text).empty()) {
      EXPECT_EQ(Text(), L"before");
    }
    EXPECT_TRUE(CurParser().IsParsingScenario());
  }
}

// A line that lays out no letter (markup only, an empty variable, an empty piece appended) ends its reveal in the
// next update, so `wait textDisplayFin` goes on instead of waiting for a letter that never comes.
TEST_F(DialogueLineTest, RevealWithNothingToShowEndsAtOnce) {
  Sys().user_vars.getCurValToModify().el[L"e"] = VNVar(tstring(), VNVarRange::TEMP_GLOBAL);
  box->ChangeStateInPlace().textSpeed = 30;  // letter by letter
  struct Case {
    const char* label;
    const wchar_t* line;  // after "Shown." was revealed in full
    bool continuation;
  };
  const std::vector<Case> cases = {
      {"markup only", L"<textColour 255 0 0></>", false},
      {"empty variable", L"{{e}}", false},
      {"markup only appended", L"<textColour 255 0 0></>", true},
  };
  ParseInfo wait;
  wait.tokens = {L"wait", L"textDisplayFin"};
  wait.source_parser_unique_id = CurParser().GetData().unique_id;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(Line(L"Shown."), CommandResult::success);
    box->FinishTextDisplay();
    ASSERT_EQ(c.continuation ? Cont(c.line) : Line(c.line), CommandResult::success);
    CurParser().setParserState(ParserState::PARSE_CONT);
    NCommands::Execute_wait(wait);
    ASSERT_EQ(CurParser().getParserState(), ParserState::WAIT_TEXTDISPLAYFIN);  // the line started a reveal
    box->DoUpdate();
    EXPECT_FALSE(box->IsDisplayingText());
    EXPECT_EQ(CurParser().getParserState(), ParserState::PARSE_CONT);
  }
}

TEST_F(DialogueLineTest, Failures) {
  corvane_test::ConsoleLog log;
  ASSERT_TRUE(MakeBox(NType::text, L"free"));

  // A continuation into a free text fails; a new line works.
  ASSERT_EQ(NCommands::Execute_useTextbox(Args({L"", L"free"})), CommandResult::success);
  EXPECT_EQ(Line(L"free text"), CommandResult::success);
  EXPECT_EQ(Cont(L" more"), CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("'text' objs cannot continue text. name: 'free'"));

  // No dialogue box: nothing is shown, and the log says what is missing.
  Sys().curUseTextboxName.PushNewVal(L"");
  EXPECT_EQ(Line(L"lost"), CommandResult::failure_error_handled);
  std::string lines = log.Take();
  EXPECT_NE(lines.find("no textbox exists with name: '', cannot display line"), std::string::npos);
  EXPECT_NE(lines.find("no text box is in use: give useTextbox"), std::string::npos) << lines;
  // The box in use was removed (as screenOut removes it): no box is in use any more.
  ASSERT_EQ(NCommands::Execute_useTextbox(Args({L"", L"free"})), CommandResult::success);
  CObjHelper::getObjWithName(L"free")->Destroy();
  CObjMgr::GetInstance().RemoveDead();
  EXPECT_EQ(Line(L"lost again"), CommandResult::failure_error_handled);
  lines = log.Take();
  EXPECT_NE(lines.find("no text box is in use: give useTextbox"), std::string::npos) << lines;
  // A name that is no text box's.
  ASSERT_TRUE(MakeBox(NType::text, L"label"));
  Sys().curUseTextboxName.PushNewVal(L"nothing_here");
  EXPECT_EQ(Line(L"lost once more"), CommandResult::failure_error_handled);
  lines = log.Take();
  EXPECT_NE(lines.find("the name in use, 'nothing_here', names no text box or free text"), std::string::npos) << lines;

  // A markup error reaches the command.
  Sys().curUseTextboxName.PushNewVal(L"box");
  EXPECT_EQ(Line(L"<textFont asdf>x</>"), CommandResult::failure_error_handled);

  // useTextbox refusals.
  EXPECT_EQ(NCommands::Execute_useTextbox(Args({L"", L"\"\""})), CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("[Execute_useTextbox] attempting to set empty name. invalid."));
  EXPECT_EQ(NCommands::Execute_useTextbox(Args({L"", L"nobox"})), CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("[useTextbox] textbox: 'nobox' does not exist. "));
  EXPECT_EQ(Sys().curUseTextboxName.getCurVal(), L"box");
}

// What reaches the backlog: a new entry per new line, the added part of a continuation, nothing for a refused line.
TEST_F(DialogueLineTest, LinesReachTheBacklog) {
  CoreHelper::Entities().pBacklog = std::make_shared<NBacklog>();
  NBacklog& backlog = *CoreHelper::Entities().pBacklog;
  const std::shared_ptr<NTextbox> log_box = MakeBox(NType::textbox, L"log_box");
  ASSERT_TRUE(log_box && backlog.setTextbox(log_box));
  Sys().backlog_new_page_prefix.PushNewVal(L"\\n");
  Sys().backlog_current_speaker.PushNewVal(L"Ann: ");

  ASSERT_EQ(Line(L"Hello."), CommandResult::success);
  ASSERT_EQ(Cont(L" How are you?"), CommandResult::success);
  ASSERT_EQ(Line(L"..Fine."), CommandResult::success);
  EXPECT_EQ(backlog.GetLines(), (std::vector<tstring>{L"Ann: Hello. How are you?", L"Ann: ", L"", L"Fine."}));

  // While the backlog shows, the line is shown but refused there, and the parser does not wait.
  Sys().textAutoWait.PushNewVal(qor::kTextWaitEveryLine);
  backlog.setShowing(true);
  CurParser().setParserState(ParserState::PARSE_CONT);
  EXPECT_EQ(Line(L"Later."), CommandResult::failure_error_handled);
  EXPECT_EQ(Text(), L"Later.");
  EXPECT_EQ(CurParser().getParserState(), ParserState::PARSE_CONT);
  CoreHelper::Entities().pBacklog.reset();
}

TEST_F(DialogueLineTest, StringMacros) {
  struct Case {
    const char* label;
    std::vector<tstring> tokens;
    CommandResult result;
  };
  const std::vector<Case> cases = {
      {"quoted with blanks", {L"stringMacro", L"\"Mr (\\w+)\"", L"\"Sir $1\""}, CommandResult::success},
      {"plain", {L"stringMacro", L"cat", L"dog"}, CommandResult::success},
      {"replaced", {L"stringMacro", L"cat", L"fox"}, CommandResult::success},
      {"empty pattern", {L"stringMacro", L"\"\"", L"x"}, CommandResult::failure_invalid_tokens},
      {"empty result", {L"stringMacro", L"x", L"\"\""}, CommandResult::failure_invalid_tokens},
      {"too few tokens", {L"stringMacro", L"x"}, CommandResult::failure_invalid_tokens},
      {"invalid pattern", {L"stringMacro", L"(", L"x"}, CommandResult::failure_error_handled},
  };
  corvane_test::ConsoleLog log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(NCommands::Execute_stringMacro(Args(c.tokens)), c.result);
  }
  EXPECT_TRUE(log.Took("invalid macro expression. src:(, dest:x"));
  const SysVars::MacroRes& macros = Sys().stringMacros.getCurVal();
  EXPECT_EQ(macros.size(), 2u);
  EXPECT_EQ(macros.at(L"Mr (\\w+)"), L"Sir $1");
  EXPECT_EQ(macros.at(L"cat"), L"fox");

  // A pattern that does not compile (as a damaged save could hold) is skipped; the others apply.
  Sys().stringMacros.getCurValToModify().insert_or_assign(L"[", L"?");
  ASSERT_EQ(Line(L"Mr Smith has a cat."), CommandResult::success);
  EXPECT_EQ(Text(), L"Sir Smith has a fox.");

  // Switched off, the text stays as written.
  ASSERT_EQ(NCommands::Execute_macroApply(Args({L"macroApply", L"false"})), CommandResult::success);
  ASSERT_EQ(Line(L"Mr Smith has a cat."), CommandResult::success);
  EXPECT_EQ(Text(), L"Mr Smith has a cat.");
}

// A replacement that multiplies its match cannot grow a text past a line's length: the text is cut there and the
// cut is said once, whatever the macros after it would add.
TEST_F(DialogueLineTest, StringMacrosThatMultiplyATextStopAtALinesLength) {
  Sys().stringMacros.getCurValToModify().insert_or_assign(L"a", tstring(4096, L'b'));
  Sys().stringMacros.getCurValToModify().insert_or_assign(L"b", L"cc");
  corvane_test::ConsoleLog log;
  tstring text = L"\"" + tstring(1024, L'a') + L"\"";
  NCommands::PrepareLineText(text);
  EXPECT_EQ(text.size(), NConstants::max_line_length);
  EXPECT_TRUE(log.Took("text cut: string macros would make it longer than the 1048576 characters a line may have"));
}

TEST_F(DialogueLineTest, CommandMacros) {
  struct Case {
    std::vector<tstring> tokens;
    CommandResult result;
  };
  const std::vector<Case> cases = {
      {{L"commandMacro", L"say", L"\"backlogCurSpeaker Ann\""}, CommandResult::success},
      {{L"commandMacro", L"\"\"", L"wait"}, CommandResult::failure_invalid_tokens},
      {{L"commandMacro", L"w", L"\"\""}, CommandResult::failure_invalid_tokens},
      {{L"commandMacro", L"w"}, CommandResult::failure_invalid_tokens},
  };
  for (const Case& c : cases) EXPECT_EQ(NCommands::Execute_commandMacro(Args(c.tokens)), c.result);
  EXPECT_EQ(Sys().commandMacros.getCurVal().size(), 1u);
  EXPECT_EQ(ParseHandler::ParseScriptTokens_withMacros({L"say", L"x"}),
            (std::vector<tstring>{L"backlogCurSpeaker", L"Ann", L"x"}));
}

TEST_F(DialogueLineTest, TargetTextboxes) {
  ASSERT_TRUE(MakeBox(NType::textbox, L"box2"));
  ASSERT_TRUE(MakeBox(NType::text, L"label"));
  auto names = [](const std::vector<std::shared_ptr<NTextbox>>& boxes) {
    std::vector<tstring> out;
    for (const auto& found : boxes) out.push_back(found->GetName());
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_TRUE(NCommands::GetTargetTextboxes({}, false).empty());
  EXPECT_EQ(names(NCommands::GetTargetTextboxes({L"textSize", L"32"}, false)), std::vector<tstring>{L"box"});
  EXPECT_EQ(names(NCommands::GetTargetTextboxes({L"textSize", L"box.*"}, true)),
            (std::vector<tstring>{L"box", L"box2"}));
  EXPECT_EQ(names(NCommands::GetTargetTextboxes({L"textSize", L"\"(box2|label)\""}, true)),
            (std::vector<tstring>{L"box2", L"label"}));
  EXPECT_TRUE(NCommands::GetTargetTextboxes({L"textSize", L"nothing"}, true).empty());
  // Without a dialogue box the commands find nothing to change.
  Sys().curUseTextboxName.PushNewVal(L"");
  EXPECT_TRUE(NCommands::GetTargetTextboxes({L"textSize", L"32"}, false).empty());
}

// A table line in two languages: rows in order, a continuation records both rows, the column switch shows them
// again in the other language, and script lines after table text.
TEST_F(DialogueLineTest, TextTables) {
  corvane_test::ConsoleLog log;
  EXPECT_EQ(NCommands::Execute_textTableLine(Args({L"", L"lines.csv"})), CommandResult::failure_error_handled);
  EXPECT_EQ(Text(), L"");
  // The column is chosen first: a table loads only with a column it has.
  EXPECT_EQ(NCommands::Execute_textTableColumn(Args({L"", L""})), CommandResult::failure_error_handled);
  ASSERT_EQ(NCommands::Execute_textTableColumn(Args({L"", L"en"})), CommandResult::success);
  EXPECT_EQ(NCommands::Execute_textTableLoad(Args({L"", L"lines.csv", L"x"})), CommandResult::failure_invalid_tokens);
  EXPECT_EQ(NCommands::Execute_textTableLoad(Args({L"", L"missing.csv", L"0"})), CommandResult::failure_error_handled);
  EXPECT_EQ(NCommands::Execute_textTableLoad(Args({L"", L"../lines.csv", L"0"})), CommandResult::failure_error_handled);
  ASSERT_EQ(NCommands::Execute_textTableLoad(Args({L"", L"lines.csv", L"0"})), CommandResult::success);

  CurParser().setParserState(ParserState::PARSE_CONT);
  ASSERT_EQ(NCommands::Execute_textTableLine(Args({L"", L"lines.csv"})), CommandResult::success);
  EXPECT_EQ(Text(), L"Good morning.");
  ASSERT_EQ(box->GetState().table_text_infos.size(), 1u);
  EXPECT_EQ(box->GetState().table_text_infos[0].row_number, 0);
  // A table line does not start text mode.
  EXPECT_FALSE(CurParser().IsParsingScenario());

  // A script continuation after table text is refused.
  EXPECT_EQ(Cont(L" no"), CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("cannot continue a regular scenario line from a textbox using a text table line. name: 'box'"));

  ASSERT_EQ(NCommands::Execute_textTableLineCont(Args({L"", L"lines.csv"})), CommandResult::success);
  EXPECT_EQ(Text(), L"Good morning.Fine, thanks.\n");
  EXPECT_EQ(box->GetState().table_text_infos.size(), 2u);
  EXPECT_EQ(CurParser().getParserState(), ParserState::PARSE_FIN);  // the cell's wait mark

  ASSERT_EQ(NCommands::Execute_textTableColumn(Args({L"", L"ja"})), CommandResult::success);
  EXPECT_EQ(Text(), L"おはよう。元気です。");
  ASSERT_EQ(NCommands::Execute_textTableColumn(Args({L"", L"en"})), CommandResult::success);
  EXPECT_EQ(Text(), L"Good morning.Fine, thanks.\n");

  // A script line clears the record: the next switch leaves the box alone.
  ASSERT_EQ(Line(L"script text"), CommandResult::success);
  EXPECT_TRUE(box->GetState().table_text_infos.empty());
  ASSERT_EQ(NCommands::Execute_textTableColumn(Args({L"", L"ja"})), CommandResult::success);
  EXPECT_EQ(Text(), L"script text");

  ASSERT_EQ(NCommands::Execute_textTableLine(Args({L"", L"lines.csv"})), CommandResult::success);
  EXPECT_EQ(Text(), L"さようなら。");
  EXPECT_EQ(NCommands::Execute_textTableLine(Args({L"", L"lines.csv"})), CommandResult::failure_error_handled);
  EXPECT_EQ(Text(), L"さようなら。");
}

// A dialogue script read by a parser while editing (no waits): the first quoted line starts text mode, plain
// lines continue the text, a "~" line runs a command again.
TEST_F(DialogueLineTest, ScriptThroughTheLineRunner) {
  CoreHelper::CoreVars().gameplaymode = false;
  const tstring script =
      L"useTextbox box\n"
      L"\"Hello there. // not a comment\n"
      L" said the cat\n"
      L"\"A new page\n"
      L"-\" and more\n"
      L"~stringMacro cat dog\n"
      L"\"the cat again\n";
  auto& parsers = static_cast<qortests::CParserMgr&>(CParserMgr::GetInstance());
  ASSERT_TRUE(parsers.ResetWithParser(Parser::CreateWithContent(L"dialogue", script, ScriptType::MAIN_STACK_SCRIPT)));
  struct Step {
    int line;
    const wchar_t* shown;
  };
  const std::vector<Step> steps = {{2, L"Hello there. // not a comment"},
                                   {3, L"Hello there. // not a comment said the cat"},
                                   {4, L"A new page"},
                                   {5, L"A new page and more"},
                                   {7, L"the dog again"}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    CurParser().ReadScript(step.line);
    EXPECT_EQ(Text(), step.shown);
  }
}

}  // namespace
