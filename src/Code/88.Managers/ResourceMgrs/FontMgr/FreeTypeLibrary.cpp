// FreeType's functions looked up in the library when the first font needs them.
#include "88.Managers/ResourceMgrs/FontMgr/FreeTypeLibrary.h"

#include <fmt/format.h>

#include "88.Managers/LogMgr/LogMgr.h"
#include "90.Utility/Platform/LateLibrary.h"

namespace qor {

const FreeTypeFunctions& FreeType() {
  static const FreeTypeFunctions functions = [] {
    FreeTypeFunctions found;
    LateLibrary library(CORVANE_FREETYPE_SONAME);
#define CORVANE_FREETYPE_FIND(name) library.Find(found.name, #name);
    CORVANE_FREETYPE_FUNCTIONS(CORVANE_FREETYPE_FIND)
#undef CORVANE_FREETYPE_FIND
    found.loaded = library.Complete();
    if (!found.loaded) LogOrConsole(kLogError, fmt::format("fonts cannot be drawn: {}", library.Problem()));
    return found;
  }();
  return functions;
}

}  // namespace qor
