// CPickingMgr: the touch commands that touchable objects queue during the frame's object update, resolved once
// per update step by the current screen space's touch filter range (every request, or only the front-most).
// Created by CoreMgr::InitManagers; fed by CClickable, run by the core's frame after the object pass. With only the
// front-most let through it also gives the pointer itself to one object for the step, before the object pass: the
// press, the hold and the drag follow the same pick as the commands.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class NObj;

class CPickingMgr : public CoreUtility::Singleton<CPickingMgr> {
 public:
  struct PickRequest {
    // The requesting object's layer value at its centre; greater is drawn in front.
    float key = 0.0f;
    std::function<void()> callback;
    // The requesting object: between requests of objects, the one drawn in front is the one drawn last (by the
    // draw order's layer, then the order the entity pass draws equal layers in). A request without one (or whose
    // object is gone) is placed by its key alone.
    std::weak_ptr<NObj> obj;
  };

  CPickingMgr() = default;
  virtual ~CPickingMgr() = default;

  void AddPickRequest(PickRequest request);
  // Picks the pointer's owner for this update step, before the objects' update, when the current screen space lets
  // only the front-most through (range 1): the touchable object that holds a press it took, else, of those that
  // take input now with the pointer over them, the one drawn in front (as the commands are picked). No owner is
  // picked with another range, or when no object is under the pointer.
  void PickPointerOwner();
  // Until the step's Update: the pointer reaches the object, as it is the owner picked or none was picked.
  bool PointerReaches(const NObj& obj) const;
  // Runs the requests the filter range allows (0: all, in order; 1: the one drawn in front, the earliest of those
  // drawn at one place; any other value: none, logged), then empties the queue.
  void Update();

 private:
  std::vector<PickRequest> m_requests;
  bool m_pointer_owned = false;
  std::weak_ptr<NObj> m_pointer_owner;
  // The walk's list, kept from step to step.
  std::vector<NObj*> m_takers;
};

}  // namespace qor
