// CObjMgr: the entity tables and the objects' update passes. This first form holds only what the engine core's
// start-up, frame steps and close need; created by CoreMgr::InitManagers.
#pragma once

#include <cstdint>

#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class CObjMgr : public CoreUtility::Singleton<CObjMgr> {
 public:
  CObjMgr() = default;
  virtual ~CObjMgr() = default;

  // The objects' passes of one frame.
  void Update_First() {}
  void Update() { ++update_calls; }
  void Update_Fixed() { ++update_fixed_calls; }
  void Update_Last() { ++update_last_calls; }
  // True when a destroyed object was removed from the tables.
  bool RemoveDead() { return false; }

  // How often the frame steps reached this first form.
  uint32_t update_calls = 0;
  uint32_t update_fixed_calls = 0;
  uint32_t update_last_calls = 0;
};

}  // namespace qor
