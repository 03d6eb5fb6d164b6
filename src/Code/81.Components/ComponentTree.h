// How a component reaches the same component of its owner's parent (the colour, play state and transform
// that children take over). Included by component sources only.
#pragma once

#include "80.Obj/00/StateObj.h"

namespace qor {

// The parent's component of class T, to read, when this component's owner runs, has a parent and the parent's
// current state holds a T; nullptr otherwise (also for a component in no container or without an owner object).
// Both states are read only: a colour or play state read while editing keeps the lines after the current one.
template <class T>
const T* ParentComponent(const CComponent& component) {
  if (!component.HasContainer()) return nullptr;
  const NObj* owner = component.GetContainer()->GetOwnerObj();
  if (owner == nullptr) return nullptr;
  const NObj* parent = owner->GetAbstractState().GetComponent<CNode>().GetParent();
  return parent ? parent->GetAbstractState().FindComponent<T>() : nullptr;
}

}  // namespace qor
