// VNState's construction, snapshot copy and per-frame update, and the Entities record's construction.
#include "00.Core/VNState/VNState.h"

#include "00.Core/App/MyAppAbstract.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/Axes.h"
#include "80.Obj/00/Root.h"
#include "80.Obj/Camera/NCamera.h"
#include "80.Obj/Text/Backlog/Backlog.h"

namespace qor {

namespace {
using NConstants::kCheckRunMode;
}  // namespace

Entities::Entities() : pRoot(std::make_shared<NRoot>()) {
  // The check program's snapshots hold only the root.
  if (CoreHelper::App()._run_mode == kCheckRunMode) return;
  pBacklog = std::make_shared<NBacklog>();
  pAxes = std::make_shared<NAxes>();
  pGrid = std::make_shared<NGrid>();
}

// The root goes last: the other entities may hang in its tree.
Entities::~Entities() {
  pGrid.reset();
  pAxes.reset();
  pBacklog.reset();
  pCamera.reset();
  pMouseCursor.reset();
  pRoot.reset();
}

VNState::VNState() : sysvars(std::make_shared<SysVars>()), entities(std::make_shared<Entities>()) {}

VNState::VNState(const VNState& other) { *this = other; }

VNState::~VNState() = default;

VNState& VNState::operator=(const VNState& other) {
  if (this == &other) return *this;
  sysvars = std::make_shared<SysVars>(*other.sysvars);
  entities = std::make_shared<Entities>(*other.entities);
  // Shared objects record their state at this line, so that dropping later history restores it.
  if (entities->pRoot) PushAbstractStateDFS(*entities->pRoot);
  // The camera and the backlog alone, without their subtrees.
  if (entities->pCamera) entities->pCamera->ChangeAbstractState(NStateGetMethod::PUSH);
  if (entities->pBacklog) entities->pBacklog->ChangeAbstractState(NStateGetMethod::PUSH);
  return *this;
}

void VNState::Update() { sysvars->SyncSystemVars(); }

}  // namespace qor
