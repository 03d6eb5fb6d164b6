// Shared by the object and component checks: a core in run mode 3 whose main parser line the check sets,
// editing mode (per-line histories rewind), a probe object and a probe component that record what ran.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "80.Obj/00/StateObj.h"
#include "Code/00.Core/CoreTestHost.h"
#include "Utilities/ConsoleLog.h"

namespace obj_checks {

// What ran, in order, across every probe of a check.
inline std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// A component that records its hooks under its label.
template <int Kind>
class CProbe : public qor::CComponent {
 public:
  CProbe() = default;
  explicit CProbe(std::string label) : label(std::move(label)) {}
  std::unique_ptr<qor::CComponent> Clone() const override { return std::make_unique<CProbe>(*this); }
  void Update_First() override { Calls().push_back(label + ".first"); }
  void Update() override { Calls().push_back(label + ".update"); }
  bool UpdateInput() override {
    Calls().push_back(label + ".input");
    return true;
  }
  void Update_Last() override { Calls().push_back(label + ".last"); }
  void Update_Fixed() override { Calls().push_back(label + ".fixed"); }

  std::string label;
  int value = 0;
};

struct sProbe : qor::NState_Abstract {
  int value = 0;
  std::shared_ptr<int> shared;
};

// A state object that records its passes and hooks under its name.
class NProbe : public qor::StateObj<sProbe> {
 public:
  explicit NProbe(const tstring& name, qor::NType type = qor::NType::empty) : StateObj<sProbe>(type, name) {}
  void Update() override {
    Record("update");
    UpdateState();
  }
  void Update_First() override {
    Record("first");
    StateObj<sProbe>::Update_First();
  }
  void OnEnable() override { Record("enable"); }
  void OnDisable() override { Record("disable"); }

  size_t StateEntries() const { return _states.getNumEntries(); }
  const qor::LineTrackVar<sProbe>& States() const { return _states; }
  size_t RunStateEntries() const { return _runState.getNumEntries(); }

 private:
  void Record(const char* what) { Calls().push_back(NHelper::ws2s(_name.getDefaultVal()) + "." + what); }
};

inline std::shared_ptr<NProbe> MakeProbe(const tstring& name) { return std::make_shared<NProbe>(name); }

inline qor::CNode& PushedNode(qor::NObj& obj) {
  return obj.ChangeAbstractState(qor::NStateGetMethod::PUSH).GetComponent<qor::CNode>();
}
inline const qor::CNode::Children& ChildrenOf(qor::NObj& obj) {
  return obj.GetAbstractState().GetComponent<qor::CNode>().GetChildren();
}
inline std::vector<tstring> ChildNames(qor::NObj& obj) {
  std::vector<tstring> names;
  for (const auto& child : ChildrenOf(obj)) names.push_back(child->GetName());
  return names;
}

class ObjFixture : public corvane_core_test::CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    ASSERT_TRUE(MakeCore(NConstants::kCheckRunMode).Init());
    qor::CoreHelper::CoreVars().gameplaymode = false;
    Calls().clear();
  }
  void TearDown() override {
    Calls().clear();
    CoreFixture::TearDown();
  }

  static void Line(int32_t line) { corvane_core_test::TestParserLine() = line; }
  static void Gameplay(bool on) { qor::CoreHelper::CoreVars().gameplaymode = on; }
  // The failed checks reported so far, by condition text.
  std::vector<std::string> FailedChecks() {
    std::vector<std::string> conditions;
    for (const std::string& message : _host->Messages()) {
      const std::string head = "FAILED CHECK: ";
      const size_t at = message.find(head);
      if (at == std::string::npos) continue;
      const size_t end = message.find(" \n", at);
      conditions.push_back(message.substr(at + head.size(), end - at - head.size()));
    }
    return conditions;
  }

  corvane_test::ConsoleLog _log;
};

}  // namespace obj_checks
