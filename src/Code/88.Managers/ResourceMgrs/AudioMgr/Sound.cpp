// SoundPlayer: the OpenAL source behind one playing sound.
#include "88.Managers/ResourceMgrs/AudioMgr/Sound.h"

#include <AL/alext.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/AudioData.h"
#include "88.Managers/ResourceMgrs/AudioMgr/AudioMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/OpenAlLibrary.h"
#include "88.Managers/TimeMgr/TimeMgr.h"

namespace qor {

namespace {

// The engine clock's now, which silent players measure their time against; 0 without a time manager.
int64_t ClockNow() { return CTimeMgr::Exists() ? CTimeMgr::GetInstance().Now() : 0; }
// Stays at 0 without a time manager, so a silent player then never moves on from its stored
// offset.
double MsSince(int64_t since) { return CTimeMgr::Exists() ? CTimeMgr::GetInstance().MsSince(since) : 0.0; }

bool LogAmplitudeOn() { return CoreHelper::SysVars_Exists() && CoreHelper::SysVars().logAmplitude.getCurVal(); }

// One sample's loudness on the 0 to 255 scale; `sample` points at its first byte.
float SampleLoudness(const uint8_t* sample, int32_t bits) {
  switch (bits) {
    case 8:
      // 128 is silence: 128 * 0.0078125 - 1 = 0. A sample of 0 gives the full 255, and one of 255
      // gives about 253.
      return std::abs(static_cast<float>(*sample) * 0.0078125f - 1.0f) * 255.0f;
    case 16: {
      int16_t value = 0;
      // Copied rather than cast, since the byte pointer need not be aligned for the wider type.
      // -32768 gives 255 and 16384 gives 127.5.
      std::memcpy(&value, sample, sizeof(value));
      return std::abs(static_cast<float>(value) * 0.000030517578125f) * 255.0f;
    }
    default: {
      float value = 0.0f;
      std::memcpy(&value, sample, sizeof(value));
      // Float samples are not held to full scale, so the result can pass 255 or be infinite;
      // getAmplitude deals with both.
      return std::abs(value) * 255.0f;
    }
  }
}

}  // namespace

SoundPlayer::SoundPlayer(std::shared_ptr<AudioData> buffer)
    : _buffer(std::move(buffer)), _context_generation(CAudioMgr::ContextGeneration()) {
  TECORE_CHECK(_buffer, "buffer");
  // Without a sound device the player is silent; one whose audio output has closed has nothing left to play.
  _silent = _context_generation == 0 && CAudioMgr::Exists() && !CAudioMgr::GetInstance().IsAudioReady();
  if (_context_generation == 0) return;
  OpenAl().alGenSources(1, &_source);
  if (_buffer) OpenAl().alSourcei(_source, AL_BUFFER, static_cast<ALint>(_buffer->getBuffer()));
  OpenAl().alSourceStop(_source);
  // A source's gain is capped at AL_MAX_GAIN, 1.0 by default; the higher cap lets setVolume go
  // above 100 percent.
  OpenAl().alSourcef(_source, AL_MAX_GAIN, 10.0f);
}

// The source lets go of the buffer before the player drops its reference, because OpenAL refuses
// to delete a buffer that is still attached to a source. When the context has changed or closed,
// the source name means nothing any more and no call is made with it.
SoundPlayer::~SoundPlayer() {
  const bool alive = _source != 0 && _context_generation == CAudioMgr::ContextGeneration();
  if (alive) {
    OpenAl().alSourceStop(_source);
    OpenAl().alSourcei(_source, AL_BUFFER, 0);
  }
  _buffer.reset();
  if (alive) OpenAl().alDeleteSources(1, &_source);
}

// The generation alone is not enough: a player made without a context holds 0, which equals the
// current generation while there is still none.
bool SoundPlayer::Alive() const { return _source != 0 && _context_generation == CAudioMgr::ContextGeneration(); }

// Works the position out from the clock: the stored offset plus the time since `since`. Nothing is
// advanced by a timer, so whatever changes the offset of a playing sound must reset `since` with
// it.
double SoundPlayer::SilentOffsetMs() const {
  if (_quiet.state != PlayState::playing) return _quiet.offset_ms;
  const double length = _buffer ? _buffer->getLengthMs() : 0.0;
  const double position = _quiet.offset_ms + MsSince(_quiet.since);
  if (!_quiet.looping) return position < length ? position : 0.0;
  // Looping: to the loop end, then round the loop region again.
  const auto [loop_start, loop_end] = _buffer ? _buffer->getLoopFrames() : std::pair<int64_t, int64_t>{0, 0};
  const double frequency_khz = _buffer ? static_cast<double>(_buffer->getFrequency()) / 1000.0 : 0.0;
  if (!(frequency_khz > 0.0)) return 0.0;
  const double start = static_cast<double>(loop_start) / frequency_khz;
  const double end = static_cast<double>(loop_end) / frequency_khz;
  // Before the loop end, or with an empty loop region, the sound runs straight on; the second test
  // also keeps fmod from dividing by zero.
  if (position < end || !(end > start)) return position < length ? position : 0.0;
  // With a loop from 1000 to 3000 ms, position 7500 gives 1000 + fmod(6500, 2000) = 1500.
  return start + std::fmod(position - start, end - start);
}

// Only reports that the sound has run out and leaves `_quiet.state` at playing; getPlayState
// writes the change back. A looping sound never runs out.
PlayState SoundPlayer::SilentStatus() const {
  if (_quiet.state != PlayState::playing || _quiet.looping) return _quiet.state;
  const double length = _buffer ? _buffer->getLengthMs() : 0.0;
  return _quiet.offset_ms + MsSince(_quiet.since) < length ? PlayState::playing : PlayState::stopped;
}

// Follows a source's rules: playing restarts from the beginning, paused resumes where it stood,
// and anything else starts at the position setPlayingOffsetMs left, which serves for one start
// only.
void SoundPlayer::SilentPlay() {
  const PlayState before = SilentStatus();
  if (before == PlayState::playing) {
    _quiet.offset_ms = 0.0;
  } else if (before != PlayState::paused) {
    _quiet.offset_ms = _quiet.next_start_ms;
  }
  _quiet.next_start_ms = 0.0;
  _quiet.since = ClockNow();
  _quiet.state = PlayState::playing;
}

void SoundPlayer::play() {
  _state = PlayState::playing;
  if (_silent) SilentPlay();
  if (Alive()) OpenAl().alSourcePlay(_source);
}

void SoundPlayer::play(bool looping) {
  if (_silent) {
    SilentPlay();
    // Set after SilentPlay, which still needs the old flag to judge whether the previous run has
    // ended.
    _quiet.looping = looping;
  }
  if (!Alive()) return;
  OpenAl().alSourcePlay(_source);
  OpenAl().alSourcei(_source, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
}

void SoundPlayer::pause() {
  if (_silent && SilentStatus() == PlayState::playing) {
    _state = PlayState::paused;
    // Taken before the state changes: once paused, SilentOffsetMs returns the stored offset and
    // the time played since would be lost.
    _quiet.offset_ms = SilentOffsetMs();
    _quiet.state = PlayState::paused;
  }
  if (!Alive() || cur_source_status(_source) != PlayState::playing) return;
  _state = PlayState::paused;
  OpenAl().alSourcePause(_source);
}

void SoundPlayer::stop() {
  // Recorded so that getPlayState answers stopped, not finished, after a deliberate stop.
  _state = PlayState::stopped;
  if (_silent) {
    _quiet.state = PlayState::stopped;
    _quiet.offset_ms = 0.0;
  }
  if (Alive()) OpenAl().alSourceStop(_source);
}

PlayState SoundPlayer::getPlayState() {
  // A player whose audio output was closed has nothing left to play.
  PlayState source = PlayState::stopped;
  if (_silent) {
    source = SilentStatus();
    // A silent sound that ran out stands at its beginning, as a source does.
    if (source != _quiet.state) {
      _quiet.state = source;
      _quiet.offset_ms = 0.0;
    }
  } else if (Alive()) {
    source = cur_source_status(_source);
  }
  // The source says stopped both for a stop() and for a sound that ended; the last recorded state
  // tells them apart. Finished stays finished on later calls until the player is started or
  // stopped again.
  const bool ran_out = source == PlayState::stopped && (_state == PlayState::playing || _state == PlayState::finished);
  _state = ran_out ? PlayState::finished : source;
  return _state;
}

// Callers check Alive() first, as the source must belong to the current context.
PlayState SoundPlayer::cur_source_status(uint32_t source) {
  ALint state = 0;
  OpenAl().alGetSourcei(source, AL_SOURCE_STATE, &state);
  switch (state) {
    case AL_INITIAL:
      return PlayState::not_started;
    case AL_PLAYING:
      return PlayState::playing;
    case AL_PAUSED:
      return PlayState::paused;
    case AL_STOPPED:
      return PlayState::stopped;
    default:
      TECORE_CHECK(false);
      return PlayState::unknown;
  }
}

bool SoundPlayer::getLooping() const {
  if (_silent) return _quiet.looping;
  ALint looping = AL_FALSE;
  if (Alive()) OpenAl().alGetSourcei(_source, AL_LOOPING, &looping);
  return looping != AL_FALSE;
}

float SoundPlayer::getPlayingOffsetMs() const {
  if (_silent) return static_cast<float>(SilentOffsetMs());
  ALfloat seconds = 0.0f;
  if (Alive()) OpenAl().alGetSourcef(_source, AL_SEC_OFFSET, &seconds);
  return seconds * 1000.0f;
}

void SoundPlayer::setPlayingOffsetMs(float ms) {
  if (_silent) {
    // A position past the end is refused, as a source refuses it; a stopped one takes it at its next start.
    const double length = _buffer ? _buffer->getLengthMs() : 0.0;
    // Written as a negation so that NaN is refused along with negative values.
    if (!(ms >= 0.0f) || static_cast<double>(ms) > length) return;
    const PlayState state = SilentStatus();
    if (state == PlayState::playing || state == PlayState::paused) {
      _quiet.offset_ms = ms;
      _quiet.since = ClockNow();
    } else {
      _quiet.next_start_ms = ms;
    }
    return;
  }
  if (Alive()) OpenAl().alSourcef(_source, AL_SEC_OFFSET, ms / 1000.0f);
}

float SoundPlayer::getVolume() const {
  if (_silent) return _quiet.gain * 100.0f;
  ALfloat gain = 0.0f;
  if (Alive()) OpenAl().alGetSourcef(_source, AL_GAIN, &gain);
  return gain * 100.0f;
}

void SoundPlayer::setVolume(float percent) {
  // Negative and non-finite volumes become silence; 150 percent is kept as a gain of 1.5.
  if (_silent) _quiet.gain = std::isfinite(percent) ? std::max(percent, 0.0f) / 100.0f : 0.0f;
  if (Alive()) OpenAl().alSourcef(_source, AL_GAIN, percent / 100.0f);
}

void SoundPlayer::setLoopPoints(int32_t start_ms, int32_t end_ms) {
  TECORE_CHECK(_buffer);
  if (_buffer && _silent) {
    const bool was_playing = SilentStatus() == PlayState::playing;
    stop();
    _buffer->setLoopPoints(start_ms, end_ms);
    if (was_playing) play();
    return;
  }
  if (!_buffer || !Alive()) return;
  const PlayState before = cur_source_status(_source);
  stop();
  // Detached while the loop points change, since OpenAL does not allow them to be set on a buffer
  // in use by a source. Only a sound that was playing is started again; a paused one ends up
  // stopped.
  OpenAl().alSourcei(_source, AL_BUFFER, 0);
  _buffer->setLoopPoints(start_ms, end_ms);
  OpenAl().alSourcei(_source, AL_BUFFER, static_cast<ALint>(_buffer->getBuffer()));
  if (before == PlayState::playing) play();
}

AudioData* SoundPlayer::getAudioData() const {
  TECORE_CHECK(_buffer);
  return _buffer.get();
}

// Measures the loudest channel of the single frame `relative_ms` away from the play position;
// negative values look back. A silent player has no source to ask and gives 0.
int32_t SoundPlayer::getAmplitude(int32_t relative_ms) {
  TECORE_CHECK(_buffer);
  if (!_buffer || !Alive()) return 0;
  ALint sample_offset = 0;
  OpenAl().alGetSourcei(_source, AL_SAMPLE_OFFSET, &sample_offset);
  const float frequency_khz = static_cast<float>(_buffer->getFrequency()) / 1000.0f;
  // At 44100 Hz, 10 ms ahead is 441 frames; in 16-bit stereo that is byte 2 * 2 * 441 = 1764 past
  // the current frame.
  const int64_t frame =
      int64_t{sample_offset} + static_cast<int64_t>(std::trunc(frequency_khz * static_cast<float>(relative_ms)));

  ALint size = 0;
  ALint channels = 0;
  ALint bits = 0;
  const ALuint buffer = _buffer->getBuffer();
  OpenAl().alGetBufferi(buffer, AL_SIZE, &size);
  OpenAl().alGetBufferi(buffer, AL_CHANNELS, &channels);
  OpenAl().alGetBufferi(buffer, AL_BITS, &bits);
  // OpenAL offers no call to read samples back, so the layout comes from its buffer and the bytes
  // from the decoded copy; the position is checked against both sizes.
  const std::vector<uint8_t>& samples = _buffer->getBufferData().getSamples();

  const int64_t sample_bytes = bits / 8;
  const int64_t position = sample_bytes * channels * frame;
  if (position < 0 || position >= size) return 0;
  if (bits != 8 && bits != 16 && bits != 32) {
    LogOrConsole(kLogError, fmt::format(L"attempting to get amplitude for unsupported bit depth: {}", bits));
    return 0;
  }
  // Decoded samples that fall short of what the buffer holds have nothing to measure.
  if (position + sample_bytes * channels > static_cast<int64_t>(samples.size())) return 0;

  float value = 0.0f;
  // std::max keeps the earlier value when a sample is NaN, but an infinite one gets through to the
  // check below.
  for (int32_t channel = 0; channel < channels; ++channel)
    value = std::max(value, SampleLoudness(samples.data() + position + channel * sample_bytes, bits));
  if (LogAmplitudeOn()) LogOrConsole(kLogInfo, fmt::format(L"amplitude: {}", value));
  if (!std::isfinite(value)) return 0;
  // Converting a float beyond int32_t's range is undefined, so the value is capped first; half the
  // maximum leaves room for the cap's own rounding up to 2^30.
  constexpr int32_t kLoudest = std::numeric_limits<int32_t>::max() / 2;
  return static_cast<int32_t>(std::min(value, static_cast<float>(kLoudest)));
}

}  // namespace qor
