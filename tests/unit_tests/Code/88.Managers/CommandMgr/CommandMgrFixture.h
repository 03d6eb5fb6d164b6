// The command-manager checks' fixture: a project folder whose settings name a command file, a command
// manager started on it, and the log lines (through the console fallback) of what a step wrote.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/CommandMgr/Commands/CommandList.h"
#include "90.Utility/Platform/DebugStream.h"
#include "Code/00.Core/CoreTestHost.h"

namespace corvane_command_test {

// What one step logged, by level: plain lines, warnings and errors.
struct Logged {
  std::string plain;
  std::string warnings;
  std::string errors;
};

template <class Action>
Logged LogOf(Action action) {
  // Without a log manager the console fallback prints plain lines on the error channel, warnings on the
  // warning channel and errors on the debug channel.
  qor::DebugCapture plain;
  qor::DebugCapture warnings;
  qor::DebugCapture errors;
  {
    qor::DebugRedirect plain_channel(qor::DebugChannel::error, &plain);
    qor::DebugRedirect warning_channel(qor::DebugChannel::warning, &warnings);
    qor::DebugRedirect error_channel(qor::DebugChannel::debug, &errors);
    action();
  }
  return {plain.Take(), warnings.Take(), errors.Take()};
}

class CommandMgrFixture : public corvane_core_test::CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    ASSERT_FALSE(CLogMgr::Exists()) << "these checks read the console fallback's lines";
    MakeStreamMgr();
  }

  // The command file's text (under "Config/commands.xml", which the settings name).
  void WriteCommandFile(const std::string& xml) const { std::ofstream(ReadDir() / "Config" / "commands.xml") << xml; }

  // Creates the command manager and runs its Init; the log lines of Init are kept in `init_log`.
  bool StartCommandMgr() {
    qor::CCommandMgr::CreateInstance();
    bool ok = false;
    init_log = LogOf([&ok] { ok = qor::CCommandMgr::GetInstance().Init(); });
    return ok;
  }

  static qor::CCommandMgr& Mgr() { return qor::CCommandMgr::GetInstance(); }
  static const qor::CCommandMgr::Data& Data() { return Mgr().GetData(); }

  Logged init_log;
};

// The line's words between single blanks (no quoting: checks spell their tokens out).
inline std::vector<tstring> SplitAtBlanks(const tstring& line) {
  std::vector<tstring> tokens;
  for (size_t start = 0; start < line.size();) {
    const size_t end = std::min(line.find(L' ', start), line.size());
    if (end > start) tokens.emplace_back(line, start, end - start);
    start = end + 1;
  }
  return tokens;
}

// A ParseInfo for a command line as line execution builds it: tokens split at blanks.
inline ParseInfo InfoOf(const tstring& line, int32_t parser_unique_id = -1) {
  ParseInfo info;
  info.line = line;
  info.line_non_parsed = line;
  info.tokens = SplitAtBlanks(line);
  info.source_parser_unique_id = parser_unique_id;
  return info;
}

}  // namespace corvane_command_test
