// Checks of the log manager while an engine core exists: the check program writes no file, error
// reports reach the host's system message, and a failed check shows the fatal pop-up first.
#include <fmt/xchar.h>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "00.Core/App/MyAppAbstract.h"
#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "89.Misc/Helper.h"
#include "Code/88.Managers/LogMgr/LogFileFixture.h"
#include "Utilities/NullHost.h"

namespace {

// A host that records its pop-ups, together with what the log file held when each one came.
class PopupHost : public corvane_check::NullHost {
 public:
  PopupHost(int32_t run_mode, std::function<std::string()> file_text)
      : NullHost(run_mode), _file_text(std::move(file_text)) {}

  void ShowSystemMessage(const std::string& message, const std::string&) override { Record("system", message); }
  void ShowErrorMessage(const std::string& message) override { Record("error", message); }
  void ShowFatalMessage(const std::string& message) override { Record("fatal", message); }

  struct Popup {
    std::string kind;
    std::string message;
    std::string file_at_that_time;
  };
  std::vector<Popup> Popups() {
    std::lock_guard lock(_mutex);
    return _popups;
  }

 private:
  void Record(const std::string& kind, const std::string& message) {
    std::lock_guard lock(_mutex);
    _popups.push_back({kind, message, _file_text()});
  }

  std::function<std::string()> _file_text;
  std::mutex _mutex;
  std::vector<Popup> _popups;
};

class LogMgrCoreTest : public corvane_check::LogFileFixture {
 protected:
  PopupHost& StartCore(int32_t run_mode) {
    _host = std::make_unique<PopupHost>(run_mode, [this] { return DebugFileText(); });
    qor::CoreMgr::CreateInstance(*_host);
    return *_host;
  }

  void TearDown() override {
    corvane_check::LogFileFixture::TearDown();
    qor::CoreMgr::DestroyInstance();
    _host.reset();
  }

  std::unique_ptr<PopupHost> _host;
};

void FailACheck() { TECORE_CHECK(2 + 2 == 5); }

TEST_F(LogMgrCoreTest, CheckProgramCoreWritesNothingToTheFile) {
  CLogMgr& logger = StartLogger();
  StartCore(3);
  logger.Log(L"line while the check program runs", kLogInfo, true);
  EXPECT_EQ(DebugFileText().find("line while the check program runs"), std::string::npos);

  qor::CoreMgr::DestroyInstance();
  logger.Log(L"line without a core", kLogInfo, true);
  EXPECT_NE(DebugFileText().find("line without a core"), std::string::npos);
}

TEST_F(LogMgrCoreTest, FailedCheckShowsTheFatalPopupBeforeTheReportIsWritten) {
  StartLogger();
  PopupHost& host = StartCore(1);
  FailACheck();

  const auto popups = host.Popups();
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0].kind, "fatal");
  EXPECT_NE(popups[0].message.find("FAILED CHECK: 2 + 2 == 5"), std::string::npos);
  EXPECT_EQ(popups[0].file_at_that_time.find("FAILED CHECK"), std::string::npos);
  EXPECT_NE(DebugFileText().find("FAILED CHECK: 2 + 2 == 5"), std::string::npos);
}

TEST_F(LogMgrCoreTest, ErrorsInGameplayReachTheHostsSystemMessage) {
  StartLogger();
  PopupHost& host = StartCore(1);
  qor::CoreHelper::CoreVars().run_mode = NConstants::kPlayerRunMode;
  // The recording logger keeps reports to itself; ask the engine's own report.
  CLogMgr::GetInstance().CLogMgr::ReportError(L"something broke");

  const auto popups = host.Popups();
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0].kind, "system");
  EXPECT_EQ(popups[0].message.rfind("something broke", 0), 0u);
}

// A script that fails every frame reports the same message again and again: it raises one pop-up, and the
// repeats are counted in the log.
TEST_F(LogMgrCoreTest, SameErrorRaisesOnePopupAndTheRepeatsAreCounted) {
  CLogMgr& logger = StartLogger();
  PopupHost& host = StartCore(1);
  qor::CoreHelper::CoreVars().run_mode = NConstants::kPlayerRunMode;
  for (int frame = 0; frame < 300; ++frame) CLogMgr::GetInstance().CLogMgr::ReportError(L"garbage line");
  CLogMgr::GetInstance().CLogMgr::ReportError(L"another message");
  logger.Log(L"flushed", kLogInfo, true);

  const auto popups = host.Popups();
  ASSERT_EQ(popups.size(), 2u);
  EXPECT_EQ(popups[0].message.rfind("garbage line", 0), 0u);
  EXPECT_EQ(popups[1].message.rfind("another message", 0), 0u);
  const std::string file = DebugFileText();
  EXPECT_NE(file.find("(pop-up not raised again: report 2 of the same message this run)"), std::string::npos);
  EXPECT_NE(file.find("(pop-up not raised again: report 300 of the same message this run)"), std::string::npos);
}

// Messages whose text changes each time (a failing line with a counter in it, a Lua loop) pass the per-text count:
// after a few pop-ups in a short time the rest go to the log alone, with one line saying so.
TEST_F(LogMgrCoreTest, ChangingErrorsRaiseAFewPopupsThenGoToTheLog) {
  CLogMgr& logger = StartLogger();
  PopupHost& host = StartCore(1);
  qor::CoreHelper::CoreVars().run_mode = NConstants::kPlayerRunMode;
  for (int i = 0; i < 129; ++i) CLogMgr::GetInstance().CLogMgr::ReportError(fmt::format(L"nosuchcommand {}", i));
  logger.Log(L"flushed", kLogInfo, true);

  const auto popups = host.Popups();
  ASSERT_EQ(popups.size(), 3u);
  for (size_t i = 0; i < popups.size(); ++i) {
    EXPECT_EQ(popups[i].message.rfind("nosuchcommand " + std::to_string(i), 0), 0u);
  }
  const std::string file = DebugFileText();
  const std::string paused = "(pop-ups paused: 3 raised within 10 s; further error messages go to the log only";
  const size_t first = file.find(paused);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(file.find(paused, first + 1), std::string::npos) << "said once per burst";
}

// A check that fails every frame (a tile id of -5 in a map, say) raises its blocking pop-up once, and checks whose
// reports change each time raise only as many as the pop-up rate allows; every report still reaches the file.
TEST_F(LogMgrCoreTest, FailedChecksRaisePopupsWithinTheRateLimit) {
  struct Case {
    const char* name;
    bool same_report;
    size_t popups;
  };
  const Case cases[] = {{"the same check every frame", true, 1}, {"a report that changes each frame", false, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLogMgr& logger = StartLogger();
    PopupHost& host = StartCore(1);
    for (int frame = 0; frame < 179; ++frame) {
      if (c.same_report) {
        FailACheck();
      } else {
        ReportFailedCheck("tile_id >= 0", __FILE__, __LINE__, "Draw", fmt::format(L"tile_id: {}", -5 - frame));
      }
    }
    logger.Log(L"flushed", kLogInfo, true);

    EXPECT_EQ(host.Popups().size(), c.popups);
    const std::string file = DebugFileText();
    size_t reports = 0;
    for (size_t at = file.find("FAILED CHECK: "); at != std::string::npos; at = file.find("FAILED CHECK: ", at + 1))
      ++reports;
    EXPECT_EQ(reports, 179u);
    qor::CoreMgr::DestroyInstance();
    StopLogger();
  }
}

TEST_F(LogMgrCoreTest, ErrorReportCarriesTheParserStack) {
  StartLogger();
  PopupHost& host = StartCore(1);
  qor::CoreHelper::CoreVars().gameplaymode = true;
  qor::CParserMgr::CreateInstance();
  const auto parser = qor::Parser::CreateWithContent(L"main", L"wait\n", qor::ScriptType::MAIN_STACK_BASE_SCRIPT);
  ASSERT_TRUE(qor::CParserMgr::GetInstance().PushParser(parser));
  const std::string stack = NHelper::ws2s(qor::CParserMgr::GetInstance().GetStackString());
  CLogMgr::GetInstance().CLogMgr::ReportError(L"something broke");
  qor::CParserMgr::DestroyInstance();

  const auto popups = host.Popups();
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_NE(popups[0].message.find("something broke" + stack), std::string::npos) << popups[0].message;
  EXPECT_NE(stack.find("[Stack]"), std::string::npos);
}

}  // namespace
