// LineExecFixture: line execution against a core in check mode with the full command table, the expression
// manager and a main parser, plus probe commands that record what they were handed. The log lines go to the
// console fallback and are collected.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/CommandMgr/Commands/CommandList.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ParserMgr/ParserSysVars.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "Code/00.Core/CoreTestHost.h"
#include "Code/88.Managers/ResourceMgrs/00/TempProject.h"

namespace corvane_line_test {

// "probe" records its ParseInfo and succeeds; "fail" records and declines (failure_no_error); "halt" records and
// stops its parser (PARSE_FIN).
class LineExecFixture : public corvane_core_test::CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    ASSERT_FALSE(CLogMgr::Exists()) << "these checks read the console fallback's lines";
    MakeStreamMgr();
    ASSERT_TRUE(MakeCore(NConstants::kCheckRunMode).Init());
    qor::CCommandMgr::CreateInstance();
    ASSERT_TRUE(qor::CCommandMgr::GetInstance().Init());
    qor::CVarParserMgr::CreateInstance();
    qor::ParserSysVars::Reset();
    Register(L"probe", CommandResult::success);
    Register(L"fail", CommandResult::failure_no_error);
    Register(L"halt", CommandResult::success);
    qor::CParserMgr::CreateInstance();
    main = qor::Parser::CreateWithContent(L"main", L"", qor::ScriptType::MAIN_STACK_BASE_SCRIPT);
    ASSERT_TRUE(qor::CParserMgr::GetInstance().PushParser(main));
    log.Take();
  }
  void TearDown() override {
    main.reset();
    qor::ParserSysVars::Reset();
    CoreFixture::TearDown();
  }

  // The stream manager's worker ends its fetches; the bound only keeps a broken fetch from hanging the run.
  static bool WaitUntilIdle() {
    for (int i = 0; i < 500; ++i) {
      if (CStreamLoadMgr::GetInstance().IsIdle()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Runs a script line (or, immediate, a command line) for the main parser.
  CommandResult Run(const tstring& line, CommandResult previous = CommandResult::success, bool immediate = false) {
    return ParseHandler::ParseLine_Actual(ParseHandler::ParseInfo::CreateWithLine(line), main->GetData().unique_id,
                                          immediate, 0, previous);
  }
  // Gives the main parser a new script, standing before its first line.
  void UseScript(const tstring& text) {
    main->setScriptText(L"Scripts/check.txt", text);
    main->GotoLine(1);
  }
  // Reads the main parser from where it stands until a command stops it or the script ends.
  void Read() {
    main->setParserState(qor::ParserState::PARSE_CONT);
    main->ReadScript(-1);
  }
  // The first texts of the probes run, in order; the record is emptied.
  std::vector<tstring> TakeProbeLines() {
    std::vector<tstring> lines;
    for (const ParseInfo& info : probes) lines.push_back(info.line);
    probes.clear();
    return lines;
  }

  std::shared_ptr<qor::Parser> main;
  std::vector<ParseInfo> probes;
  corvane_test::ConsoleLog log;

 private:
  void Register(const tstring& word, CommandResult result) {
    auto command = std::make_shared<qor::NCommand>(
        word,
        [this, word, result](const ParseInfo& info) {
          probes.push_back(info);
          if (word == L"halt") {
            qor::CParserMgr::GetInstance()
                .FindParserByUniqueId(info.source_parser_unique_id)
                ->setParserState(qor::ParserState::PARSE_FIN);
          }
          return result;
        },
        std::vector<tstring>{}, 1, -1, qor::CommandMatchType::equal);
    qor::CCommandMgr::Data& data = qor::CCommandMgr::GetInstance().GetDataToModify();
    data.command_map[word] = command;
    data.command_equal_map[word] = command;
  }
};

}  // namespace corvane_line_test
