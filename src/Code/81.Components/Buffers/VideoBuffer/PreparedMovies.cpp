// Movie decoders opened ahead on the loading thread and handed to the movie that plays their file.
#include "81.Components/Buffers/VideoBuffer/PreparedMovies.h"

#include "81.Components/Buffers/PreparedByStream_impl.h"
#include "81.Components/Buffers/VideoBuffer/MpegDecoder.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"

namespace qor {

template class PreparedByStream<MpegDecoder>;

void PreparedMovies::Prepare(const tstring& path) {
  if (!CStreamLoadMgr::Exists()) return;
  std::shared_ptr<NStream> stream = CStreamLoadMgr::GetInstance().find_cached_stream(path);
  if (!stream) return;
  if (Holds(stream)) return;
  // The expensive part, outside the lock: the codec libraries on the first movie, the stream's headers and codecs.
  const std::string& bytes = stream->getData();
  std::unique_ptr<MpegDecoder> decoder =
      MpegDecoder::Create(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  Keep(std::move(stream), std::move(decoder));
}

}  // namespace qor
