// Movie decoders opened ahead on the loading thread and handed to the movie that plays their file.
#include "81.Components/Buffers/VideoBuffer/PreparedMovies.h"

#include <algorithm>

#include "81.Components/Buffers/VideoBuffer/MpegDecoder.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"

namespace qor {

struct PreparedMovies::Entry {
  std::shared_ptr<NStream> stream;
  std::unique_ptr<MpegDecoder> decoder;
};

PreparedMovies::PreparedMovies() = default;
PreparedMovies::~PreparedMovies() = default;

void PreparedMovies::Prepare(const tstring& path) {
  if (!CStreamLoadMgr::Exists()) return;
  std::shared_ptr<NStream> stream = CStreamLoadMgr::GetInstance().find_cached_stream(path);
  if (!stream) return;
  {
    std::lock_guard lock(_mutex);
    if (std::any_of(_entries.begin(), _entries.end(), [&](const Entry& e) { return e.stream == stream; })) return;
  }
  // The expensive part, outside the lock: the codec libraries on the first movie, the stream's headers and codecs.
  const std::string& bytes = stream->getData();
  std::unique_ptr<MpegDecoder> decoder =
      MpegDecoder::Create(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::lock_guard lock(_mutex);
  _entries.push_back({std::move(stream), std::move(decoder)});
  while (_entries.size() > kMaxKept) _entries.pop_front();
}

std::optional<std::unique_ptr<MpegDecoder>> PreparedMovies::Take(const std::shared_ptr<NStream>& stream) {
  std::lock_guard lock(_mutex);
  const auto found = std::find_if(_entries.begin(), _entries.end(), [&](const Entry& e) { return e.stream == stream; });
  if (found == _entries.end()) return std::nullopt;
  std::unique_ptr<MpegDecoder> decoder = std::move(found->decoder);
  _entries.erase(found);
  return decoder;
}

std::size_t PreparedMovies::Count() {
  std::lock_guard lock(_mutex);
  return _entries.size();
}

void PreparedMovies::Clear() {
  std::deque<Entry> dropped;
  {
    std::lock_guard lock(_mutex);
    dropped.swap(_entries);
  }
}

}  // namespace qor
