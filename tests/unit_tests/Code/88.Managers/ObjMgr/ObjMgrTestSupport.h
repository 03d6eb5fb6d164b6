// Shared by the object manager, look-up and picking checks: the object-creation fixture with the main script's
// line, gameplay mode, the engine's log and failed checks at hand, and probe objects to hang under the root.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/Root.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "Code/80.Obj/00/ObjTestSupport.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace objmgr_checks {

using obj_checks::Calls;
using obj_checks::NProbe;

class ObjMgrFixture : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    Calls().clear();
    _log = std::make_unique<corvane_test::ConsoleLog>();
  }
  void TearDown() override {
    _log.reset();
    Calls().clear();
    ObjCreationFixture::TearDown();
  }

  static qor::CObjMgr& Mgr() { return qor::CObjMgr::GetInstance(); }
  static qor::NRoot& Root() { return *qor::CoreHelper::Entities().pRoot; }
  static void Line(int32_t line) { qor::CParserMgr::GetInstance().MainParser().GetData().readlineno = line; }
  static int32_t CurLine() { return qor::CParserMgr::GetInstance().MainParser().GetData().readlineno; }
  static void Gameplay(bool on) { qor::CoreHelper::CoreVars().gameplaymode = on; }

  // A probe of that name and type, registered through the manager; null when it was refused.
  static std::shared_ptr<NProbe> Add(const tstring& name, qor::NType type = qor::NType::empty) {
    auto probe = std::make_shared<NProbe>(name, type);
    return Mgr().AddToEntities(probe) ? probe : nullptr;
  }
  // A probe hung under `parent` directly, whatever its name.
  static std::shared_ptr<NProbe> Hang(qor::NObj& parent, const tstring& name, qor::NType type = qor::NType::empty) {
    auto probe = std::make_shared<NProbe>(name, type);
    EXPECT_TRUE(obj_checks::PushedNode(parent).AddChild(probe));
    return probe;
  }
  static std::vector<tstring> RootChildren() { return obj_checks::ChildNames(Root()); }

  // What was logged since the last call.
  std::string Logged() { return _log->Take(); }
  // The failed checks reported since the last call, by condition text.
  std::vector<std::string> FailedChecks() {
    std::vector<std::string> conditions;
    for (const std::string& message : _app.TakeMessages()) {
      const std::string head = "FAILED CHECK: ";
      const size_t at = message.find(head);
      if (at == std::string::npos) continue;
      const size_t end = message.find(" \n", at);
      conditions.push_back(message.substr(at + head.size(), end - at - head.size()));
    }
    return conditions;
  }

  std::unique_ptr<corvane_test::ConsoleLog> _log;
};

}  // namespace objmgr_checks
