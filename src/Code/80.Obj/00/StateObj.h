// NState_Abstract (an object's state: a component container that always holds a CNode) and StateObj<sX>, the
// object that keeps its whole state struct per script line. Used by every state object.
#pragma once

#include <cstdint>
#include <utility>

#include "80.Obj/00/Obj.h"
#include "81.Components/Container.h"
#include "81.Components/Node.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "90.Utility/LineTrackVar/LineTrackVar.h"

namespace qor {

class NState_Abstract : public CComponentContainer {
 public:
  NState_Abstract() { AddComponent<CNode>(); }
  explicit NState_Abstract(CComponentContainerOwner* owner) : CComponentContainer(owner) { AddComponent<CNode>(); }
  // The source's node is cloned with its other components.
  NState_Abstract(const NState_Abstract&) = default;
  NState_Abstract(NState_Abstract&&) noexcept = default;
  NState_Abstract& operator=(const NState_Abstract&) = default;
  NState_Abstract& operator=(NState_Abstract&&) noexcept = default;
  ~NState_Abstract() override = default;
};

// An object whose state is not kept per line: it holds one of its own with only a CNode, so that no two objects
// share a node. The backlog, the debug drawings and the variable placeholder.
class NPlainStateObj : public NObj {
 public:
  NPlainStateObj(NType ntype, const tstring& name) : NObj(ntype, name), _state(this) {}
  const NState_Abstract& GetAbstractState() const override { return _state; }
  NState_Abstract& ChangeAbstractState(NStateGetMethod) override { return _state; }

 private:
  NState_Abstract _state;
};

template <class sX>
class StateObj : public NObj {
 public:
  // The state starts as a default sX owned by this object, recorded at the creation line.
  StateObj(NType ntype, const tstring& name) : NObj(ntype, name), _states(MakeDefaultState(this)) {
    _states.DiscardFutureEntries();
    _states.PushNewVal();
  }

  // The state valid at the main parser's line, read only: the entries after that line (while editing) are kept
  // until a writer below or the object's pass drops them, so reading twice or in any order gives the same.
  const sX& GetState() const { return _states.ValueAtLine(); }
  // The state to change. PUSH (a script's change) gives the current line its own copy first; CURRENT (the
  // components' own passes: tweens, transforms, animations) drops the entries after the main parser's line while
  // editing, then hands out the newest in place, no entry made.
  sX& ChangeState(NStateGetMethod method) {
    if (method == NStateGetMethod::PUSH) return _states.getCurValToModify();
    _states.DiscardFutureEntries();
    return _states.ChangeNewestInPlace();
  }
  // ChangeState(CURRENT): the state valid now, changed where it is kept, for a frame pass that keeps the state in
  // step with what plays, not for a script's change.
  sX& ChangeStateInPlace() { return ChangeState(NStateGetMethod::CURRENT); }
  // The object's state to read, as GetState.
  const NState_Abstract& GetAbstractState() const override { return GetState(); }
  // The object's state to change, as ChangeState.
  NState_Abstract& ChangeAbstractState(NStateGetMethod method) override { return ChangeState(method); }

  void PrefetchState() const override {
    const char* bytes = reinterpret_cast<const char*>(_states.NewestValueHint());
    if (bytes == nullptr) return;
    // The state with its first components' entries.
    for (size_t offset = 0; offset < sizeof(sX) && offset < 512; offset += 64) __builtin_prefetch(bytes + offset);
  }
  void PrefetchComponents() const override {
    const sX* state = _states.NewestValueHint();
    if (state == nullptr) return;
    // The first two lines of each: most of what a pass reads of a component.
    for (const CComponentContainer::Entry& component : state->GetComponents()) {
      const char* bytes = reinterpret_cast<const char*>(component.component.get());
      __builtin_prefetch(bytes);
      __builtin_prefetch(bytes + 64);
    }
  }
  void Update_First() override { ChangeStateInPlace().Update_First(); }
  void Update_Last() override { ChangeStateInPlace().Update_Last(); }
  void Update_Fixed() override { ChangeStateInPlace().Update_Fixed(); }

  // The main pass of a state object: its components' first and main hooks, then the base Update. True when the
  // main script moved back past a recorded state.
  bool UpdateState() {
    const bool dropped = _states.DiscardFutureEntries();
    sX& state = ChangeStateInPlace();
    state.Update_First();
    state.Update();
    const NObj* owner = state.GetOwnerObj();
    TECORE_CHECK(owner == this);
    NObj::Update();
    return dropped;
  }

  // The line of the newest state entry after dropping later ones; -1 when there is none.
  int32_t GetStateCurLine() { return _states.getCurLine(); }

 protected:
  LineTrackVar<sX> _states;

 private:
  static sX MakeDefaultState(NObj* owner) {
    sX state;
    state.SetOwnerObj(owner);
    return state;
  }
};

}  // namespace qor
