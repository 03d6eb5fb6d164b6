// The calling thread's stack bounds come from the threads library once per thread; each question after that
// compares an address.
#include "90.Utility/Platform/StackHeadroom.h"

#include <pthread.h>

#include <cstdint>
#include <limits>

namespace qor {

namespace {

// The lowest address of the calling thread's stack (stacks grow down here); 0 when it is not known.
uintptr_t StackLowEnd() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  void* address = nullptr;
  size_t size = 0;
  const bool known = pthread_attr_getstack(&attributes, &address, &size) == 0;
  pthread_attr_destroy(&attributes);
  return known ? reinterpret_cast<uintptr_t>(address) : 0;
}

}  // namespace

size_t StackHeadroom() {
  thread_local const uintptr_t low_end = StackLowEnd();
  if (low_end == 0) return std::numeric_limits<size_t>::max();
  volatile char marker = 0;
  const auto here = reinterpret_cast<uintptr_t>(&marker);
  return here > low_end ? static_cast<size_t>(here - low_end) : 0;
}

}  // namespace qor
