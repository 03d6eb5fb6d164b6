// ParserTestRun: a small fixture for the parser checks: the run variables they change are put back, the
// parsers' system values start empty, and a line runner of a few words stands in for the command table.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserSysVars.h"

namespace corvane_test {

// Runs the words "wait" (PARSE_FIN), "fetch" (a pending background fetch, once per line number) and
// "finish" (PARSE_SCRIPT_FIN), "skipjump" (skip reading, then to line 4) on `target`; records the line numbers of every
// line it is given.
class ParserTestRun : public testing::Test {
 protected:
  void SetUp() override {
    _saved = qor::CoreHelper::CoreVars();
    qor::CoreHelper::CoreVars().gameplaymode = true;
    qor::CoreHelper::CoreVars().run_mode = NConstants::kCheckRunMode;
    qor::CoreHelper::CoreVars().engineState = qor::EngineState::normal;
    qor::CoreHelper::CoreVars().close_requested = false;
    qor::ParserSysVars::Reset();
  }
  void TearDown() override {
    qor::CoreHelper::CoreVars() = _saved;
    qor::ParserSysVars::Reset();
  }

  CommandResult RunLine(const ParseHandler::ParseInfo& info) {
    if (!target) return CommandResult::success;
    executed_lines.push_back(target->GetData().readlineno);
    const std::vector<tstring> tokens = ParseHandler::Line2QorTokens(info.line);
    if (tokens.empty()) return CommandResult::success_empty_line;
    if (tokens[0] == L"wait") target->setParserState(qor::ParserState::PARSE_FIN);
    if (tokens[0] == L"skipjump") {
      qor::CoreHelper::SetTextReadMethod(qor::TextReadMethod::read_skip);
      target->GotoLineSafe(4);
    }
    if (tokens[0] == L"finish") target->setParserState(qor::ParserState::PARSE_SCRIPT_FIN);
    if (tokens[0] == L"fetch" && fetched_lines.insert(target->GetData().readlineno).second) {
      target->setParserState(qor::ParserState::WAIT_THREADED_RESOURCE_FETCH);
      return CommandResult::pending_resource_fetch;
    }
    return CommandResult::success;
  }

  qor::Parser* target = nullptr;
  std::vector<int32_t> executed_lines;
  std::set<int32_t> fetched_lines;
  ParseHandler::ScopedLineRunner runner{
      [this](const ParseHandler::ParseInfo& info, int32_t, bool, int32_t, CommandResult) { return RunLine(info); }};

 private:
  qor::CoreVariables _saved;
};

}  // namespace corvane_test
