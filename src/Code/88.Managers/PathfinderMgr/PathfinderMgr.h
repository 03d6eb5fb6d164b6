// CPathfinderMgr: the walk areas and path finding. This first form holds only what the engine core's start-up, frame
// steps and close need; created by CoreMgr::InitManagers.
#pragma once

#include "90.Utility/Singleton/Singleton.h"

namespace pugi {
class xml_node;
}  // namespace pugi

namespace qor {

class CPathfinderMgr : public CoreUtility::Singleton<CPathfinderMgr> {
 public:
  CPathfinderMgr() = default;
  virtual ~CPathfinderMgr() = default;
  void Update() {}

  // The `CPathfinderMgr` element of a save slot, and the walk area rebuilt from it.
  // TODO(walk area save data): the walk area is written and read back once it exists.
  bool SaveToData(pugi::xml_node parent) const;
  bool CreateFromData(pugi::xml_node parent);
};

}  // namespace qor
