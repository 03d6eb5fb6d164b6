// PreparedMovies: movie decoders opened ahead on the loading thread, each with the stream of the file it reads,
// until the movie that plays that file takes its decoder. Owned by CBufferMgr; filled by the movie commands' fetch
// on a loading worker, emptied by VideoBuffer::openFromStream on the main thread. Safe on any thread.
#pragma once

#include "81.Components/Buffers/PreparedByStream.h"
#include "Common.h"

namespace qor {

class MpegDecoder;

class PreparedMovies : public PreparedByStream<MpegDecoder> {
 public:
  // Opens a decoder over the cached stream of `path` and keeps it, or keeps that it cannot be opened (a null
  // decoder); nothing when the stream is not cached or already has one.
  void Prepare(const tstring& path);
};

extern template class PreparedByStream<MpegDecoder>;

}  // namespace qor
