// CTerrain's per-frame placement on the walk area and its save node "CTerrain" (the height above the surface).
#include "81.Components/Terrain/Terrain.h"

#include <pugixml.hpp>

#include "81.Components/Container.h"
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

void CTerrain::Update_Last() {
  if (!HasContainer() || !CPathfinderMgr::Exists()) return;
  NObj* owner = GetContainer()->GetOwnerObj();
  if (owner != nullptr) CPathfinderMgr::GetInstance().update_transform(*owner);
}

void CTerrain::SaveToData(pugi::xml_node components) const {
  NHelperXML::SetSavedNumber(components.append_child("CTerrain").append_attribute("height_offset"), height_offset);
}

// An older save's empty element stands on the surface.
std::unique_ptr<CTerrain> CTerrain::CreateFromData(pugi::xml_node component_node) {
  if (!IsComponentNode(component_node, "CTerrain", __FILE__, __LINE__)) return nullptr;
  return std::make_unique<CTerrain>(NHelperXML::SavedFloat(component_node.attribute("height_offset"), 0.0f));
}

}  // namespace qor
