// Model files read ahead on the loading thread and handed to the model buffer that loads their file.
#include "81.Components/Buffers/ModelBuffer/PreparedModels.h"

#include <algorithm>

#include "81.Components/Buffers/ModelBuffer/ModelFileContent.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"

namespace qor {

struct PreparedModels::Entry {
  std::shared_ptr<NStream> stream;
  std::unique_ptr<ModelFileContent> content;
};

PreparedModels::PreparedModels() = default;
PreparedModels::~PreparedModels() = default;

void PreparedModels::Prepare(const tstring& path) {
  if (!CStreamLoadMgr::Exists()) return;
  std::shared_ptr<NStream> stream = CStreamLoadMgr::GetInstance().find_cached_stream(path);
  if (!stream || !stream->getFilepathFromQorRoot().ends_with(".glb")) return;
  {
    std::lock_guard lock(_mutex);
    if (std::any_of(_entries.begin(), _entries.end(), [&](const Entry& e) { return e.stream == stream; })) return;
  }
  // The expensive part, outside the lock: parsing the description and decoding the pictures.
  std::unique_ptr<ModelFileContent> content = ReadModelFile(*stream);
  std::lock_guard lock(_mutex);
  _entries.push_back({std::move(stream), std::move(content)});
  while (_entries.size() > kMaxKept) _entries.pop_front();
}

std::optional<std::unique_ptr<ModelFileContent>> PreparedModels::Take(const std::shared_ptr<NStream>& stream) {
  std::lock_guard lock(_mutex);
  const auto found = std::find_if(_entries.begin(), _entries.end(), [&](const Entry& e) { return e.stream == stream; });
  if (found == _entries.end()) return std::nullopt;
  std::unique_ptr<ModelFileContent> content = std::move(found->content);
  _entries.erase(found);
  return content;
}

std::size_t PreparedModels::Count() {
  std::lock_guard lock(_mutex);
  return _entries.size();
}

void PreparedModels::Clear() {
  std::deque<Entry> dropped;
  {
    std::lock_guard lock(_mutex);
    dropped.swap(_entries);
  }
}

}  // namespace qor
