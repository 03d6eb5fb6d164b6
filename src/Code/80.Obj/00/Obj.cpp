// NObj's construction, base passes and shared state, and the depth-first anchoring of a tree's states.
#include "80.Obj/00/Obj.h"

#include "80.Obj/00/StateObj.h"

namespace qor {

NObj::NObj(NType ntype, const tstring& name) : _name(name), _ntype(ntype) { _runState.PushNewVal(NRunState::running); }

void NObj::Update() { _runState.DiscardFutureEntries(); }

NState_Abstract& NObj::GetAbstractState(NStateGetMethod) {
  static NState_Abstract shared_state;
  return shared_state;
}

void PushAbstractStateDFS(NObj& obj) {
  NState_Abstract& state = obj.GetAbstractState(NStateGetMethod::PUSH);
  const CNode* node = state.FindComponent<CNode>();
  if (node == nullptr) return;
  for (const std::shared_ptr<NObj>& child : node->children)
    if (child) PushAbstractStateDFS(*child);
}

}  // namespace qor
