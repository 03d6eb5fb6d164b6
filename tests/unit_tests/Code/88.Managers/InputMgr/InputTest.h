// The input manager's checks share this fixture: the system-variables fixture with its check input manager, a
// main parser, and readers of key states, pointer variables and failed checks.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "Utilities/88.ManagersOverride/InputMgr/InputMgr.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace corvane_input_test {

using qor::KeyState;

class InputTest : public SysVarsFixture {
 protected:
  void SetUp() override {
    SysVarsFixture::SetUp();
    if (HasFatalFailure()) return;
    qor::CoreHelper::CoreVars().gameplaymode = true;
    main = qor::Parser::CreateWithContent(L"main", L"// 1\nwait\n", qor::ScriptType::MAIN_STACK_BASE_SCRIPT);
    ASSERT_TRUE(Parsers().ResetWithParser(main));
    main->setParserState(qor::ParserState::PARSE_CONT);
    _app.TakeMessages();
  }
  void TearDown() override {
    main.reset();
    SysVarsFixture::TearDown();
  }

  static qortests::CInputMgr& Input() { return static_cast<qortests::CInputMgr&>(qor::CInputMgr::GetInstance()); }
  static qortests::CParserMgr& Parsers() { return static_cast<qortests::CParserMgr&>(qor::CParserMgr::GetInstance()); }
  static KeyState State(const tstring& name) { return Input().GetQorKeyStateInfo(name).state; }
  // A pointer variable's number; NaN when it is not set.
  static double Var(const tstring& name) {
    const qor::VNVarTable& vars = qor::CoreHelper::SysVars().user_vars.getCurVal(false).el;
    const auto iter = vars.find(name);
    return iter == vars.end() ? std::nan("") : iter->second.GetNumber();
  }
  // The conditions of the failed checks reported since the last call.
  std::vector<std::string> FailedChecks() {
    std::vector<std::string> conditions;
    for (const std::string& message : _app.TakeMessages()) {
      const std::string head = "FAILED CHECK: ";
      if (message.rfind(head, 0) != 0) continue;
      conditions.push_back(message.substr(head.size(), message.find(" \n") - head.size()));
    }
    return conditions;
  }

  std::shared_ptr<qor::Parser> main;
};

}  // namespace corvane_input_test
