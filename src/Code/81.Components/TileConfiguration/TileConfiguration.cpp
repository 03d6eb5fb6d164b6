// CTileConfiguration's command after movement, the tiles a walk enters and the end of a tile move.
#include "81.Components/TileConfiguration/TileConfiguration.h"

#include <atomic>

#include "80.Obj/00/Obj.h"
#include "81.Components/Container.h"
#include "88.Managers/ColliderMgr/ColliderMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"

namespace qor {

namespace {
std::atomic<bool>& AnyTileConfigurationMade() {
  static std::atomic<bool> made{false};
  return made;
}
}  // namespace

CTileConfiguration::CTileConfiguration() { AnyTileConfigurationMade().store(true, std::memory_order_relaxed); }

bool CTileConfiguration::AnyMade() { return AnyTileConfigurationMade().load(std::memory_order_relaxed); }

void CTileConfiguration::SetAnyMadeForCheck(bool made) {
  AnyTileConfigurationMade().store(made, std::memory_order_relaxed);
}

void CTileConfiguration::ExecuteCommandAfterMovement() {
  if (command_after_movement.empty()) return;
  CComponentContainer* container = HasContainer() ? GetContainer() : nullptr;
  NObj* owner = container ? container->GetOwnerObj() : nullptr;
  TECORE_CHECK(container && owner);
  if (!owner) return;
  ParseHandler::ParseCmdLineFromCallbackForBinding(
      command_after_movement_bound, ParseHandler::ParseInfo::CreateForObj(owner->GetName(), command_after_movement));
}

void CTileConfiguration::FinishTileMove() {
  // Every tile still on the route was walked over on the way to the last.
  while (!destination_route.empty()) {
    EnterTile(destination_route.front());
    destination_route.pop_front();
  }
  ExecuteCommandAfterMovement();
}

void CTileConfiguration::EnterTile(const CoreMath::Vector2<int>& tile) {
  current_tile_x_y = tile;
  if (!CColliderMgr::Exists()) return;
  // Only this frame's tiles are kept: the collider manager's passes of this frame look at them.
  const uint64_t frame = CColliderMgr::GetInstance().GetFrameNumber();
  if (tiles_passed_frame != frame) {
    tiles_passed.clear();
    tiles_passed_frame = frame;
  }
  tiles_passed.push_back(tile);
}

}  // namespace qor
