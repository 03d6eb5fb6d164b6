// qortests::CRenderMgr: the check program's render manager. Installed by ObjCreationFixture.
#pragma once

#include "88.Managers/RenderMgr/RenderMgr.h"

namespace qortests {

class CRenderMgr : public qor::CRenderMgr {
 public:
  CRenderMgr() = default;
  ~CRenderMgr() override = default;
};

}  // namespace qortests
