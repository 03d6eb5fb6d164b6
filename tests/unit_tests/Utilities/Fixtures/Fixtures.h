// The two scenario fixtures. SysVarsFixture builds the engine core in run mode 3 with its state stack,
// system variables, command table, input, settings, expression and parser managers; ObjCreationFixture
// adds what objects need to be created, drawn, saved and loaded. Each scenario gets fresh managers; the
// tear-down fails the scenario when a manager is still installed after it.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "00.Core/CoreHelper.h"
#include "Utilities/MyTestApp.h"

namespace qortests {
class CLogMgr;
class CStreamLoadMgr;
}  // namespace qortests

class SysVarsFixture : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The run's check log and stream managers.
  static qortests::CLogMgr& CheckLogMgr();
  static qortests::CStreamLoadMgr& CheckStreamLoadMgr();

  qortests::MyTestApp _app;

 private:
  // The run variables are the process's: the tear-down gives back what the set-up found.
  qor::CoreVariables _saved_core_vars;
  qor::TextReadMethod _saved_text_read_method = qor::TextReadMethod::normal;
};

class ObjCreationFixture : public SysVarsFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
};

namespace corvane_check {
// Destroys every engine manager that a scenario may have left installed (the run's log, stream and audio
// managers excepted) and returns their names, in the order they were found.
std::vector<const char*> DestroyLeftoverManagers();
}  // namespace corvane_check
