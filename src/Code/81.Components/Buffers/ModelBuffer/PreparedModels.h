// PreparedModels: model files read ahead on the loading thread (the description parsed, the pictures decoded), each
// with the stream of the file it read, until the model that loads that file takes the result and builds its GL
// meshes and textures. Owned by CBufferMgr; filled by the model command's fetch on a loading worker, emptied by
// CModelBuffer::loadModelFromFile on the main thread. Safe on any thread.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "Common.h"

class NStream;

namespace qor {

struct ModelFileContent;

class PreparedModels {
 public:
  PreparedModels();
  ~PreparedModels();
  PreparedModels(const PreparedModels&) = delete;
  PreparedModels& operator=(const PreparedModels&) = delete;

  // Reads the model file of the cached stream of `path` and keeps what it read; nothing when the stream is not
  // cached, is no ".glb" file or already has its content here.
  void Prepare(const tstring& path);
  // What was read for exactly this stream, handed over once; none when nothing was prepared for it.
  std::optional<std::unique_ptr<ModelFileContent>> Take(const std::shared_ptr<NStream>& stream);
  std::size_t Count();
  void Clear();

 private:
  struct Entry;
  // Contents nobody took (their command failed or never came back) go, oldest first, beyond this many.
  static constexpr std::size_t kMaxKept = 4;

  std::mutex _mutex;
  std::deque<Entry> _entries;
};

}  // namespace qor
