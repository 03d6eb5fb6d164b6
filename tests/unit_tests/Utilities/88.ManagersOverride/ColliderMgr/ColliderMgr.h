// qortests::CColliderMgr: the check program's collider manager; collision commands are recorded in
// `_collision_cmds` instead of being run. Installed by ObjCreationFixture.
#pragma once

#include <vector>

#include "80.Obj/00/StateObj.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/ColliderMgr/ColliderMgr.h"
#include "89.Misc/SafeFormat.h"
#include "Common.h"

namespace qortests {

class CColliderMgr : public qor::CColliderMgr {
 public:
  CColliderMgr() = default;
  ~CColliderMgr() override { _collision_cmds.clear(); }

  // The command formatted with the two quoted names alone; also run as the engine runs it while run_commands is set.
  void ExecuteCollisionCommand(const tstring& command, const qor::ParserBinding& binding, const tstring& lhs_name,
                               const tstring& rhs_name, const CoreMath::Vector3& lhs_position,
                               const CoreMath::Vector3& rhs_position, const CoreMath::Vector3& overlap) override {
    _collision_cmds.push_back(SafeFormat(command, L"\"" + lhs_name + L"\"", L"\"" + rhs_name + L"\""));
    if (run_commands)
      qor::CColliderMgr::ExecuteCollisionCommand(command, binding, lhs_name, rhs_name, lhs_position, rhs_position,
                                                 overlap);
  }
  bool run_commands = false;

  // Changes the overlap of this frame's pair `index`, as a faulty sweep would, for the checking mode to find when a
  // later frame takes the pair again.
  void AlterFoundPair(size_t index) { _pairs.at(index).overlap_x += 1; }

  // Changes what the last detection's info `index` says the collider accepts, leaving the collider data it was read
  // from as it was: a record that no longer holds what its stamps say.
  void SpoilLastInfo(size_t index) {
    ColliderInfo& info = LastInfos().at(index);
    info.accept_collision_type = info.accept_collision_type == qor::JudgeCollisionType::none
                                     ? qor::JudgeCollisionType::tile_overlap
                                     : qor::JudgeCollisionType::none;
  }

  using qor::CColliderMgr::GeometryShortcut;
  // Reads the collider of `obj` as detection reads it under its transform's world matrix asked for once, moves the
  // rect `shift` units along x (as a faulty shortcut would) and hands it to the checking mode's comparison with
  // the collider read plainly, as had by `shortcut`.
  void CheckShortcutGeometry(qor::NObj& obj, GeometryShortcut shortcut, int32_t shift) {
    qor::NState_Abstract& state = obj.ChangeAbstractStateInPlace();
    const qor::CCollider& collider = *state.FindComponent<qor::CCollider>();
    ColliderInfo info;
    info.name = &obj.GetName();
    info.transform = state.FindComponent<qor::CTransform>();
    MakeColliderGeometry(state, collider, info.transform, &info.transform->GetTransformWorld(), info);
    info.rect.x += shift;
    CheckGeometryReadPlainly(state, collider, info, shortcut);
  }

  // The collision commands in the order they were issued; scenarios empty it between their steps.
  std::vector<tstring> _collision_cmds;
};

}  // namespace qortests
