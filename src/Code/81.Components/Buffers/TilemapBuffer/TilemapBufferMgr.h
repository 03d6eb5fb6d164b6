// CTilemapBufferMgr: the pool of tile-map buffers, one per map file, shared by every object that shows or walks on
// that map; advances the pooled maps' tile animations once per update frame. Created by CoreMgr::InitManagers
// after the font manager.
#pragma once

#include <memory>

#include "81.Components/Buffers/TilemapBuffer/TilemapBuffer.h"
#include "88.Managers/ResourceMgrs/00/ResourceMgrAbstract.h"
#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class CTilemapBufferMgr : public CResourceMgrAbstract<CTilemapBufferMgr, CTilemapBuffer>,
                          public CoreUtility::Singleton<CTilemapBufferMgr> {
 public:
  CTilemapBufferMgr() = default;
  ~CTilemapBufferMgr() override = default;

  // The tile animation clocks of every pooled map, drawn or not.
  void Update();
  // A map is pooled: its animation clocks move frame by frame.
  bool HasBuffers() const {
    std::lock_guard lock(_pool_mutex);
    return !_pool.empty();
  }
};

}  // namespace qor
