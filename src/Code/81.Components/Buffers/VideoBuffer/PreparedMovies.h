// PreparedMovies: movie decoders opened ahead on the loading thread, each with the stream of the file it reads,
// until the movie that plays that file takes its decoder. Owned by CBufferMgr; filled by the movie commands' fetch
// on a loading worker, emptied by VideoBuffer::openFromStream on the main thread. Safe on any thread.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "Common.h"

class NStream;

namespace qor {

class MpegDecoder;

class PreparedMovies {
 public:
  PreparedMovies();
  ~PreparedMovies();
  PreparedMovies(const PreparedMovies&) = delete;
  PreparedMovies& operator=(const PreparedMovies&) = delete;

  // Opens a decoder over the cached stream of `path` and keeps it, or keeps that it cannot be opened; nothing when
  // the stream is not cached or already has one.
  void Prepare(const tstring& path);
  // What was prepared for exactly this stream, handed over once: the decoder, or null when the stream could not be
  // opened. None when nothing was prepared for it.
  std::optional<std::unique_ptr<MpegDecoder>> Take(const std::shared_ptr<NStream>& stream);
  std::size_t Count();
  void Clear();

 private:
  struct Entry;
  // Decoders nobody took (their command failed or never came back) go, oldest first, beyond this many.
  static constexpr std::size_t kMaxKept = 4;

  std::mutex _mutex;
  std::deque<Entry> _entries;
};

}  // namespace qor
