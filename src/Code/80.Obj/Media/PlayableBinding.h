// PlayableBinding: an audio object's playable component follows the sound player the object holds.
#pragma once

#include <functional>

#include "81.Components/Playable/PlayState.h"

namespace qor {

class CPlayable;
class NObj;
class SoundPlayer;

// The playable's state is read from the player that `find_player` gives (`without_player` when there is none; a
// player that has not started although the owner's run state changed counts as stopped, after a failed check),
// and a state set on it stops, pauses or plays that player. The playable starts stopped.
void BindPlayableToPlayer(CPlayable& playable, const NObj& owner, std::function<SoundPlayer*()> find_player,
                          PlayState without_player);

}  // namespace qor
