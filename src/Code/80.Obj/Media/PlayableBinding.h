// PlayableBinding: an audio object's playable component follows the sound player the object holds, and the
// loading of a sound file into that player. Used by the sounds, voices and synchronised sounds.
#pragma once

#include <cstdint>
#include <functional>

#include "81.Components/Playable/PlayState.h"
#include "Common.h"

enum class StreamLifetime : int32_t;

namespace qor {

class CPlayable;
class NObj;
class NState_Abstract;
class SoundPlayer;

// The playable's state is read from the player that `find_player` gives (`without_player` when there is none; a
// player that has not started although the owner's run state changed counts as stopped, after a failed check),
// and a state set on it stops, pauses or plays that player. The playable starts stopped.
void BindPlayableToPlayer(CPlayable& playable, const NObj& owner, std::function<SoundPlayer*()> find_player,
                          PlayState without_player);

// Whether the state's playable has stopped, as it must be before a file is loaded into its player: false, after a
// failed check, when it has not.
bool StoppedForLoad(NState_Abstract& state);

// Loads the file into the state's sound player and starts it silent (the object's frame pass sets the volume),
// looping or once; the playable then plays. False when there is no audio manager or the file does not load.
bool StartSilentFromFile(NState_Abstract& state, const tstring& path, bool repeat, StreamLifetime lifetime);

}  // namespace qor
