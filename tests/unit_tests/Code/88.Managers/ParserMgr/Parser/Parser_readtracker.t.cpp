// Checks of the read tracker: which lines count as read, how the text-read method and the skip switch follow
// from that at each line, how lines are recorded, and the ranges' record in the global save file (kept in memory
// across jumps between script files until it is due).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/Parser/ReadTrackerStore.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "Code/88.Managers/ResourceMgrs/00/TempProject.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/FileOpens.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using qor::Parser;
using qor::TextReadMethod;
using Ranges = std::map<int32_t, int32_t>;

class ReadTrackerTest : public SysVarsFixture {
 protected:
  void SetUp() override {
    SysVarsFixture::SetUp();
    qor::CoreHelper::CoreVars().gameplaymode = true;
    RemoveGlobalFile();
    std::shared_ptr<Parser> parser =
        Parser::CreateWithContent(L"test", L"a\nb\nc\nd\ne\nf\ng\nh\n", qor::ScriptType::MAIN_STACK_SCRIPT);
    parser->setScriptText(L"Scripts/read_tracker_check.txt", L"a\nb\nc\nd\ne\nf\ng\nh\n");
    ASSERT_TRUE(static_cast<qortests::CParserMgr&>(qor::CParserMgr::GetInstance()).ResetWithParser(parser));
    main = parser.get();
    SetSwitches(false, false, false, 0);
  }
  void TearDown() override {
    RemoveGlobalFile();
    SysVarsFixture::TearDown();
  }

  static void RemoveGlobalFile() {
    const tstring stored = NHelperXML::GetSaveFilepath(NHelperXML::GetGlobalSaveFilepath());
    CStreamLoadMgr::GetInstance().remove(stored, CStreamLoadMgr::GetPath::write_dir);
  }

  static void SetSwitches(bool skip_on, bool auto_on, bool normal_force, float read_version) {
    qor::VNVarTable& vars = qor::CoreHelper::SysVars().user_vars.getCurValToModify().el;
    vars[L"vn_sysTextSkipOn"] = qor::VNVar(skip_on, qor::VNVarRange::SYSTEM);
    vars[L"vn_sysTextAutoOn"] = qor::VNVar(auto_on, qor::VNVarRange::SYSTEM);
    vars[L"vn_sysTextNormalForce"] = qor::VNVar(normal_force, qor::VNVarRange::SYSTEM);
    vars[L"vn_sysTextReadVersion"] = qor::VNVar(read_version, qor::VNVarRange::SYSTEM);
  }
  static bool SkipOn() { return qor::CoreHelper::SysVars().user_vars.getCurVal().el.at(L"vn_sysTextSkipOn").GetBool(); }
  static TextReadMethod Method() { return qor::CoreHelper::SysVars().sysTextReadMethod; }

  // The tracker's step with the main parser on that line.
  void At(int32_t line) {
    main->GetData().readlineno = line;
    main->CheckReadlineSkipState();
  }
  Ranges& Tracker() { return main->GetData().readline_tracker; }

  Parser* main = nullptr;
};

TEST(ReadTrackerRanges, LineCountsAsReadInsideARangeOrAtAnEndJoinedToTheNext) {
  struct Case {
    Ranges ranges;
    int32_t line;
    bool read;
  };
  const std::vector<Case> cases = {
      {{{1, 5}}, 1, true},  {{{1, 5}}, 4, true},           {{{1, 5}}, 5, false},         {{{1, 5}}, 6, false},
      {{{3, 5}}, 1, false}, {{{1, 5}, {7, 10}}, 6, false}, {{{1, 6}, {7, 10}}, 6, true}, {{{1, 5}, {7, 10}}, 8, true},
      {{}, 1, false},       {{{20, 20}}, 20, false},       {{{1, 1}, {2, 4}}, 1, true},
  };
  for (const Case& c : cases) EXPECT_EQ(Parser::IsLineRead(c.ranges, c.line), c.read) << "line " << c.line;
}

TEST_F(ReadTrackerTest, SkippingStopsAtTheFirstUnreadLineAndTheRangeGrows) {
  Tracker() = {{1, 5}};
  qor::CoreHelper::SysVars().sysTextSkipMethod = 1;
  SetSwitches(true, false, false, 0);
  qor::CoreHelper::SysVars().sysTextReadMethod = TextReadMethod::read_skip;
  corvane_test::ConsoleLog log;
  for (const int32_t line : {2, 4}) {
    At(line);
    EXPECT_EQ(Method(), TextReadMethod::read_skip) << "line " << line;
  }
  At(5);
  EXPECT_TRUE(log.Took("skip fin. out of range (skipmode:1, s:Scripts/read_tracker_check.txt, l:5) (skiprange:1~5)"));
  EXPECT_FALSE(SkipOn());
  EXPECT_EQ(Method(), TextReadMethod::normal);
  At(6);
  EXPECT_EQ(Tracker(), (Ranges{{1, 6}}));
}

TEST_F(ReadTrackerTest, ReadVersionOnePausesSkippingAtUnreadLinesOnly) {
  Tracker() = {{1, 3}, {5, 8}};
  SetSwitches(true, false, false, 1);
  qor::CoreHelper::SysVars().sysTextReadMethod = TextReadMethod::read_skip;
  At(4);
  EXPECT_TRUE(SkipOn());
  EXPECT_EQ(Method(), TextReadMethod::normal);
  At(6);
  EXPECT_EQ(Method(), TextReadMethod::read_skip);
}

TEST_F(ReadTrackerTest, SkipMethodZeroSkipsOnOverUnreadLinesAndRecordsThem) {
  Tracker() = {{1, 2}};
  qor::CoreHelper::SysVars().sysTextSkipMethod = 0;
  SetSwitches(true, false, false, 0);
  qor::CoreHelper::SysVars().sysTextReadMethod = TextReadMethod::read_skip;
  At(6);
  EXPECT_TRUE(SkipOn());
  EXPECT_EQ(Method(), TextReadMethod::read_skip);
  EXPECT_EQ(Tracker(), (Ranges{{1, 2}, {6, 6}}));
}

TEST_F(ReadTrackerTest, MethodFollowsTheSwitches) {
  struct Case {
    bool skip_on, auto_on, normal_force;
    int32_t line;
    TextReadMethod expected;
  };
  // Lines 1 to 3 are read, line 7 is not.
  const std::vector<Case> cases = {
      {false, false, false, 2, TextReadMethod::normal},       {true, false, false, 2, TextReadMethod::read_skip},
      {false, true, false, 2, TextReadMethod::read_continue}, {true, true, false, 2, TextReadMethod::read_skip},
      {true, true, true, 2, TextReadMethod::normal},          {false, true, false, 7, TextReadMethod::read_continue},
      {true, true, false, 7, TextReadMethod::read_continue},  {false, false, true, 7, TextReadMethod::normal},
  };
  for (const Case& c : cases) {
    Tracker() = {{1, 3}};
    SetSwitches(c.skip_on, c.auto_on, c.normal_force, 0);
    At(c.line);
    EXPECT_EQ(Method(), c.expected) << "skip " << c.skip_on << " auto " << c.auto_on << " force " << c.normal_force
                                    << " line " << c.line;
  }
}

// A line that moves the main parser hands the line it goes to the skip settings from before the tracker's check
// of the line that moved it, not what that check turned them into; the check of the new line starts from those.
TEST_F(ReadTrackerTest, AJumpBackFromAnUnreadLineRestoresTheSettingsFromBeforeItsCheck) {
  qor::CoreHelper::SysVars().sysTextSkipMethod = 1;
  SetSwitches(true, false, false, 0);
  qor::CoreHelper::SysVars().sysTextReadMethod = TextReadMethod::read_skip;
  Tracker() = Ranges{{1, 4}};  // lines 1 to 3 were read
  std::vector<std::tuple<int32_t, bool, TextReadMethod>> seen;
  bool jumped = false;
  const ParseHandler::ScopedLineRunner runner{
      [&](const ParseHandler::ParseInfo&, int32_t, bool, int32_t, CommandResult) {
        const int32_t line = main->GetData().readlineno;
        seen.emplace_back(line, SkipOn(), Method());
        if (line == 4 && !jumped) {
          jumped = true;
          main->GotoLineSafe(3);
        }
        return CommandResult::success;
      }};
  main->setParserState(qor::ParserState::PARSE_CONT);
  main->ReadScript(-1);
  using Seen = std::tuple<int32_t, bool, TextReadMethod>;
  ASSERT_GE(seen.size(), 5u);
  EXPECT_EQ(seen[0], Seen(2, true, TextReadMethod::read_skip));
  EXPECT_EQ(seen[1], Seen(3, true, TextReadMethod::read_skip));
  // The first unread line ends the skipping; the jump back from it skips on over the line already read.
  EXPECT_EQ(seen[2], Seen(4, false, TextReadMethod::normal));
  EXPECT_EQ(seen[3], Seen(3, true, TextReadMethod::read_skip));
  EXPECT_EQ(seen[4], Seen(4, false, TextReadMethod::normal));
}

// The same through the lines of a game's script, run by the commands themselves from a parser that stands before
// its first line as the player's does (a text handed to a parser puts it at line 1): the `wait` of a line already
// read is skipped after each jump back from the first unread line, and only the unread `wait` after the loop waits.
TEST_F(ReadTrackerTest, AJumpBackFromAnUnreadLineSkipsTheReadLinesOfAScriptAgain) {
  const tstring text = L"var n = 0\nbookmark back\nvar n += 1\nwait 500\nif (n < 3) jump back\nwait 500\n";
  std::shared_ptr<Parser> parser = Parser::CreateWithContent(L"test", text, qor::ScriptType::MAIN_STACK_SCRIPT);
  parser->setScriptText(L"Scripts/read_tracker_check.txt", text);
  ASSERT_TRUE(static_cast<qortests::CParserMgr&>(qor::CParserMgr::GetInstance()).ResetWithParser(parser));
  main = parser.get();
  qor::CoreHelper::SysVars().sysTextSkipMethod = 1;
  SetSwitches(true, false, false, 0);
  qor::CoreHelper::SysVars().sysTextReadMethod = TextReadMethod::read_skip;
  main->GetData().readlineno = 0;  // before line 1, as the player's parser stands
  Tracker() = Ranges{{1, 5}};      // lines 1 to 4 were read; the jump on line 5 is the first unread line
  main->setParserState(qor::ParserState::PARSE_CONT);
  main->ReadScript(-1);
  const qor::VNVarTable& locals = main->_vars.getCurVal(true);
  ASSERT_TRUE(locals.contains(L"n"));
  EXPECT_EQ(locals.at(L"n").GetNumber(), 3) << "each pass of the loop skipped its wait";
  EXPECT_EQ(main->GetData().readlineno, 6) << "the unread wait after the loop waits";
  EXPECT_EQ(main->getParserState(), qor::ParserState::WAIT_TIME) << qor::GetParserStateString(main->getParserState());
}

TEST_F(ReadTrackerTest, FirstVisitsAndJumpsRecordTheirLines) {
  At(3);
  EXPECT_EQ(Tracker(), (Ranges{{3, 3}}));
  At(4);
  EXPECT_EQ(Tracker(), (Ranges{{3, 4}}));
  EXPECT_TRUE(Parser::IsLineRead(Tracker(), 3));
  At(20);
  EXPECT_EQ(Tracker(), (Ranges{{3, 4}, {20, 20}}));
  // Forced normal reading still records.
  SetSwitches(false, false, true, 0);
  At(21);
  EXPECT_EQ(Tracker(), (Ranges{{3, 4}, {20, 21}}));
}

TEST_F(ReadTrackerTest, OutsideGameplayOrForAnotherParserNothingIsRecordedOrSaved) {
  qor::CoreHelper::CoreVars().gameplaymode = false;
  At(3);
  EXPECT_TRUE(Tracker().empty());
  EXPECT_TRUE(main->SaveCurReadlineTracker());

  qor::CoreHelper::CoreVars().gameplaymode = true;
  std::shared_ptr<Parser> other = Parser::CreateWithContent(L"other", L"a\n", qor::ScriptType::MAIN_STACK_SCRIPT);
  ASSERT_TRUE(qor::CParserMgr::GetInstance().PushParser(other));
  other->GetData().readlineno = 1;
  other->CheckReadlineSkipState();
  EXPECT_TRUE(other->GetData().readline_tracker.empty());
  EXPECT_FALSE(other->SaveCurReadlineTracker());
}

TEST_F(ReadTrackerTest, SavedRangesLoadBackOneElementPerScriptBesideTheGlobalVariables) {
  // Another script's record and the global variables are in the file already.
  pugi::xml_document doc;
  doc.append_child("GlobalVars").append_child("vnvar").append_attribute("name").set_value("kept");
  pugi::xml_node other = doc.append_child("ReadTracker").append_child("Script");
  other.append_attribute("name").set_value("Scripts/other.txt");
  ASSERT_TRUE(NHelperXML::SaveFile(doc, NHelperXML::GetGlobalSaveFilepath()));

  Tracker() = {{7, 9}, {1, 4}};
  ASSERT_TRUE(main->SaveCurReadlineTracker());
  Tracker() = {{1, 5}, {7, 9}};
  ASSERT_TRUE(main->SaveCurReadlineTracker());

  pugi::xml_document saved;
  ASSERT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(saved, NHelperXML::GetGlobalSaveFilepath()));
  EXPECT_STREQ(saved.child("GlobalVars").child("vnvar").attribute("name").value(), "kept");
  std::vector<std::string> names;
  for (pugi::xml_node script : saved.child("ReadTracker").children("Script"))
    names.push_back(script.attribute("name").value());
  EXPECT_EQ(names, (std::vector<std::string>{"Scripts/other.txt", "Scripts/read_tracker_check.txt"}));
  std::vector<std::pair<int, int>> ranges;
  for (pugi::xml_node range : saved.child("ReadTracker").last_child().children("start-end"))
    ranges.emplace_back(range.attribute("start").as_int(), range.attribute("end").as_int());
  EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{{1, 5}, {7, 9}}));

  Tracker().clear();
  ASSERT_TRUE(main->LoadCurReadlineTracker());
  EXPECT_EQ(Tracker(), (Ranges{{1, 5}, {7, 9}}));
}

// A save of the ranges reads the global file once: the bytes it compares with are those it merged into.
TEST_F(ReadTrackerTest, SavingTheRangesReadsTheGlobalFileOnce) {
  pugi::xml_document doc;
  doc.append_child("GlobalVars").append_child("vnvar").append_attribute("name").set_value("kept");
  ASSERT_TRUE(NHelperXML::SaveFile(doc, NHelperXML::GetGlobalSaveFilepath()));
  const std::filesystem::path stored = *CStreamLoadMgr::GetInstance().get_full_path(
      NHelperXML::GetSaveFilepath(NHelperXML::GetGlobalSaveFilepath()), CStreamLoadMgr::GetPath::write_dir);
  corvane_test::FileOpens opens(stored.parent_path());
  ASSERT_TRUE(opens.Watching());
  Tracker() = {{1, 4}};
  ASSERT_TRUE(main->SaveCurReadlineTracker());
  EXPECT_EQ(opens.Of(stored.filename().string()), 1u);

  pugi::xml_document saved;
  ASSERT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(saved, NHelperXML::GetGlobalSaveFilepath()));
  EXPECT_STREQ(saved.child("GlobalVars").child("vnvar").attribute("name").value(), "kept");
  EXPECT_TRUE(saved.child("ReadTracker").child("Script"));
}

// A save of the record the global file was last found holding leaves the file unparsed and as it is, and a load of
// that record takes the ranges found; the checking mode saves and reads plainly and reports where the file differs
// from what was taken to be in place.
TEST_F(ReadTrackerTest, ARecordFoundInPlaceIsNotParsedAgainAndTheCheckingModeReadsItPlainly) {
  const bool was_checking = qor::CRenderMgr::check_unchanged_frames;
  const auto report_before = qor::CRenderMgr::report_frame_difference;
  std::vector<std::string> reports;
  qor::CRenderMgr::report_frame_difference = [&reports](const std::string& report) { reports.push_back(report); };
  qor::CRenderMgr::check_unchanged_frames = false;
  const tstring stored_path = NHelperXML::GetSaveFilepath(NHelperXML::GetGlobalSaveFilepath());
  CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
  const std::string script = "Scripts/read_tracker_check.txt";

  Tracker() = {{1, 4}};
  ASSERT_TRUE(main->SaveCurReadlineTracker());  // written
  ASSERT_TRUE(main->SaveCurReadlineTracker());  // found in place
  const std::string stored = streams.read(stored_path, CStreamLoadMgr::GetPath::write_dir);
  ASSERT_FALSE(stored.empty());

  // Told wrongly what the file holds, the plain save leaves it as it is and the load takes the ranges told.
  qor::ReadTrackerStore::RememberInPlace(stored, script, {{2, 3}});
  Tracker() = {{2, 3}};
  ASSERT_TRUE(main->SaveCurReadlineTracker());
  EXPECT_EQ(streams.read(stored_path, CStreamLoadMgr::GetPath::write_dir), stored);
  Tracker().clear();
  ASSERT_TRUE(main->LoadCurReadlineTracker());
  EXPECT_EQ(Tracker(), (Ranges{{2, 3}}));
  EXPECT_TRUE(reports.empty());

  // The checking mode reads the file: the ranges it holds, and a report.
  qor::CRenderMgr::check_unchanged_frames = true;
  Tracker().clear();
  ASSERT_TRUE(main->LoadCurReadlineTracker());
  EXPECT_EQ(Tracker(), (Ranges{{1, 4}}));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("read tracker check: the record of 'Scripts/read_tracker_check.txt' was taken as found "
                            "in place, but read plainly it differs"),
            std::string::npos)
      << reports[0];
  // It saves plainly: the file takes the ranges, and a report.
  Tracker() = {{2, 3}};
  ASSERT_TRUE(main->SaveCurReadlineTracker());
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[1].find("read tracker check: '" + NHelper::ws2s(NHelperXML::GetGlobalSaveFilepath()) +
                            "' was taken to hold the record of 'Scripts/read_tracker_check.txt' already, but saved "
                            "plainly it changed"),
            std::string::npos)
      << reports[1];
  EXPECT_NE(streams.read(stored_path, CStreamLoadMgr::GetPath::write_dir), stored);

  // Where the file holds what was found in place, the two ways agree: no report.
  ASSERT_TRUE(main->SaveCurReadlineTracker());
  Tracker().clear();
  ASSERT_TRUE(main->LoadCurReadlineTracker());
  EXPECT_EQ(Tracker(), (Ranges{{2, 3}}));
  EXPECT_EQ(reports.size(), 2u);

  qor::ReadTrackerStore::ForgetInPlace();
  qor::CRenderMgr::check_unchanged_frames = was_checking;
  qor::CRenderMgr::report_frame_difference = report_before;
}

TEST_F(ReadTrackerTest, LoadingTakesEveryChildFirstStartWinsMissingNumbersAreZero) {
  pugi::xml_document doc;
  pugi::xml_node script = doc.append_child("ReadTracker").append_child("Script");
  script.append_attribute("name").set_value("Scripts/read_tracker_check.txt");
  pugi::xml_node a = script.append_child("range");
  a.append_attribute("start").set_value(3);
  a.append_attribute("end").set_value(6);
  pugi::xml_node b = script.append_child("start-end");
  b.append_attribute("start").set_value(3);
  b.append_attribute("end").set_value(9);
  script.append_child("start-end").append_attribute("end").set_value(1);
  ASSERT_TRUE(NHelperXML::SaveFile(doc, NHelperXML::GetGlobalSaveFilepath()));

  Tracker() = {{40, 41}};
  ASSERT_TRUE(main->LoadCurReadlineTracker());
  EXPECT_EQ(Tracker(), (Ranges{{0, 1}, {3, 6}}));

  main->setScriptText(L"Scripts/never_visited.txt", L"a\n");
  EXPECT_FALSE(main->LoadCurReadlineTracker());
  EXPECT_TRUE(Tracker().empty());
}

TEST_F(ReadTrackerTest, AnUnreadableGlobalFileIsKeptAsideBeforeTheRangesAreSaved) {
  const tstring stored = NHelperXML::GetSaveFilepath(NHelperXML::GetGlobalSaveFilepath());
  CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
  ASSERT_TRUE(streams.write(stored, CStreamLoadMgr::GetPath::write_dir, "not a document <<<"));
  Tracker() = {{1, 2}};
  ASSERT_TRUE(main->SaveCurReadlineTracker());
  EXPECT_EQ(streams.read(stored + L".bak", CStreamLoadMgr::GetPath::write_dir), "not a document <<<");
  streams.remove(stored + L".bak", CStreamLoadMgr::GetPath::write_dir);
  Tracker().clear();
  EXPECT_TRUE(main->LoadCurReadlineTracker());
  EXPECT_EQ(Tracker(), (Ranges{{1, 2}}));
}

TEST_F(ReadTrackerTest, JumpsBetweenScriptFilesKeepTheRangesInMemoryUntilTheFileIsDue) {
  corvane_test::TempProject project;
  project.WriteDataFile("Scripts/a.txt", "a\nb\nc\n");
  project.WriteDataFile("Scripts/b.txt", "x\ny\n");
  CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
  const tstring stored = NHelperXML::GetSaveFilepath(NHelperXML::GetGlobalSaveFilepath());
  const auto saved_ranges = [] {
    std::map<std::string, Ranges> scripts;
    pugi::xml_document doc;
    if (!NHelperXML::LoadFile_FromWriteDirectory(doc, NHelperXML::GetGlobalSaveFilepath())) return scripts;
    for (pugi::xml_node script : doc.child("ReadTracker").children("Script")) {
      Ranges& ranges = scripts[script.attribute("name").value()];
      for (pugi::xml_node range : script.children("start-end"))
        ranges.emplace(range.attribute("start").as_int(), range.attribute("end").as_int());
    }
    return scripts;
  };

  ASSERT_TRUE(main->GoToScript(L"Scripts/a.txt", L""));
  Tracker() = {{1, 3}};
  ASSERT_TRUE(main->GoToScript(L"Scripts/b.txt", L""));
  EXPECT_TRUE(Tracker().empty());
  Tracker() = {{1, 2}};
  ASSERT_TRUE(main->GoToScript(L"Scripts/a.txt", L""));
  EXPECT_EQ(Tracker(), (Ranges{{1, 3}})) << "the record kept by the jump comes back";
  EXPECT_TRUE(streams.read(stored, CStreamLoadMgr::GetPath::write_dir).empty()) << "no jump wrote the file";

  // A few seconds after the first kept record, the frame writes them all.
  const auto now = qor::ReadTrackerStore::Clock::now();
  EXPECT_FALSE(qor::ReadTrackerStore::WriteIfDue(now));
  EXPECT_TRUE(qor::ReadTrackerStore::WriteIfDue(now + qor::ReadTrackerStore::kWriteDelay));
  EXPECT_FALSE(qor::ReadTrackerStore::HasKept());
  EXPECT_EQ(saved_ranges(),
            (std::map<std::string, Ranges>{
                {"Scripts/read_tracker_check.txt", {}}, {"Scripts/a.txt", {{1, 3}}}, {"Scripts/b.txt", {{1, 2}}}}));

  // A save writes the current script together with what later jumps kept.
  Tracker() = {{1, 3}, {5, 6}};
  ASSERT_TRUE(main->GoToScript(L"Scripts/b.txt", L""));
  Tracker() = {{1, 1}};
  ASSERT_TRUE(main->SaveCurReadlineTracker());
  EXPECT_FALSE(qor::ReadTrackerStore::HasKept());
  EXPECT_EQ(saved_ranges()["Scripts/a.txt"], (Ranges{{1, 3}, {5, 6}}));
  EXPECT_EQ(saved_ranges()["Scripts/b.txt"], (Ranges{{1, 1}}));

  // Whatever is still kept when the parsers go is written then.
  ASSERT_TRUE(main->GoToScript(L"Scripts/a.txt", L""));
  ASSERT_TRUE(qor::ReadTrackerStore::HasKept());
  ASSERT_TRUE(qor::ReadTrackerStore::WriteKept());
  EXPECT_FALSE(qor::ReadTrackerStore::HasKept());
  EXPECT_EQ(saved_ranges()["Scripts/b.txt"], (Ranges{{1, 1}}));
}

// The log says the ranges of a script left by a jump are saved only once the global file holds them: a player killed
// after that line loses none of them.
TEST_F(ReadTrackerTest, TheRangesOfAScriptLeftByAJumpAreLoggedAsSavedOnceTheFileHoldsThem) {
  corvane_test::TempProject project;
  project.WriteDataFile("Scripts/a.txt", "a\nb\nc\n");
  project.WriteDataFile("Scripts/b.txt", "x\ny\n");
  const auto in_file = [](const std::string& script) {
    pugi::xml_document doc;
    NHelperXML::LoadFile_FromWriteDirectory(doc, NHelperXML::GetGlobalSaveFilepath());
    return static_cast<bool>(doc.child("ReadTracker").find_child_by_attribute("Script", "name", script.c_str()));
  };
  const auto saved_line = [](const std::string& script) {
    return "[Parser::SaveCurReadlineTracker] saved. filename: " + script;
  };
  corvane_test::ConsoleLog console;
  std::string log;
  // Every line that says a script's ranges are saved finds them in the file.
  const auto expect_logged_only_when_held = [&](const std::vector<std::string>& scripts, bool logged) {
    log += console.Take();
    for (const std::string& script : scripts) {
      SCOPED_TRACE(script);
      EXPECT_EQ(log.find(saved_line(script)) != std::string::npos, logged) << log;
      if (logged) {
        EXPECT_TRUE(in_file(script));
      }
    }
  };
  ASSERT_TRUE(main->GoToScript(L"Scripts/a.txt", L""));
  Tracker() = {{1, 3}};
  ASSERT_TRUE(main->GoToScript(L"Scripts/b.txt", L""));
  expect_logged_only_when_held({"Scripts/read_tracker_check.txt", "Scripts/a.txt"}, false);
  EXPECT_FALSE(in_file("Scripts/a.txt"));

  ASSERT_TRUE(
      qor::ReadTrackerStore::WriteIfDue(qor::ReadTrackerStore::Clock::now() + qor::ReadTrackerStore::kWriteDelay));
  expect_logged_only_when_held({"Scripts/read_tracker_check.txt", "Scripts/a.txt"}, true);

  // A jump's record taken by a save is logged with it.
  log.clear();
  ASSERT_TRUE(main->GoToScript(L"Scripts/a.txt", L""));
  expect_logged_only_when_held({"Scripts/b.txt"}, false);
  ASSERT_TRUE(main->SaveCurReadlineTracker());
  expect_logged_only_when_held({"Scripts/b.txt", "Scripts/a.txt"}, true);
}

}  // namespace
