// Text-read scenarios: which text read method is in force and where the main parser stands after each frame
// step, for normal, auto and skip reading, with read versions 0 and 1, read ranges and a jump back.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/System/Dialog/NDialog.h"
#include "87.CmdHandlers/CmdHandlerScript.h"
#include "87.CmdHandlers/CmdHandlerText.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"
#include "88.Managers/VarParserMgr/VNVar.h"
#include "89.Misc/Helper_xml.h"
#include "Utilities/88.ManagersOverride/VNLayerMgr/VNLayerMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using qor::TextReadMethod;

constexpr const wchar_t* kScript1 =
    L"\n        wait\n        bookmark target\n        wait\n        random_line\n        ";
constexpr const wchar_t* kScript2 =
    L"\n        wait\n        bookmark target\n        wait\n        random_line\n        wait\n        random_line2\n"
    L"        ";
constexpr const wchar_t* kScript3 =
    L"\n        bookmark target\n        wait\n        // random line\n        wait\n        jump target\n        ";
constexpr const wchar_t* kScript4 =
    L"\n        wait\n        bookmark target\n        wait\n        random_line\n        wait\n        random_line2\n"
    L"        wait\n        random_line3\n        ";

ParseInfo Tokens(std::vector<tstring> tokens) {
  ParseInfo info;
  info.tokens = std::move(tokens);
  return info;
}

bool Execute_textReadSkip_true() {
  return NCommands::Execute_textReadSkip(Tokens({L"", L"true"})) == CommandResult::success;
}
bool Execute_textReadSkip_false() {
  return NCommands::Execute_textReadSkip(Tokens({L"", L"false"})) == CommandResult::success;
}

// Auto reading on with no auto wait, read version 1, with the parser ready to read on.
void SetupAutoswitchRead() {
  qor::VNVarTable& vars = qor::CoreHelper::SysVars().user_vars.PushNewVal().el;
  vars[L"vn_sysTextNormalForce"] = qor::VNVar(false, qor::VNVarRange::SYSTEM);
  vars[L"vn_sysTextReadVersion"] = qor::VNVar(1.0f, qor::VNVarRange::SYSTEM);
  vars[L"vn_sysTextSkipOn"] = qor::VNVar(false, qor::VNVarRange::SYSTEM);
  vars[L"vn_sysTextAutoOn"] = qor::VNVar(false, qor::VNVarRange::SYSTEM);
  vars[L"vn_sysAutoWait"] = qor::VNVar(0.0f, qor::VNVarRange::TEMP_LOCAL);
  qor::CParserMgr::GetInstance().CurParser().setParserState(qor::ParserState::PARSE_CONT);
  ASSERT_EQ(NCommands::Execute_textReadAuto(Tokens({L"", L"true"})), CommandResult::success);
}

class VNLayermgrTextReadTest : public SysVarsFixture {
 protected:
  void SetUp() override {
    SysVarsFixture::SetUp();
    if (HasFatalFailure()) return;
    qor::CoreHelper::CoreVars().gameplaymode = true;
    // The scenarios start with no read ranges: a crashed earlier run may have left the check's global file.
    if (CStreamLoadMgr::Exists()) {
      CStreamLoadMgr::GetInstance().remove(NHelperXML::GetSaveFilepath(L"SaveData/test_global0.xml"),
                                           CStreamLoadMgr::GetPath::write_dir);
    }
    qor::CTimeMgr::CreateInstance();
    qor::CObjMgr::CreateInstance();
    qor::NDialog::CreateInstance();
  }
  void TearDown() override {
    qor::NDialog::DestroyInstance();
    qor::CObjMgr::DestroyInstance();
    qor::CTimeMgr::DestroyInstance();
    SysVarsFixture::TearDown();
  }

  // Pushes the script under the id "test" as the only parser.
  static void Load(const wchar_t* text) {
    ASSERT_TRUE(qor::CParserMgr::GetInstance().PushParser(
        qor::Parser::CreateWithContent(L"test", text, qor::ScriptType::MAIN_STACK_SCRIPT)));
  }
  static void SetupNormalRead() {
    ASSERT_TRUE(static_cast<qortests::CVNLayerMgr&>(qor::CVNLayerMgr::GetInstance()).SetupNormalRead());
  }
  static void Step() { qor::CVNLayerMgr::GetInstance().Update(); }
  static TextReadMethod Method() { return qor::CoreHelper::SysVars().sysTextReadMethod; }
  static int32_t Line() { return qor::CParserMgr::GetInstance().CurParser().GetData().readlineno; }
  static std::map<int32_t, int32_t>& Tracker() {
    return qor::CParserMgr::GetInstance().CurParser().GetData().readline_tracker;
  }
  static int32_t TrackerEnd() { return Tracker().empty() ? -1 : Tracker().rbegin()->second; }
  static void SkipMethod(int8_t method) { qor::CoreHelper::SysVars().sysTextSkipMethod = method; }
  static void AutoCommand(const wchar_t* on) {
    ASSERT_EQ(NCommands::Execute_textReadAuto(Tokens({L"", on})), CommandResult::success);
  }
  static void NormalCommand() { ASSERT_EQ(NCommands::Execute_textReadNormal(ParseInfo{}), CommandResult::success); }
};

TEST_F(VNLayermgrTextReadTest, continueRead) {
  ASSERT_NO_FATAL_FAILURE(Load(kScript1));
  qor::VNVarTable& vars = qor::CoreHelper::SysVars().user_vars.PushNewVal().el;
  vars[L"vn_sysTextNormalForce"] = qor::VNVar(true, qor::VNVarRange::TEMP_LOCAL);
  vars[L"vn_sysTextSkipOn"] = qor::VNVar(false, qor::VNVarRange::TEMP_LOCAL);
  vars[L"vn_sysTextAutoOn"] = qor::VNVar(false, qor::VNVarRange::TEMP_LOCAL);
  qor::CParserMgr::GetInstance().CurParser().setParserState(qor::ParserState::PARSE_CONT);
  Step();
  ASSERT_EQ(Line(), 2);
  ASSERT_EQ(NCommands::Execute_continueRead(ParseInfo{}), CommandResult::success);
  Step();
  ASSERT_EQ(Line(), 4);
}

TEST_F(VNLayermgrTextReadTest, normal_auto) {
  ASSERT_NO_FATAL_FAILURE(Load(kScript1));
  ASSERT_NO_FATAL_FAILURE(SetupNormalRead());
  ASSERT_NO_FATAL_FAILURE(AutoCommand(L"true"));
  for (const int32_t line : {2, 4, 6}) {
    Step();
    ASSERT_EQ(Method(), TextReadMethod::read_continue) << line;
    ASSERT_EQ(Line(), line);
  }
}

TEST_F(VNLayermgrTextReadTest, normal_auto_revert_normal) {
  ASSERT_NO_FATAL_FAILURE(Load(kScript1));
  ASSERT_NO_FATAL_FAILURE(SetupNormalRead());
  ASSERT_NO_FATAL_FAILURE(AutoCommand(L"true"));
  for (const int32_t line : {2, 4}) {
    Step();
    ASSERT_EQ(Method(), TextReadMethod::read_continue) << line;
    ASSERT_EQ(Line(), line);
  }
  ASSERT_NO_FATAL_FAILURE(NormalCommand());
  Step();
  ASSERT_EQ(Method(), TextReadMethod::normal);
  ASSERT_EQ(Line(), 4);
}

TEST_F(VNLayermgrTextReadTest, normal_auto_revert_through_auto_again) {
  ASSERT_NO_FATAL_FAILURE(Load(kScript1));
  ASSERT_NO_FATAL_FAILURE(SetupNormalRead());
  ASSERT_NO_FATAL_FAILURE(AutoCommand(L"true"));
  for (const int32_t line : {2, 4}) {
    Step();
    ASSERT_EQ(Method(), TextReadMethod::read_continue) << line;
    ASSERT_EQ(Line(), line);
  }
  ASSERT_NO_FATAL_FAILURE(AutoCommand(L"false"));
  Step();
  ASSERT_EQ(Method(), TextReadMethod::normal);
  ASSERT_EQ(Line(), 4);
}

TEST_F(VNLayermgrTextReadTest, normal_skip) {
  ASSERT_NO_FATAL_FAILURE(Load(kScript1));
  ASSERT_NO_FATAL_FAILURE(SetupNormalRead());
  SkipMethod(1);
  ASSERT_TRUE(Execute_textReadSkip_true());
  Step();
  ASSERT_EQ(Method(), TextReadMethod::normal);
  ASSERT_EQ(Line(), 2);
  SkipMethod(0);
  ASSERT_TRUE(Execute_textReadSkip_true());
  for (const int32_t line : {4, 6}) {
    Step();
    ASSERT_EQ(Method(), TextReadMethod::read_skip) << line;
    ASSERT_EQ(Line(), line);
  }
}

TEST_F(VNLayermgrTextReadTest, normal_skip_revert_normal) {
  ASSERT_NO_FATAL_FAILURE(Load(kScript1));
  ASSERT_NO_FATAL_FAILURE(SetupNormalRead());
  SkipMethod(0);
  ASSERT_TRUE(Execute_textReadSkip_true());
  for (const int32_t line : {2, 4}) {
    Step();
    ASSERT_EQ(Method(), TextReadMethod::read_skip) << line;
    ASSERT_EQ(Line(), line);
  }
  ASSERT_NO_FATAL_FAILURE(NormalCommand());
}

TEST_F(VNLayermgrTextReadTest, normal_skip_revert_through_skip_again) {
  ASSERT_NO_FATAL_FAILURE(Load(kScript1));
  ASSERT_NO_FATAL_FAILURE(SetupNormalRead());
  SkipMethod(0);
  ASSERT_TRUE(Execute_textReadSkip_true());
  for (const int32_t line : {2, 4}) {
    Step();
    ASSERT_EQ(Method(), TextReadMethod::read_skip) << line;
    ASSERT_EQ(Line(), line);
  }
  ASSERT_TRUE(Execute_textReadSkip_false());
  ASSERT_EQ(Method(), TextReadMethod::normal);
}

TEST_F(VNLayermgrTextReadTest, normal_skip_readonly) {
  ASSERT_NO_FATAL_FAILURE(Load(kScript2));
  ASSERT_NO_FATAL_FAILURE(SetupNormalRead());
  SkipMethod(1);
  ASSERT_TRUE(Execute_textReadSkip_true());
  for (int i = 0; i < 2; ++i) {
    Step();
    ASSERT_EQ(Method(), TextReadMethod::normal);
    ASSERT_EQ(Line(), 2);
  }
  ASSERT_TRUE(Execute_textReadSkip_true());
  Step();
  ASSERT_EQ(Method(), TextReadMethod::normal);
  ASSERT_EQ(Line(), 2);

  Tracker().clear();
  Tracker().insert({1, 5});
  ASSERT_TRUE(Execute_textReadSkip_true());
  ASSERT_EQ(Method(), TextReadMethod::read_skip);
  Step();
  ASSERT_EQ(Method(), TextReadMethod::read_skip);
  ASSERT_EQ(Line(), 4);
  for (int i = 0; i < 2; ++i) {
    Step();
    ASSERT_EQ(Method(), TextReadMethod::normal);
    ASSERT_EQ(Line(), 6);
  }
  ASSERT_EQ(TrackerEnd(), 6);

  Tracker().insert({7, 10});
  ASSERT_TRUE(Execute_textReadSkip_true());
  for (int i = 0; i < 2; ++i) {
    Step();
    ASSERT_EQ(Method(), TextReadMethod::read_skip);
    ASSERT_EQ(Line(), 8);
  }
}

TEST_F(VNLayermgrTextReadTest, normal_skip_jump) {
  ASSERT_NO_FATAL_FAILURE(Load(kScript3));
  ASSERT_NO_FATAL_FAILURE(SetupNormalRead());
  SkipMethod(1);
  ASSERT_TRUE(Execute_textReadSkip_true());
  for (int i = 0; i < 2; ++i) {
    Step();
    ASSERT_EQ(Method(), TextReadMethod::normal);
    ASSERT_EQ(Line(), 3);
  }
  ASSERT_TRUE(Execute_textReadSkip_true());
  Step();
  ASSERT_EQ(Method(), TextReadMethod::normal);
  ASSERT_EQ(Line(), 3);

  Tracker().clear();
  Tracker().insert({1, 6});
  ASSERT_TRUE(Execute_textReadSkip_true());
  ASSERT_EQ(Method(), TextReadMethod::read_skip);
  for (const int32_t line : {5, 3, 5}) {
    Step();
    ASSERT_EQ(Method(), TextReadMethod::read_skip) << line;
    ASSERT_EQ(Line(), line);
  }
}

TEST_F(VNLayermgrTextReadTest, autoswitch_basic) {
  ASSERT_NO_FATAL_FAILURE(Load(kScript1));
  ASSERT_NO_FATAL_FAILURE(SetupAutoswitchRead());
  SkipMethod(0);
  ASSERT_TRUE(Execute_textReadSkip_true());
  ASSERT_EQ(Method(), TextReadMethod::read_skip);
  for (const int32_t line : {2, 4, 6}) {
    Step();
    ASSERT_EQ(Method(), TextReadMethod::read_skip) << line;
    ASSERT_EQ(Line(), line);
  }
}

TEST_F(VNLayermgrTextReadTest, autoswitch_case_auto_to_skip) {
  ASSERT_NO_FATAL_FAILURE(Load(kScript1));
  ASSERT_NO_FATAL_FAILURE(SetupAutoswitchRead());
  SkipMethod(0);
  Step();
  ASSERT_EQ(Method(), TextReadMethod::read_continue);
  ASSERT_EQ(Line(), 2);
  ASSERT_TRUE(Execute_textReadSkip_true());
  ASSERT_EQ(Method(), TextReadMethod::read_skip);
  for (const int32_t line : {4, 6}) {
    Step();
    ASSERT_EQ(Method(), TextReadMethod::read_skip) << line;
    ASSERT_EQ(Line(), line);
  }
  ASSERT_TRUE(Execute_textReadSkip_false());
  ASSERT_EQ(Method(), TextReadMethod::read_continue);
}

TEST_F(VNLayermgrTextReadTest, autoswitch_case_auto_to_skip_read) {
  ASSERT_NO_FATAL_FAILURE(Load(kScript4));
  ASSERT_NO_FATAL_FAILURE(SetupAutoswitchRead());
  for (const int32_t line : {2, 4}) {
    Step();
    ASSERT_EQ(Method(), TextReadMethod::read_continue) << line;
    ASSERT_EQ(Line(), line);
  }
  Tracker().insert({3, 9});
  SkipMethod(1);
  ASSERT_TRUE(Execute_textReadSkip_true());
  ASSERT_EQ(Method(), TextReadMethod::read_skip);
  Step();
  ASSERT_EQ(Method(), TextReadMethod::read_skip);
  ASSERT_EQ(Line(), 6);
  ASSERT_TRUE(Execute_textReadSkip_false());
  ASSERT_EQ(Method(), TextReadMethod::read_continue);
  for (const int32_t line : {8, 10}) {
    Step();
    ASSERT_EQ(Method(), TextReadMethod::read_continue) << line;
    ASSERT_EQ(Line(), line);
  }
}

TEST_F(VNLayermgrTextReadTest, autoswitch_case_auto_to_read_skip_then_revert) {
  ASSERT_NO_FATAL_FAILURE(Load(kScript4));
  ASSERT_NO_FATAL_FAILURE(SetupAutoswitchRead());
  for (const int32_t line : {2, 4}) {
    Step();
    ASSERT_EQ(Method(), TextReadMethod::read_continue) << line;
    ASSERT_EQ(Line(), line);
  }
  Tracker().insert({3, 7});
  SkipMethod(1);
  ASSERT_TRUE(Execute_textReadSkip_true());
  ASSERT_EQ(Method(), TextReadMethod::read_skip);
  Step();
  ASSERT_EQ(Method(), TextReadMethod::read_skip);
  ASSERT_EQ(Line(), 6);
  for (const int32_t line : {8, 10}) {
    Step();
    ASSERT_EQ(Method(), TextReadMethod::read_continue) << line;
    ASSERT_EQ(Line(), line);
  }
}

}  // namespace
