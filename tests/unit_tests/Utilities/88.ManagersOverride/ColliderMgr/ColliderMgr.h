// qortests::CColliderMgr: the check program's collider manager; collision commands are recorded in
// `_collision_cmds` instead of being run. Installed by ObjCreationFixture.
#pragma once

#include <vector>

#include "88.Managers/ColliderMgr/ColliderMgr.h"
#include "89.Misc/SafeFormat.h"
#include "Common.h"

namespace qortests {

class CColliderMgr : public qor::CColliderMgr {
 public:
  CColliderMgr() = default;
  ~CColliderMgr() override { _collision_cmds.clear(); }

  // The command formatted with the two quoted names alone.
  void ExecuteCollisionCommand(const tstring& command, const tstring& lhs_name, const tstring& rhs_name,
                               const CoreMath::Vector3&, const CoreMath::Vector3&, const CoreMath::Vector3&) override {
    _collision_cmds.push_back(SafeFormat(command, L"\"" + lhs_name + L"\"", L"\"" + rhs_name + L"\""));
  }

  // Changes the overlap of this frame's pair `index`, as a faulty sweep would, for the checking mode to find when a
  // later frame takes the pair again.
  void AlterFoundPair(size_t index) { _pairs.at(index).overlap_x += 1; }

  // The collision commands in the order they were issued; scenarios empty it between their steps.
  std::vector<tstring> _collision_cmds;
};

}  // namespace qortests
