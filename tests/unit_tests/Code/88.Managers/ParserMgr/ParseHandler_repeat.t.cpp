// Checks of lines read more than once: what a line's words, the command it names and its kind are worked out once
// per text, and a line read again must still run what it says at that moment: after its "{{ }}" brackets, line
// macros, command macros, "( )" groups or the command table changed, after its script was reloaded, and among
// more different lines than are kept.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "89.Misc/Helper.h"
#include "Code/88.Managers/ParserMgr/LineExecFixture.h"

namespace corvane_line_test {
namespace {

using Lines = std::vector<tstring>;

// One read of a line: what is changed first, then the line, what it must return and the probe lines it runs.
struct ReadStep {
  std::function<void()> change;
  CommandResult result;
  Lines probes;
};

struct RepeatCase {
  const char* name;
  const wchar_t* line;
  std::vector<ReadStep> reads;
};

class LineReadAgainTest : public LineExecFixture {
 protected:
  qor::VNVarTable& Vars() { return qor::CoreHelper::SysVars().user_vars.getCurValToModify().el; }
  void SetText(const tstring& name, const tstring& text) {
    Vars()[name] = qor::VNVar(tstring(text), qor::VNVarRange::TEMP_GLOBAL);
  }
  std::shared_ptr<qor::NCommand> Probe() {
    return qor::CCommandMgr::GetInstance().GetData().command_equal_map.at(L"probe");
  }
  // A command of its own word that records what it is handed, as the probe does.
  std::shared_ptr<qor::NCommand> Recorder(const tstring& word) {
    return std::make_shared<qor::NCommand>(
        word,
        [this](const ParseInfo& info) {
          probes.push_back(info);
          return CommandResult::success;
        },
        std::vector<tstring>{}, 1, -1, qor::CommandMatchType::equal);
  }
};

TEST_F(LineReadAgainTest, EachReadRunsWhatTheLineNowSays) {
  qor::CCommandMgr::GetInstance().GetDataToModify().cmdOptionMap.insert_or_assign(L"else", L"else");
  const auto nothing = [] {};
  const std::vector<RepeatCase> cases = {
      {"bracket names the command",
       L"{{word}} x",
       {{[&] { SetText(L"word", L"probe"); }, CommandResult::success, {L"probe x"}},
        {nothing, CommandResult::success, {L"probe x"}},
        {[&] { SetText(L"word", L"fail"); }, CommandResult::failure_no_error, {L"fail x"}},
        {[&] { SetText(L"word", L"probe a | probe"); }, CommandResult::success, {L"probe a", L"probe x"}}}},
      {"line macro changes",
       L"GO now",
       {{[] { qor::CoreHelper::SysVars().macros.getCurValToModify()[L"GO"] = L"probe one"; },
         CommandResult::success,
         {L"probe one now"}},
        {[] { qor::CoreHelper::SysVars().macros.getCurValToModify()[L"GO"] = L"fail two"; },
         CommandResult::failure_no_error,
         {L"fail two now"}}}},
      {"command macro defined after the first read",
       L"UC 1 | UC 2",
       {{nothing, CommandResult::failure_unmatched_line, {}},
        {[] { qor::CoreHelper::SysVars().commandMacros.getCurValToModify()[L"UC"] = L"probe pos ="; },
         CommandResult::success,
         {L"probe pos = 1", L"probe pos = 2"}},
        {[] { qor::CoreHelper::SysVars().commandMacros.getCurValToModify()[L"UC"] = L"UC"; },
         CommandResult::failure_unmatched_line,
         {}}}},
      {"group value changes",
       L"probe (n * 2) y",
       {{[&] { Vars()[L"n"] = qor::VNVar(1.0f, qor::VNVarRange::TEMP_GLOBAL); },
         CommandResult::success,
         {L"probe 2 y"}},
        {[&] { Vars()[L"n"] = qor::VNVar(21.0f, qor::VNVarRange::TEMP_GLOBAL); },
         CommandResult::success,
         {L"probe 42 y"}}}},
      {"condition turns",
       L"if (n > 1) probe big else probe small",
       {{[&] { Vars()[L"n"] = qor::VNVar(5.0f, qor::VNVarRange::TEMP_GLOBAL); },
         CommandResult::success,
         {L"probe big"}},
        {[&] { Vars()[L"n"] = qor::VNVar(0.0f, qor::VNVarRange::TEMP_GLOBAL); },
         CommandResult::success_potential_continue_if_block,
         {L"probe small"}}}},
      {"word given to a command after the first read",
       L"sonde a",
       {{nothing, CommandResult::failure_unmatched_line, {}},
        {[&] { qor::CCommandMgr::GetInstance().GetDataToModify().command_equal_map[L"sonde"] = Recorder(L"sonde"); },
         CommandResult::success,
         {L"sonde a"}},
        {[] { qor::CCommandMgr::GetInstance().GetDataToModify().command_equal_map.erase(L"sonde"); },
         CommandResult::failure_unmatched_line,
         {}}}},
      {"command renamed",
       L"probe2 b",
       {{nothing, CommandResult::failure_unmatched_line, {}},
        {[&] { Probe()->UpdateCommandToken(L"probe2"); }, CommandResult::success, {L"probe2 b"}}}},
  };
  for (const RepeatCase& c : cases) {
    int read = 0;
    for (const ReadStep& step : c.reads) {
      step.change();
      EXPECT_EQ(Run(c.line), step.result) << c.name << ", read " << read;
      EXPECT_EQ(TakeProbeLines(), step.probes) << c.name << ", read " << read;
      ++read;
    }
    log.Take();
  }
}

TEST_F(LineReadAgainTest, ReloadedScriptRunsItsNewLines) {
  UseScript(L"probe a\nprobe b\n");
  Read();
  EXPECT_EQ(TakeProbeLines(), (Lines{L"probe a", L"probe b"}));
  // The same place in the script, other texts: one line kept, one changed, one new.
  UseScript(L"probe a\nfail b\nprobe c\n");
  Read();
  EXPECT_EQ(TakeProbeLines(), (Lines{L"probe a", L"fail b", L"probe c"}));
  UseScript(L"probe b\nprobe a\n");
  Read();
  EXPECT_EQ(TakeProbeLines(), (Lines{L"probe b", L"probe a"}));
}

// More different lines than are kept, each read twice in another order, and lines longer than any kept one:
// every read hands its command its own tokens.
TEST_F(LineReadAgainTest, ManyDifferentLinesEachRunAsWritten) {
  constexpr int count = 3000;
  const tstring long_tail(700, L'z');
  for (const bool reversed : {false, true}) {
    for (int k = 0; k < count; ++k) {
      const int i = reversed ? count - 1 - k : k;
      const tstring word = i % 7 == 0 ? long_tail + std::to_wstring(i) : std::to_wstring(i);
      ASSERT_EQ(Run(L"probe " + word + L" end"), CommandResult::success) << i;
      ASSERT_EQ(probes.size(), 1u) << i;
      ASSERT_EQ(probes[0].tokens, (Lines{L"probe", word, L"end"})) << i;
      ASSERT_EQ(probes[0].line, L"probe " + word + L" end") << i;
      probes.clear();
    }
  }
}

// A command that runs many other lines while it runs, before the rest of its chain: the chain goes on with its
// own commands.
TEST_F(LineReadAgainTest, LinesRunInsideACommandLeaveItsChainAlone) {
  auto nest = std::make_shared<qor::NCommand>(
      L"nest",
      [](const ParseInfo&) {
        for (int i = 0; i < 2000; ++i)
          ParseHandler::ParseCmdLine(ParseHandler::ParseInfo::CreateWithLine(L"probe in " + std::to_wstring(i)));
        return CommandResult::success;
      },
      std::vector<tstring>{}, 1, -1, qor::CommandMatchType::equal);
  qor::CCommandMgr::GetInstance().GetDataToModify().command_equal_map[L"nest"] = nest;
  for (int read = 0; read < 2; ++read) {
    ASSERT_EQ(Run(L"nest | probe after 1 | fail after 2"), CommandResult::failure_no_error);
    const Lines ran = TakeProbeLines();
    ASSERT_EQ(ran.size(), 2002u);
    EXPECT_EQ(ran[1999], L"probe in 1999");
    EXPECT_EQ(ran[2000], L"probe after 1");
    EXPECT_EQ(ran[2001], L"fail after 2");
  }
}

}  // namespace
}  // namespace corvane_line_test
