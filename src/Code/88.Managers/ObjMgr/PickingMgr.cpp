// CPickingMgr's queue and its resolution by the touch filter range.
#include "88.Managers/ObjMgr/PickingMgr.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/Obj.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"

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

// The request drawn in front: what the player sees under the pointer takes the click. Between objects the draw
// order decides as the entity pass draws (layer, lower edge, tree order); a request without a live object is
// placed by its key. Of requests drawn at one place the earliest stays.
const CPickingMgr::PickRequest* FrontRequest(const std::vector<CPickingMgr::PickRequest>& requests) {
  if (requests.empty()) return nullptr;
  std::vector<std::shared_ptr<NObj>> objs;
  objs.reserve(requests.size());
  std::vector<NObj*> drawn;
  for (const CPickingMgr::PickRequest& request : requests) {
    objs.push_back(request.obj.lock());
    if (objs.back()) drawn.push_back(objs.back().get());
  }
  const std::vector<size_t> places = CRenderMgr::DrawPlacesOf(drawn);
  const auto place_of = [&](size_t i) -> std::optional<size_t> {
    if (!objs[i]) return std::nullopt;
    const auto at = std::find(drawn.begin(), drawn.end(), objs[i].get());
    return places[static_cast<size_t>(at - drawn.begin())];
  };
  size_t front = 0;
  for (size_t i = 1; i < requests.size(); ++i) {
    const std::optional<size_t> candidate = place_of(front);
    const std::optional<size_t> challenger = place_of(i);
    const bool in_front = candidate && challenger ? *challenger > *candidate : requests[i].key > requests[front].key;
    if (in_front) front = i;
  }
  return &requests[front];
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
    const PickRequest* front = FrontRequest(requests);
    if (front != nullptr && front->callback) front->callback();
  } else {
    LogOrConsole(kLogError, fmt::format(L"CPickingMgr. Invalid button filter range: {}", range));
  }
  // Requests never outlive the step, those queued by the callbacks included.
  m_requests.clear();
}

}  // namespace qor
