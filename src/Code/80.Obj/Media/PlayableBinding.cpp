// An audio object's playable bound to its sound player, and a sound file loaded into that player.
#include "80.Obj/Media/PlayableBinding.h"

#include <memory>
#include <utility>

#include "80.Obj/00/StateObj.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/SoundPlayer/SoundPlayer.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/AudioMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/Sound.h"

namespace qor {

// Ties a playable to a sound player in both directions: reads ask the player for its state, and
// changes are passed on as stop, pause or play. Both hooks call find_player each time, so a player
// may be loaded or replaced after binding. The owner is held by reference and must outlive the
// getter. The other two functions check that an object is stopped and start a file silently.
void BindPlayableToPlayer(CPlayable& playable, const NObj& owner, std::function<SoundPlayer*()> find_player,
                          PlayState without_player) {
  playable.SetPlayStateGetter([&owner, find_player, without_player] {
    SoundPlayer* player = find_player();
    if (player == nullptr) return without_player;
    const PlayState src_status = player->getPlayState();
    // While the owner's run state is unchanged, these two values pass through as they are;
    // afterwards they fail the check and read as stopped.
    if ((src_status == PlayState::unknown || src_status == PlayState::not_started) && !owner.IsRunStateUnchanged()) {
      TECORE_CHECK(src_status != PlayState::unknown && src_status != PlayState::not_started);
      return PlayState::stopped;
    }
    return src_status;
  });
  // The getter above has already copied find_player, so it can be moved here; moving it earlier
  // would leave the other hook with nothing reliable to call.
  playable.SetOnPlayStateChange([find_player = std::move(find_player)](PlayState state) {
    SoundPlayer* player = find_player();
    if (player == nullptr) return;
    if (state == PlayState::stopped) player->stop();
    if (state == PlayState::paused) player->pause();
    if (state == PlayState::playing) player->play();
  });
  playable.SetPlayState(PlayState::stopped);
}

bool StoppedForLoad(NState_Abstract& state) {
  const CPlayable& playable = state.GetComponent<CPlayable>();
  if (playable.GetPlayState() != PlayState::stopped) {
    TECORE_CHECK(playable.GetPlayState() == PlayState::stopped);
    return false;
  }
  return true;
}

// Every failure returns before the state is touched, so a player already in the holder stays
// there.
bool StartSilentFromFile(NState_Abstract& state, const tstring& path, bool repeat, StreamLifetime lifetime) {
  if (!CAudioMgr::Exists()) return false;
  std::shared_ptr<AudioData> data = CAudioMgr::GetInstance().GetResource(path, lifetime);
  if (!data) return false;
  CSoundPlayer& holder = state.GetComponent<CSoundPlayer>();
  holder._player = std::make_shared<SoundPlayer>(std::move(data));
  // Silenced before play, so nothing is heard until a later gain is set.
  holder._player->setVolume(0);
  holder._player->play(repeat);
  state.GetComponent<CPlayable>().SetPlayState(PlayState::playing);
  return true;
}

}  // namespace qor
