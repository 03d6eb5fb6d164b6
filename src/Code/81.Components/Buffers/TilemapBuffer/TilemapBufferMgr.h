// CTilemapBufferMgr: the tile-map draw buffers. This first form holds only what the engine core's start-up and close
// need; created by CoreMgr::InitManagers.
#pragma once

#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class CTilemapBufferMgr : public CoreUtility::Singleton<CTilemapBufferMgr> {
 public:
  CTilemapBufferMgr() = default;
  virtual ~CTilemapBufferMgr() = default;
};

}  // namespace qor
