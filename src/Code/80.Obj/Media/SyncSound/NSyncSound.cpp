// NSyncSound's creation, loading, play-state link and the per-frame following of its target.
#include "80.Obj/Media/SyncSound/NSyncSound.h"

#include <fmt/xchar.h>

#include "00.Core/CoreHelper.h"
#include "80.Obj/Media/PlayableBinding.h"
#include "80.Obj/Media/SoundTarget.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/SoundPlayer/SoundPlayer.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "81.Components/Volume/Volume.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/AudioMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/Sound.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace qor {

// The target is only named here: Create fills it in at once, while a loaded object finds it in its
// first update.
NSyncSound::NSyncSound(const tstring& name, const tstring& target_name)
    : StateObj<sSyncSound>(NType::sound_sync, name), _target_name(target_name) {
  SetupPlayable();
}

std::shared_ptr<NSyncSound> NSyncSound::Create(const tstring& name, const tstring& path, const tstring& target_name,
                                               float volume) {
  auto sound = std::make_shared<NSyncSound>(name, target_name);
  // The target is looked up before the file is loaded, so a wrong name starts no playback.
  const ObjSearchResult result = SearchSoundTarget(target_name);
  if (!result.is_valid_search || !result.foundEntity) {
    LogOrConsole(kLogError, fmt::format(L"could not find proper target: {}", target_name));
    return nullptr;
  }
  sound->_target = result.foundEntity;
  // Loaded as looping, so the sound does not run out before its target; the target's state decides
  // when it stops. The path is used without a folder in front of it.
  if (!sound->loadSoundFromFile(NHelper::RemoveQuotes(path), true)) return nullptr;
  sound->ChangeState(NStateGetMethod::PUSH).GetComponent<CVolume>().val = volume;
  sound->DoUpdate();
  return sound;
}

SoundPlayer* NSyncSound::GetPlayer() { return CurrentPlayerOf(*this); }

void NSyncSound::SetPlayState(PlayState state) {
  ChangeState(NStateGetMethod::PUSH).GetComponent<CPlayable>().SetPlayState(state);
}

void NSyncSound::SetupPlayable() {
  BindPlayableToPlayer(
      ChangeStateInPlace().GetComponent<CPlayable>(), *this, [this] { return GetPlayer(); }, PlayState::stopped);
}

bool NSyncSound::loadSoundFromFile(const tstring& raw_path, bool repeat) {
  const tstring path = NHelper::ConvertToForwardSlashes(raw_path);
  sSyncSound& state = ChangeState(NStateGetMethod::PUSH);
  // The order matters: nothing is loaded unless the playable has stopped. Unlike NSound, a file
  // named "none" gets no special treatment.
  return StoppedForLoad(state) && StartSilentFromFile(state, path, repeat, StreamLifetime::temporary);
}

bool NSyncSound::FindTarget() { return FindSoundTarget(_target, _target_name); }

void NSyncSound::Update() {
  UpdateState();
  // A loaded sound whose target did not come back with it has nothing to follow.
  if (!FindTarget()) {
    Destroy();
    return;
  }
  if (_target->GetRunState() != NRunState::running) Destroy();
  SoundPlayer* own = GetPlayer();
  if (own == nullptr) return;
  // A target without a player (made from the file "none") counts as stopped.
  SoundPlayer* target = CurrentPlayerOf(*_target);
  const PlayState target_state = target != nullptr ? target->getPlayState() : PlayState::stopped;
  if (target_state != PlayState::playing) _offset_synced = false;
  // Set only when the two differ, so a steady target does not restart or stop this player in every
  // update.
  if (own->getPlayState() != target_state) ChangeStateInPlace().GetComponent<CPlayable>().SetPlayState(target_state);
  // The stopped state has been handed on by now; without a player there is no position or gain to
  // copy.
  if (target == nullptr) return;

  // While the target is paused or stopped the position follows it; once it plays, it is copied once.
  const float target_offset = target->getPlayingOffsetMs();
  // With the target paused at 1200 ms and this sound at 900, the position moves to 1200 and the
  // flag is set, but the next update clears it again while the target is not playing. Once the
  // target plays, the flag stays set after the first copy, so later drift is left alone and
  // playback is not interrupted by repeated jumps.
  if (!_offset_synced && own->getPlayingOffsetMs() != target_offset) {
    own->setPlayingOffsetMs(target_offset);
    _offset_synced = true;
  }

  // Outside play mode the gain stays 0, though the state and position above are still followed.
  float gain = 0;
  if (qor::LineTrackHelper::IsGameplayMode()) {
    gain = target->getVolume();
    const bool both_tweening = GetState().GetComponent<CTweenCtrl>().IsTweening() &&
                               _target->GetAbstractState().FindComponent<CTweenCtrl>() != nullptr &&
                               _target->GetAbstractState().FindComponent<CTweenCtrl>()->IsTweening();
    // The own volume scales the target's gain: 50 percent of 60 gives 30. While both objects
    // tween, the target's 60 is taken unscaled.
    if (!both_tweening) gain = GetState().GetComponent<CVolume>().val / 100.0f * gain;
  }
  own->setVolume(gain);
}

// This holds only until the next update, which sets the target's state again if it differs.
void NSyncSound::OnEnable() { SetPlayState(PlayState::playing); }

void NSyncSound::OnDisable() { SetPlayState(PlayState::paused); }

}  // namespace qor
