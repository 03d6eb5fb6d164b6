// LateLibrary: dlopen and dlsym, with the loader's own reason kept for the caller's log line.
#include "90.Utility/Platform/LateLibrary.h"

#include <dlfcn.h>

#include "90.Utility/Log/Log.h"

namespace qor {

LateLibrary::LateLibrary(const char* soname, Binding binding) : _soname(soname) {
  _handle = dlopen(soname, (binding == Binding::now ? RTLD_NOW : RTLD_LAZY) | RTLD_LOCAL);
  if (_handle == nullptr) {
    const char* error = dlerror();
    _problem = _soname + " did not open (" + (error != nullptr ? error : "unknown error") + ")";
  }
}

void* LateLibrary::Symbol(const char* name) {
  if (_handle == nullptr) return nullptr;
  void* const symbol = dlsym(_handle, name);
  if (symbol == nullptr && _problem.empty()) _problem = _soname + " lacks " + name;
  return symbol;
}

void LateLibrary::LogProblem(const char* unusable) const {
  LogOrConsole(kLogError, std::string(unusable) + ": " + _problem);
}

}  // namespace qor
