// AudioData: decoding by extension, the upload into the OpenAL buffer, decoding again for amplitudes and
// the loop region.
#include "88.Managers/ResourceMgrs/AudioMgr/AudioData.h"

#include <AL/alext.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/AudioMgr/AudioDecoder.h"
#include "88.Managers/ResourceMgrs/AudioMgr/AudioMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/OpenAlLibrary.h"
#include "89.Misc/Helper.h"

namespace qor {

namespace {

// The importer for a path: the text after its last "." (the whole path when it has none).
std::string_view ImporterFor(const std::string& filepath) {
  const size_t dot = filepath.rfind('.');
  return AudioDecoder::ImporterForExtension(dot == std::string::npos ? std::string_view(filepath)
                                                                     : std::string_view(filepath).substr(dot + 1));
}

ALenum FormatOf(const AudioDecoder::DecodedAudio& audio) {
  const bool stereo = audio.channels == 2;
  switch (audio.type) {
    case AudioDecoder::SampleType::u8:
      return stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
    case AudioDecoder::SampleType::s16:
      return stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    case AudioDecoder::SampleType::f32:
      return stereo ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_MONO_FLOAT32;
  }
  return AL_FORMAT_MONO16;
}

bool FloatBuffersSupported() { return OpenAl().alIsExtensionPresent("AL_EXT_FLOAT32") == AL_TRUE; }

// The engine's resource-memory tally counts every filled buffer.
void RegisterBufferMemory(uint64_t bytes) { RegisterResourceMemory(bytes); }

}  // namespace

AudioData::AudioData() : _context_generation(CAudioMgr::ContextGeneration()) {
  if (_context_generation != 0) OpenAl().alGenBuffers(1, &_al_buffer);
}

AudioData::~AudioData() {
  if (_al_buffer != 0 && _context_generation == CAudioMgr::ContextGeneration())
    OpenAl().alDeleteBuffers(1, &_al_buffer);
}

bool AudioData::loadFromStream(std::shared_ptr<NStream> stream) {
  TECORE_CHECK(stream);
  if (!stream) return false;
  if (!CAudioMgr::Exists()) {
    LogOrConsole(kLogError, L"audio manager not ready. cannot load audio");
    return false;
  }
  // Without a sound device (the start said so once) a sound is silent: only its length is learnt.
  const bool silent = _al_buffer == 0;
  const std::string_view importer = ImporterFor(stream->getFilepathFromQorRoot());
  if (importer.empty()) {
    LogOrConsole(kLogError, fmt::format(L"AudioData::loadFromStream. unsupported format: {}",
                                        NHelper::s2ws(stream->getFilepathFromQorRoot())));
    return false;
  }
  const bool importer_exists = AudioDecoder::ImporterExists(importer);
  if (!importer_exists) {
    TECORE_REPORT_FAILED("importer");
    return false;
  }
  // The samples and OpenAL's copy of them are held at once while they are handed over.
  if (!decode(*stream, silent ? 1 : 2)) return false;

  _stream = std::move(stream);
  _filepath = NHelper::s2ws(_stream->getFilepathFromQorRoot());
  if (silent) {
    _data = {};
    _charge.Set(0);
    return true;
  }
  if (!_init && !Upload()) return false;
  ALint size = 0;
  OpenAl().alGetBufferi(getBuffer(), AL_SIZE, &size);
  RegisterBufferMemory(static_cast<uint64_t>(std::max(size, 0)));
  return true;
}

bool AudioData::decode(const NStream& stream, int copies) {
  const std::string_view importer = ImporterFor(stream.getFilepathFromQorRoot());
  std::optional<AudioDecoder::DecodedAudio> audio =
      AudioDecoder::Decode(importer, stream.getData(), FloatBuffersSupported(), _charge.Held(), copies, &_refused);
  if (!audio) return false;
  _data = std::move(audio->samples);
  _charge = std::move(audio->charge);
  _format = FormatOf(*audio);
  _frequency = audio->frequency;
  _frame_count = audio->frames;
  return true;
}

double AudioData::getLengthMs() const {
  return _frequency > 0 ? static_cast<double>(_frame_count) * 1000.0 / static_cast<double>(_frequency) : 0.0;
}

std::pair<int64_t, int64_t> AudioData::getLoopFrames() const {
  return _loop_frames.value_or(std::pair{0, _frame_count});
}

uint32_t AudioData::getBuffer() {
  if (!_init && _al_buffer != 0) Upload();
  return _al_buffer;
}

bool AudioData::Upload() {
  // The room a declared length took for the copy (beyond the samples' own) is handed to the copy.
  const uint64_t copy_room = _charge.Held() > _data.capacity() ? _charge.Held() - _data.capacity() : 0;
  _refused = !_buffer_charge.TryGrow(_data.size(),
                                     fmt::format("the sound device's copy of {}", NHelper::ws2s(_filepath)), copy_room);
  if (_refused) return false;
  _charge.Set(_charge.Held() - copy_room);
  _buffer_size = _data.size();
  OpenAl().alBufferData(_al_buffer, _format, _data.data(), static_cast<ALsizei>(_data.size()), _frequency);
  // The samples' room goes with them (an assignment of {} would keep it, uncounted).
  std::vector<uint8_t>().swap(_data);
  _charge.Set(0);
  _init = true;
  return true;
}

AudioData& AudioData::getBufferData() {
  TECORE_CHECK(_init);
  if (_data.empty() && _stream) {
    const std::string_view importer_name = ImporterFor(_stream->getFilepathFromQorRoot());
    TECORE_CHECK(!importer_name.empty());
    if (!importer_name.empty() && !decode(*_stream, 1))
      TECORE_REPORT_FAILED("importer->openData({ _stream->getData().c_str(), _stream->getData().size() })");
  }
  return *this;
}

int64_t AudioData::MsToClampedFrames(int32_t ms, int32_t frequency, int64_t frame_count) {
  // Single precision, as every caller's millisecond arithmetic; clamped before the conversion so that
  // far-off times cannot overflow.
  const float frames = static_cast<float>(ms) * (static_cast<float>(frequency) / 1000.0f);
  if (!(frames > 0.0f)) return 0;
  if (frames >= static_cast<float>(frame_count)) return frame_count;
  return std::min<int64_t>(static_cast<int64_t>(std::trunc(frames)), frame_count);
}

void AudioData::setLoopPoints(int32_t start_ms, int32_t end_ms) {
  // Without a sound device the region is kept for the silent players' own time.
  if (_al_buffer == 0) {
    const int64_t start = MsToClampedFrames(start_ms, _frequency, _frame_count);
    const int64_t end = MsToClampedFrames(end_ms, _frequency, _frame_count);
    if (start < end) _loop_frames = {start, end};
    return;
  }
  if (OpenAl().alIsExtensionPresent("AL_SOFT_loop_points") != AL_TRUE) {
    LogOrConsole(kLogWarning, L"AudioData::setLoopPoints. loop points are not supported by the audio device");
    return;
  }
  ALint size = 0;
  ALint channels = 0;
  ALint bits = 0;
  OpenAl().alGetBufferi(_al_buffer, AL_SIZE, &size);
  OpenAl().alGetBufferi(_al_buffer, AL_CHANNELS, &channels);
  OpenAl().alGetBufferi(_al_buffer, AL_BITS, &bits);
  const int64_t frame_count =
      channels > 0 && bits > 0 ? static_cast<int64_t>(size) * 8 / (static_cast<int64_t>(channels) * bits) : 0;
  const ALint points[2] = {static_cast<ALint>(MsToClampedFrames(start_ms, _frequency, frame_count)),
                           static_cast<ALint>(MsToClampedFrames(end_ms, _frequency, frame_count))};
  OpenAl().alGetError();
  OpenAl().alBufferiv(_al_buffer, AL_LOOP_POINTS_SOFT, points);
  if (const ALenum error = OpenAl().alGetError(); error == AL_NO_ERROR) {
    _loop_frames = {points[0], points[1]};
  } else {
    LogOrConsole(kLogWarning,
                 fmt::format(L"AudioData::setLoopPoints. the loop region {} to {} was refused for: '{}' "
                             L"(start not before end, or the buffer is held by another player). al error: {:#x}",
                             points[0], points[1], _filepath, error));
  }
}

}  // namespace qor
