// Checks of the other variable commands (clearVars modes, eraseVars patterns, clearVarContents, varChange and its
// relative form, forRun, the two save commands) and of the parser stack's save data, on the system-variables
// fixture with a main parser.
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "87.CmdHandlers/CmdHandlerVar.h"
#include "88.Managers/ParserMgr/ForRunLoops.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/TweenMgr/TweenMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using qor::VNVar;
using qor::VNVarRange;

// Gives each test a main parser at the base of the stack, a tween manager and an empty error log.
// Tests reach a command in two ways: Run sends a line through the whole line execution, while Info
// builds the argument for calling a handler directly. Results are then read from three places: the
// game's table, the parser's own locals and the error log.
class OtherVarCommandTest : public SysVarsFixture {
 protected:
  // The base fixture comes first because the parser and the managers live in what it prepares. The
  // script holds only comment lines, so it runs no command of its own. The log is emptied last,
  // which leaves in it only what the test itself causes.
  void SetUp() override {
    SysVarsFixture::SetUp();
    parser = qor::Parser::CreateWithContent(L"main", L"// 1\n// 2\n// 3\n", qor::ScriptType::MAIN_STACK_BASE_SCRIPT);
    ASSERT_TRUE(Parsers().ResetWithParser(parser));
    qor::CTweenMgr::CreateInstance();
    CheckLogMgr()._error_logs.clear();
  }
  // Undoes SetUp in reverse: the tween manager goes while the parser and the base fixture's state
  // still exist, then the test's hold on the parser is dropped before the base fixture takes its
  // state down.
  void TearDown() override {
    qor::CTweenMgr::DestroyInstance();
    parser.reset();
    SysVarsFixture::TearDown();
  }

  // The cast is unchecked and holds only while the installed manager is a qortests::CParserMgr. A
  // test that replaces the manager has to install that type again.
  static qortests::CParserMgr& Parsers() { return static_cast<qortests::CParserMgr&>(qor::CParserMgr::GetInstance()); }

  // A handler's argument as line execution builds it.
  ParseInfo Info(const tstring& line) const {
    ParseInfo info;
    // Both texts are the same because the lines handed to this helper contain no {{ }} brackets,
    // so there is nothing to expand between them.
    info.line = line;
    info.line_non_parsed = line;
    info.tokens = ParseHandler::Line2QorTokens(line);
    info.parse_type = 1;
    // Ties the command to the fixture's parser, whose local variables and state the handler is
    // expected to change.
    info.source_parser_unique_id = parser->GetData().unique_id;
    return info;
  }
  // Runs the text as if the main parser had read it, by passing that parser's id. The manager must
  // therefore still hold this parser, which is no longer so once a test has reset the stack with
  // another one.
  CommandResult Run(const tstring& line) {
    return ParseHandler::ParseLine_Actual(ParseHandler::ParseInfo::CreateWithLine(line), parser->GetData().unique_id,
                                          false, 0, CommandResult::success);
  }

  // One variable of every range in the game's table, one local.
  void DefineOneOfEach() {
    // Assigning by name overwrites, so this can be called again before each case to bring back
    // what the last one erased. Other names already in the table stay.
    qor::VNVarTable& game = qor::CoreHelper::SysVars().user_vars.getCurValToModify().el;
    game[L"temp"] = VNVar(1.0f, VNVarRange::TEMP_GLOBAL);
    game[L"data"] = VNVar(2.0f, VNVarRange::DATA);
    game[L"global"] = VNVar(3.0f, VNVarRange::GLOBAL);
    game[L"system"] = VNVar(4.0f, VNVarRange::SYSTEM);
    game[L"fixed"] = VNVar(tstring(L"corvane"), VNVarRange::SYSTEM_NON_MODIFABLE);
    // The local goes into the parser's own table, not the game's, so GameNames does not list it
    // and tests check it separately.
    parser->_vars.getCurValToModify()[L"local"] = VNVar(5.0f, VNVarRange::TEMP_LOCAL);
  }
  // Returns a sorted set, so one comparison catches both a variable wrongly kept and one wrongly
  // erased, whatever order the table has.
  static std::set<tstring> GameNames() {
    std::set<tstring> names;
    for (const auto& [name, var] : qor::CoreHelper::SysVars().user_vars.getCurVal(true).el) names.insert(name);
    return names;
  }
  // Looks the name up through the variable parser, so it finds a local of the main parser as well
  // as a game variable. The result is used without a check: ask only for variables the test has
  // defined.
  static double Number(const tstring& name) {
    return qor::CVarParserMgr::GetInstance().getVariableValue(name, false)->GetNumber();
  }
  // Searches for part of a message in the lines logged since the last clear. The log keeps growing
  // through a test, so clear it before a step when an earlier message could satisfy or spoil the
  // check.
  static bool ErrorLogged(const tstring& text) {
    for (const tstring& line : CheckLogMgr()._error_logs)
      if (line.find(text) != tstring::npos) return true;
    return false;
  }

  // Shared with the parser manager. A test that wants the old parser gone before a load has to
  // reset this pointer too, not only its own.
  std::shared_ptr<qor::Parser> parser;
};

// A missing argument and one that is no number both act as the plain form, which also works
// outside play mode. The SYSTEM_NON_MODIFABLE variable is erased by every successful case here,
// even where the SYSTEM one stays.
TEST_F(OtherVarCommandTest, ClearVarsModesKeepTheirRanges) {
  // Modes 1 and 2 remove the save folder when it is empty; the other checks expect it back.
  const std::filesystem::path save_folder =
      std::filesystem::path(NHelper::ws2s(CStreamLoadMgr::GetInstance().GetWriteDirectory())) / "SaveData";
  // The destructor puts the folder back even if the test ends early. Whether it existed is
  // recorded before the first case runs, since afterwards the command may already have removed it.
  struct Restore {
    std::filesystem::path folder;
    bool existed;
    ~Restore() {
      if (existed) std::filesystem::create_directories(folder);
    }
  } restore{save_folder, std::filesystem::exists(save_folder)};

  const struct {
    const wchar_t* line;
    bool gameplay;
    CommandResult result;
    std::set<tstring> kept;
  } cases[] = {
      {L"clearVars", false, CommandResult::success, {L"global", L"system"}},
      {L"clearVars abc", false, CommandResult::success, {L"global", L"system"}},
      {L"clearVars 1", true, CommandResult::success, {L"global", L"system"}},
      {L"clearVars 2", true, CommandResult::success, {L"system"}},
      {L"clearVars 3", true, CommandResult::success, {}},
      {L"clearVars -1", true, CommandResult::success, {}},
      // Outside play mode a mode that touches the save folder changes nothing.
      {L"clearVars 1", false, CommandResult::failure_app_mode_only, {L"temp", L"data", L"global", L"system", L"fixed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.line));
    // Set for each case because the last one needs play mode off again after the cases that turned
    // it on.
    qor::CoreHelper::CoreVars().gameplaymode = c.gameplay;
    DefineOneOfEach();
    EXPECT_EQ(NCommands::Execute_clearVars(Info(c.line)), c.result);
    EXPECT_EQ(GameNames(), c.kept);
    // The local goes exactly when the command succeeds: after `clearVars 2` it must be missing,
    // after the refused last case it must still be there.
    EXPECT_EQ(parser->_vars.getCurVal(true).contains(L"local"), c.result != CommandResult::success);
  }
}

// `clearVars 2` removes an empty save folder, and `clearVars 1` too when the game has no global file yet: the
// global variables saved after it are written all the same, into the folder made again.
TEST_F(OtherVarCommandTest, GlobalVariablesAreSavedAfterClearVarsRemovedTheSaveFolder) {
  const std::filesystem::path write(NHelper::ws2s(CStreamLoadMgr::GetInstance().GetWriteDirectory()));
  // The process id keeps the aside name apart from that of another test process using the same
  // write directory. The rename throws if SaveData does not exist, so earlier tests have to leave
  // the folder in place.
  const std::filesystem::path aside = write / ("SaveData_aside_" + std::to_string(::getpid()));
  std::filesystem::rename(write / "SaveData", aside);
  // Removes what the test left before moving the real folder back, because a rename onto a folder
  // that still has files in it fails.
  struct Restore {
    std::filesystem::path folder, aside;
    ~Restore() {
      std::filesystem::remove_all(folder);
      std::filesystem::rename(aside, folder);
    }
  } restore{write / "SaveData", aside};
  const std::filesystem::path global_file =
      write / NHelper::ws2s(NHelperXML::GetSaveFilepath(NHelperXML::GetGlobalSaveFilepath()));

  qor::CoreHelper::CoreVars().gameplaymode = true;
  // Both commands run against the same starting point, an empty SaveData folder, since only then
  // is the folder itself removed by mode 1 as well.
  for (const wchar_t* clear : {L"clearVars 2", L"clearVars 1"}) {
    SCOPED_TRACE(NHelper::ws2s(clear));
    std::filesystem::remove_all(write / "SaveData");
    std::filesystem::create_directory(write / "SaveData");
    EXPECT_EQ(Run(clear), CommandResult::success);
    // Ends the test if the folder is still there, as the save below would then prove nothing about
    // making it again.
    ASSERT_FALSE(std::filesystem::exists(write / "SaveData"));
    // Defined after the clear because `clearVars 2` erases GLOBAL variables; the save needs one to
    // write in both passes.
    qor::CoreHelper::SysVars().user_vars.getCurValToModify().el[L"kept"] = VNVar(7.0f, VNVarRange::GLOBAL);
    EXPECT_EQ(Run(L"saveGlobalVars"), CommandResult::success);
    EXPECT_TRUE(std::filesystem::is_regular_file(global_file));
    EXPECT_FALSE(ErrorLogged(L"could not be saved"));
  }
}

// `clearVars 1` removes every slot of the save folder and leaves the global save file as it is (damaged or not, with
// its kept-aside copy); `clearVars 2` removes them all and the folder. A slot whose document cannot be removed (a
// folder in its place here) keeps its picture, so it stays whole, and the line fails with the file named.
TEST_F(OtherVarCommandTest, ClearVarsRemovesTheSlotsAndKeepsTheGlobalFileInMode1) {
  namespace fs = std::filesystem;
  const fs::path write(NHelper::ws2s(CStreamLoadMgr::GetInstance().GetWriteDirectory()));
  const fs::path aside = write / ("SaveData_aside_" + std::to_string(::getpid()));
  fs::rename(write / "SaveData", aside);
  struct Restore {
    fs::path folder, aside;
    ~Restore() {
      fs::remove_all(folder);
      fs::rename(aside, folder);
    }
  } restore{write / "SaveData", aside};
  // Takes the file's name from the same helpers the save code uses and drops the folder, so it can
  // be compared with the bare names that the listing below returns.
  const std::string global =
      fs::path(NHelper::ws2s(NHelperXML::GetSaveFilepath(NHelperXML::GetGlobalSaveFilepath()))).filename().string();
  const std::string global_bytes = "<GlobalVars><vnvar name=";  // damaged: it must not be rewritten either
  // The stream is a temporary, so the file is closed and its bytes written before the command
  // runs. It creates no folders: SaveData, and saveslot3.xml for the file inside it, must exist
  // first.
  const auto put = [&write](const std::string& name, const std::string& bytes) {
    std::ofstream(write / "SaveData" / name, std::ios::binary) << bytes;
  };
  // Lists only the top level, so the blocked slot counts as one name whatever is in it. The error
  // code keeps a missing folder from throwing and gives an empty set, which is what the successful
  // mode 2 case expects.
  const auto names = [&write] {
    std::set<std::string> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(write / "SaveData", error))
      found.insert(entry.path().filename().string());
    return found;
  };

  // The first two cases show that files which are no slot document, such as notes.txt, a picture
  // without a document and a slot's .bak, go as well. With slot 3 blocked the rest is still
  // cleaned up: mode 2 removes the global file and its copy and leaves just the two files of that
  // slot.
  const struct {
    const wchar_t* line;
    bool blocked_slot;  // saveslot3.xml is a folder with a file in it
    CommandResult result;
    std::set<std::string> left;
  } cases[] = {
      {L"clearVars 1", false, CommandResult::success, {global, global + ".bak"}},
      {L"clearVars 2", false, CommandResult::success, {}},
      {L"clearVars 1",
       true,
       CommandResult::failure_error_handled,
       {global, global + ".bak", "saveslot3.xml", "saveslot3.png"}},
      {L"clearVars 2", true, CommandResult::failure_error_handled, {"saveslot3.xml", "saveslot3.png"}},
  };
  qor::CoreHelper::CoreVars().gameplaymode = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.line) + (c.blocked_slot ? ", slot 3 blocked" : ""));
    // Starts each case from nothing, because a blocked slot survives the command and would
    // otherwise show up in the next case's listing.
    fs::remove_all(write / "SaveData");
    fs::create_directory(write / "SaveData");
    for (const char* name : {"saveslot1.xml", "saveslot1.png", "saveslot2.mcdat", "saveslot2.png", "saveslot12.png",
                             "saveslot1.xml.bak", "notes.txt"})
      put(name, name);
    put(global, global_bytes);
    put(global + ".bak", "older");
    if (c.blocked_slot) {
      // A plain remove of a folder with a file in it fails, which stands in for a document that
      // cannot be deleted without depending on file permissions.
      fs::create_directory(write / "SaveData" / "saveslot3.xml");
      put("saveslot3.xml/inside", "x");
      put("saveslot3.png", "picture");
    }
    CheckLogMgr()._error_logs.clear();
    EXPECT_EQ(Run(c.line), c.result);
    EXPECT_EQ(names(), c.left);
    if (c.left.contains(global)) {
      std::ifstream in(write / "SaveData" / global, std::ios::binary);
      // Compared byte for byte: the content is cut off in the middle of a tag, so a rewrite by an
      // XML writer could not produce it again.
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), global_bytes);
    }
    // The listing is empty both for an empty folder and for none, so the folder's absence needs
    // its own check.
    if (c.left.empty()) {
      EXPECT_FALSE(fs::exists(write / "SaveData"));
    }
    // Checks both directions: the message has to appear when slot 3 is blocked and must be absent
    // otherwise, which relies on the log having been cleared for this case.
    EXPECT_EQ(ErrorLogged(L"could not remove file: 'SaveData/saveslot3.xml'"), c.blocked_slot);
  }
}

TEST_F(OtherVarCommandTest, EraseVarsErasesNamedVariablesAndStopsAtASystemOne) {
  DefineOneOfEach();
  // A name that exists nowhere is skipped without failing the command, and names from the game's
  // table and the parser's locals may be mixed in one line.
  EXPECT_EQ(Run(L"eraseVars temp nowhere local"), CommandResult::success);
  EXPECT_FALSE(GameNames().contains(L"temp"));
  EXPECT_FALSE(parser->_vars.getCurVal(true).contains(L"local"));

  // Names are taken as written: quotes and brackets name nothing.
  EXPECT_EQ(Run(L"eraseVars \"data\" {{global}}"), CommandResult::success);
  EXPECT_TRUE(GameNames().contains(L"data"));

  // Names are handled from left to right and nothing is rolled back: data is erased, system stops
  // the command, and global, which could have been erased, is not reached.
  EXPECT_EQ(Run(L"eraseVars data system global"), CommandResult::failure_error_handled);
  EXPECT_TRUE(ErrorLogged(L"cannot delete var: 'system' with range: 'SYSTEM'"));
  EXPECT_FALSE(GameNames().contains(L"data"));
  EXPECT_TRUE(GameNames().contains(L"global"));
  EXPECT_EQ(Run(L"eraseVars fixed"), CommandResult::failure_error_handled);
  EXPECT_TRUE(GameNames().contains(L"fixed"));
}

TEST_F(OtherVarCommandTest, ClearVarContentsEmptiesContainersInPlace) {
  qor::VNVarTable& locals = parser->_vars.getCurValToModify();
  auto list = std::make_shared<Calc::ListToken>();
  // The grid becomes [1, 2, {k: 1}], so index 2 is the map. The test keeps its own pointer to that
  // map to see later what happened to it.
  list->_content = {std::make_shared<Calc::Token>(1.0), std::make_shared<Calc::Token>(2.0)};
  auto inner = std::make_shared<Calc::HashMapToken>();
  inner->_content[L"k"] = std::make_shared<Calc::Token>(1.0);
  list->_content.push_back(inner);
  locals[L"grid"].value = list;
  locals[L"grid"].range = VNVarRange::TEMP_LOCAL;
  locals[L"n"] = VNVar(3.0f, VNVarRange::TEMP_LOCAL);

  // The element has to be cleared first: once the grid itself is empty there is no grid[2] to
  // name.
  EXPECT_EQ(Run(L"clearVarContents grid[2]"), CommandResult::success);
  EXPECT_EQ(Run(L"clearVarContents grid"), CommandResult::success);
  const auto& stored = parser->_vars.getCurVal(true).at(L"grid").value;
  EXPECT_EQ(stored->type, Calc::TokenType::LIST);
  EXPECT_TRUE(static_cast<const Calc::ListToken&>(*stored)._content.empty());
  // The map seen here is the object that was put into the list, so the command emptied it in place
  // and not a copy of it.
  EXPECT_TRUE(inner->_content.empty());

  EXPECT_EQ(Run(L"clearVarContents n"), CommandResult::failure_error_handled);
  EXPECT_TRUE(ErrorLogged(L"invalid type"));
}

TEST_F(OtherVarCommandTest, VarChangeSetsAbsoluteAndRelativeTargets) {
  parser->_vars.getCurValToModify()[L"score"] = VNVar(5.0f, VNVarRange::TEMP_LOCAL);
  qor::CoreHelper::SysVars().user_vars.getCurValToModify().el[L"words"] = VNVar(tstring(L"x"), VNVarRange::DATA);
  // With a duration of 0 the change is applied at once. The relative form adds to the present
  // value, 5 + 10 = 15, while varChange below replaces it with 2.5.
  EXPECT_EQ(Run(L"varChange2 score 10 0"), CommandResult::success);
  EXPECT_DOUBLE_EQ(Number(L"score"), 15);
  EXPECT_EQ(Run(L"varChange score 2.5 0 a2"), CommandResult::success);
  EXPECT_DOUBLE_EQ(Number(L"score"), 2.5);

  // Two kinds of failure are kept apart: a target that is no number is a fault of the tokens,
  // while a text variable or a missing one is found only on lookup and gives a handled error with
  // a message.
  EXPECT_EQ(Run(L"varChange score abc 100"), CommandResult::failure_invalid_tokens);
  EXPECT_EQ(Run(L"varChange words 1 100"), CommandResult::failure_error_handled);
  EXPECT_TRUE(ErrorLogged(L"var: 'words' type is not a number"));
  EXPECT_EQ(Run(L"varChange nowhere 1 100"), CommandResult::failure_error_handled);
  EXPECT_TRUE(ErrorLogged(L"var: 'nowhere' does not exist"));
}

TEST_F(OtherVarCommandTest, VarChangeRunsOverItsDurationInTheTweenManager) {
  // In play mode the change moves with the manager's fixed step (20 ms here: no time manager).
  qor::CoreHelper::CoreVars().gameplaymode = true;
  qor::CTweenMgr& tweens = qor::CTweenMgr::GetInstance();
  parser->_vars.getCurValToModify()[L"score"] = VNVar(0.0f, VNVarRange::TEMP_LOCAL);
  // Moves from 0 to 100 in 100 ms, so the value equals the milliseconds counted: 1 after the
  // command, 1 + 2 * 20 = 41 after two updates. Three more would reach 101, which is held at 100,
  // and the finished tween leaves the manager.
  EXPECT_EQ(Run(L"varChange score 100 100"), CommandResult::success);
  EXPECT_DOUBLE_EQ(Number(L"score"), 1);  // the first step counts 1 ms
  ASSERT_EQ(tweens.GetTweens().size(), 1u);
  tweens.Update();
  tweens.Update();
  EXPECT_DOUBLE_EQ(Number(L"score"), 41);
  for (int i = 0; i < 3; ++i) tweens.Update();
  EXPECT_DOUBLE_EQ(Number(L"score"), 100);
  EXPECT_TRUE(tweens.GetTweens().empty());

  // The relative form with an easing ends at the start plus the amount.
  EXPECT_EQ(Run(L"varChange2 score 50 100 a2"), CommandResult::success);
  // Counting 1 ms and then 20 per update, the fifth update reaches 101 of 100 ms. The bound of ten
  // only keeps a tween that does not end from hanging the test.
  for (int i = 0; i < 10 && !tweens.GetTweens().empty(); ++i) tweens.Update();
  EXPECT_TRUE(tweens.GetTweens().empty());
  EXPECT_DOUBLE_EQ(Number(L"score"), 150);

  // Given as a waiting command, the parser reads on once the change is complete.
  parser->setParserState(qor::ParserState::TRY_WAIT_CMDFIN);
  EXPECT_EQ(NCommands::Execute_varChange(Info(L"varChange score 0 40")), CommandResult::success);
  EXPECT_EQ(parser->getParserState(), qor::ParserState::WAIT_CMDFIN);
  tweens.Update();
  EXPECT_EQ(parser->getParserState(), qor::ParserState::WAIT_CMDFIN);
  tweens.Update();
  EXPECT_EQ(parser->getParserState(), qor::ParserState::PARSE_CONT);
  EXPECT_DOUBLE_EQ(Number(L"score"), 0);
}

TEST_F(OtherVarCommandTest, ForRunRunsTheLineOncePerIntegerInOrder) {
  parser->_vars.getCurValToModify()[L"total"] = VNVar(0.0f, VNVarRange::TEMP_LOCAL);
  // Both bounds are included: 1 + 2 + 3 = 6. The next line starts from 2, the integer part of 2.7,
  // and adds 2 + 3 + 4 = 9 to give 15.
  EXPECT_EQ(Run(L"forRun 1 3 var total += {}"), CommandResult::success);
  EXPECT_DOUBLE_EQ(Number(L"total"), 6);
  // The integer part of each bound; a "{:d}"-style format applies to the integer.
  EXPECT_EQ(Run(L"forRun 2.7 4 var total += {:03}"), CommandResult::success);
  EXPECT_DOUBLE_EQ(Number(L"total"), 15);

  // The first bound must be below the last, so a range of a single integer is refused like a
  // reversed one. No pass runs before the refusal, which the unchanged total of 15 shows.
  for (const wchar_t* line :
       {L"forRun 3 3 var total += 1", L"forRun 5 1 var total += 1", L"forRun a 3 var total += 1"}) {
    SCOPED_TRACE(NHelper::ws2s(line));
    EXPECT_EQ(Run(line), CommandResult::failure_invalid_tokens);
  }
  EXPECT_DOUBLE_EQ(Number(L"total"), 15);

  // A broken pattern runs as written, each time, after its error.
  EXPECT_EQ(Run(L"forRun 1 2 var total += {"), CommandResult::success);
  EXPECT_TRUE(ErrorLogged(L"could not format: 'var total += {'"));
}

// Lines the engine builds obey a script line's length: a format's width, a "{{ }}" expansion and a joined text
// cannot make a line or a value of any size, and the command fails or runs its line unchanged instead.
TEST_F(OtherVarCommandTest, BuiltLinesAndTextsObeyTheLineLength) {
  // This is the 1048576 named in the messages below. Half of it plus 10 is 524298 characters: one
  // copy fits on a line, two make 1048596 and do not.
  const size_t limit = ParseHandler::max_line_length;
  qor::VNVarTable& locals = parser->_vars.getCurValToModify();
  locals[L"total"] = VNVar(0.0f, VNVarRange::TEMP_LOCAL);
  locals[L"big"] = VNVar(tstring(limit / 2 + 10, L'x'), VNVarRange::TEMP_LOCAL);
  // Defined before the refused assignments so that its unchanged value can show that none of them
  // stored anything.
  locals[L"copy"] = VNVar(tstring(), VNVarRange::TEMP_LOCAL);

  // The width is refused; the template runs unchanged, once per integer.
  EXPECT_EQ(Run(L"forRun 1 2 SystemLog \"{:>100000000}\""), CommandResult::success);
  EXPECT_TRUE(ErrorLogged(L"format refused: a width or precision is too large (at most 4096)"));
  // A modest width still works: the number is padded with blanks, which do not matter in the
  // expression, and 1 + 2 = 3 is added.
  EXPECT_EQ(Run(L"forRun 1 2 var total += {:>4}"), CommandResult::success);
  EXPECT_DOUBLE_EQ(Number(L"total"), 3);

  // Two expansions of a half-line text make more than a line: the line, or the quoted text, is refused and nothing
  // is assigned.
  EXPECT_EQ(Run(L"var copy = {{big}}{{big}}"), CommandResult::failure_error_handled);
  EXPECT_TRUE(ErrorLogged(L"line refused: "));
  EXPECT_NE(Run(L"var copy = \"{{big}}{{big}}\""), CommandResult::success);
  EXPECT_TRUE(ErrorLogged(L"text refused: more than the 1048576 characters a line may have after its {{ }} brackets"));
  EXPECT_EQ(parser->_vars.getCurVal(true).at(L"copy").value->literal, L"\"\"");
  // Joining them is refused as well; one copy fits.
  CheckLogMgr()._error_logs.clear();
  Run(L"var copy = big + big");
  EXPECT_TRUE(ErrorLogged(L"invalid expression: the joined text would be longer than the 1048576 characters"));
  EXPECT_EQ(Run(L"var copy = big"), CommandResult::success);
  const qor::VNVar& copy = parser->_vars.getCurVal(true).at(L"copy");
  // A text's literal is stored with its quotation marks, so the 524298 characters of big take up
  // two more, limit / 2 + 12.
  EXPECT_EQ(copy.value->literal.size(), limit / 2 + 12);
}

// The elements of a created list start from one value, yet each is its own: assignments replace an element,
// copies of the list are separate, and a container filled in is copied for each element.
TEST_F(OtherVarCommandTest, ElementsOfACreatedListStaySeparate) {
  const auto value = [](const wchar_t* expression) {
    return qor::CVarParserMgr::GetInstance().GetVarParser()->Evaluate(expression, false)->ToString();
  };
  // The order matters: m is copied after l[1] became 5 and therefore shares that value, while the
  // later m[0] = 7 must not show in l[0]. g holds two lists that come from one empty list.
  for (const wchar_t* line : {L"var l = qoCreateVarList(3, 0)", L"var l[1] = 5", L"var m = l", L"var m[0] = 7",
                              L"var g = qoCreateVarList(2, qoCreateVarList(0))"}) {
    SCOPED_TRACE(NHelper::ws2s(line));
    EXPECT_EQ(Run(line), CommandResult::success);
  }
  // Changes the first inner list in place through a function call, without an assignment to g. If
  // both elements were one shared list, qoSize(g[1]) would be 1 as well.
  value(L"qoListPushBack(g[0], 1)");
  const std::vector<std::pair<const wchar_t*, const wchar_t*>> expected = {
      {L"l[0]", L"0"}, {L"l[1]", L"5"},         {L"l[2]", L"0"},         {L"m[0]", L"7"},
      {L"m[1]", L"5"}, {L"qoSize(g[0])", L"1"}, {L"qoSize(g[1])", L"0"},
  };
  for (const auto& [expression, text] : expected) EXPECT_EQ(value(expression), text) << NHelper::ws2s(expression);
}

TEST_F(OtherVarCommandTest, ForRunWritesTheIntegerIntoEveryField) {
  parser->_vars.getCurValToModify()[L"total"] = VNVar(0.0f, VNVarRange::TEMP_LOCAL);
  const struct {
    const wchar_t* line;
    double total;
  } cases[] = {
      // 1*1 + 2*2 + 3*3
      {L"forRun 1 3 var total += {} * {}", 14},
      // 2*2*2 + 3*3*3
      {L"forRun 2 3 var total += {} * {:d} * {}", 35},
      // explicit fields name the same integer, in a quoted template that keeps its groups: (1 + 4) + (4 + 8)
      {L"forRun 1 2 \"var total += ({0} * {0}) + ({0} * 4)\"", 5 + 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.line));
    parser->_vars.getCurValToModify()[L"total"] = VNVar(0.0f, VNVarRange::TEMP_LOCAL);
    CheckLogMgr()._error_logs.clear();
    EXPECT_EQ(Run(c.line), CommandResult::success);
    EXPECT_DOUBLE_EQ(Number(L"total"), c.total);
    // A pattern that cannot be formatted still runs as written and may return success, so the
    // result alone would not show that the fields were filled in.
    EXPECT_FALSE(ErrorLogged(L"could not format"));
  }
}

TEST_F(OtherVarCommandTest, SaveCommandsNeedPlayMode) {
  EXPECT_EQ(Run(L"saveGlobalVars"), CommandResult::failure_play_mode_only);
  EXPECT_EQ(Run(L"saveSystemVars"), CommandResult::failure_play_mode_only);
}

// ---- parser save data ----

constexpr const wchar_t* kMainScript = L"// main 1\n// main 2\n// main 3\n// main 4\n";
constexpr const wchar_t* kSubScript = L"// sub 1\n// sub 2\n// sub 3\n// sub 4\n// sub 5\n// sub 6\n";
constexpr const wchar_t* kTopScript = L"// top 1\n/*\n// inside a comment block\n*/\n";

// A saved parser is made again from the path of its script, so these tests use virtual files with
// paths instead of the base fixture's parser, which was created from a text alone.
class ParserSaveDataTest : public OtherVarCommandTest {
 protected:
  void SetUp() override {
    OtherVarCommandTest::SetUp();
    auto& streams = CheckStreamLoadMgr();
    ASSERT_TRUE(streams.AddVirtualFile(L"/test_data/save_main.txt", kMainScript));
    ASSERT_TRUE(streams.AddVirtualFile(L"/test_data/save_sub.txt", kSubScript));
    ASSERT_TRUE(streams.AddVirtualFile(L"/test_data/save_top.txt", kTopScript));
  }

  // Going to line + 1 leaves `line` lines read, which is the number readlineno holds and the save
  // stores. A failure is reported with EXPECT because a function that returns a value cannot use
  // ASSERT; callers get null and check for it.
  static std::shared_ptr<qor::Parser> Make(const tstring& id, const tstring& path, qor::ScriptType type, int line) {
    std::shared_ptr<qor::Parser> made = qor::Parser::Create(id, path, type);
    EXPECT_TRUE(made);
    if (made) made->GotoLineSafe(line + 1);
    return made;
  }
};

TEST_F(ParserSaveDataTest, AStackOfThreeScriptsComesBackAsSaved) {
  auto main = Make(L"main", L"/test_data/save_main.txt", qor::ScriptType::MAIN_STACK_BASE_SCRIPT, 2);
  auto sub = Make(L"sub", L"/test_data/save_sub.txt", qor::ScriptType::MAIN_STACK_SCRIPT, 5);
  auto top = Make(L"top", L"/test_data/save_top.txt", qor::ScriptType::PARALLEL_SCRIPT, 3);
  ASSERT_TRUE(main && sub && top);
  // The ids are out of order on purpose, with the largest in the middle. The next new parser must
  // then get 10, one above the largest, and not 8, one above the last in the stack. Main waits for
  // id 9 and sub names 5 as its source, so both links must survive as well.
  main->GetData().unique_id = 5;
  sub->GetData().unique_id = 9;
  top->GetData().unique_id = 7;
  sub->GetData().source_script_id = 5;
  sub->GetData().starting_point = L"chapter";
  main->GetData().waiting_for_branch_script_ids = {9};
  main->setParserState(qor::ParserState::WAIT_HIGHER_SCRIPT_FIN);
  sub->setParserState(qor::ParserState::WAIT_OBJECT_DESTRUCTION);
  sub->_wait_obj_names.getCurValToModify() = {L"door", L"lamp"};
  sub->wait_btn_prefix.PushNewVal(L"menu_");
  sub->_vars.getCurValToModify()[L"coins"] = VNVar(12.0f, VNVarRange::TEMP_LOCAL);
  sub->_vars.getCurValToModify()[L"name"] = VNVar(tstring(L"Aki"), VNVarRange::TEMP_LOCAL);
  top->setParserState(qor::ParserState::PARSE_CONT);
  top->GetData().using_macros.PushNewVal(false);
  const CommandResult top_previous = top->_previous_command_result.getCurVal(true);

  ASSERT_TRUE(Parsers().ResetWithParser(main));
  ASSERT_TRUE(Parsers().PushParser(sub));
  ASSERT_TRUE(Parsers().PushParser(top));
  pugi::xml_document doc;
  ASSERT_TRUE(qor::CParserMgr::GetInstance().SaveToData(doc));
  ASSERT_EQ(std::distance(doc.child("Parsers").children().begin(), doc.child("Parsers").children().end()), 3);

  // A new manager and the dropped pointers make sure that what is checked below comes from the
  // document and not from parsers still alive. The new one has the test type again, as Parsers()
  // requires.
  qor::CParserMgr::DestroyInstance();
  qor::CParserMgr::SetInstance(std::make_unique<qortests::CParserMgr>());
  main.reset();
  sub.reset();
  top.reset();
  parser.reset();
  qor::CParserMgr& restored = qor::CParserMgr::GetInstance();
  ASSERT_TRUE(restored.InitFromData(doc));
  ASSERT_EQ(restored.getParserCount(), 3u);

  const qor::Parser& m = *restored.GetParserAtIndex(0);
  const qor::Parser& s = *restored.GetParserAtIndex(1);
  qor::Parser& t = *restored.GetParserAtIndex(2);
  EXPECT_EQ(m.GetCustomId(), L"main");
  EXPECT_EQ(m.GetData().readlineno, 2);
  EXPECT_EQ(m.GetData().unique_id, 5);
  EXPECT_EQ(m.getParserState(), qor::ParserState::WAIT_HIGHER_SCRIPT_FIN);
  EXPECT_EQ(m.GetData().waiting_for_branch_script_ids, (std::unordered_set<int32_t>{9}));
  EXPECT_EQ(m.GetScriptType(), qor::ScriptType::MAIN_STACK_BASE_SCRIPT);

  EXPECT_EQ(s.getCurScriptFilepath(), L"/test_data/save_sub.txt");
  EXPECT_EQ(s.GetData().readlineno, 5);
  EXPECT_EQ(s.GetData().unique_id, 9);
  EXPECT_EQ(s.GetData().source_script_id, 5);
  EXPECT_EQ(s.GetData().starting_point, L"chapter");
  EXPECT_EQ(s.getParserState(), qor::ParserState::WAIT_OBJECT_DESTRUCTION);
  auto& sub_restored = *restored.GetParserAtIndex(1);
  EXPECT_EQ(sub_restored._wait_obj_names.getCurVal(true), (std::unordered_set<tstring>{L"door", L"lamp"}));
  EXPECT_EQ(sub_restored.wait_btn_prefix.getCurVal(true), L"menu_");
  EXPECT_DOUBLE_EQ(sub_restored._vars.getCurVal(true).at(L"coins").GetNumber(), 12);
  EXPECT_EQ(sub_restored._vars.getCurVal(true).at(L"name").GetString(), L"Aki");

  // The top script stood inside a comment block: the walk rebuilt that and the saved result agrees.
  EXPECT_EQ(t.GetData().readlineno, 3);
  EXPECT_EQ(t.GetScriptType(), qor::ScriptType::PARALLEL_SCRIPT);
  EXPECT_EQ(t._previous_command_result.getCurVal(true), top_previous);
  EXPECT_FALSE(t.GetData().using_macros.getCurVal(true));
  EXPECT_EQ(t.GetData().unique_id, 7);

  // The next new parser takes the id after the largest restored one.
  ASSERT_TRUE(
      restored.PushParser(qor::Parser::CreateWithContent(L"later", L"// x\n", qor::ScriptType::PARALLEL_SCRIPT)));
  EXPECT_EQ(restored.GetParsers().back()->GetData().unique_id, 10);
}

// A parser made again from a save beside the running parser of the same script takes that one's line marks: its
// walk to the saved line starts at them (a mark that lies about its place shows it), and the checking mode walks
// from line 1 as well, reports the difference and keeps the plain walk.
TEST_F(ParserSaveDataTest, AParserMadeAgainBesideTheRunningOneStartsAtItsLineMarks) {
  qor::CoreHelper::CoreVars().gameplaymode = true;
  tstring text;
  for (int line = 1; line <= 80; ++line) text += L"// line " + std::to_wstring(line) + L"\n";
  ASSERT_TRUE(CheckStreamLoadMgr().AddVirtualFile(L"/test_data/save_long.txt", text));
  auto running = Make(L"main", L"/test_data/save_long.txt", qor::ScriptType::MAIN_STACK_BASE_SCRIPT, 70);
  ASSERT_TRUE(running);
  ASSERT_TRUE(Parsers().ResetWithParser(running));
  pugi::xml_document doc;
  ASSERT_TRUE(qor::CParserMgr::GetInstance().SaveToData(doc));

  // The running parser's mark after 64 lines is made to point where the one after 32 lines does.
  qor::ScriptLineMarks& marks = running->LineMarks();
  int32_t lines = 0;
  const qor::ScriptLineMarks::Mark* after_32 = marks.LastAtOrBefore(32, lines);
  ASSERT_TRUE(after_32 != nullptr && lines == 32);
  // Copied before the marks are cleared, because the pointer refers to an entry of theirs.
  const qor::ScriptLineMarks::Mark first = *after_32;
  marks.Clear();
  marks.Note(32, first);
  marks.Note(64, first);

  const bool check_was_on = qor::CRenderMgr::check_unchanged_frames;
  const std::function<void(const std::string&)> report_before = qor::CRenderMgr::report_frame_difference;
  std::vector<std::string> reports;
  qor::CRenderMgr::report_frame_difference = [&reports](const std::string& report) { reports.push_back(report); };
  qor::CRenderMgr::check_unchanged_frames = false;
  // Makes the parsers without putting them on the stack, so the running one stays in place and can
  // lend its marks.
  std::vector<std::shared_ptr<qor::Parser>> made = qor::CParserMgr::ParsersFromData(doc);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->GetData().readlineno, 70);
  EXPECT_EQ(made[0]->GetCurLine(), L"// line 38");  // six lines read from the false place
  EXPECT_TRUE(reports.empty());

  qor::CRenderMgr::check_unchanged_frames = true;
  made = qor::CParserMgr::ParsersFromData(doc);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->GetData().readlineno, 70);
  EXPECT_EQ(made[0]->GetCurLine(), L"// line 70");
  ASSERT_EQ(reports.size(), 1u);
  // The report names the line the walk was heading for: with 70 lines read, the next one is 71.
  EXPECT_NE(reports[0].find("line mark check: script '/test_data/save_long.txt' walked to line 71"), std::string::npos)
      << reports[0];
  qor::CRenderMgr::check_unchanged_frames = check_was_on;
  qor::CRenderMgr::report_frame_difference = report_before;
}

TEST_F(ParserSaveDataTest, DamagedParserElementsFailTheLoadCleanly) {
  // Each text is well-formed XML, so the refusal comes from reading the parsers and not from
  // pugixml. In the case of the wrong element the first parser is valid, which shows that one bad
  // element fails the whole load.
  const struct {
    const char* name;
    const char* xml;
  } cases[] = {
      {"no Parsers", "<Other/>"},
      {"empty Parsers", "<Parsers/>"},
      {"wrong element",
       "<Parsers><Parser script_custom_id=\"a\" script_filepath=\"/test_data/save_main.txt\"/>"
       "<Parserx/></Parsers>"},
      {"missing script", "<Parsers><Parser script_custom_id=\"a\" script_filepath=\"/test_data/none.txt\"/></Parsers>"},
      {"escaping path", "<Parsers><Parser script_custom_id=\"a\" script_filepath=\"/../settings.xml\"/></Parsers>"},
      {"unknown state",
       "<Parsers><Parser script_custom_id=\"a\" script_filepath=\"/test_data/save_main.txt\" "
       "parser_state=\"99\"/></Parsers>"},
      {"unknown type",
       "<Parsers><Parser script_custom_id=\"a\" script_filepath=\"/test_data/save_main.txt\" "
       "script_type=\"-3\"/></Parsers>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(c.xml));
    EXPECT_FALSE(qor::CParserMgr::GetInstance().InitFromData(doc));
  }
  // A parser element with its attributes missing reads them as 0, false and empty.
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(
      "<Parsers><Parser script_custom_id=\"a\" script_filepath=\"/test_data/save_main.txt\"/></Parsers>"));
  ASSERT_TRUE(qor::CParserMgr::GetInstance().InitFromData(doc));
  const qor::Parser& only = qor::CParserMgr::GetInstance().MainParser();
  EXPECT_EQ(only.GetData().unique_id, 0);
  EXPECT_EQ(only.GetData().readlineno, 0);
  EXPECT_EQ(only.getParserState(), qor::ParserState::FORBID_READ);
}

// The pointers are compared, not just the contents: after the refused load the stack must hold the
// very same two parsers, not equal ones made again.
TEST_F(ParserSaveDataTest, ASlotWithoutParsersLeavesTheStackAsItWas) {
  auto main = Make(L"main", L"/test_data/save_main.txt", qor::ScriptType::MAIN_STACK_BASE_SCRIPT, 2);
  auto sub = Make(L"sub", L"/test_data/save_sub.txt", qor::ScriptType::MAIN_STACK_SCRIPT, 4);
  ASSERT_TRUE(Parsers().ResetWithParser(main));
  ASSERT_TRUE(Parsers().PushParser(sub));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string("<Other/>"));
  EXPECT_FALSE(qor::CParserMgr::GetInstance().InitFromData(doc));
  ASSERT_EQ(qor::CParserMgr::GetInstance().getParserCount(), 2u);
  EXPECT_EQ(qor::CParserMgr::GetInstance().GetParserAtIndex(0), main);
  EXPECT_EQ(qor::CParserMgr::GetInstance().GetParserAtIndex(1), sub);
  EXPECT_EQ(main->GetData().readlineno, 2);
}

TEST_F(ParserSaveDataTest, AFieldThatIsNoNumberRefusesTheParser) {
  // One bad field is added to an element that loads without it, so the field alone causes the
  // refusal. A present but empty unique_id is refused, although a missing one reads as 0; 3x shows
  // that the whole text must be a number, and 99999999999 is far beyond the 2147483647 of a 32-bit
  // integer.
  const char* const fields[] = {
      R"(readlineno="abc")",
      R"(readlineno="3x")",
      R"(unique_id="")",
      R"(parser_state="1.5")",
      R"(script_type="two")",
      R"(source_script_id="- 1")",
      R"(_previous_command_result="ok")",
      R"(wait_time_left_ms="soon")",
      R"(readlineno="99999999999")",
  };
  for (const char* field : fields) {
    SCOPED_TRACE(field);
    pugi::xml_document doc;
    const std::string xml =
        std::string(R"(<Parsers><Parser script_custom_id="a" script_filepath="/test_data/save_main.txt" )") + field +
        "/></Parsers>";
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    EXPECT_FALSE(qor::Parser::CreateFromData(doc.child("Parsers").child("Parser")));
  }
  pugi::xml_document doc;
  // The same rule holds for the numbers in a child list: one entry that is no number refuses the
  // whole parser.
  ASSERT_TRUE(doc.load_string(R"(<Parsers><Parser script_custom_id="a" script_filepath="/test_data/save_main.txt">)"
                              R"(<waiting_for_branch_script_ids><name val="x"/></waiting_for_branch_script_ids>)"
                              R"(</Parser></Parsers>)"));
  EXPECT_FALSE(qor::Parser::CreateFromData(doc.child("Parsers").child("Parser")));
  // Signed numbers are numbers.
  ASSERT_TRUE(doc.load_string(R"(<Parsers><Parser script_custom_id="a" script_filepath="/test_data/save_main.txt" )"
                              R"(readlineno="+2" source_script_id="-1"/></Parsers>)"));
  const std::shared_ptr<qor::Parser> read = qor::Parser::CreateFromData(doc.child("Parsers").child("Parser"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->GetData().readlineno, 2);
  EXPECT_EQ(read->GetData().source_script_id, -1);
}

TEST_F(ParserSaveDataTest, ATimedWaitGoesOnForWhatWasLeftOfIt) {
  qor::CoreHelper::CoreVars().gameplaymode = true;
  auto main = Make(L"main", L"/test_data/save_main.txt", qor::ScriptType::MAIN_STACK_BASE_SCRIPT, 1);
  ASSERT_TRUE(Parsers().ResetWithParser(main));
  main->SetWaitTime(2500);
  ASSERT_EQ(main->getParserState(), qor::ParserState::WAIT_TIME);
  pugi::xml_document doc;
  ASSERT_TRUE(qor::CParserMgr::GetInstance().SaveToData(doc));
  // The default of -1 makes a missing attribute fail the check below. The range leaves up to half
  // a second for the time that passes between setting the wait and saving it.
  const int left = doc.child("Parsers").child("Parser").attribute("wait_time_left_ms").as_int(-1);
  EXPECT_GT(left, 2000);
  EXPECT_LE(left, 2500);

  main.reset();
  parser.reset();
  ASSERT_TRUE(qor::CParserMgr::GetInstance().InitFromData(doc));
  // One step of the scripts is enough to tell the cases apart: with time left the parser is still
  // waiting after it, without the attribute the wait is over.
  qor::CParserMgr::GetInstance().Continue();
  EXPECT_EQ(qor::CParserMgr::GetInstance().MainParser().getParserState(), qor::ParserState::WAIT_TIME);

  // A slot written before the time left was kept ends the wait at the next step, as it always did.
  doc.child("Parsers").child("Parser").remove_attribute("wait_time_left_ms");
  ASSERT_TRUE(qor::CParserMgr::GetInstance().InitFromData(doc));
  qor::CParserMgr::GetInstance().Continue();
  EXPECT_NE(qor::CParserMgr::GetInstance().MainParser().getParserState(), qor::ParserState::WAIT_TIME);
}

// The passes a loop has left are saved with its script and come back with it; a damaged record of them refuses the
// parser.
TEST_F(ParserSaveDataTest, ALoopsPassesLeftComeBackWithItsScript) {
  auto main = Make(L"main", L"/test_data/save_main.txt", qor::ScriptType::MAIN_STACK_BASE_SCRIPT, 1);
  ASSERT_TRUE(Parsers().ResetWithParser(main));
  // The quotes, angle brackets, ampersand and bar in this pattern have to come through the XML
  // text unchanged, since the pattern is run again as a script line.
  main->for_run_loops.push_back({L"var total += {} | SystemLog \"<{}> & 'x'\"", 5, 9});
  // Both bounds must come back exactly; a trip through a float, for instance, would turn 99999999
  // into 100000000. The second entry also shows that several loops keep their order.
  main->for_run_loops.push_back({L"cg t{} a.png", -99999999, 99999999});
  pugi::xml_document doc;
  ASSERT_TRUE(qor::CParserMgr::GetInstance().SaveToData(doc));
  main.reset();
  parser.reset();
  ASSERT_TRUE(qor::CParserMgr::GetInstance().InitFromData(doc));
  const std::deque<qor::ForRunLoops::Loop>& loops = qor::CParserMgr::GetInstance().MainParser().for_run_loops;
  ASSERT_EQ(loops.size(), 2u);
  EXPECT_EQ(loops[0].pattern, L"var total += {} | SystemLog \"<{}> & 'x'\"");
  EXPECT_EQ(loops[0].next, 5);
  EXPECT_EQ(loops[0].last, 9);
  EXPECT_EQ(loops[1].next, -99999999);
  EXPECT_EQ(loops[1].last, 99999999);

  // Stricter than for a parser's own attributes, where a missing one reads as 0: here a loop
  // without `next` is refused rather than started at 0. A range with next above last, 4 to 3, is
  // refused too.
  for (const char* loop : {R"(next="a" last="3")", R"(next="1" last="")", R"(next="4" last="3")", R"(last="3")"}) {
    SCOPED_TRACE(loop);
    const std::string xml =
        std::string(R"(<Parsers><Parser script_custom_id="a" script_filepath="/test_data/save_main.txt">)") +
        R"(<forRun pattern="var x += 1" )" + loop + "/></Parser></Parsers>";
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    EXPECT_FALSE(qor::Parser::CreateFromData(doc.child("Parsers").child("Parser")));
  }
}

TEST_F(ParserSaveDataTest, TheMessageBoxScriptIsNotSaved) {
  auto main = Make(L"main", L"/test_data/save_main.txt", qor::ScriptType::MAIN_STACK_BASE_SCRIPT, 1);
  auto box = Make(L"box", L"/test_data/save_sub.txt", qor::ScriptType::MAIN_STACK_SCRIPT, 1);
  ASSERT_TRUE(Parsers().ResetWithParser(main));
  ASSERT_TRUE(Parsers().PushParser(box));
  // Nothing but its path marks the box script here, so the save has to recognise it by comparing
  // script paths. The parser beneath it is still written.
  qor::CoreHelper::SysVars().sysMsgboxScript.PushNewVal(L"/test_data/save_sub.txt");
  pugi::xml_document doc;
  ASSERT_TRUE(qor::CParserMgr::GetInstance().SaveToData(doc));
  ASSERT_EQ(std::distance(doc.child("Parsers").children().begin(), doc.child("Parsers").children().end()), 1);
  EXPECT_STREQ(doc.child("Parsers").child("Parser").attribute("script_custom_id").value(), "main");
}

}  // namespace
