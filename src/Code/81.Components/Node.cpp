// CNode's links: adding and moving children (never into a cycle), the running-only parent and removal.
#include "81.Components/Node.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "80.Obj/00/StateObj.h"
#include "81.Components/Container.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace qor {

namespace {
CNode& PushedNodeOf(NObj& obj) { return obj.ChangeAbstractState(NStateGetMethod::PUSH).GetComponent<CNode>(); }

// A tree deeper than this is taken for a broken one.
constexpr int kMaxTreeDepth = 100000;

// From this length on a child list is looked up through its index rather than read through.
constexpr size_t kIndexedListLength = 32;

// True when `obj` is `start` or one of its ancestors, by the stored parent links of the current states.
bool IsSelfOrAncestor(const NObj* obj, NObj* start) {
  if (start == obj) return true;
  if (start == nullptr) return false;
  const CNode* start_node = start->GetAbstractState().FindComponent<CNode>();
  std::shared_ptr<NObj> cur = start_node ? start_node->LockStoredParent() : nullptr;
  for (int depth = 1; cur != nullptr; ++depth) {
    if (depth >= kMaxTreeDepth) return true;
    if (cur.get() == obj) return true;
    const CNode* node = cur->GetAbstractState().FindComponent<CNode>();
    cur = node ? node->LockStoredParent() : nullptr;
  }
  return false;
}

// How many levels `obj` lies below the top of its tree (0 for the top itself, 1 for the root's children), by the
// stored parent links of the current states; past the saved levels the count stops.
int LevelOf(NObj* obj) {
  int level = 0;
  const CNode* node = obj != nullptr ? obj->GetAbstractState().FindComponent<CNode>() : nullptr;
  for (std::shared_ptr<NObj> cur = node ? node->LockStoredParent() : nullptr; cur != nullptr;) {
    if (++level > CNode::kMaxSavedLevels) break;
    node = cur->GetAbstractState().FindComponent<CNode>();
    cur = node ? node->LockStoredParent() : nullptr;
  }
  return level;
}

// How many levels the object's subtree has (1 for an object without children), counted no further than `most`.
int LevelsOfSubtree(NObj& top, int most) {
  int levels = 0;
  std::vector<std::pair<NObj*, int>> pending{{&top, 1}};
  while (!pending.empty() && levels <= most) {
    const auto [obj, level] = pending.back();
    pending.pop_back();
    levels = std::max(levels, level);
    if (level > most) break;
    if (const CNode* node = obj->GetAbstractState().FindComponent<CNode>())
      for (const std::shared_ptr<NObj>& child : node->GetChildren())
        if (child) pending.emplace_back(child.get(), level + 1);
  }
  return levels;
}
}  // namespace

namespace {
// The innermost walk in progress (main thread only).
ChildWalk*& InnermostWalk() {
  static ChildWalk* innermost = nullptr;
  return innermost;
}
}  // namespace

ChildWalk::ChildWalk(const CNode::Children& children)
    : m_items(children.data()), m_size(children.size()), m_outer(InnermostWalk()) {
  InnermostWalk() = this;
}

ChildWalk::~ChildWalk() { InnermostWalk() = m_outer; }

void ChildWalk::KeepAllWalkedChildren() {
  for (ChildWalk* walk = InnermostWalk(); walk != nullptr; walk = walk->m_outer) {
    if (walk->m_size == 0 || walk->m_items == walk->m_kept.data()) continue;
    walk->m_kept.assign(walk->m_items, walk->m_items + walk->m_size);
    walk->m_items = walk->m_kept.data();
  }
}

CNode::ParentLink::ParentLink(NObj* parent) : m_obj(parent) {
  if (parent != nullptr) m_owner = parent->weak_from_this();
}

void CNode::ChildIndex::Build(const Children& children) {
  m_counts.clear();
  m_counts.reserve(children.size());
  for (const std::shared_ptr<NObj>& child : children) ++m_counts[child.get()];
  m_built = true;
}

void CNode::ChildIndex::Added(const NObj* child) {
  if (m_built) ++m_counts[child];
}

void CNode::ChildIndex::RemovedOne(const NObj* child) {
  if (!m_built) return;
  const auto found = m_counts.find(child);
  if (found != m_counts.end() && --found->second == 0) m_counts.erase(found);
}

void CNode::ChildIndex::RemovedAll(const NObj* child) {
  if (m_built) m_counts.erase(child);
}

void CNode::ChildIndex::Drop() {
  m_counts.clear();
  m_built = false;
}

bool CNode::HasChild(const std::shared_ptr<NObj>& child) {
  if (m_children.size() < kIndexedListLength)
    return std::find(m_children.begin(), m_children.end(), child) != m_children.end();
  if (!m_index.IsBuilt()) m_index.Build(m_children);
  return m_index.Contains(child.get());
}

void CNode::BeforeLinksChange() {
  ChildWalk::KeepAllWalkedChildren();
  LineTrackHelper::NoteChange();
}

CNode& CNode::operator=(const CNode& other) {
  if (this == &other) return *this;
  BeforeLinksChange();
  CComponent::operator=(other);
  m_parent = other.m_parent;
  m_children = other.m_children;
  m_index.Drop();
  return *this;
}

CNode::~CNode() { BeforeLinksChange(); }

bool CNode::AddChild(const std::shared_ptr<NObj>& child) {
  TECORE_CHECK(child);
  if (!child) return false;
  CNode& child_node = PushedNodeOf(*child);
  if (HasChild(child)) return true;

  NObj* self = HasContainer() ? GetContainer()->GetOwnerObj() : nullptr;
  const tstring& child_name = child->GetName();
  if (&child_node == this || (self != nullptr && child_name == self->GetName())) {
    LogOrConsole(kLogError, fmt::format(L"cannot make {0} a child of {0}.", child_name));
    return false;
  }
  if (IsSelfOrAncestor(child.get(), self)) {
    LogOrConsole(kLogError,
                 fmt::format(L"cannot make {} a child of {}: it is its ancestor.", child_name, self->GetName()));
    return false;
  }
  // What a save writes is read back by its load: no object goes deeper than a saved game holds.
  if (LevelOf(self) + LevelsOfSubtree(*child, kMaxSavedLevels + 1) > kMaxSavedLevels) {
    LogOrConsole(kLogError, fmt::format(L"cannot make {} a child of {}: the tree would be deeper than {} levels, more "
                                        L"than a saved game holds",
                                        child_name, self != nullptr ? self->GetName() : tstring(), kMaxSavedLevels));
    return false;
  }

  BeforeLinksChange();
  if (const std::shared_ptr<NObj> old_parent = child_node.m_parent.Lock()) {
    CNode& old_node = PushedNodeOf(*old_parent);
    // A popped child keeps its link: its old list need not be read when its index says the child is not there.
    if (!old_node.m_index.IsBuilt() || old_node.m_index.Contains(child.get())) {
      std::erase(old_node.m_children, child);
      old_node.m_index.RemovedAll(child.get());
    }
  }
  child_node.m_parent = ParentLink(self);
  m_children.push_back(child);
  m_index.Added(child.get());
  return true;
}

NObj* CNode::GetParent() const {
  if (!HasContainer()) return nullptr;
  NObj* obj = GetContainer()->GetOwnerObj();
  TECORE_CHECK(obj);
  if (!obj) return nullptr;
  return obj->GetRunState() == NRunState::running ? m_parent.Get() : nullptr;
}

void CNode::remove_child(const std::shared_ptr<NObj>& child) {
  TECORE_CHECK(child);
  if (!child) return;
  CNode& child_node = PushedNodeOf(*child);
  BeforeLinksChange();
  child_node.m_parent = ParentLink();
  child->Destroy();
}

bool CNode::RemoveChildrenIf(const std::function<bool(const std::shared_ptr<NObj>&)>& predicate) {
  // The list (and every cached link) stays as it is until a child is to go.
  size_t first = 0;
  while (first < m_children.size() && !(m_children[first] && predicate(m_children[first]))) ++first;
  if (first == m_children.size()) return false;

  BeforeLinksChange();
  m_index.Drop();
  Children kept;
  kept.reserve(m_children.size());
  // The list is taken first: destroying a child may read this node's state.
  Children walked = std::move(m_children);
  m_children.clear();
  for (size_t i = 0; i < walked.size(); ++i) {
    std::shared_ptr<NObj>& child = walked[i];
    if (i == first || (i > first && child && predicate(child)))
      remove_child(child);
    else
      kept.push_back(std::move(child));
  }
  // Children appended meanwhile stay after the kept ones.
  BeforeLinksChange();
  kept.insert(kept.end(), m_children.begin(), m_children.end());
  m_children = std::move(kept);
  m_index.Drop();
  return true;
}

void CNode::RemoveAllChildren() {
  BeforeLinksChange();
  Children walked = std::move(m_children);
  m_children.clear();
  m_index.Drop();
  for (const std::shared_ptr<NObj>& child : walked)
    if (child) remove_child(child);
}

std::shared_ptr<NObj> CNode::PopLastChild() {
  if (m_children.empty()) return nullptr;
  BeforeLinksChange();
  std::shared_ptr<NObj> last = std::move(m_children.back());
  m_children.pop_back();
  m_index.RemovedOne(last.get());
  return last;
}

}  // namespace qor
