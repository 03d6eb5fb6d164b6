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

namespace qor {

namespace {

bool LogAmplitudeOn() { return CoreHelper::SysVars_Exists() && CoreHelper::SysVars().logAmplitude.getCurVal(); }

// One sample's loudness on the 0 to 255 scale; `sample` points at its first byte.
float SampleLoudness(const uint8_t* sample, int32_t bits) {
  switch (bits) {
    case 8:
      return std::abs(static_cast<float>(*sample) * 0.0078125f - 1.0f) * 255.0f;
    case 16: {
      int16_t value = 0;
      std::memcpy(&value, sample, sizeof(value));
      return std::abs(static_cast<float>(value) * 0.000030517578125f) * 255.0f;
    }
    default: {
      float value = 0.0f;
      std::memcpy(&value, sample, sizeof(value));
      return std::abs(value) * 255.0f;
    }
  }
}

}  // namespace

SoundPlayer::SoundPlayer(std::shared_ptr<AudioData> buffer)
    : _buffer(std::move(buffer)), _context_generation(CAudioMgr::ContextGeneration()) {
  TECORE_CHECK(_buffer, "buffer");
  if (_context_generation == 0) return;
  OpenAl().alGenSources(1, &_source);
  if (_buffer) OpenAl().alSourcei(_source, AL_BUFFER, static_cast<ALint>(_buffer->getBuffer()));
  OpenAl().alSourceStop(_source);
  OpenAl().alSourcef(_source, AL_MAX_GAIN, 10.0f);
}

SoundPlayer::~SoundPlayer() {
  const bool alive = _source != 0 && _context_generation == CAudioMgr::ContextGeneration();
  if (alive) {
    OpenAl().alSourceStop(_source);
    OpenAl().alSourcei(_source, AL_BUFFER, 0);
  }
  _buffer.reset();
  if (alive) OpenAl().alDeleteSources(1, &_source);
}

bool SoundPlayer::Alive() const { return _source != 0 && _context_generation == CAudioMgr::ContextGeneration(); }

void SoundPlayer::play() {
  _state = PlayState::playing;
  if (Alive()) OpenAl().alSourcePlay(_source);
}

void SoundPlayer::play(bool looping) {
  if (!Alive()) return;
  OpenAl().alSourcePlay(_source);
  OpenAl().alSourcei(_source, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
}

void SoundPlayer::pause() {
  if (!Alive() || cur_source_status(_source) != PlayState::playing) return;
  _state = PlayState::paused;
  OpenAl().alSourcePause(_source);
}

void SoundPlayer::stop() {
  _state = PlayState::stopped;
  if (Alive()) OpenAl().alSourceStop(_source);
}

PlayState SoundPlayer::getPlayState() {
  // A player whose audio output was closed has nothing left to play.
  const PlayState source = Alive() ? cur_source_status(_source) : PlayState::stopped;
  const bool ran_out = source == PlayState::stopped && (_state == PlayState::playing || _state == PlayState::finished);
  _state = ran_out ? PlayState::finished : source;
  return _state;
}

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
  ALint looping = AL_FALSE;
  if (Alive()) OpenAl().alGetSourcei(_source, AL_LOOPING, &looping);
  return looping != AL_FALSE;
}

float SoundPlayer::getPlayingOffsetMs() const {
  ALfloat seconds = 0.0f;
  if (Alive()) OpenAl().alGetSourcef(_source, AL_SEC_OFFSET, &seconds);
  return seconds * 1000.0f;
}

void SoundPlayer::setPlayingOffsetMs(float ms) {
  if (Alive()) OpenAl().alSourcef(_source, AL_SEC_OFFSET, ms / 1000.0f);
}

float SoundPlayer::getVolume() const {
  ALfloat gain = 0.0f;
  if (Alive()) OpenAl().alGetSourcef(_source, AL_GAIN, &gain);
  return gain * 100.0f;
}

void SoundPlayer::setVolume(float percent) {
  if (Alive()) OpenAl().alSourcef(_source, AL_GAIN, percent / 100.0f);
}

void SoundPlayer::setLoopPoints(int32_t start_ms, int32_t end_ms) {
  TECORE_CHECK(_buffer);
  if (!_buffer || !Alive()) return;
  const PlayState before = cur_source_status(_source);
  stop();
  OpenAl().alSourcei(_source, AL_BUFFER, 0);
  _buffer->setLoopPoints(start_ms, end_ms);
  OpenAl().alSourcei(_source, AL_BUFFER, static_cast<ALint>(_buffer->getBuffer()));
  if (before == PlayState::playing) play();
}

AudioData* SoundPlayer::getAudioData() const {
  TECORE_CHECK(_buffer);
  return _buffer.get();
}

int32_t SoundPlayer::getAmplitude(int32_t relative_ms) {
  TECORE_CHECK(_buffer);
  if (!_buffer || !Alive()) return 0;
  ALint sample_offset = 0;
  OpenAl().alGetSourcei(_source, AL_SAMPLE_OFFSET, &sample_offset);
  const float frequency_khz = static_cast<float>(_buffer->getFrequency()) / 1000.0f;
  const int64_t frame =
      int64_t{sample_offset} + static_cast<int64_t>(std::trunc(frequency_khz * static_cast<float>(relative_ms)));

  ALint size = 0;
  ALint channels = 0;
  ALint bits = 0;
  const ALuint buffer = _buffer->getBuffer();
  OpenAl().alGetBufferi(buffer, AL_SIZE, &size);
  OpenAl().alGetBufferi(buffer, AL_CHANNELS, &channels);
  OpenAl().alGetBufferi(buffer, AL_BITS, &bits);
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
  for (int32_t channel = 0; channel < channels; ++channel)
    value = std::max(value, SampleLoudness(samples.data() + position + channel * sample_bytes, bits));
  if (LogAmplitudeOn()) LogOrConsole(kLogInfo, fmt::format(L"amplitude: {}", value));
  if (!std::isfinite(value)) return 0;
  constexpr int32_t kLoudest = std::numeric_limits<int32_t>::max() / 2;
  return static_cast<int32_t>(std::min(value, static_cast<float>(kLoudest)));
}

}  // namespace qor
