// CVarParserMgr: script variables and expression evaluation. This first form holds only what the engine core's start-up
// and close need; created by CoreMgr::InitManagers.
#pragma once

#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class CVarParserMgr : public CoreUtility::Singleton<CVarParserMgr> {
 public:
  CVarParserMgr() = default;
  virtual ~CVarParserMgr() = default;
};

}  // namespace qor
