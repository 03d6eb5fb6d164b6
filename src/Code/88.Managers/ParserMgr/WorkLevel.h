// WorkLevel: scratch buffers for one level of nesting of a line's work (a line may run a line of its own kind),
// taken from a pool kept per thread and per kind of work, so that the buffers stay from line to line.
#pragma once

#include <cstddef>
#include <deque>

namespace ParseHandler {

// While alive, the `Work` of this level of nesting; the level is left when it is destroyed.
template <class Work>
class WorkLevel {
 public:
  WorkLevel() {
    if (depth == pool.size()) pool.emplace_back();
    _work = &pool[depth++];
  }
  ~WorkLevel() { --depth; }
  WorkLevel(const WorkLevel&) = delete;
  WorkLevel& operator=(const WorkLevel&) = delete;
  Work& work() const { return *_work; }
  // How many levels of this work run now on this thread (0: none).
  static size_t Depth() { return depth; }

 private:
  // A deque keeps each level's address as deeper levels are added.
  static inline thread_local std::deque<Work> pool;
  static inline thread_local size_t depth = 0;
  Work* _work;
};

}  // namespace ParseHandler
