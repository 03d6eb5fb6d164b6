// SDL's functions looked up when the player starts.
#include "90.Utility/Platform/SdlLibrary.h"

namespace qor {

const SdlFunctions& Sdl() { return LateFunctions<SdlFunctions>(CORVANE_SDL2_SONAME, "the window cannot be made"); }

}  // namespace qor
