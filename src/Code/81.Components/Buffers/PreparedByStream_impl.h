// PreparedByStream's members; included by the source of each kind, which instantiates the template for its class.
#pragma once

#include <algorithm>

#include "81.Components/Buffers/PreparedByStream.h"

namespace qor {

template <class Made>
PreparedByStream<Made>::PreparedByStream() = default;

// Defined here rather than in the header because destroying the entries' unique_ptrs needs Made to
// be complete.
template <class Made>
PreparedByStream<Made>::~PreparedByStream() = default;

template <class Made>
std::optional<std::unique_ptr<Made>> PreparedByStream<Made>::Take(const std::shared_ptr<NStream>& stream) {
  std::lock_guard lock(_mutex);
  // Matches by pointer identity, so another stream object for the same path finds nothing.
  const auto found = std::find_if(_entries.begin(), _entries.end(), [&](const Entry& e) { return e.stream == stream; });
  if (found == _entries.end()) return std::nullopt;
  // Moved out first, since the erase destroys the entry and invalidates the iterator.
  std::unique_ptr<Made> made = std::move(found->made);
  _entries.erase(found);
  return made;
}

template <class Made>
std::size_t PreparedByStream<Made>::Count() {
  std::lock_guard lock(_mutex);
  return _entries.size();
}

template <class Made>
void PreparedByStream<Made>::Clear() {
  // Declared outside the locked block, so the swapped-out entries are destroyed after the mutex is
  // released.
  std::deque<Entry> dropped;
  {
    std::lock_guard lock(_mutex);
    dropped.swap(_entries);
  }
}

// An entry whose made is null counts too.
template <class Made>
bool PreparedByStream<Made>::Holds(const std::shared_ptr<NStream>& stream) {
  std::lock_guard lock(_mutex);
  return std::any_of(_entries.begin(), _entries.end(), [&](const Entry& e) { return e.stream == stream; });
}

template <class Made>
void PreparedByStream<Made>::Keep(std::shared_ptr<NStream> stream, std::unique_ptr<Made> made) {
  std::lock_guard lock(_mutex);
  // Appended at the back, so the front is the oldest: a fifth entry pushes out the first.
  _entries.push_back({std::move(stream), std::move(made)});
  while (_entries.size() > kMaxKept) _entries.pop_front();
}

}  // namespace qor
