// The picture library's functions looked up when the first picture needs them.
#include "88.Managers/ResourceMgrs/TextureMgr/StbImageLibrary.h"

namespace qor {

const StbImageFunctions& StbImage() {
  return LateFunctions<StbImageFunctions>(CORVANE_STB_SONAME, "pictures cannot be read or written");
}

}  // namespace qor
