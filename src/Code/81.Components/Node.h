// CNode: an object's place in the scene tree (its parent and its children, in order), held by every object
// state, so that each per-line copy of a state has its own links. Walked by the passes, Destroy, look-ups
// and saves.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "81.Components/Component.h"

namespace qor {

class NObj;

class CNode final : public CComponent {
 public:
  uint8_t UsedPasses() const override { return PassesOverriddenBy<CNode>(); }
  using Children = std::vector<std::shared_ptr<NObj>>;

  // How many levels of objects below the top of a tree (the root's children are the first) a saved game holds and
  // loads again; a link that would make a tree deeper is refused.
  static constexpr int kMaxSavedLevels = 256;

  CNode() = default;
  CNode(const CNode&) = default;
  CNode& operator=(const CNode& other);
  // The list goes with the node: walks over it keep their own copy first.
  ~CNode() override;

  std::unique_ptr<CComponent> Clone() const override { return std::make_unique<CNode>(*this); }

  // Makes the object a child of this node's object, taking it from its old parent. Refuses (false, logged)
  // the object itself, a child named like the new parent, any ancestor of the new parent, and a child whose
  // subtree would then reach below kMaxSavedLevels.
  bool AddChild(const std::shared_ptr<NObj>& child);
  // The parent, only while this node's object runs; nullptr otherwise, when the node is in no container and
  // once the parent is gone.
  NObj* GetParent() const;
  // The parent link as stored, whatever the object's run state; nullptr once the parent is gone.
  NObj* GetStoredParent() const { return m_parent.Get(); }
  // The same, held for as long as the caller keeps it (for walks that read the parent's state on the way up).
  std::shared_ptr<NObj> LockStoredParent() const { return m_parent.Lock(); }
  // Read only: the list changes through the operations below, which keep walks over it safe.
  const Children& GetChildren() const { return m_children; }
  // Removes (and destroys) every child the predicate holds for; true when any went.
  bool RemoveChildrenIf(const std::function<bool(const std::shared_ptr<NObj>&)>& predicate);
  void RemoveAllChildren();
  // Clears the child's parent link and destroys it; the caller takes it off the list.
  void remove_child(const std::shared_ptr<NObj>& child);
  // Takes the last child off the list without destroying it; its parent link stays.
  std::shared_ptr<NObj> PopLastChild();

 private:
  // How many times each child stands in a long list, so that adding a child need not read the whole list. Built
  // on demand and kept in step while built. A copy takes the index along (the list is the same) and the original
  // builds it again if ever asked: a state copied for a new line is the one that changes from then on, and an index
  // kept by every line's copy would cost memory on each.
  class ChildIndex {
   public:
    ChildIndex() = default;
    ChildIndex(const ChildIndex& other) : m_counts(std::move(other.m_counts)), m_built(other.m_built) {
      other.m_counts.clear();
      other.m_built = false;
    }
    ChildIndex& operator=(const ChildIndex&) {
      Drop();
      return *this;
    }
    ~ChildIndex() = default;

    bool IsBuilt() const { return m_built; }
    void Build(const Children& children);
    bool Contains(const NObj* child) const { return m_counts.contains(child); }
    void Added(const NObj* child);
    void RemovedOne(const NObj* child);
    void RemovedAll(const NObj* child);
    void Drop();

   private:
    mutable std::unordered_map<const NObj*, uint32_t> m_counts;
    mutable bool m_built = false;
  };

  // Called before this node's list or its parent link changes.
  static void BeforeLinksChange();
  bool HasChild(const std::shared_ptr<NObj>& child);

  // The parent holds its children; a child's link does not keep the parent, which may go while something else
  // still holds the child (a camera following it, a tween, a loaded object). The object pointer is read only
  // while the weak reference says the parent lives; a parent not held by a shared pointer makes no link.
  class ParentLink {
   public:
    ParentLink() = default;
    explicit ParentLink(NObj* parent);
    NObj* Get() const { return m_owner.expired() ? nullptr : m_obj; }
    std::shared_ptr<NObj> Lock() const { return m_owner.lock(); }

   private:
    NObj* m_obj = nullptr;
    std::weak_ptr<NObj> m_owner;
  };

  ParentLink m_parent;
  Children m_children;
  ChildIndex m_index;
};

// A walk over a child list that the walked children may change (adding or removing siblings, replacing the
// parent's state): the list is read in place, and every walk in progress takes its own copy of the children it
// started with only when some child list is about to change or a node goes. So each child present at the start
// is visited and stays alive until the walk ends. Walks nest (main thread only).
class ChildWalk {
 public:
  explicit ChildWalk(const CNode::Children& children);
  ChildWalk(const ChildWalk&) = delete;
  ChildWalk& operator=(const ChildWalk&) = delete;
  ~ChildWalk();

  size_t size() const { return m_size; }
  NObj* operator[](size_t i) const { return m_items[i].get(); }

  // Gives every walk in progress its own copy of its children.
  static void KeepAllWalkedChildren();

 private:
  const std::shared_ptr<NObj>* m_items;
  size_t m_size;
  std::vector<std::shared_ptr<NObj>> m_kept;
  ChildWalk* m_outer;
};

}  // namespace qor
