// CTerrain's per-frame placement on the walk area and its (empty) save node "CTerrain".
#include "81.Components/Terrain/Terrain.h"

#include <pugixml.hpp>

namespace qor {

// TODO(path finder): place the owner on the walk area with height_offset (CPathfinderMgr::update_transform)
// once the path finder holds walk areas.
void CTerrain::Update_Last() {}

void CTerrain::SaveToData(pugi::xml_node components) const { components.append_child("CTerrain"); }

std::unique_ptr<CTerrain> CTerrain::CreateFromData(pugi::xml_node component_node) {
  if (!IsComponentNode(component_node, "CTerrain", __FILE__, __LINE__)) return nullptr;
  return std::make_unique<CTerrain>();
}

}  // namespace qor
