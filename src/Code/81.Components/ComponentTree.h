// How a component reaches the same component of its owner's parent (the colour, play state and transform
// that children take over). Included by component sources only.
#pragma once

#include "80.Obj/00/StateObj.h"

namespace qor {

// The parent's component of class T, when this component's owner runs, has a parent and the parent's current
// state holds a T; nullptr otherwise (also for a component in no container or without an owner object).
template <class T>
T* ParentComponent(const CComponent& component) {
  if (!component.HasContainer()) return nullptr;
  NObj* owner = component.GetContainer()->GetOwnerObj();
  if (owner == nullptr) return nullptr;
  NObj* parent = owner->ChangeAbstractStateInPlace().GetComponent<CNode>().GetParent();
  return parent ? parent->GetAbstractState().FindComponent<T>() : nullptr;
}

}  // namespace qor
