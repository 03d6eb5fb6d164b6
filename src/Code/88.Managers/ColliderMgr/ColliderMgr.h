// CColliderMgr: the collision checks. This first form holds only what the engine core's start-up, frame steps and close
// need; created by CoreMgr::InitManagers.
#pragma once

#include <cstdint>

#include "90.Utility/Singleton/Singleton.h"

namespace pugi {
class xml_node;
}  // namespace pugi

namespace qor {

class CColliderMgr : public CoreUtility::Singleton<CColliderMgr> {
 public:
  CColliderMgr() = default;
  virtual ~CColliderMgr() = default;

  // The collision checks' passes of one frame.
  void Update_First() {}
  void Update() {}
  void Update_Fixed() { ++update_fixed_calls; }

  // The `CColliderMgr` element of a save slot, and the checks rebuilt from it.
  // TODO(collision save data): the collision checks and groups are written and read back once they exist.
  bool SaveToData(pugi::xml_node parent) const;
  bool CreateFromData(pugi::xml_node parent);

  // How often the frame steps reached this first form.
  uint32_t update_fixed_calls = 0;
};

}  // namespace qor
