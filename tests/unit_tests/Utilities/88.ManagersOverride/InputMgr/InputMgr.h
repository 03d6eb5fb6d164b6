// qortests::CInputMgr: the check program's input manager, installed by SysVarsFixture.
#pragma once

#include "88.Managers/InputMgr/InputMgr.h"

namespace qortests {

class CInputMgr : public qor::CInputMgr {
 public:
  CInputMgr() = default;
  ~CInputMgr() override = default;
};

}  // namespace qortests
