// NEmpty: the empty grouping object ("empty" command): a transform, colour and play state that the objects
// hung under it take over, and nothing drawn.
#pragma once

#include <memory>

#include "80.Obj/00/StateObj.h"

namespace qor {

struct sEmpty : NState_Abstract {
  sEmpty();
};

class NEmpty : public StateObj<sEmpty> {
 public:
  explicit NEmpty(const tstring& name) : StateObj<sEmpty>(NType::empty, name) {}
  static std::shared_ptr<NEmpty> Create(const tstring& name);
  // An empty object rebuilt from its save element; null (a failed check) when it cannot be.
  static std::shared_ptr<NEmpty> CreateFromData(pugi::xml_node obj_node);

  void Update() override { UpdateState(); }
};

}  // namespace qor
