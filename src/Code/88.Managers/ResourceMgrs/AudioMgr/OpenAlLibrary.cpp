// OpenAL's functions looked up when sound is first used; functions that do nothing in their place without it.
#include "88.Managers/ResourceMgrs/AudioMgr/OpenAlLibrary.h"

namespace qor {

namespace {

template <class Function>
struct DoesNothing;
template <class Result, class... Arguments>
struct DoesNothing<Result (*)(Arguments...)> {
  static Result Call(Arguments...) { return Result(); }
};

#define CORVANE_OPENAL_DOES_NOTHING(name) functions.name = &DoesNothing<decltype(functions.name)>::Call;

OpenAlFunctions Open() {
  OpenAlFunctions functions = OpenLateFunctions<OpenAlFunctions>(CORVANE_OPENAL_SONAME, "sound cannot be played");
  if (!functions.loaded) {
    CORVANE_OPENAL_FUNCTIONS(CORVANE_OPENAL_DOES_NOTHING)
  }
  return functions;
}

#undef CORVANE_OPENAL_DOES_NOTHING

}  // namespace

const OpenAlFunctions& OpenAl() {
  static const OpenAlFunctions functions = Open();
  return functions;
}

}  // namespace qor
