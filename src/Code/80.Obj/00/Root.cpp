// NRoot's construction: a system object, running at every line.
#include "80.Obj/00/Root.h"

namespace qor {

NRoot::NRoot() : StateObj<sRoot>(NType::root, L"vn_root") { MakeSystemObject(); }

}  // namespace qor
