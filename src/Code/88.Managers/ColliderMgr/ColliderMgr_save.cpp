// CColliderMgr's element of a save slot.
#include <pugixml.hpp>

#include "88.Managers/ColliderMgr/ColliderMgr.h"

namespace qor {

bool CColliderMgr::SaveToData(pugi::xml_node parent) const {
  parent.append_child("CColliderMgr");
  return true;
}

bool CColliderMgr::CreateFromData(pugi::xml_node parent) { return static_cast<bool>(parent.child("CColliderMgr")); }

}  // namespace qor
