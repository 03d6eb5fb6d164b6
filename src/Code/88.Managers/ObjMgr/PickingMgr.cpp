// CPickingMgr's queue and its resolution by the touch filter range.
#include "88.Managers/ObjMgr/PickingMgr.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/Obj.h"
#include "80.Obj/00/Root.h"
#include "80.Obj/00/StateObj.h"
#include "81.Components/Clickable/Clickable.h"
#include "81.Components/Node.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/SystemEntities.h"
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
// The running touchable objects below the node, as the object pass walks them: the first that holds a press, and
// those that take input now with the pointer over them.
void CollectPointerTakers(NObj& node, std::vector<NObj*>& takers, NObj*& holder) {
  if (node.GetRunState() != NRunState::running) return;
  const NState_Abstract& state = node.GetAbstractState();
  if (const CClickable* clickable = state.FindComponent<CClickable>()) {
    if (clickable->HoldsPress()) {
      if (holder == nullptr) holder = &node;
    } else if (clickable->TakesPointerNow()) {
      takers.push_back(&node);
    }
  }
  for (const std::shared_ptr<NObj>& child : state.GetComponent<CNode>().GetChildren())
    if (child) CollectPointerTakers(*child, takers, holder);
}

}  // namespace

void CPickingMgr::PickPointerOwner() {
  m_pointer_owned = false;
  m_pointer_owner.reset();
  if (CurrentFilterRange() != 1 || !CoreHelper::CoreExists() || CoreHelper::VNStateCount() == 0) return;
  Entities& entities = CoreHelper::Entities();
  m_takers.clear();
  NObj* holder = nullptr;
  const std::array<std::shared_ptr<NObj>, 2> trees = {entities.pRoot, SystemEntities::Backlog(entities)};
  for (const std::shared_ptr<NObj>& tree : trees)
    if (tree) CollectPointerTakers(*tree, m_takers, holder);
  NObj* owner = holder;
  if (owner == nullptr && !m_takers.empty()) {
    owner = m_takers.front();
    if (m_takers.size() > 1) {
      // Drawn last is drawn in front; of objects drawn at one place the one met first in the walk.
      const std::vector<size_t> places = CRenderMgr::DrawPlacesOf(m_takers);
      size_t front = 0;
      for (size_t i = 1; i < m_takers.size(); ++i)
        if (places[i] > places[front]) front = i;
      owner = m_takers[front];
    }
  }
  m_takers.clear();
  if (owner == nullptr) return;
  m_pointer_owned = true;
  m_pointer_owner = owner->weak_from_this();
}

bool CPickingMgr::PointerReaches(const NObj& obj) const {
  if (!m_pointer_owned) return true;
  const std::shared_ptr<NObj> owner = m_pointer_owner.lock();
  return owner == nullptr || owner.get() == &obj;
}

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
  // Requests never outlive the step, those queued by the callbacks included; nor does the pointer's owner.
  m_requests.clear();
  m_pointer_owned = false;
  m_pointer_owner.reset();
}

}  // namespace qor
