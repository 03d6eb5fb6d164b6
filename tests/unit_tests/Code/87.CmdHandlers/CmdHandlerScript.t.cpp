// Scenarios of the script-flow commands: sub-scripts pushed and read, prevention patterns, returns from
// sub-scripts, continuing after a wait, jumps by bookmark, file and stack index, and the parser index check.
#include "87.CmdHandlers/CmdHandlerScript.h"

#include <fmt/xchar.h>
#include <gtest/gtest.h>

#include <memory>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"
#include "Code/88.Managers/ParserMgr/ScriptChecks.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/88.ManagersOverride/VNLayerMgr/VNLayerMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using qor::CParserMgr;
using qor::Parser;
using qor::ParserState;
using qor::ScriptType;

constexpr const wchar_t* T1 = L"\n        wait\n        bookmark target\n        wait\n        random_line\n        ";
constexpr const wchar_t* T2 = L"\n\n            bookmark target\n            ";
constexpr const wchar_t* T3 = L"\n\n        bookmark target\n        ";
constexpr const wchar_t* T4 =
    L"\n\n            bookmark target\n            wait\n            wait\n            wait\n            ";
constexpr const wchar_t* T5 = L"\n\n            bookmark target\n            wait\n            wait\n            ";
constexpr const wchar_t* T6 = L"random text\n            bookmark target2\n            ";
constexpr const wchar_t* T7 =
    L"\n                script {}\n                wait\n                random_line\n                ";
// Ends on its second line without any wait, so a single read takes it to its end.
constexpr const wchar_t* V = L"\n        script_fin\n        ";

// Most tests call the command handlers directly with hand-made tokens, and a few go through line
// execution. A test first replaces the whole parser stack with one parser, may push more or start
// scripts, and then checks the line last reached, the parser state and the size of the stack.
// Handlers that jump only move a parser; reading on takes a separate Update or Continue, so the
// checks before and after such a call see different lines.
class CmdHandlerScriptTest : public corvane_test::ScriptChecks<ObjCreationFixture> {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    // A fatal failure inside the base SetUp returns only from that function, so without this check
    // the scripts would be set up on an incomplete fixture.
    if (HasFatalFailure()) return;
    SetUpScripts({});
  }

  static qortests::CVNLayerMgr& Layer() { return static_cast<qortests::CVNLayerMgr&>(qor::CVNLayerMgr::GetInstance()); }
  // Builds a parser straight from text, so the test needs no script file for it.
  static std::shared_ptr<Parser> Make(const wchar_t* id, const tstring& text) {
    return Parser::CreateWithContent(id, text, ScriptType::MAIN_STACK_SCRIPT);
  }
  // A handler argument: the tokens, for the parser with that unique id.
  static ParseInfo Tokens(std::vector<tstring> tokens, int32_t parser_unique_id = -1) {
    ParseInfo info;
    info.tokens = std::move(tokens);
    // Stays at -1 unless a test names a parser, as the jump tests do.
    info.source_parser_unique_id = parser_unique_id;
    return info;
  }
  static int32_t LineOf(const Parser& parser) { return parser.GetData().readlineno; }
};

TEST_F(CmdHandlerScriptTest, script_load) {
  ASSERT_TRUE(Parsers().ResetWithParser(std::make_shared<Parser>(L"random_id")));
  ASSERT_EQ(NCommands::Execute_script(Tokens({L"", L"/test_data/random_script.txt"})), CommandResult::success);
}

TEST_F(CmdHandlerScriptTest, script_load_parserhandler) {
  ASSERT_TRUE(Parsers().ResetWithParser(std::make_shared<Parser>(L"random_id")));
  ASSERT_EQ(ParseHandler::ParseCmdLine(ParseHandler::ParseInfo::CreateWithLine(L"script /test_data/random_script.txt")),
            CommandResult::success);
}

TEST_F(CmdHandlerScriptTest, script_current) {
  ASSERT_TRUE(Parsers().ResetWithParser(std::make_shared<Parser>(L"random_id")));
  ASSERT_EQ(ParseHandler::ParseCmdLine(
                ParseHandler::ParseInfo::CreateWithLine(L"script /test_data/random_script_current_test.txt")),
            CommandResult::success);
  // One command leaves two parsers above the first one, and the topmost has the path of the same
  // file.
  ASSERT_EQ(Parsers().getParserCount(), 3u);
  ASSERT_EQ(Parsers().GetParsers().back()->getCurScriptFilepath(), L"/test_data/random_script_current_test.txt");
}

TEST_F(CmdHandlerScriptTest, scriptPrevent) {
  ASSERT_TRUE(Parsers().ResetWithParser(std::make_shared<Parser>(L"random_id")));
  // The pattern has the folder but no extension, and it still stops the call of prevent_this.txt,
  // which has the extension but no folder. The refusal counts as failure_no_error and pushes no
  // parser.
  ASSERT_EQ(NCommands::Execute_scriptPrevent(Tokens({L"", L"/Scripts/prevent_this"})), CommandResult::success);
  ASSERT_EQ(NCommands::Execute_script(Tokens({L"", L"prevent_this.txt"})), CommandResult::failure_no_error);
  ASSERT_EQ(Parsers().getParserCount(), 1u);
  // Allowing a pattern that was not prevented is an error, while allowing all succeeds even with
  // nothing left in the list.
  ASSERT_EQ(NCommands::Execute_scriptAllow(Tokens({L"", L"/Scripts/asdfasdfasdf"})),
            CommandResult::failure_error_handled);
  ASSERT_EQ(NCommands::Execute_scriptAllow(Tokens({L"", L"/Scripts/prevent_this"})), CommandResult::success);
  ASSERT_EQ(NCommands::Execute_scriptAllowAll(Tokens({L""})), CommandResult::success);
}

TEST_F(CmdHandlerScriptTest, script_return_normal) {
  constexpr int32_t should_be_stuck_on_line = 2;
  ASSERT_TRUE(Parsers().ResetWithParser(Make(L"test_id", T1)));
  ASSERT_TRUE(Layer().SetupNormalRead());
  qor::CoreMgr::GetInstance().Update();
  ASSERT_EQ(LineOf(Parsers().CurParser()), should_be_stuck_on_line);
  // A second update must not move the parser: a plain wait holds until something releases it.
  qor::CoreMgr::GetInstance().Update();
  ASSERT_EQ(LineOf(Parsers().CurParser()), should_be_stuck_on_line);

  const tstring script_filepath = L"/test_data/test_script.txt";
  // The file has to be registered before the command below, which loads it by this path.
  ASSERT_TRUE(Streams().AddVirtualFile(script_filepath, V));
  ASSERT_EQ(NCommands::Execute_script(Tokens({L"", script_filepath})), CommandResult::success);
  ASSERT_EQ(Parsers().GetParsers().size(), 2u);
  qor::CoreMgr::GetInstance().Update();
  ASSERT_EQ(Parsers().GetParsers().size(), 1u);
  ASSERT_EQ(LineOf(Parsers().CurParser()), should_be_stuck_on_line);
  qor::CoreMgr::GetInstance().Update();
  ASSERT_EQ(LineOf(Parsers().CurParser()), should_be_stuck_on_line);
}

TEST_F(CmdHandlerScriptTest, script_return_normal_continue) {
  const tstring script_filepath = L"/test_data/test_script.txt";
  ASSERT_TRUE(Parsers().ResetWithParser(Make(L"test_id", fmt::format(fmt::runtime(T7), script_filepath))));
  ASSERT_TRUE(Layer().SetupNormalRead());
  ASSERT_TRUE(Streams().AddVirtualFile(script_filepath, V));
  qor::CoreMgr::GetInstance().Update();
  ASSERT_EQ(Parsers().GetParsers().size(), 2u);
  ASSERT_EQ(LineOf(Parsers().MainParser()), 2);
  qor::CoreMgr::GetInstance().Update();
  ASSERT_EQ(Parsers().GetParsers().size(), 1u);
  ASSERT_EQ(LineOf(Parsers().MainParser()), 3);
  qor::CoreMgr::GetInstance().Update();
  ASSERT_EQ(LineOf(Parsers().MainParser()), 3);
}

TEST_F(CmdHandlerScriptTest, continueRead) {
  ASSERT_TRUE(Parsers().ResetWithParser(Make(L"test_id", T1)));
  // The reference is to the newly pushed table, so the three reading flags are written there.
  qor::VNVarTable& vars = qor::CoreHelper::SysVars().user_vars.PushNewVal().el;
  vars[L"vn_sysTextNormalForce"] = qor::VNVar(true, qor::VNVarRange::TEMP_LOCAL);
  vars[L"vn_sysTextSkipOn"] = qor::VNVar(false, qor::VNVarRange::TEMP_LOCAL);
  vars[L"vn_sysTextAutoOn"] = qor::VNVar(false, qor::VNVarRange::TEMP_LOCAL);
  Parsers().CurParser().setParserState(ParserState::PARSE_CONT);
  Parsers().Continue();
  ASSERT_EQ(LineOf(Parsers().CurParser()), 2);
  ASSERT_EQ(NCommands::Execute_continueRead(Tokens({})), CommandResult::success);
  Parsers().Continue();
  ASSERT_EQ(LineOf(Parsers().CurParser()), 4);
}

TEST_F(CmdHandlerScriptTest, script_fin_return_to_main) {
  ASSERT_TRUE(Parsers().ResetWithParser(Make(L"test_id", T2)));
  ASSERT_TRUE(Parsers().PushParser(Make(L"test_id2", T2)));
  ASSERT_EQ(NCommands::Execute_script_fin_return_to_main(Tokens({})), CommandResult::success);
  // The command marks the upper script as ended; the stack is counted only after this step has
  // cleared it away.
  Parsers().Continue();
  ASSERT_EQ(Parsers().getParserCount(), 1u);
}

TEST_F(CmdHandlerScriptTest, jump) {
  ASSERT_TRUE(Parsers().ResetWithParser(Make(L"test_id", T3)));
  ASSERT_EQ(NCommands::Execute_jump(Tokens({L"jump", L"target"}, Parsers().CurParser().GetData().unique_id)),
            CommandResult::success);
  // The jump rests on the bookmark's own line and reads nothing after it.
  ASSERT_EQ(LineOf(Parsers().CurParser()), 3);
}

TEST_F(CmdHandlerScriptTest, jump_failures) {
  ASSERT_TRUE(Parsers().ResetWithParser(Make(L"test_id", T3)));
  ASSERT_EQ(NCommands::Execute_jump(Tokens({L"jump", L"non-existent_bookmark"}, 0)),
            CommandResult::failure_error_handled);
  // A failed jump leaves the parser where it was, here at 0 because nothing has been read yet.
  ASSERT_EQ(LineOf(Parsers().CurParser()), 0);
  ASSERT_EQ(NCommands::Execute_jump(Tokens({L"jump", L"used_to_exist"}, 1)), CommandResult::failure_error_handled);
  ASSERT_EQ(LineOf(Parsers().CurParser()), 0);
}

TEST_F(CmdHandlerScriptTest, finaljump) {
  ASSERT_TRUE(Parsers().ResetWithParser(Make(L"test_id", T4)));
  ASSERT_EQ(NCommands::Execute_script(Tokens({L"script", L"/test_data/random_script.txt"})), CommandResult::success);
  ASSERT_EQ(NCommands::Execute_finaljump(Tokens({L"finaljump", L"target"}, 3)), CommandResult::success);
  ASSERT_EQ(LineOf(Parsers().MainParser()), 3);
  ASSERT_EQ(Parsers().MainParser().getParserState(), ParserState::PARSE_CONT);
  qor::CVNLayerMgr::GetInstance().Update();
  ASSERT_EQ(Parsers().getParserCount(), 1u);
  ASSERT_EQ(LineOf(Parsers().CurParser()), 4);
}

TEST_F(CmdHandlerScriptTest, finaljump_after_script_jump) {
  ASSERT_TRUE(Parsers().ResetWithParser(Make(L"test_id", T4)));
  ASSERT_EQ(NCommands::Execute_script(Tokens({L"script", L"/test_data/random_script.txt"})), CommandResult::success);
  ASSERT_EQ(Parsers().getParserCount(), 2u);
  ASSERT_EQ(LineOf(*Parsers().GetParsers().back()), 2);
  // Taken from the top of the stack because the jump below must move the sub-script and not the
  // main parser.
  const int32_t last_id = Parsers().GetParsers().back()->GetData().unique_id;
  ASSERT_EQ(NCommands::Execute_jump(Tokens({L"jump", L"/test_data/random_script.txt", L"random_bookmark2"}, last_id)),
            CommandResult::success);
  ASSERT_EQ(LineOf(*Parsers().GetParsers().back()), 5);
  ASSERT_EQ(NCommands::Execute_finaljump(Tokens({L"finaljump", L"target"}, 3)), CommandResult::success);
  ASSERT_EQ(LineOf(Parsers().MainParser()), 3);
  ASSERT_EQ(Parsers().MainParser().getParserState(), ParserState::PARSE_CONT);
  qor::CVNLayerMgr::GetInstance().Update();
  ASSERT_EQ(Parsers().getParserCount(), 1u);
  ASSERT_EQ(LineOf(Parsers().CurParser()), 4);
}

TEST_F(CmdHandlerScriptTest, srcScriptJump) {
  ASSERT_TRUE(Parsers().ResetWithParser(Make(L"test_id", T5)));
  ASSERT_TRUE(Parsers().PushParser(Make(L"test_id2", T6)));
  ASSERT_EQ(NCommands::Execute_srcScriptJump(Tokens({L"srcScriptJump", L"0", L"target"}, 0)), CommandResult::success);
  ASSERT_EQ(LineOf(*Parsers().GetParserAtIndex_Optional(0)), 3);
  ASSERT_EQ(LineOf(Parsers().MainParser()), 3);
  ASSERT_EQ(NCommands::Execute_srcScriptJump(Tokens({L"srcScriptJump", L"1", L"target2"}, 1)), CommandResult::success);
  ASSERT_EQ(LineOf(*Parsers().GetParserAtIndex_Optional(1)), 2);
}

TEST_F(CmdHandlerScriptTest, checkScriptIndex) {
  ASSERT_TRUE(Parsers().ResetWithParser(Make(L"test_id", T2)));
  ASSERT_EQ(NCommands::Execute_CheckParserIndex(Tokens({L"checkScriptIndex", L"0"})), CommandResult::success);
  // This way of pushing makes the new parser the current one, so the index that passes the check
  // goes from 0 to 1.
  ASSERT_TRUE(Parsers().PushParser_ForImmediateParsing(Make(L"test_id2", T2)));
  ASSERT_EQ(NCommands::Execute_CheckParserIndex(Tokens({L"checkScriptIndex", L"1"})), CommandResult::success);
  ASSERT_EQ(NCommands::Execute_CheckParserIndex(Tokens({L"checkScriptIndex", L"-1"})),
            CommandResult::failure_error_handled);
}

}  // namespace
