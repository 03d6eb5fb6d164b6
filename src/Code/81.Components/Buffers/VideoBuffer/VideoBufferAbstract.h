// VideoBufferAbstract: what a movie object asks of the buffer that decodes, sounds and draws its movie (opening a
// stream, play, pause, stop, volume, play state, the per-frame step and the drawing with the movie's state).
// Implemented by VideoBuffer; owned by NMovie.
#pragma once

#include <memory>

#include "81.Components/Playable/PlayState.h"

class NStream;

namespace qor {

struct sMovie;

class VideoBufferAbstract {
 public:
  virtual ~VideoBufferAbstract() = default;
  // True when the stream can be played; the play state is left as it is.
  virtual bool openFromStream(std::shared_ptr<NStream> stream, bool loop) = 0;
  // Whether the last openFromStream failed on a limit of the movie's declared size, which it logged in one line.
  virtual bool wasRefused() const { return false; }
  virtual void Play() = 0;
  virtual void Pause() = 0;
  // Stops and goes back to the first frame.
  virtual void Stop() = 0;
  // 0 to 100 (and above, louder).
  virtual void SetVolume(float volume) = 0;
  virtual float GetVolume() = 0;
  virtual PlayState GetPlayState() = 0;
  // The frame step, once per drawn frame before it is drawn: decoding by the render frame time, sound, and the
  // newest picture into the textures.
  virtual void Advance(sMovie& state) = 0;
  // Draws the picture the last step left, with the movie's current state; changes nothing, so a frame drawn twice
  // shows the same picture.
  virtual void Draw(const sMovie& state) = 0;
};

}  // namespace qor
