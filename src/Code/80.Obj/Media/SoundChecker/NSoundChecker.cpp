// NSoundChecker's creation and its per-frame watch of the target's play position.
#include "80.Obj/Media/SoundChecker/NSoundChecker.h"

#include <fmt/xchar.h>

#include "00.Core/CoreHelper.h"
#include "80.Obj/Media/SoundTarget.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/Sound.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace qor {

sSoundChecker::sSoundChecker() { AddComponent<CTweenCtrl>(); }

std::shared_ptr<NSoundChecker> NSoundChecker::Create(const tstring& name, const tstring& target_name, float trigger_ms,
                                                     const tstring& command) {
  auto checker = std::make_shared<NSoundChecker>(name, target_name);
  const ObjSearchResult result = SearchSoundTarget(target_name);
  if (!result.is_valid_search || !result.foundEntity) {
    LogOrConsole(kLogError, fmt::format(L"could not find proper target: {}", target_name));
    return nullptr;
  }
  checker->_target = result.foundEntity;
  checker->_command_trigger_ms = trigger_ms;
  checker->_command = command;
  checker->_bound_parser = CParserMgr::BindingOfCurrentScript();
  return checker;
}

bool NSoundChecker::FindTarget() { return FindSoundTarget(_target, _target_name); }

void NSoundChecker::Update() {
  UpdateState();
  // A loaded checker whose sound did not come back with it has nothing to watch.
  if (!FindTarget()) {
    Destroy();
    return;
  }
  if (_target->GetRunState() != NRunState::running) Destroy();
  // A checker never fires while the game is being edited.
  if (!qor::LineTrackHelper::IsGameplayMode()) return;
  SoundPlayer* player = CurrentPlayerOf(*_target);
  if (player == nullptr || player->getPlayingOffsetMs() < _command_trigger_ms) return;
  // The line's expressions are read for the checker's script too.
  const int32_t parser_id = CParserMgr::ParserIdOfBinding(_bound_parser);
  tstring line = _command;
  if (CVarParserMgr::Exists()) {
    const CParserMgr::CurParserScope bound(parser_id);
    line = CVarParserMgr::GetInstance().ParseQorCmdLineFromToken(line);
  }
  ParseHandler::ParseCmdLineFromCallbackForParser(parser_id,
                                                  ParseHandler::ParseInfo::CreateForObj(GetName(), std::move(line)));
  Destroy();
}

}  // namespace qor
