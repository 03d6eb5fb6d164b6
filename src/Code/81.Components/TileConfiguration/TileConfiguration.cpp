// CTileConfiguration's command after movement and the end of a tile move.
#include "81.Components/TileConfiguration/TileConfiguration.h"

#include "80.Obj/00/Obj.h"
#include "81.Components/Container.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"

namespace qor {

void CTileConfiguration::ExecuteCommandAfterMovement() {
  if (command_after_movement.empty()) return;
  CComponentContainer* container = HasContainer() ? GetContainer() : nullptr;
  NObj* owner = container ? container->GetOwnerObj() : nullptr;
  TECORE_CHECK(container && owner);
  if (!owner) return;
  ParseHandler::ParseCmdLineFromCallback(
      ParseHandler::ParseInfo::CreateForObj(owner->GetName(), command_after_movement));
}

void CTileConfiguration::FinishTileMove() {
  if (!destination_route.empty()) {
    current_tile_x_y = destination_route.back();
    destination_route.clear();
  }
  ExecuteCommandAfterMovement();
}

}  // namespace qor
