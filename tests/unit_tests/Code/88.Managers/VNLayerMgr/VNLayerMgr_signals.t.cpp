// The settings layer's system signals: the close signal of the player's window requests the close at the
// next tick when no script event takes it; other signals and other run modes change nothing.
#include <gtest/gtest.h>

#include "00.Core/CoreHelper.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"

namespace {

class VNLayerMgrSignalsTest : public testing::Test {
 protected:
  void SetUp() override {
    _saved_vars = qor::CoreHelper::CoreVars();
    qor::CVNLayerMgr::DestroyInstance();
    qor::CVNLayerMgr::CreateInstance();
  }
  void TearDown() override {
    qor::CVNLayerMgr::DestroyInstance();
    qor::CoreHelper::CoreVars() = _saved_vars;
  }

 private:
  qor::CoreVariables _saved_vars;
};

TEST_F(VNLayerMgrSignalsTest, CloseSignalRequestsCloseOnlyInThePlayer) {
  const struct {
    int32_t run_mode;
    uint32_t signal;
    bool close_requested;
  } cases[] = {{1, 1, true}, {2, 1, false}, {3, 1, false}, {1, 2, false}, {1, 0, false}};
  for (const auto& c : cases) {
    qor::CoreVariables& vars = qor::CoreHelper::CoreVars();
    vars.run_mode = c.run_mode;
    vars.close_requested = false;
    qor::CVNLayerMgr& layer = qor::CVNLayerMgr::GetInstance();
    layer.PushSystemSignal(c.signal);
    EXPECT_FALSE(vars.close_requested) << "a signal waits for the update";
    layer.ProcessSystemSignals();
    EXPECT_EQ(vars.close_requested, c.close_requested) << "run mode " << c.run_mode << ", signal " << c.signal;
    // The queue is empty afterwards: a second pass changes nothing.
    vars.close_requested = false;
    layer.ProcessSystemSignals();
    EXPECT_FALSE(vars.close_requested);
  }
}

}  // namespace
