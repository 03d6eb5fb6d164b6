// CFontMgr: the font pool. Fonts are shared by their project path, loaded on first request and dropped when
// nothing but the pool holds them; created by CoreMgr::InitManagers, used by text boxes and glyph faces.
#pragma once

#include "88.Managers/ResourceMgrs/00/ResourceMgrAbstract.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"
#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class CFontMgr : public CoreUtility::Singleton<CFontMgr>, public CResourceMgrAbstract<CFontMgr, Font> {
 public:
  CFontMgr() = default;
  // Logs the pool's contents, then "[~CFontMgr] DESTRUCTION COMPLETE"; fonts held elsewhere outlive it.
  ~CFontMgr() override;
  // Fonts never count toward the resource-memory bound.
  uint64_t GetPoolMemorySize() const override { return 0; }
};

}  // namespace qor
