// CExternScriptMgr: the Lua bridge. This first form holds only what the engine core's start-up and close need;
// created by CoreMgr::InitManagers.
#pragma once

#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class CExternScriptMgr : public CoreUtility::Singleton<CExternScriptMgr> {
 public:
  CExternScriptMgr() = default;
  virtual ~CExternScriptMgr() = default;
};

}  // namespace qor
