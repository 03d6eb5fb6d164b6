// CComponent and the two components every object state starts with or the scene root needs: CNode (the
// parent/child tree) and CNonDestroyable (a marker that scripts cannot destroy the object). Held by states.
#pragma once

#include <memory>
#include <vector>

namespace qor {

class NObj;

class CComponent {
 public:
  virtual ~CComponent() = default;
  // An independent copy for a new per-line state.
  virtual std::unique_ptr<CComponent> Clone() const = 0;
  virtual void Update_First() {}
  virtual void Update_Last() {}
  virtual void Update_Fixed() {}
};

// The children hung under an object, in the order they were added.
class CNode : public CComponent {
 public:
  std::unique_ptr<CComponent> Clone() const override { return std::make_unique<CNode>(*this); }

  std::vector<std::shared_ptr<NObj>> children;
};

class CNonDestroyable : public CComponent {
 public:
  std::unique_ptr<CComponent> Clone() const override { return std::make_unique<CNonDestroyable>(*this); }
};

}  // namespace qor
