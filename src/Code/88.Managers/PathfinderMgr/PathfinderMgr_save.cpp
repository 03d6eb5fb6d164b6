// CPathfinderMgr's element of a save slot.
#include <pugixml.hpp>

#include "88.Managers/PathfinderMgr/PathfinderMgr.h"

namespace qor {

bool CPathfinderMgr::SaveToData(pugi::xml_node parent) const {
  parent.append_child("CPathfinderMgr");
  return true;
}

bool CPathfinderMgr::CreateFromData(pugi::xml_node parent) { return static_cast<bool>(parent.child("CPathfinderMgr")); }

}  // namespace qor
