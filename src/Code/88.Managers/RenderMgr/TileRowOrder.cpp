// CTileRowOrder: the draw order of the frame's tile walkers compared with their rows, and its log line.
#include "88.Managers/RenderMgr/TileRowOrder.h"

#include <fmt/xchar.h>

#include <algorithm>

#include "80.Obj/00/StateObj.h"
#include "81.Components/TileConfiguration/TileConfiguration.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"

namespace qor {

bool CTileRowOrder::CollectWalkers(const std::vector<NObj*>& objs) {
  _walkers.clear();
  // Before a walker's component was ever made no object is a walker, and the walk is left out; the frame checking
  // mode walks all the same and reports a walker it finds.
  const bool none_made = !CTileConfiguration::AnyMade();
  if (none_made && !CRenderMgr::check_unchanged_frames) return !_reported.empty();
  const auto obj_at = [&objs](size_t i) { return objs[i]; };
  for (size_t i = 0; i < objs.size(); ++i) {
    PrefetchObjectsAhead(obj_at, i, objs.size());
    if (objs[i]->GetAbstractState().HasComponent<CTileConfiguration>()) _walkers.push_back({objs[i], _walkers.size()});
  }
  if (none_made && !_walkers.empty())
    CRenderMgr::ReportFrameCheck(
        fmt::format("frame check: the frame's objects were not searched for tile walkers as none was ever made, but "
                    "searched {} were found",
                    _walkers.size()));
  return !_walkers.empty() || !_reported.empty();
}

void CTileRowOrder::Check(const RenderOrderLess& order) {
  // Among themselves the walkers keep the order the whole pass gives them: equal keys keep the tree order (sorted in
  // place, with no buffer to take each frame).
  std::sort(_walkers.begin(), _walkers.end(), [&order](const Walker& a, const Walker& b) {
    if (order(a.obj, b.obj)) return true;
    if (order(b.obj, a.obj)) return false;
    return a.place < b.place;
  });
  _found.clear();
  int previous_row = -1;
  NObj* previous = nullptr;
  for (const Walker& walker : _walkers) {
    NObj* obj = walker.obj;
    const int row = obj->GetAbstractState().GetComponent<CTileConfiguration>().GetCurrentTileXY().y;
    if (row < previous_row) _found.push_back({obj, previous, previous_row, row});
    previous_row = row;
    previous = obj;
  }
  for (const OutOfOrder& pair : _found) {
    if (std::find(_reported.begin(), _reported.end(), pair) != _reported.end()) continue;
    // The first walker has no previous one (a row below -1 still counts as out of order).
    LogOrConsole(kLogInfo,
                 fmt::format(L"previous_y: {} > new_y: {}. violator: {}. previous: {}", pair.previous_row, pair.row,
                             pair.violator->GetName(), pair.previous ? pair.previous->GetName() : tstring()));
  }
  _reported.swap(_found);
}

}  // namespace qor
