// VNState: one snapshot of the running game (its system variables and fixed system entities) and the
// Entities record. CoreMgr keeps a stack of them; CoreHelper reaches the current one.
#pragma once

#include <memory>

namespace qor {

class SysVars;
class NRoot;
class NCursor;
class NCamera;
class NBacklog;
class NAxes;
class NGrid;

// The fixed system entities of a snapshot. A copy points to the same objects.
struct Entities {
  // Always the root; outside the check program the objects that exist so far are added by their owners.
  Entities();
  Entities(const Entities&) = default;
  Entities& operator=(const Entities&) = default;
  ~Entities();

  std::shared_ptr<NRoot> pRoot;
  std::shared_ptr<NCursor> pMouseCursor;
  std::shared_ptr<NCamera> pCamera;
  std::shared_ptr<NBacklog> pBacklog;
  std::shared_ptr<NAxes> pAxes;
  std::shared_ptr<NGrid> pGrid;
};

class VNState {
 public:
  // Default system variables and a new Entities record.
  VNState();
  // A snapshot copy (see the assignment).
  VNState(const VNState& other);
  // Duplicates the system variables with their histories, shares the objects and anchors the root's
  // tree, the camera and the backlog at the current line.
  VNState& operator=(const VNState& other);
  ~VNState();

  // First step of every update frame.
  void Update();

  std::shared_ptr<SysVars> sysvars;
  std::shared_ptr<Entities> entities;
};

}  // namespace qor
