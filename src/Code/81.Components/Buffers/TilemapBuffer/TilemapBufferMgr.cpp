// CTilemapBufferMgr's frame step: the pooled maps' animation clocks.
#include "81.Components/Buffers/TilemapBuffer/TilemapBufferMgr.h"

namespace qor {

void CTilemapBufferMgr::Update() {
  std::lock_guard lock(_pool_mutex);
  for (auto& [key, entry] : _pool) entry.resource->Update();
}

}  // namespace qor
