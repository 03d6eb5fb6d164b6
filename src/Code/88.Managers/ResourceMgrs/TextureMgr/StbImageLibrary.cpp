// The picture library's functions looked up when the first picture needs them.
#include "88.Managers/ResourceMgrs/TextureMgr/StbImageLibrary.h"

namespace qor {

const StbImageFunctions& StbImage() {
  static const StbImageFunctions& functions = []() -> const StbImageFunctions& {
    const StbImageFunctions& found =
        LateFunctions<StbImageFunctions>(CORVANE_STB_SONAME, "pictures cannot be read or written");
    // Set before any picture is written, once: every encode reads it (PNG filter 1, "sub").
    if (found.loaded) *found.stbi_write_force_png_filter = 1;
    return found;
  }();
  return functions;
}

}  // namespace qor
