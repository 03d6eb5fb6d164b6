// FreeType's functions looked up in the library when the first font needs them.
#include "88.Managers/ResourceMgrs/FontMgr/FreeTypeLibrary.h"

#include "90.Utility/Platform/LateLibrary.h"

namespace qor {

const FreeTypeFunctions& FreeType() {
  return LateFunctions<FreeTypeFunctions>(CORVANE_FREETYPE_SONAME, "fonts cannot be drawn");
}

}  // namespace qor
