// Checks of the variable commands against hostile scripts: a forRun of any range holds no frame past the reading
// budget and keeps no memory per pass, with the same results as a small one; variable names count against the
// script-values total as the values do.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "88.Managers/VarParserMgr/VNVar.h"
#include "Code/88.Managers/ResourceMgrs/00/DecodeBudgetScope.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using qor::CParserMgr;
using qor::Parser;
using qor::ParserState;
using qor::ScriptType;
using qor::DecodeBudget::Kind;

constexpr int64_t kMs = 1'000'000;

class VarCommandLimitsTest : public SysVarsFixture {
 protected:
  void SetUp() override {
    SysVarsFixture::SetUp();
    if (HasFatalFailure()) return;
    qor::CoreHelper::CoreVars().gameplaymode = true;
    // The player's host yields to the next frame; every look at the clock finds it a tenth of a millisecond on.
    qor::CoreHelper::CoreVars().run_mode = NConstants::kPlayerRunMode;
    qor::CTimeMgr::SetInstance(std::make_unique<qortests::CTimeMgr>([this] { return _now += kMs / 10; }));
    _log.emplace();
  }
  void TearDown() override {
    _log.reset();
    main.reset();
    qor::CTimeMgr::DestroyInstance();
    SysVarsFixture::TearDown();
  }

  static qortests::CParserMgr& Parsers() { return static_cast<qortests::CParserMgr&>(CParserMgr::GetInstance()); }
  void StartMain(const tstring& text) {
    main = Parser::CreateWithContent(L"main", text, ScriptType::MAIN_STACK_BASE_SCRIPT);
    ASSERT_TRUE(Parsers().ResetWithParser(main));
    main->setParserState(ParserState::PARSE_CONT);
  }
  // One frame as the core runs it: the update's start, the scripts' step, then the queued work.
  static void Frame() {
    qor::CTimeMgr::GetInstance().AddUpdateFrame();
    Parsers().Continue();
    qor::CoreMgr::GetInstance().RunEventFunctions();
  }
  double Local(const tstring& name) const {
    const qor::VNVarTable& locals = main->_vars.getCurVal(true);
    const auto it = locals.find(name);
    return it == locals.end() || !it->second.value->IsNumber() ? -1 : it->second.GetNumber();
  }

  int64_t _now = 1000 * kMs;
  std::shared_ptr<Parser> main;
  std::optional<corvane_test::ConsoleLog> _log;
};

// A range larger than a frame's reading budget runs over several frames, in order, each pass once (also a pass
// whose line is the same every time), and the script reads on only after the last pass, as after a small range.
TEST_F(VarCommandLimitsTest, ALongForRunSpreadsOverFramesWithTheSameResult) {
  StartMain(
      L"var total = 0\nvar count = 0\n"
      L"forRun 1 3000 var total += {}\n"
      L"forRun 1 3000 var count += 1\n"
      L"var after = total + count\n"
      L"wait\n");
  int frames = 0;
  for (; frames < 1000 && Local(L"after") < 0; ++frames) Frame();
  EXPECT_EQ(Local(L"total"), 4501500) << _log->Take();
  EXPECT_EQ(Local(L"count"), 3000);
  EXPECT_EQ(Local(L"after"), 4501500 + 3000) << "the script read on after the last pass";
  EXPECT_GT(frames, 3) << "the passes gave up their frames to the budget";
}

// A range of twenty million passes takes no memory per pass: the frame that reads it queues one piece of work and
// runs a budget's worth of passes.
TEST_F(VarCommandLimitsTest, AHugeForRunHoldsNoFrameAndQueuesOneEntry) {
  StartMain(L"var z = 0\nforRun 1 20000000 var z = {}\nvar after = 1\nwait\n");
  Frame();
  EXPECT_GT(Local(L"z"), 0);
  EXPECT_LT(Local(L"z"), 10000) << "one frame's budget of passes";
  EXPECT_EQ(Local(L"after"), -1) << "the script waits for the passes";
  EXPECT_EQ(main->getParserState(), ParserState::WAIT_PARSE_EVENT);
  EXPECT_TRUE(qor::CoreMgr::GetInstance().HasEventFunctionOfType6());
  Frame();
  EXPECT_EQ(Local(L"after"), -1);
}

// A variable's name counts against the script-values total: a new variable whose name passes what is left is
// refused with one line, and the names a table holds are given back with the table.
TEST_F(VarCommandLimitsTest, VariableNamesCountAgainstTheScriptValuesTotal) {
  const tstring long_name = L"n" + tstring(100000, L'a');
  tstring script;
  for (int i = 0; i < 30; ++i) script += L"temp_globalvar " + long_name + std::to_wstring(i) + L" = 1\n";
  script += L"var after = 1\nwait\n";
  StartMain(script);
  // What is in use now, the script's text with it, and room for a few of its names.
  const uint64_t before = qor::DecodeBudget::InUse(Kind::script_values);
  const corvane_test::DecodeBudgetScope budget(Kind::script_values, before + 4 * 1024 * 1024);
  {
    qor::VNVarTable table;
    table[long_name] = qor::VNVar(1.0f, qor::VNVarRange::TEMP_GLOBAL);
    const uint64_t with_one = qor::DecodeBudget::InUse(Kind::script_values);
    EXPECT_GE(with_one - before, long_name.size() * sizeof(wchar_t));
    const qor::VNVarTable copy = table;
    EXPECT_GE(qor::DecodeBudget::InUse(Kind::script_values) - with_one, long_name.size() * sizeof(wchar_t));
  }
  EXPECT_EQ(qor::DecodeBudget::InUse(Kind::script_values), before) << "every table gave its names back";

  Frame();
  const std::string logged = _log->Take();
  EXPECT_EQ(Local(L"after"), 1) << "the script reads on";
  size_t kept = 0;
  for (const auto& [name, var] : qor::CoreHelper::SysVars().user_vars.getCurVal(true).el)
    if (name.size() > 100000) ++kept;
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, 30u) << "names past the total are refused";
  EXPECT_NE(logged.find("the name of the new variable 'naaaa"), std::string::npos) << logged.substr(0, 2000);
  EXPECT_LE(qor::DecodeBudget::InUse(Kind::script_values), before + 4 * 1024 * 1024);
  qor::CoreHelper::SysVars().user_vars.getCurValToModify().el.clear();
}

}  // namespace
