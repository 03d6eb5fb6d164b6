// The picking manager: requests queued by overlapping touchable objects at several layers, resolved by the
// current screen space's touch filter range.
#include "88.Managers/ObjMgr/PickingMgr.h"

#include <gtest/gtest.h>

#include "00.Core/VNState/SysVars.h"
#include "Code/88.Managers/ObjMgr/ObjMgrTestSupport.h"

namespace objmgr_checks {
namespace {

class PickingMgrTest : public ObjMgrFixture {
 protected:
  static qor::CPickingMgr& Picking() { return qor::CPickingMgr::GetInstance(); }
  static void SetRange(const tstring& screen_space, int32_t range) {
    qor::CoreHelper::SysVars().touchFilterRange.getCurValToModify()[screen_space].range = range;
  }
  // One request per (name, layer), in that order; each records its name when it runs.
  void Queue(const std::vector<std::pair<std::string, float>>& requests) {
    for (const auto& [name, layer] : requests)
      Picking().AddPickRequest({layer, [this, name = name] { ran.push_back(name); }, {}});
  }
  std::vector<std::string> ran;
};

TEST_F(PickingMgrTest, FilterModesOverOverlappingObjects) {
  struct Row {
    int32_t range;
    std::vector<std::pair<std::string, float>> requests;
    std::vector<std::string> ran;
    std::string logged;
  };
  const std::vector<Row> rows = {
      {0, {{"A", 1.0f}, {"B", 3.0f}, {"C", 2.0f}}, {"A", "B", "C"}, ""},
      {1, {{"A", 1.0f}, {"B", 3.0f}, {"C", 2.0f}}, {"B"}, ""},
      {1, {{"A", 2.0f}, {"B", 5.0f}, {"C", 5.0f}}, {"B"}, ""},
      {1, {{"A", -4.0f}, {"B", -9.0f}}, {"A"}, ""},
      {1, {}, {}, ""},
      {2, {{"A", 1.0f}, {"B", 3.0f}}, {}, "CPickingMgr. Invalid button filter range: 2"},
      {-1, {{"A", 1.0f}}, {}, "CPickingMgr. Invalid button filter range: -1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "range " << row.range << ", " << row.requests.size() << " requests");
    SetRange(L"vn_screen_space_main", row.range);
    ran.clear();
    Logged();
    Queue(row.requests);
    Picking().Update();
    EXPECT_EQ(ran, row.ran);
    const std::string log = Logged();
    if (row.logged.empty()) {
      EXPECT_EQ(log.find("CPickingMgr"), std::string::npos) << log;
    } else {
      EXPECT_NE(log.find(row.logged), std::string::npos) << log;
    }

    // The queue is empty afterwards, whether the requests ran or not.
    SetRange(L"vn_screen_space_main", 0);
    ran.clear();
    Picking().Update();
    EXPECT_TRUE(ran.empty());
  }
}

TEST_F(PickingMgrTest, TheScreenSpaceOnTopDecides) {
  // No entry for the current screen space: every request runs.
  SetRange(L"elsewhere", 1);
  Queue({{"A", 1.0f}, {"B", 2.0f}});
  Picking().Update();
  EXPECT_EQ(ran, (std::vector<std::string>{"A", "B"}));

  // A menu screen space on top with range 1 filters every request, whatever space its object belongs to.
  SetRange(L"menu", 1);
  qor::CoreHelper::SysVars().screenSpaceStack.getCurValToModify().push_back({L"menu", false});
  ran.clear();
  Queue({{"back", 1.0f}, {"menu_item", 7.0f}, {"front", 4.0f}});
  Picking().Update();
  EXPECT_EQ(ran, (std::vector<std::string>{"menu_item"}));
}

TEST_F(PickingMgrTest, RequestsNeverOutliveTheStep) {
  Picking().AddPickRequest({1.0f,
                            [this] {
                              ran.push_back("first");
                              Picking().AddPickRequest({1.0f, [this] { ran.push_back("second"); }, {}});
                            },
                            {}});
  Picking().Update();
  EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
  Picking().Update();
  EXPECT_EQ(ran, (std::vector<std::string>{"first"})) << "a request queued by a callback is dropped with the rest";
}

}  // namespace
}  // namespace objmgr_checks
