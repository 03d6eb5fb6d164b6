// The model walk-area commands: setWalkArea_Model makes a model the walk area, attachToWalkArea makes objects
// follow its surface.
#include <fmt/xchar.h>

#include <memory>

#include "80.Obj/00/StateObj.h"
#include "81.Components/Terrain/Terrain.h"
#include "81.Components/Transform/Transform.h"
#include "87.CmdHandlers/CmdHandlerMap.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"
#include "88.Managers/TweenMgr/TweenHelper.h"
#include "89.Misc/Helper.h"

namespace NCommands {

using namespace qor;

// model
CommandResult Execute_setWalkArea_Model(const ParseInfo& info) {
  return CPathfinderMgr::GetInstance().setWalkArea_Model(info.tokens[1]) ? CommandResult::success
                                                                         : CommandResult::failure_error_handled;
}

// targets [height]: each target gets a CTerrain placing its centre `height` above the surface (0 when the word
// is missing or not a number).
CommandResult Execute_attachToWalkArea(const ParseInfo& info) {
  TweenHelper::Tokens view(info.tokens);
  const TweenHelper::TweenTargets targets = TweenHelper::getTargetObjs(view);
  const size_t height_at = static_cast<size_t>(targets.last_token_index) + 1;
  const float height = height_at < view.size() && NHelper::checkStringIsNumber(view[height_at])
                           ? CommandHelper::FloatArg(view[height_at])
                           : 0.0f;
  for (const std::shared_ptr<NObj>& obj : targets.objs) {
    if (!obj->GetAbstractState().HasComponent<CTransform>()) {
      LogOrConsole(kLogError, fmt::format(L"cannot attach obj: '{}' to walkarea", obj->GetName()));
      continue;
    }
    obj->ChangeAbstractState(NStateGetMethod::PUSH).AddComponent<CTerrain>(height);
  }
  return CommandResult::success;
}

}  // namespace NCommands
