// Checks of the save-slot, input and system functions: slots probed and written in the write directory, key
// states of the frame, and the platform answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using Calc::TokenType;

// Save slots, key states and platform questions are checked through the script functions that
// expose them. The save tests work with files in the write directory: WriteSlot and Write create
// them and note their paths, and TearDown deletes what was noted. The key and system tests set
// values in shared engine objects directly, evaluate, and put a neutral value back at the end.
// Slot expectations depend on which files a test has created before it evaluates.
class BuiltinFunctionsTest : public ObjCreationFixture {
 protected:
  void TearDown() override {
    // Removes just the paths recorded in _written. A test that creates files in another way must
    // add them there, or they stay on disk and can change what a later run finds.
    for (const tstring& path : _written) CStreamLoadMgr::GetInstance().remove(path, CStreamLoadMgr::GetPath::write_dir);
    CStreamLoadMgr::GetInstance().ReleaseUnusedStreams();
    ObjCreationFixture::TearDown();
  }
  std::shared_ptr<Calc::Token> Eval(const tstring& text) { return _varparser.Evaluate(text, true); }
  tstring Text(const tstring& expression) { return NHelper::RemoveQuotes(Eval(expression)->literal); }

  void Write(const tstring& path, const std::string& bytes) {
    // A failed write leaves the function here, so the path is recorded only once the file has been
    // written.
    ASSERT_TRUE(CStreamLoadMgr::GetInstance().write(path, CStreamLoadMgr::GetPath::write_dir, bytes));
    _written.push_back(path);
  }
  // A slot document as the save routine writes it: Info, then SysVars with its variables.
  void WriteSlot(int slot, const std::string& variables) {
    const tstring path = L"SaveData/saveslot" + std::to_wstring(slot) + L".xml";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(
        ("<Info date=\"1-2-2026\" text=\"the meadow\" /><SysVars><Variables>" + variables + "</Variables></SysVars>")
            .c_str()));
    ASSERT_TRUE(NHelperXML::SaveFile(doc, path));
    // SaveFile takes the short path, but removal needs the path the file has in the write
    // directory, so the converted form is recorded.
    _written.push_back(NHelperXML::GetSaveFilepath(path));
  }
  int CountVariables(int slot, const char* name) {
    // Reads the saved file itself and not the script function, which returns a single value and
    // could not show a duplicate element. A missing SysVars or Variables node gives a count of 0,
    // because pugixml returns empty nodes for it.
    pugi::xml_document doc;
    EXPECT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(doc, L"SaveData/saveslot" + std::to_wstring(slot) + L".xml"));
    int count = 0;
    for (pugi::xml_node node : doc.child("SysVars").child("Variables").children("vnvar"))
      count += std::string(node.attribute("name").value()) == name;
    return count;
  }

  Calc::VarParser _varparser;
  std::vector<tstring> _written;
};

TEST_F(BuiltinFunctionsTest, SaveExistsTestsTheScreenshot) {
  // Slot 9713 gets a document but no screenshot, and slot 9714 below a screenshot but no document.
  // Only the second counts as existing. The picture's content plays no part, as plain text in the
  // file is enough.
  WriteSlot(9713, "");
  EXPECT_EQ(Eval(L"qoSaveExists(9713)")->type, TokenType::BFALSE);
  EXPECT_EQ(Text(L"qoSaveImagePath(9713)"), L"");
  Write(L"SaveData/saveslot9714.png", "not really a picture");
  EXPECT_EQ(Eval(L"qoSaveExists(9714)")->type, TokenType::BTRUE);
  // A fractional slot number is cut to a whole one: 9714.7 asks about 9714.
  EXPECT_EQ(Eval(L"qoSaveExists(9714.7)")->type, TokenType::BTRUE);
  EXPECT_EQ(Text(L"qoSaveImagePath(9714)"), L"/SaveData/saveslot9714.png");
  // No slot below 0 holds a save: a number is asked about, whatever its value.
  EXPECT_EQ(Eval(L"qoSaveExists(-1)")->type, TokenType::BFALSE);
  // The lowest 32-bit integer. Its positive counterpart 2147483648 does not fit that type, yet the
  // answer must still be BFALSE and not INVALID.
  EXPECT_EQ(Eval(L"qoSaveExists(-2147483648)")->type, TokenType::BFALSE);
  for (const wchar_t* bad :
       {L"qoSaveExists(\"3\")", L"qoSaveExists()", L"qoSaveExists(1, 2)", L"qoSaveImagePath(1, 2)"}) {
    SCOPED_TRACE(NHelper::ws2s(bad));
    EXPECT_EQ(Eval(bad)->type, TokenType::INVALID);
  }
}

TEST_F(BuiltinFunctionsTest, SaveInfoAndDataVariables) {
  WriteSlot(9715, "");
  EXPECT_EQ(Text(L"qoSaveInfo(9715, \"text\")"), L"the meadow");
  // An attribute that is missing and a slot without a file, as in the next line, both give an
  // empty string and not INVALID.
  EXPECT_EQ(Text(L"qoSaveInfo(9715, \"nope\")"), L"");
  EXPECT_EQ(Text(L"qoSaveInfo(9799, \"date\")"), L"");

  EXPECT_EQ(Eval(L"qoSaveSetDataVar(9715, \"score\", 10)")->type, TokenType::BTRUE);
  const auto score = Eval(L"qoSaveGetDataVar(9715, \"score\")");
  // The number is stored as text in XML and must still come back as INTEGER.
  ASSERT_EQ(score->type, TokenType::INTEGER);
  EXPECT_EQ(score->number, 10);
  // Writing again replaces the element: the slot holds one, and reading gives what was written last.
  EXPECT_EQ(Eval(L"qoSaveSetDataVar(9715, \"score\", 12)")->type, TokenType::BTRUE);
  EXPECT_EQ(Eval(L"qoSaveGetDataVar(9715, \"score\")")->number, 12);
  EXPECT_EQ(CountVariables(9715, "score"), 1);

  // A list survives the way through the file as well and comes back as a list.
  EXPECT_EQ(Eval(L"qoSaveSetDataVar(9715, \"flags\", qoListPushBack(qoCreateVarList(0), 3))")->type, TokenType::BTRUE);
  EXPECT_EQ(Eval(L"qoSaveGetDataVar(9715, \"flags\")")->type, TokenType::LIST);
  // Variable names are case-sensitive, so Score does not find score.
  EXPECT_EQ(Text(L"qoSaveGetDataVar(9715, \"Score\")"), L"");
  EXPECT_EQ(Text(L"qoSaveGetDataVar(9799, \"score\")"), L"");
}

TEST_F(BuiltinFunctionsTest, SaveSetDataVarNeedsASlot) {
  // The call fails, and with it the expression.
  const TokenType failed = Eval(L"qoSaveSetDataVar(9716, \"score\", 10)")->type;
  // Either type is accepted as a failed call. What matters is checked next: setting a variable in
  // an absent slot must not create its file.
  EXPECT_TRUE(failed == TokenType::undefined || failed == TokenType::INVALID);
  const auto full = CStreamLoadMgr::GetInstance().get_full_path(
      NHelperXML::GetSaveFilepath(L"SaveData/saveslot9716.xml"), CStreamLoadMgr::GetPath::write_dir);
  // The path is optional and is dereferenced in the next line, so it has to be present.
  ASSERT_TRUE(full);
  EXPECT_FALSE(std::filesystem::exists(*full));
  EXPECT_EQ(Eval(L"qoSaveSetDataVar(9716, \"score\")")->type, TokenType::INVALID);
}

TEST_F(BuiltinFunctionsTest, KeyStatesOfTheFrame) {
  qor::CInputMgr& input = qor::CInputMgr::GetInstance();
  struct Case {
    qor::KeyState state;
    TokenType free, down, pressed;
  };
  // The three questions do not cover all states: in pressed_start each of them answers BFALSE. A
  // key that was just released, state up, already counts as free.
  const Case cases[] = {
      {qor::KeyState::none, TokenType::BTRUE, TokenType::BFALSE, TokenType::BFALSE},
      {qor::KeyState::down, TokenType::BFALSE, TokenType::BTRUE, TokenType::BFALSE},
      {qor::KeyState::pressed_start, TokenType::BFALSE, TokenType::BFALSE, TokenType::BFALSE},
      {qor::KeyState::pressed, TokenType::BFALSE, TokenType::BFALSE, TokenType::BTRUE},
      {qor::KeyState::up, TokenType::BTRUE, TokenType::BFALSE, TokenType::BFALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(qor::CInputMgr::KeyStateToString(c.state)));
    // Sets the state on the input manager directly, with no input event; the functions below read
    // it from there.
    input.GetQorKeyStateInfo(L"l.click").state = c.state;
    EXPECT_EQ(Eval(L"qoKeyFree(\"l.click\")")->type, c.free);
    EXPECT_EQ(Eval(L"qoKeyDown(\"l.click\")")->type, c.down);
    EXPECT_EQ(Eval(L"qoKeyPressed(\"l.click\")")->type, c.pressed);
  }
  // The input manager is shared, so the key is released again for whatever uses it next.
  input.GetQorKeyStateInfo(L"l.click").state = qor::KeyState::none;
  // Key names must match exactly, including case and the dot, and exactly one name is expected.
  for (const wchar_t* bad :
       {L"qoKeyDown(\"L.click\")", L"qoKeyDown(\"lclick\")", L"qoKeyDown(3)", L"qoKeyDown(\"l.click\", \"r.click\")"}) {
    SCOPED_TRACE(NHelper::ws2s(bad));
    EXPECT_EQ(Eval(bad)->type, TokenType::INVALID);
  }
}

TEST_F(BuiltinFunctionsTest, SystemAnswers) {
  EXPECT_EQ(Eval(L"qoSystem::IsDesktop()")->type, TokenType::BTRUE);
  EXPECT_EQ(Eval(L"qoSystem::IsFixedWindowSize()")->type, TokenType::BFALSE);
  EXPECT_EQ(Eval(L"qoSystem::IsRunForever()")->type, TokenType::BFALSE);
  const auto input_type = Eval(L"qoSystem::InputType()");
  ASSERT_EQ(input_type->type, TokenType::INTEGER);
  EXPECT_EQ(input_type->number, 0);
  EXPECT_EQ(Eval(L"qoSystem::IsDesktop(1)")->type, TokenType::INVALID);
  // The prefix is part of the function's name; without it the expression must not answer BTRUE.
  EXPECT_NE(Eval(L"IsDesktop()")->type, TokenType::BTRUE);

  EXPECT_EQ(Eval(L"qoSystem::IsPausingLowerScripts()")->type, TokenType::BFALSE);
  // With 0 stored here, the function reports that lower scripts are paused. The value is shared
  // state, so -1 is written back after the check to end the pause.
  qor::CoreHelper::SysVars().prevent_scripts_under_unique_id.getCurValToModify() = 0;
  EXPECT_EQ(Eval(L"qoSystem::IsPausingLowerScripts()")->type, TokenType::BTRUE);
  qor::CoreHelper::SysVars().prevent_scripts_under_unique_id.getCurValToModify() = -1;
}

}  // namespace
