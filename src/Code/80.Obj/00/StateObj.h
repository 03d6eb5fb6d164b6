// NState_Abstract (an object's state: a container of at most one component per class, starting with a
// CNode) and StateObj<sX>, the object that keeps its whole state per script line. Used by every state object.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "80.Obj/00/Component.h"
#include "80.Obj/00/Obj.h"
#include "90.Utility/LineTrackVar/LineTrackVar.h"

namespace qor {

class NState_Abstract {
 public:
  NState_Abstract() { AddComponent<CNode>(); }
  virtual ~NState_Abstract() = default;
  NState_Abstract(const NState_Abstract& other) { CopyFrom(other); }
  NState_Abstract& operator=(const NState_Abstract& other) {
    if (this != &other) {
      _components.clear();
      CopyFrom(other);
    }
    return *this;
  }

  // Adds a component of class T unless one is held; returns the one held.
  template <class T>
  T& AddComponent() {
    if (T* held = FindComponent<T>()) return *held;
    auto component = std::make_unique<T>();
    T& added = *component;
    _components.push_back(std::move(component));
    return added;
  }
  template <class T>
  bool HasComponent() const {
    return FindComponent<T>() != nullptr;
  }
  // The component of class T, or nullptr.
  template <class T>
  T* FindComponent() const {
    for (const std::unique_ptr<CComponent>& component : _components)
      if (auto* typed = dynamic_cast<T*>(component.get())) return typed;
    return nullptr;
  }

  void Update_First() {
    for (const auto& component : _components) component->Update_First();
  }
  void Update_Last() {
    for (const auto& component : _components) component->Update_Last();
  }
  void Update_Fixed() {
    for (const auto& component : _components) component->Update_Fixed();
  }

 private:
  void CopyFrom(const NState_Abstract& other) {
    for (const std::unique_ptr<CComponent>& component : other._components) _components.push_back(component->Clone());
  }

  std::vector<std::unique_ptr<CComponent>> _components;
};

template <class sX>
class StateObj : public NObj {
 public:
  StateObj(NType ntype, const tstring& name) : NObj(ntype, name), _states(sX()) {}

  sX& GetState(NStateGetMethod method = NStateGetMethod::CURRENT) {
    if (method == NStateGetMethod::PUSH) return _states.getCurValToModify();
    // The passes work in place on the state valid now, as every reader of the current line does.
    return const_cast<sX&>(_states.getCurVal());
  }
  NState_Abstract& GetAbstractState(NStateGetMethod method = NStateGetMethod::CURRENT) override {
    return GetState(method);
  }

  void Update_First() override { GetState().Update_First(); }
  void Update_Last() override { GetState().Update_Last(); }
  void Update_Fixed() override { GetState().Update_Fixed(); }

 protected:
  LineTrackVar<sX> _states;
};

}  // namespace qor
