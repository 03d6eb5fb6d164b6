#include "80.Obj/Media/PlayableBinding.h"

#include <utility>

#include "80.Obj/00/Obj.h"
#include "81.Components/Playable/Playable.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/Sound.h"

namespace qor {

void BindPlayableToPlayer(CPlayable& playable, const NObj& owner, std::function<SoundPlayer*()> find_player,
                          PlayState without_player) {
  playable.SetPlayStateGetter([&owner, find_player, without_player] {
    SoundPlayer* player = find_player();
    if (player == nullptr) return without_player;
    const PlayState src_status = player->getPlayState();
    if ((src_status == PlayState::unknown || src_status == PlayState::not_started) && !owner.IsRunStateUnchanged()) {
      TECORE_CHECK(src_status != PlayState::unknown && src_status != PlayState::not_started);
      return PlayState::stopped;
    }
    return src_status;
  });
  playable.SetOnPlayStateChange([find_player = std::move(find_player)](PlayState state) {
    SoundPlayer* player = find_player();
    if (player == nullptr) return;
    if (state == PlayState::stopped) player->stop();
    if (state == PlayState::paused) player->pause();
    if (state == PlayState::playing) player->play();
  });
  playable.SetPlayState(PlayState::stopped);
}

}  // namespace qor
