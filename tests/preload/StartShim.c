// A library the player checks preload into the built player to stand for a machine short of threads or a library
// that stops answering. CORVANE_SHIM_THREADS=N: thread starts after the first N are refused, as under a process
// limit (ulimit -u). CORVANE_SHIM_STALL=name[:N]: the Nth call (1 when not given) of that function (pthread_create,
// glClear, glGetIntegerv) never returns, as a driver waiting for a thread that never came; signals are still handled.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef unsigned int GLenum;
typedef unsigned int GLbitfield;
typedef int GLint;

static atomic_int s_thread_starts;

// Stalls the Nth call of the function named by CORVANE_SHIM_STALL.
static void MaybeStall(const char* name, atomic_int* calls) {
  const int call = atomic_fetch_add(calls, 1) + 1;
  const char* stall = getenv("CORVANE_SHIM_STALL");
  if (stall == NULL) return;
  const size_t length = strlen(name);
  if (strncmp(stall, name, length) != 0 || (stall[length] != '\0' && stall[length] != ':')) return;
  const int nth = stall[length] == ':' ? atoi(stall + length + 1) : 1;
  if (call != nth) return;
  for (;;) pause();
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*run)(void*), void* argument) {
  static atomic_int calls;
  MaybeStall("pthread_create", &calls);
  int (*next)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) = dlsym(RTLD_NEXT, "pthread_create");
  const char* allowed = getenv("CORVANE_SHIM_THREADS");
  if (allowed != NULL && atomic_fetch_add(&s_thread_starts, 1) >= atoi(allowed)) return EAGAIN;
  return next(thread, attributes, run, argument);
}

void glClear(GLbitfield mask) {
  static atomic_int calls;
  MaybeStall("glClear", &calls);
  void (*next)(GLbitfield) = dlsym(RTLD_NEXT, "glClear");
  next(mask);
}

void glGetIntegerv(GLenum name, GLint* data) {
  static atomic_int calls;
  MaybeStall("glGetIntegerv", &calls);
  void (*next)(GLenum, GLint*) = dlsym(RTLD_NEXT, "glGetIntegerv");
  next(name, data);
}
