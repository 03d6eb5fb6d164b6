// Helpers of the variable and expression-manager checks: a fixture that owns the expression manager (and, when
// asked, a bare check-mode core so that variables resolve), and a capture of what is logged meanwhile.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "90.Utility/Platform/DebugStream.h"
#include "Code/00.Core/CoreTestHost.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/RunManagers.h"

namespace varparsermgr_checks {

// Lines logged through the console fallback while it lives.
using LoggedLines = corvane_test::ConsoleLog;

// The expression manager for the whole case; WithCore() adds a check-mode core, which the variable look-up needs. A
// parser stack a case makes goes in TearDown.
class ManagerFixture : public testing::Test {
 protected:
  void SetUp() override {
    _saved_core_vars = qor::CoreHelper::CoreVars();
    qor::CVarParserMgr::CreateInstance();
  }
  void TearDown() override {
    qor::CParserMgr::DestroyInstance();
    qor::CVarParserMgr::DestroyInstance();
    qor::CoreMgr::DestroyInstance();
    qor::CoreHelper::CoreVars() = _saved_core_vars;
  }

  // A check-mode core with its first game state, which holds the game's variables.
  void WithCore() {
    _host = std::make_unique<corvane_core_test::RecordingHost>(3);
    ASSERT_TRUE(qor::CoreMgr::CreateInstance(*_host).Init());
  }

  static qor::CVarParserMgr& Mgr() { return qor::CVarParserMgr::GetInstance(); }
  // The current line's table of the game's variables.
  static qor::VNVarTable& UserVars() { return qor::CoreHelper::SysVars().user_vars.getCurValToModify().el; }

 private:
  std::unique_ptr<corvane_core_test::RecordingHost> _host;
  qor::CoreVariables _saved_core_vars;
};

}  // namespace varparsermgr_checks
