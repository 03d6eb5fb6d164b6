// NRoot: the scene root ("vn_root") under which every object that scripts create hangs; held by the game
// state's Entities record and walked by the object manager's passes.
#pragma once

#include "80.Obj/00/StateObj.h"

namespace qor {

// The root's state: the tree node and the marker that scripts cannot destroy it.
struct sRoot : NState_Abstract {
  sRoot() { AddComponent<CNonDestroyable>(); }
};

class NRoot : public StateObj<sRoot> {
 public:
  NRoot();
};

}  // namespace qor
