// CTerrain's per-frame placement on the walk area and its (empty) save node "CTerrain".
#include "81.Components/Terrain/Terrain.h"

#include <pugixml.hpp>

#include "81.Components/Container.h"
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"

namespace qor {

void CTerrain::Update_Last() {
  if (!HasContainer() || !CPathfinderMgr::Exists()) return;
  NObj* owner = GetContainer()->GetOwnerObj();
  if (owner != nullptr) CPathfinderMgr::GetInstance().update_transform(*owner);
}

void CTerrain::SaveToData(pugi::xml_node components) const { components.append_child("CTerrain"); }

std::unique_ptr<CTerrain> CTerrain::CreateFromData(pugi::xml_node component_node) {
  if (!IsComponentNode(component_node, "CTerrain", __FILE__, __LINE__)) return nullptr;
  return std::make_unique<CTerrain>();
}

}  // namespace qor
