// CFontMgr: the font pool and glyph textures. This first form holds only what the engine core's start-up and close
// need; created by CoreMgr::InitManagers.
#pragma once

#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class CFontMgr : public CoreUtility::Singleton<CFontMgr> {
 public:
  CFontMgr() = default;
  virtual ~CFontMgr() = default;
};

}  // namespace qor
