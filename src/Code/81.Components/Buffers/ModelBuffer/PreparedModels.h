// PreparedModels: model files read ahead on the loading thread (the description parsed, the pictures decoded), each
// with the stream of the file it read, until the model that loads that file takes the result and builds its GL
// meshes and textures. Owned by CBufferMgr; filled by the model command's fetch on a loading worker, emptied by
// CModelBuffer::loadModelFromFile on the main thread. Safe on any thread.
#pragma once

#include "81.Components/Buffers/PreparedByStream.h"
#include "Common.h"

namespace qor {

struct ModelFileContent;

class PreparedModels : public PreparedByStream<ModelFileContent> {
 public:
  // Reads the model file of the cached stream of `path` and keeps what it read; nothing when the stream is not
  // cached, is no ".glb" file or already has its content here.
  void Prepare(const tstring& path);
};

extern template class PreparedByStream<ModelFileContent>;

}  // namespace qor
