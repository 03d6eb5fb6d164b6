// CTileConfiguration's save node "CTileConfiguration", with the script its command after movement runs for.
#include <cstring>
#include <pugixml.hpp>

#include "81.Components/TileConfiguration/TileConfiguration.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

// Writes the walk state under element and attribute names that CreateFromData looks up again, so a
// name changed here must change there too.
void CTileConfiguration::SaveToData(pugi::xml_node components) const {
  pugi::xml_node node = components.append_child("CTileConfiguration");
  pugi::xml_node route = node.append_child("destination_route");
  // Written front to back, so document order is walking order and the last entry is the tile where
  // FinishTileMove ends.
  for (const CoreMath::Vector2<int>& tile : destination_route) tile.SaveToData(route.append_child("node"));
  node.append_attribute("direction").set_value(direction);
  offset_from_tile_center.SaveToData(node.append_child("offset_from_tile_center"));
  current_tile_x_y.SaveToData(node.append_child("current_tile_x_y"));
  node.append_attribute("command_after_movement").set_value(NHelper::ws2s(command_after_movement).c_str());
  command_after_movement_bound.SaveToData(node);
}

std::unique_ptr<CTileConfiguration> CTileConfiguration::CreateFromData(pugi::xml_node component_node) {
  if (!IsComponentNode(component_node, "CTileConfiguration", __FILE__, __LINE__)) return nullptr;
  // The constructor also sets the flag behind AnyMade, even if a bad route entry then discards
  // this object.
  auto config = std::make_unique<CTileConfiguration>();
  // A missing route element gives an empty range, hence an empty route.
  for (const pugi::xml_node child : component_node.child("destination_route").children()) {
    if (std::strcmp(child.name(), "node") != 0) {
      TECORE_REPORT_FAILED("tstring(child.name()) == L\"node\"");
      return nullptr;
    }
    // A missing coordinate reads as 0: an entry with only x="3" becomes tile (3, 0).
    config->destination_route.push_back({child.attribute("x").as_int(0), child.attribute("y").as_int(0)});
  }
  // Taken as stored, without a check against the 0 to 4 of TileDirection.
  config->direction = component_node.attribute("direction").as_int(0);
  config->offset_from_tile_center.LoadFromData(component_node.child("offset_from_tile_center"));
  config->current_tile_x_y.LoadFromData(component_node.child("current_tile_x_y"));
  // A missing attribute yields an empty command, which ExecuteCommandAfterMovement skips.
  config->command_after_movement = NHelper::s2ws(component_node.attribute("command_after_movement").as_string());
  config->command_after_movement_bound = ParserBinding::FromData(component_node);
  return config;
}

}  // namespace qor
