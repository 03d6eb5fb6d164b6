// CCommandMgr: the table of script commands and their look-up. This first form holds only what the engine core's
// start-up and close need; created by CoreMgr::InitManagers.
#pragma once

#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class CCommandMgr : public CoreUtility::Singleton<CCommandMgr> {
 public:
  CCommandMgr() = default;
  virtual ~CCommandMgr() = default;
  // Builds the command table.
  bool Init() { return true; }
};

}  // namespace qor
