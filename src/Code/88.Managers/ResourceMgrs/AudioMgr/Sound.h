// SoundPlayer: one playing instance of a sound, one OpenAL source over one shared AudioData. Works in
// milliseconds and percent, tells a sound that ran out from one that was stopped, sets loop regions and
// measures the loudness at the play position. Owned by an object's CSoundPlayer component. A player made without
// a sound device is silent: it keeps its own time on the engine's clock, so that it plays, pauses, loops and ends
// at the same positions a heard one would.
#pragma once

#include <cstdint>
#include <memory>

#include "81.Components/Playable/PlayState.h"

namespace qor {

class AudioData;

class SoundPlayer {
 public:
  // Attaches the data's buffer (uploading it on first use) to a new, stopped source whose gain may reach 10.
  explicit SoundPlayer(std::shared_ptr<AudioData> buffer);
  ~SoundPlayer();
  SoundPlayer(const SoundPlayer&) = delete;
  SoundPlayer& operator=(const SoundPlayer&) = delete;

  // Resumes a paused source; starts a stopped or new one, and restarts a playing one, from the beginning.
  void play();
  // Starts the source with the given looping; the recorded state stays until getPlayState reads it.
  void play(bool looping);
  // Only a playing source pauses.
  void pause();
  // The next play starts from the beginning.
  void stop();

  // The source's state, with a stop that nobody asked for (after playing) read as `finished`.
  PlayState getPlayState();
  static PlayState cur_source_status(uint32_t source);

  bool getLooping() const;
  float getPlayingOffsetMs() const;
  void setPlayingOffsetMs(float ms);
  // Percent: 100 is the gain 1.
  float getVolume() const;
  void setVolume(float percent);

  // Sets the loop region on the shared buffer (stopping and detaching this source meanwhile); a playing
  // player starts again from the beginning, any other stays stopped at the beginning.
  void setLoopPoints(int32_t start_ms, int32_t end_ms);
  AudioData* getAudioData() const;

  // The loudness, 0 to 255, of the sample frame `relative_ms` after the play position: the loudest channel
  // of that frame. 0 before the start or past the end of the sound.
  int32_t getAmplitude(int32_t relative_ms);

 private:
  // The source exists and its audio context is still the current one.
  bool Alive() const;
  // A silent player's state as a source's would be (a sound that ran out is stopped) and its position.
  PlayState SilentStatus() const;
  double SilentOffsetMs() const;
  // Starts or resumes the silent player, as a source's play does.
  void SilentPlay();

  PlayState _state = PlayState::not_started;
  uint32_t _source = 0;
  std::shared_ptr<AudioData> _buffer;
  // The audio context the source was made under; a player outliving it does not touch a later one.
  uint64_t _context_generation = 0;
  // Without a sound device: the state a source would be in, the position at `_silent_since` (when it last began to
  // play, on the time manager's clock), the position the next start takes, its looping and its gain.
  struct SilentSource {
    PlayState state = PlayState::not_started;
    double offset_ms = 0.0;
    int64_t since = 0;
    double next_start_ms = 0.0;
    bool looping = false;
    float gain = 1.0f;
  };
  bool _silent = false;
  SilentSource _quiet;
};

}  // namespace qor
