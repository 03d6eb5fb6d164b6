// Fence: a mark in the GL command stream that tells, without waiting and without sending anything on, whether the
// GPU has drawn everything sent before it. It is sent on once, when it is set. Main thread (the GL context's).
#pragma once

#include <memory>

namespace qor::GL {

class Fence {
 public:
  Fence();
  ~Fence();
  Fence(const Fence&) = delete;
  Fence& operator=(const Fence&) = delete;

  // Marks the work sent so far (the earlier mark is dropped) and sends it on.
  void Set();
  // Whether the GPU has drawn everything sent before the last mark; false before the first one.
  bool Passed();

 private:
  struct Gpu;
  std::unique_ptr<Gpu> _gpu;
};

}  // namespace qor::GL
