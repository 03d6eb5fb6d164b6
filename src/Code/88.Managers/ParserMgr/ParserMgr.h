// CParserMgr: the stack of script parsers. This first form holds only what the engine core's start-up and close need;
// created by CVNLayerMgr::Init.
#pragma once

#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class CParserMgr : public CoreUtility::Singleton<CParserMgr> {
 public:
  CParserMgr() = default;
  virtual ~CParserMgr() = default;
};

}  // namespace qor
