// ThreadStarts: pthread_create as the process's libraries find it, counting what the system refuses; see
// ThreadStarts.h.
#include "SDL/ThreadStarts.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<uint64_t> s_refused{0};

}  // namespace

namespace CoreApp::ThreadStarts {

uint64_t Refused() { return s_refused.load(std::memory_order_relaxed); }

const char* RefusedLine() {
  return "the system let no more threads be made (is the number of processes limited, ulimit -u?), exiting "
         "application.";
}

}  // namespace CoreApp::ThreadStarts

// The sanitizers' runtimes stand in this place themselves.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The player's own definition comes first for every library it loads, the driver's included (the executable exports
// it); the next one (the C library's, or a preloaded one's) makes the thread.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*run)(void*),
                              void* argument) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  const int result = next != nullptr ? next(thread, attributes, run, argument) : EAGAIN;
  if (result != 0) s_refused.fetch_add(1, std::memory_order_relaxed);
  return result;
}
#endif
