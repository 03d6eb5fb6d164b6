// Checks of the parser stack: the main parser, admission and unique ids, removal of finished parsers with
// the release of their callers, the per-frame step with paused lower scripts, and the stack dump.
#include "88.Managers/ParserMgr/ParserMgr.h"

#include <gtest/gtest.h>

#include "00.Core/CoreHelper.h"
#include "Code/88.Managers/ParserMgr/ParserTestRun.h"
#include "Code/88.Managers/ResourceMgrs/00/TempProject.h"

namespace {

using qor::CParserMgr;
using qor::Parser;
using qor::ParserState;
using qor::ScriptType;

// Drives the parser manager through its public calls, with a fresh manager for each check. Most
// checks build a stack with Push, set parser states or links by hand, then call Continue once and
// look at which parsers remain, what state they are in and which one is current. Stack positions
// and unique ids both start at 0 with the main parser. The inherited line runner only acts on and
// records lines while target is set, so checks that leave it null see state changes made by the
// manager and the parsers alone.
class ParserMgrTest : public corvane_test::ParserTestRun {
 protected:
  void SetUp() override {
    // The base goes first: it saves the run variables and empties the parser system values before
    // a manager exists.
    ParserTestRun::SetUp();
    CParserMgr::CreateInstance();
  }
  void TearDown() override {
    // Reverse order of SetUp, so the manager is gone before the run variables are put back.
    CParserMgr::DestroyInstance();
    ParserTestRun::TearDown();
  }
  CParserMgr& Mgr() { return CParserMgr::GetInstance(); }
  // The id doubles as the script id that duplicate checks and lookups compare. Admission is
  // checked with EXPECT because ASSERT cannot be used in a function that returns a value.
  std::shared_ptr<Parser> Push(const tstring& id, const tstring& text = L"a\nb\nc") {
    std::shared_ptr<Parser> parser = Parser::CreateWithContent(id, text, ScriptType::MAIN_STACK_SCRIPT);
    EXPECT_TRUE(Mgr().PushParser(parser));
    return parser;
  }
  corvane_test::ConsoleLog log;
};

TEST_F(ParserMgrTest, InitCreatesMainParser) {
  corvane_test::TempProject project;
  project.WriteDataFile("Scripts/start.txt", "wait\n");
  ASSERT_TRUE(Mgr().Init(L"start.txt"));
  EXPECT_EQ(Mgr().GetParsers().size(), 1u);
  EXPECT_EQ(Mgr().MainParser().GetData().idx, 0);
  EXPECT_EQ(Mgr().MainParser().GetData().unique_id, 0);
  // With no target set the runner ignores the word wait, so this state does not come from the
  // runner.
  EXPECT_EQ(Mgr().MainParser().getParserState(), ParserState::PARSE_FIN);
  EXPECT_EQ(Mgr().MainParser().GetCustomId(), L"/Scripts/start.txt");
  EXPECT_EQ(Push(L"next")->GetData().unique_id, 1);
  // A second Init is refused while a main parser exists.
  EXPECT_FALSE(Mgr().Init(L"start.txt"));
}

TEST_F(ParserMgrTest, InitWithMissingScript) {
  corvane_test::TempProject project;
  EXPECT_FALSE(Mgr().Init(L"missing.txt"));
  EXPECT_NE(log.Take().find("main parser could not be created. filepath: '/Scripts/missing.txt'"), std::string::npos);
  EXPECT_FALSE(Mgr().HasMainParser());
}

TEST_F(ParserMgrTest, MainParserLineIsTheLineOfPerLineValues) {
  Push(L"main");
  Mgr().MainParser().GetData().readlineno = 7;
  EXPECT_EQ(qor::LineTrackHelper::GetMainParserLine(), 7);
}

TEST_F(ParserMgrTest, ReplacedManagerKeepsTheLineSource) {
  Push(L"main");
  Mgr().MainParser().GetData().readlineno = 7;
  // The old manager's teardown runs after the new one is in place, so it must not clear the line
  // source the new one uses. If it did, the line read below would be 0 instead of 3.
  CParserMgr::RecreateInstance();  // the new manager comes first, the old one goes after it
  Push(L"main");
  Mgr().MainParser().GetData().readlineno = 3;
  EXPECT_EQ(qor::LineTrackHelper::GetMainParserLine(), 3);
  CParserMgr::DestroyInstance();
  EXPECT_EQ(qor::LineTrackHelper::GetMainParserLine(), 0);
  // Leaves an instance for TearDown to destroy.
  CParserMgr::CreateInstance();
}

TEST_F(ParserMgrTest, PushRules) {
  EXPECT_FALSE(Mgr().PushParser(nullptr));
  EXPECT_EQ(Push(L"main")->GetData().unique_id, 0);  // an empty stack starts at 0
  std::shared_ptr<Parser> same = Parser::CreateWithContent(L"main", L"", ScriptType::MAIN_STACK_SCRIPT);
  // Drops what was logged so far, so the search below can only find the message of this refusal.
  log.Take();
  EXPECT_FALSE(Mgr().PushParser(same));
  EXPECT_NE(log.Take().find("script id: 'main' already exists + running. prevent load"), std::string::npos);

  qor::ParserSysVars::ScriptsToPreventLoadVar().getCurValToModify().insert(L"Scripts/debug");
  std::shared_ptr<Parser> debug =
      Parser::CreateWithContent(L"Scripts/debug_room.txt", L"", ScriptType::MAIN_STACK_SCRIPT);
  EXPECT_FALSE(Mgr().PushParser(debug));
  EXPECT_NE(log.Take().find("script path: 'Scripts/debug_room.txt' prevented by pattern: 'Scripts/debug'"),
            std::string::npos);
  // The id has to contain the whole pattern: Scripts/deb is shorter than Scripts/debug and is let
  // through.
  EXPECT_TRUE(Mgr().CanLoadScript(L"Scripts/deb"));

  std::shared_ptr<Parser> restored = Parser::CreateWithContent(L"restored", L"", ScriptType::MAIN_STACK_SCRIPT);
  // An id set before the push is kept, as a restored parser needs, while idx still follows the
  // stack position: id 7 at index 1.
  restored->GetData().unique_id = 7;
  ASSERT_TRUE(Mgr().PushParser(restored));
  EXPECT_EQ(restored->GetData().unique_id, 7);
  EXPECT_EQ(restored->GetData().idx, 1);
  // The preset 7 does not move the numbering on, and the two refused parsers used up no id: after
  // main's 0 comes 1, not 8.
  EXPECT_EQ(Push(L"after")->GetData().unique_id, 1);
  EXPECT_EQ(Mgr().GetCurParserIndex(), 0);  // pushing does not change the current parser
}

TEST_F(ParserMgrTest, Lookups) {
  Push(L"main");
  std::shared_ptr<Parser> second = Push(L"second");
  EXPECT_EQ(Mgr().GetParserAtIndex_Optional(1), second);
  EXPECT_EQ(Mgr().GetParserAtIndex_Optional(2), nullptr);
  EXPECT_EQ(Mgr().GetParserAtIndex_Optional(-1), nullptr);
  EXPECT_EQ(Mgr().FindParserByScriptId(L"second"), second);
  EXPECT_EQ(Mgr().FindParserByScriptId(L"Second"), nullptr);
  EXPECT_EQ(Mgr().FindParserByUniqueId(1), second);
  EXPECT_EQ(Mgr().FindParserByUniqueId(-1), nullptr);
  // Not a plain getter: it also makes the topmost parser current, which is why the index is 1 on
  // the next line although pushing left it at 0.
  EXPECT_EQ(&Mgr().TopMostParserForRead(), second.get());
  EXPECT_EQ(Mgr().GetCurParserIndex(), 1);
  // With two parsers, index 5 is out of range and is ignored, so the current index stays at 1.
  Mgr().SetParserIndex(5);
  EXPECT_EQ(Mgr().GetCurParserIndex(), 1);
  Mgr().SetParserIndex(0);
  EXPECT_EQ(&Mgr().CurParser(), &Mgr().MainParser());
}

// With no parser on the stack, CurParser and MainParser still return a usable reference, whose
// FORBID_READ state keeps it from being read. PopParser and Continue simply return.
TEST_F(ParserMgrTest, EmptyStackQueriesAreSafe) {
  EXPECT_FALSE(Mgr().HasMainParser());
  EXPECT_EQ(Mgr().CurParser().getParserState(), ParserState::FORBID_READ);
  EXPECT_EQ(Mgr().MainParser().getParserState(), ParserState::FORBID_READ);
  Mgr().PopParser();
  Mgr().Continue();
  EXPECT_EQ(Mgr().GetMainParserLine(), 0);
}

TEST_F(ParserMgrTest, MainParserIsNeverPopped) {
  Push(L"main");
  Push(L"second");
  Mgr().PopParser();
  EXPECT_EQ(Mgr().GetParsers().size(), 1u);
  // Only main is left here, so this pop changes nothing.
  Mgr().PopParser();
  EXPECT_EQ(Mgr().GetParsers().size(), 1u);
}

TEST_F(ParserMgrTest, FinishedParserRemovedAndCallerReadsOn) {
  std::shared_ptr<Parser> main = Push(L"main");
  std::shared_ptr<Parser> caller = Push(L"caller");
  std::shared_ptr<Parser> branch = Push(L"branch");
  // The link is set from both sides by hand: the caller (id 1) waits for id 2, and the branch (id
  // 2) names 1 as its source. Removing the branch has to take 2 out of the caller's set, or the
  // caller would go on waiting.
  caller->GetData().waiting_for_branch_script_ids.insert(2);
  branch->GetData().source_script_id = 1;
  caller->setParserState(ParserState::PARSE_CONT);
  branch->setParserState(ParserState::PARSE_SCRIPT_FIN);
  // The runner notes this parser's line number for whatever line it is given, so a line read from
  // another parser would show up as an extra entry in executed_lines.
  target = caller.get();
  Mgr().Continue();
  ASSERT_EQ(Mgr().GetParsers().size(), 2u);
  EXPECT_EQ(Mgr().GetParsers()[1], caller);
  EXPECT_EQ(caller->GetData().idx, 1);
  EXPECT_TRUE(caller->GetData().waiting_for_branch_script_ids.empty());
  EXPECT_EQ(executed_lines, (std::vector<int32_t>{1, 2, 3}));  // read on in the same step
  // It has reached its end: the next step removes it, and ids start again at 1.
  target = nullptr;
  Mgr().Continue();
  EXPECT_EQ(Mgr().GetParsers().size(), 1u);
  EXPECT_EQ(Push(L"again")->GetData().unique_id, 1);
}

// Two parsers read to their end are treated differently: the one above main is removed by the next
// step although its state is PARSE_FIN and not PARSE_SCRIPT_FIN, while main stays.
TEST_F(ParserMgrTest, MainParserAtEndStays) {
  std::shared_ptr<Parser> main = Push(L"main", L"x");
  main->setParserState(ParserState::PARSE_CONT);
  main->ReadScript(-1);
  ASSERT_TRUE(main->IsAtEndOfScript());
  std::shared_ptr<Parser> ended = Push(L"ended", L"y");
  ended->setParserState(ParserState::PARSE_CONT);
  ended->ReadScript(-1);
  EXPECT_EQ(ended->getParserState(), ParserState::PARSE_FIN);
  Mgr().Continue();
  EXPECT_EQ(Mgr().GetParsers().size(), 1u);
  EXPECT_EQ(Mgr().GetParsers()[0], main);
}

TEST_F(ParserMgrTest, PausedLowerScripts) {
  std::shared_ptr<Parser> main = Push(L"main");
  std::shared_ptr<Parser> top = Push(L"top");
  main->SetWaitTime(0);
  top->SetWaitTime(0);
  // Pauses scripts whose unique id is below 1. Main has id 0, so it stays in WAIT_TIME even though
  // its wait of 0 is over, while top (id 1) reads to its end.
  qor::ParserSysVars::SetPreventScriptsUnderUniqueId(1);
  Mgr().Continue();
  EXPECT_EQ(main->getParserState(), ParserState::WAIT_TIME);
  EXPECT_EQ(top->getParserState(), ParserState::PARSE_FIN);
  EXPECT_EQ(Mgr().GetCurParserIndex(), 1);

  // Once the script that holds the limit finishes, the same step sets the limit back to -1 and
  // lets main read on. A limit left at 1 would keep main paused.
  top->setParserState(ParserState::PARSE_SCRIPT_FIN);
  Mgr().Continue();
  EXPECT_EQ(qor::ParserSysVars::GetPreventScriptsUnderUniqueId(), -1);
  EXPECT_EQ(main->getParserState(), ParserState::PARSE_FIN);
}

TEST_F(ParserMgrTest, FinishAndPopToMain) {
  Push(L"main");
  Push(L"a");
  Push(L"b");
  // Only marks the parsers as finished. They stay on the stack until a Continue or a pop takes
  // them off, so the size is still 3 below.
  Mgr().FinishParsersAboveMain();
  EXPECT_EQ(Mgr().GetParsers()[1]->getParserState(), ParserState::PARSE_SCRIPT_FIN);
  EXPECT_EQ(Mgr().GetParsers()[2]->getParserState(), ParserState::PARSE_SCRIPT_FIN);
  Mgr().PopToMainParser();  // refused in gameplay mode
  EXPECT_EQ(Mgr().GetParsers().size(), 3u);
  // The base fixture puts this variable back in TearDown.
  qor::CoreHelper::CoreVars().gameplaymode = false;
  Mgr().PopToMainParser();
  EXPECT_EQ(Mgr().GetParsers().size(), 1u);
  EXPECT_EQ(Mgr().GetCurParserIndex(), 0);
}

TEST_F(ParserMgrTest, DoneOrReading) {
  std::shared_ptr<Parser> main = Push(L"main");
  EXPECT_FALSE(Mgr().IsCurParserDoneOrReading());
  main->setParserState(ParserState::WAIT_CMDFIN);
  EXPECT_TRUE(Mgr().IsCurParserDoneOrReading());
  std::shared_ptr<Parser> top = Push(L"top");
  // Called for its side effect of making top current. Without it the question would still be
  // answered from main, whose WAIT_CMDFIN gives true.
  Mgr().TopMostParserForRead();
  EXPECT_FALSE(Mgr().IsCurParserDoneOrReading());
  top->setParserState(ParserState::PARSE_SCRIPT_FIN);
  EXPECT_TRUE(Mgr().IsCurParserDoneOrReading());
}

TEST_F(ParserMgrTest, StackString) {
  Push(L"main");
  Push(L"top");
  const tstring text = Mgr().GetStackString();
  EXPECT_TRUE(text.starts_with(L"[Stack]\ncur parse line: "));
  const size_t top_block = text.find(L"Script 1: UNSET line: 0\ncmd: \n\n");
  const size_t main_block = text.find(L"Script 0: UNSET line: 0\ncmd: \n\n");
  ASSERT_NE(top_block, tstring::npos);
  ASSERT_NE(main_block, tstring::npos);
  EXPECT_LT(top_block, main_block);
  EXPECT_TRUE(text.ends_with(L"Script 0: UNSET line: 0\ncmd: \n\n"));
}

}  // namespace
