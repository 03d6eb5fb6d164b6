// PlayState: the state of anything playable (sounds, music, movies, the camera), held by an object's
// playable component and reported by the sound player and the video buffer.
#pragma once

#include <cstdint>

namespace qor {

enum class PlayState : uint8_t {
  unknown = 0,      // a state the player behind the object cannot name
  not_started = 1,  // nothing has played yet
  stopped = 2,      // stopped on request, or never started since the last stop
  finished = 3,     // stopped by itself while playing: the sound or video ran to its end
  paused = 4,
  playing = 5,
};

}  // namespace qor
