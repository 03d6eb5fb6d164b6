// CPickingMgr's queue and its resolution by the touch filter range.
#include "88.Managers/ObjMgr/PickingMgr.h"

#include <fmt/xchar.h>

#include <utility>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/LogMgr/LogMgr.h"

namespace qor {

namespace {
// The range set for the screen space on top; 0 when it has none.
int32_t CurrentFilterRange() {
  if (!CoreHelper::SysVars_Exists()) return 0;
  SysVars& vars = CoreHelper::SysVars();
  const SysVars::TouchFilterRangeStates& ranges = vars.touchFilterRange.getCurVal();
  const SysVars::ScreenSpaceStack& spaces = vars.screenSpaceStack.getCurVal();
  if (spaces.empty()) return 0;
  const auto found = ranges.find(spaces.back().name);
  return found == ranges.end() ? 0 : found->second.range;
}
}  // namespace

void CPickingMgr::AddPickRequest(PickRequest request) { m_requests.push_back(std::move(request)); }

void CPickingMgr::Update() {
  // Taken first, so that a callback that queues a request does not disturb the walk.
  std::vector<PickRequest> requests = std::move(m_requests);
  m_requests.clear();
  const int32_t range = CurrentFilterRange();
  if (range == 0) {
    for (const PickRequest& request : requests)
      if (request.callback) request.callback();
  } else if (range == 1) {
    const PickRequest* front = nullptr;
    for (const PickRequest& request : requests)
      if (front == nullptr || request.key > front->key) front = &request;
    if (front != nullptr && front->callback) front->callback();
  } else {
    LogOrConsole(kLogError, fmt::format(L"CPickingMgr. Invalid button filter range: {}", range));
  }
  // Requests never outlive the step, those queued by the callbacks included.
  m_requests.clear();
}

}  // namespace qor
