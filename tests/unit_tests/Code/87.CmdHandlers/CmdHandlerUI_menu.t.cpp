// Runs the sample game's choice (sample/Data/Scripts/choice.txt) frame by frame in play mode with the check input:
// the script shows its two labelled buttons and waits; a click on one button ends the wait, notes the way in a data
// variable, and the buttons fade away.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/UI/Button/NButton.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser_token.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "Utilities/88.ManagersOverride/InputMgr/InputMgr.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/SourceTree.h"

namespace {

std::filesystem::path SampleData(const std::string& path) {
  return corvane_check::SourceTreePath("sample/Data") / path;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SampleMenuScript : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    for (const char* image : {"choice_idle.png", "choice_hover.png", "choice_press.png"}) {
      const std::string bytes = ReadFile(SampleData(std::string("Images/") + image));
      ASSERT_FALSE(bytes.empty()) << image;
      CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Images/" + NHelper::s2ws(image), bytes);
    }
    const std::string font = ReadFile(SampleData("Fonts/sample_serif.otf"));
    ASSERT_FALSE(font.empty());
    CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Fonts/sample_serif.otf", font);
    // The sample game's command file names the option word of `if` lines.
    qor::CCommandMgr::GetInstance().GetDataToModify().cmdOptionMap.insert_or_assign(L"else", L"else");
    qor::CoreHelper::CoreVars().gameplaymode = true;
  }

  // The choice as the main script.
  std::shared_ptr<qor::Parser> StartMenu() {
    const std::string menu = ReadFile(SampleData("Scripts/choice.txt"));
    EXPECT_FALSE(menu.empty());
    // main.txt gives the buttons their faces.
    const std::string script = "touchableRes choice_idle.png choice_hover.png choice_press.png\n" + menu;
    auto parser = qor::Parser::CreateWithContent(L"choice", NHelper::s2ws(script), qor::ScriptType::MAIN_STACK_SCRIPT);
    EXPECT_TRUE(static_cast<qortests::CParserMgr&>(qor::CParserMgr::GetInstance()).ResetWithParser(parser));
    parser->setParserState(qor::ParserState::PARSE_CONT);
    Input().frame_update = [] {
      qor::CParserMgr::GetInstance().Continue();
      qor::CoreMgr::GetInstance().Update();
    };
    return parser;
  }
  static qortests::CInputMgr& Input() { return static_cast<qortests::CInputMgr&>(qor::CInputMgr::GetInstance()); }
  static double Choice() { return qor::CVarParserMgr::GetInstance().getVariableValue(L"route", false)->GetNumber(); }
  // Frames until the parser stands in the state (at most 100).
  static bool RunUntil(qor::Parser& parser, qor::ParserState state) {
    for (int frame = 0; frame < 100; ++frame) {
      if (parser.getParserState() == state) return true;
      Input().AdvanceFrame();
    }
    return parser.getParserState() == state;
  }
};

TEST_F(SampleMenuScript, AClickOnTheSecondButtonEndsTheWaitAndNotesTheWay) {
  corvane_test::ConsoleLog log;
  const std::shared_ptr<qor::Parser> parser = StartMenu();
  ASSERT_TRUE(RunUntil(*parser, qor::ParserState::WAIT_BTNSEL));
  ASSERT_TRUE(qor::CObjHelper::getObjWithName(L"choice_river"));
  ASSERT_TRUE(qor::CObjHelper::getObjWithName(L"choice_hill"));
  // Frames without a click keep the script waiting.
  for (int frame = 0; frame < 5; ++frame) Input().AdvanceFrame();
  EXPECT_EQ(parser->getParserState(), qor::ParserState::WAIT_BTNSEL);
  EXPECT_EQ(Choice(), 0);

  // The second button is 240 x 60 at (520, 330): hover, then click. These frames run over their update budget (the
  // check clock never starts one), so the core leaves later queued work for the next frame: the button's command
  // must still run before the script reads on.
  // A press clicks only a button a drawn frame has shown taking input, as the player draws one before its next press.
  qor::CoreMgr::GetInstance().Render(true);
  const CoreMath::Vector2<float> hill{640, 360};
  Input().SetMouseQorPosition(hill);
  Input().AdvanceFrame();
  Input().Click(hill);
  EXPECT_EQ(Choice(), 2);
  EXPECT_TRUE(qor::CoreHelper::SysVars().btn_wait_group_prefixes.getCurVal().at(L"choice_").one_clicked);
  for (int frame = 0; frame < 20; ++frame) Input().AdvanceFrame();
  EXPECT_NE(parser->getParserState(), qor::ParserState::WAIT_BTNSEL);
  // The way is a data variable: every save keeps it.
  const qor::VNVarTable& vars = qor::CoreHelper::SysVars().user_vars.getCurVal(true).el;
  ASSERT_TRUE(vars.contains(L"route"));
  EXPECT_EQ(vars.at(L"route").range, qor::VNVarRange::DATA);
  const std::string lines = log.Take();
  for (const char* trouble : {"Command:", "invalid", "failed", "does not exist"})
    EXPECT_EQ(lines.find(trouble), std::string::npos) << trouble << " in:\n" << lines;
}

}  // namespace
