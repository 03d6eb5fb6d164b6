// The check program's own vorbis_info_init and vorbis_info_clear: they stand before libvorbis's (the program's
// symbols come first when the sound library calls them), note the description, and call the library's.
#include "Utilities/VorbisDescriptions.h"

#include <dlfcn.h>
#include <vorbis/codec.h>

#include <mutex>
#include <unordered_set>

namespace {

struct Descriptions {
  std::mutex mutex;
  std::unordered_set<const vorbis_info*> open;
  size_t started = 0;
};

Descriptions& Noted() {
  static Descriptions descriptions;
  return descriptions;
}

template <class Function>
Function* LibraryCall(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" void vorbis_info_init(vorbis_info* vi) {
  static auto* const library = LibraryCall<void(vorbis_info*)>("vorbis_info_init");
  library(vi);
  Descriptions& noted = Noted();
  const std::lock_guard lock(noted.mutex);
  noted.open.insert(vi);
  ++noted.started;
}

extern "C" void vorbis_info_clear(vorbis_info* vi) {
  static auto* const library = LibraryCall<void(vorbis_info*)>("vorbis_info_clear");
  library(vi);
  Descriptions& noted = Noted();
  const std::lock_guard lock(noted.mutex);
  noted.open.erase(vi);
}

namespace corvane_test::VorbisDescriptions {

size_t Started() {
  Descriptions& noted = Noted();
  const std::lock_guard lock(noted.mutex);
  return noted.started;
}

size_t Open() {
  Descriptions& noted = Noted();
  const std::lock_guard lock(noted.mutex);
  return noted.open.size();
}

}  // namespace corvane_test::VorbisDescriptions
