// CVNLayerMgr: the settings layer (settings, volume and text system variables, auto and skip reading).
// This first form holds only what the engine core's start-up needs; created by CoreMgr::InitManagers.
#pragma once

#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class CVNLayerMgr : public CoreUtility::Singleton<CVNLayerMgr> {
 public:
  CVNLayerMgr() = default;
  virtual ~CVNLayerMgr() = default;

  // Loads the settings and creates the parser manager; false when the engine cannot run with them.
  bool Init();
  // Once per update step: lets the parsers read on.
  void Update();

  // Whether the parsers read on in the update step.
  bool _update_enabled = true;
};

}  // namespace qor
