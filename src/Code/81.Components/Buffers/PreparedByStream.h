// PreparedByStream: what a loading worker made ahead from a cached stream (a model file's content, a movie's
// decoder), kept with that stream until the main thread's loader of the same stream takes it. A few at most: what
// nobody took goes, oldest first. Safe on any thread. The members are defined in PreparedByStream_impl.h, which
// only the source of each kind includes (with its explicit instantiation), so a kind's class may stay incomplete
// everywhere else.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

class NStream;

namespace qor {

template <class Made>
class PreparedByStream {
 public:
  PreparedByStream();
  ~PreparedByStream();
  PreparedByStream(const PreparedByStream&) = delete;
  PreparedByStream& operator=(const PreparedByStream&) = delete;

  // What was prepared for exactly this stream, handed over once (it may be null: a kind keeps that nothing could
  // be made). None when nothing was prepared for it.
  std::optional<std::unique_ptr<Made>> Take(const std::shared_ptr<NStream>& stream);
  std::size_t Count();
  void Clear();

 protected:
  // Whether something is kept for the stream already.
  bool Holds(const std::shared_ptr<NStream>& stream);
  // Keeps what was made for the stream, dropping the oldest beyond kMaxKept.
  void Keep(std::shared_ptr<NStream> stream, std::unique_ptr<Made> made);

 private:
  struct Entry {
    std::shared_ptr<NStream> stream;
    std::unique_ptr<Made> made;
  };
  // What nobody took (its command failed or never came back) goes, oldest first, beyond this many.
  static constexpr std::size_t kMaxKept = 4;

  std::mutex _mutex;
  std::deque<Entry> _entries;
};

}  // namespace qor
