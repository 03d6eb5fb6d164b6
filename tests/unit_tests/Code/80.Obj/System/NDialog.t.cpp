// Dialogs: a question asked through the game's dialog script, answered yes or no by dialogResult (inside or
// after the script's screen space), the asking script jumping on yes, refusals and the close outside play.
#include "80.Obj/System/Dialog/NDialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "87.CmdHandlers/CmdHandlerUI.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using qor::Parser;
using qor::ParserState;
using qor::ScriptType;

// Runs small scripts through the test parser manager and looks at the parser stack, the script
// variables and the console log to see what a dialog did. ReadMain resets the manager with a new
// main script and reads it until it waits or hands over to a dialog script. Frames then steps the
// manager so that the scripts above main can end and main can read on. Some tests call the command
// handlers directly instead, and these act on the manager's current state.
class NDialogTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    qor::CoreHelper::CoreVars().gameplaymode = true;
    _log.emplace();
  }
  // The fixture's own log capture and parser are let go before the base class takes its
  // environment down. Resetting them is harmless if SetUp stopped early and left them empty.
  void TearDown() override {
    _log.reset();
    main.reset();
    ObjCreationFixture::TearDown();
  }
  static qortests::CParserMgr& Parsers() { return static_cast<qortests::CParserMgr&>(qor::CParserMgr::GetInstance()); }
  // Can be called again within a test; main then points to the new parser. A failed ASSERT in here
  // leaves only this helper, not the test that called it.
  void ReadMain(const tstring& text) {
    main = Parser::CreateWithContent(L"main", text, ScriptType::MAIN_STACK_BASE_SCRIPT);
    ASSERT_TRUE(Parsers().ResetWithParser(main));
    main->setParserState(ParserState::PARSE_CONT);
    main->ReadScript(-1);
  }
  // Returns null when the script never set the variable, so tests can tell which lines ran. The
  // pointer leads into the parser's own table and must not be kept while that changes.
  static const qor::VNVar* Local(Parser& parser, const tstring& name) {
    const qor::VNVarTable& locals = parser._vars.getCurVal(true);
    const auto it = locals.find(name);
    return it == locals.end() ? nullptr : &it->second;
  }
  static void Frames(int count) {
    for (int i = 0; i < count; ++i) Parsers().Continue();
  }
  // The variable has to exist already, as the result is read without a check.
  static tstring MsgStr() {
    return NHelper::RemoveQuotes(qor::CVarParserMgr::GetInstance().getVariableValue(L"vn_msg_str", false)->literal);
  }

  std::shared_ptr<Parser> main;
  // Optional, so that capturing starts in SetUp and stops in TearDown rather than with the fixture
  // object's lifetime.
  std::optional<corvane_test::ConsoleLog> _log;
};

// The asking script: a dialog whose yes jumps to "after"; the dialog script runs above it, so it reads on only
// once the dialog script has ended.
constexpr const wchar_t* kAsker =
    L"setDialogScript /test_data/{}\n"
    L"dialog \"Really quit?\" jump after\n"
    L"var skipped = 1\n"
    L"bookmark after\n"
    L"var jumped = 1\n"
    L"wait\n";

TEST_F(NDialogTest, YesAfterTheScreenSpaceJumpsTheAskingScript) {
  for (const wchar_t* script : {L"messagebox_test.txt", L"messagebox_test2.txt"}) {
    SCOPED_TRACE(NHelper::ws2s(script));
    ReadMain(fmt::format(fmt::runtime(kAsker), script));
    ASSERT_EQ(Parsers().getParserCount(), 2u) << "the asker and the dialog script";
    EXPECT_EQ(MsgStr(), L"Really quit?");
    Frames(3);
    EXPECT_NE(Local(*main, L"jumped"), nullptr);
    // This is what proves the jump: reading straight on would pass the bookmark and set jumped
    // too, but would set skipped first.
    EXPECT_EQ(Local(*main, L"skipped"), nullptr);
    EXPECT_EQ(Parsers().getParserCount(), 1u) << "the dialog script ended";
    EXPECT_FALSE(qor::NDialog::GetInstance().IsOpen());
  }
}

TEST_F(NDialogTest, NoEndsTheDialogWithoutTheCommand) {
  // Registered before ReadMain, because the asker opens its dialog script during that first read.
  ASSERT_TRUE(CheckStreamLoadMgr().AddVirtualFile(L"/test_data/ask_no.txt", L"dialogResult Yes\nscript_fin\n"));
  ReadMain(fmt::format(fmt::runtime(kAsker), L"ask_no.txt"));
  Frames(3);
  EXPECT_NE(Local(*main, L"skipped"), nullptr) << "read on without the jump";
  EXPECT_FALSE(qor::NDialog::GetInstance().IsOpen());
}

// No dialog script runs here: main itself waits, and the directly called command only changes its
// state, without reading the next line.
TEST_F(NDialogTest, AnAnswerReleasesTheCurrentScriptWaitingForIt) {
  ReadMain(L"wait msgboxSelect\nvar after = 1\nwait\n");
  ASSERT_EQ(main->getParserState(), ParserState::WAIT_MSGBOXSEL);
  ParseInfo info;
  info.tokens = {L"dialogResult", L"no"};
  EXPECT_EQ(NCommands::Execute_dialogResult(info), CommandResult::success);
  EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
}

TEST_F(NDialogTest, AYesCommandInQuotesIsReported) {
  ASSERT_TRUE(CheckStreamLoadMgr().AddVirtualFile(L"/test_data/ask_quoted.txt", L"wait\n"));
  ReadMain(L"setDialogScript /test_data/ask_quoted.txt\ndialog \"Quit?\" \"endGame\"\nwait\n");
  EXPECT_TRUE(qor::NDialog::GetInstance().IsOpen()) << "the question is still asked";
  const std::string quoted = _log->Take();
  EXPECT_NE(quoted.find("dialog: the yes-command \"endGame\" is in double quotes, so it would be shown as a dialogue "
                        "line; write the command without quotes: dialog \"Quit?\" endGame"),
            std::string::npos)
      << quoted;

  ReadMain(L"setDialogScript /test_data/ask_quoted.txt\ndialog \"Quit?\" endGame\nwait\n");
  // Relies on the earlier Take having emptied the log; otherwise the first script's warning would
  // still be found.
  EXPECT_EQ(_log->Take().find("in double quotes"), std::string::npos) << "the command as it should be written";
}

TEST_F(NDialogTest, RefusalsAndTheCloseOutsidePlay) {
  ParseInfo info;
  info.tokens = {L"dialog", L"\"q\"", L"jump", L"after"};
  // No dialog script: nothing opens.
  EXPECT_EQ(NCommands::Execute_dialog(info), CommandResult::failure_no_error);
  EXPECT_NE(_log->Take().find("[CCommandMgr::ExecuteMessageBox] messagebox does not exist. continue"),
            std::string::npos);

  // The dialog script only waits, so the question stays open for the checks that follow.
  ASSERT_TRUE(CheckStreamLoadMgr().AddVirtualFile(L"/test_data/ask_wait.txt", L"wait\n"));
  ReadMain(L"setDialogScript /test_data/ask_wait.txt\ndialog \"first\"\nwait\n");
  EXPECT_TRUE(qor::NDialog::GetInstance().IsOpen());
  // A second question while one is open changes nothing.
  info.tokens = {L"dialog", L"\"second\""};
  EXPECT_EQ(NCommands::Execute_dialog(info), CommandResult::success);
  EXPECT_EQ(MsgStr(), L"first");
  // Asked from the dialog script itself: refused.
  Parsers().SetParserIndex(1);
  // Same tokens as the call before, but parser 1, the dialog script above the asker at 0, is now
  // current, so the result is a failure instead of success.
  EXPECT_EQ(NCommands::Execute_dialog(info), CommandResult::failure_no_error);
  Parsers().SetParserIndex(0);

  qor::CoreHelper::CoreVars().gameplaymode = false;
  info.tokens = {L"dialogResult", L"yes"};
  EXPECT_EQ(NCommands::Execute_dialogResult(info), CommandResult::failure_play_mode_only);
  // The refused dialogResult is not what closes the dialog; the layer manager's update does, once
  // gameplaymode is off.
  qor::CVNLayerMgr::GetInstance().Update();
  EXPECT_FALSE(qor::NDialog::GetInstance().IsOpen()) << "editing closes the dialog";
}

}  // namespace
