// qortests::CVNLayerMgr: the check program's settings layer; SetupNormalRead puts text reading back to
// normal and lets the current parser read. Installed by SysVarsFixture.
#pragma once

#include "88.Managers/VNLayerMgr/VNLayerMgr.h"

namespace qortests {

class CVNLayerMgr : public qor::CVNLayerMgr {
 public:
  CVNLayerMgr() = default;
  ~CVNLayerMgr() override = default;

  // A fresh variable table at the current line with the four text flags (range SYSTEM) off or 0 and
  // vn_sysAutoWait 0 (TEMP_LOCAL); the current parser reads on. Always true.
  bool SetupNormalRead();
};

}  // namespace qortests
