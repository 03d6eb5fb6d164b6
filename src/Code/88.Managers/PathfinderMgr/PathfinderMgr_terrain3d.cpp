// CPathfinderMgr's model walk areas: a model's vertex positions as the walk surface, and objects placed on it.
#include <fmt/xchar.h>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"

namespace qor {

// TODO(model walk areas): read the model's vertex positions and make it the walk area.
bool CPathfinderMgr::setWalkArea_Model(const tstring& name) {
  LogOrConsole(2, fmt::format(L"could not find obj: {} that can be a walkable area (model)", name));
  return false;
}

// TODO(model walk areas): place the object on the model's surface.
void CPathfinderMgr::update_transform(NObj& obj) { (void)obj; }

// TODO(model walk areas): read the vertex positions through the stream manager.
std::pair<CPathfinderMgr::VertexMap, bool> CPathfinderMgr::FetchModelPositions(const tstring& filepath_from_qor_root) {
  (void)filepath_from_qor_root;
  return {VertexMap{}, false};
}

}  // namespace qor
