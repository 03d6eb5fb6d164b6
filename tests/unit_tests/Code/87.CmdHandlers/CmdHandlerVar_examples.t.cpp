// Runs the variables example's script of variables and conditions (examples/variables/Data/Scripts/variables.txt)
// through the reading loop, line execution and the command table, and checks its log and the variables it leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "00.Core/CoreHelper.h"
#include "87.CmdHandlers/CmdHandlerVar.h"
#include "89.Misc/Helper.h"
#include "Code/88.Managers/ParserMgr/LineExecFixture.h"
#include "Utilities/SourceTree.h"

namespace {

// The examples sit at the top of the source tree, beside tests/.
std::filesystem::path SampleScript(const char* name) {
  return corvane_check::SourceTreePath("examples/variables/Data/Scripts") / name;
}

class VariablesExampleScript : public corvane_line_test::LineExecFixture {
 protected:
  void SetUp() override {
    LineExecFixture::SetUp();
    // The sample game's command file names the option word of `if` lines.
    qor::CCommandMgr::GetInstance().GetDataToModify().cmdOptionMap.insert_or_assign(L"else", L"else");
  }
  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static tstring Value(const tstring& expression) {
    return qor::CVarParserMgr::GetInstance().GetVarParser()->Evaluate(expression, false)->ToString();
  }
};

TEST_F(VariablesExampleScript, RunsWithoutAnErrorAndLeavesItsVariables) {
  const std::string text = ReadFile(SampleScript("variables.txt"));
  ASSERT_FALSE(text.empty()) << SampleScript("variables.txt");
  UseScript(NHelper::s2ws(text));
  Read();
  ASSERT_TRUE(main->IsAtEndOfScript());

  // Every line ran: no command was refused, unmatched or not available, no value or condition was wrong.
  const std::string lines = log.Take();
  for (const char* trouble : {"Command:", "[ExecuteVarSet]", "condition expression", "invalid", "not a system"}) {
    EXPECT_EQ(lines.find(trouble), std::string::npos) << trouble << " in:\n" << lines;
  }

  EXPECT_EQ(Value(L"gold"), L"40");
  EXPECT_EQ(Value(L"bag"), L"2");
  EXPECT_EQ(Value(L"mood"), L"happy");
  EXPECT_EQ(Value(L"greeting"), L"hello, traveller");
  EXPECT_EQ(Value(L"price"), L"15.000000");
  EXPECT_EQ(Value(L"change"), L"5");
  EXPECT_EQ(Value(L"chapter"), L"2");
  EXPECT_EQ(Value(L"shop_visits"), L"1");
  // The game's variables went to the game's table under their ranges.
  const qor::VNVarTable& game = qor::CoreHelper::SysVars().user_vars.getCurVal(true).el;
  ASSERT_TRUE(game.contains(L"chapter") && game.contains(L"shop_visits"));
  EXPECT_EQ(game.at(L"chapter").range, qor::VNVarRange::DATA);
  EXPECT_EQ(game.at(L"shop_visits").range, qor::VNVarRange::GLOBAL);
  EXPECT_FALSE(game.contains(L"gold"));
}

}  // namespace
