// CNode: an object's place in the scene tree (its parent and its children, in order), held by every object
// state, so that each per-line copy of a state has its own links. Walked by the passes, Destroy, look-ups
// and saves.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "81.Components/Component.h"

namespace qor {

class NObj;

class CNode final : public CComponent {
 public:
  uint8_t UsedPasses() const override { return PassesOverriddenBy<CNode>(); }
  using Children = std::vector<std::shared_ptr<NObj>>;

  std::unique_ptr<CComponent> Clone() const override { return std::make_unique<CNode>(*this); }

  // Makes the object a child of this node's object, taking it from its old parent. Refuses (false, logged)
  // the object itself, a child named like the new parent, and any ancestor of the new parent.
  bool AddChild(const std::shared_ptr<NObj>& child);
  // The parent, only while this node's object runs; nullptr otherwise and when the node is in no container.
  NObj* GetParent() const;
  // The parent link as stored, whatever the object's run state.
  NObj* GetStoredParent() const { return m_parent; }
  Children& GetChildren() { return m_children; }
  const Children& GetChildren() const { return m_children; }
  // Removes (and destroys) every child the predicate holds for; true when any went.
  bool RemoveChildrenIf(const std::function<bool(const std::shared_ptr<NObj>&)>& predicate);
  void RemoveAllChildren();
  // Clears the child's parent link and destroys it; the caller takes it off the list.
  void remove_child(const std::shared_ptr<NObj>& child);
  // Takes the last child off the list without destroying it; its parent link stays.
  std::shared_ptr<NObj> PopLastChild();

 private:
  NObj* m_parent = nullptr;
  Children m_children;
};

}  // namespace qor
