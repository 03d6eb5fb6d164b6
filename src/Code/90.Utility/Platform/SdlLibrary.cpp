// SDL's functions looked up when the player starts.
#include "90.Utility/Platform/SdlLibrary.h"

namespace qor {

// SDL and its forty-odd libraries call few of their imports in a start: each is bound at its first call, as when SDL
// was linked, rather than all of them as it opens.
const SdlFunctions& Sdl() {
  return LateFunctions<SdlFunctions>(CORVANE_SDL2_SONAME, "the window cannot be made",
                                     LateLibrary::Binding::at_first_call);
}

}  // namespace qor
