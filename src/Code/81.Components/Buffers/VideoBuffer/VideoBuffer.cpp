// The movie's video buffer: opening a stream, the per-frame step (pacing, the too-slow rule, sound chunks,
// picture upload), the drawing and the picture quad with its program.
#include "81.Components/Buffers/VideoBuffer/VideoBuffer.h"

#include <AL/alext.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <optional>
#include <utility>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Media/Movie/NMovie.h"
#include "81.Components/Buffers/BufferMgr.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBuffer.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBufferImpl.h"
#include "81.Components/Buffers/VideoBuffer/MpegDecoder.h"
#include "81.Components/Buffers/VideoBuffer/PreparedMovies.h"
#include "81.Components/Buffers/VideoBuffer/Shader_VideoBuffer.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Shader/ShaderCtrl.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/AudioMgr/AudioMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/OpenAlLibrary.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/GL/Image.h"
#include "90.Utility/GL/Texture2D.h"
#include "90.Utility/Math/Colour.h"
#include "90.Utility/Time/SteadyClock.h"

namespace qor {

namespace {

constexpr int kSampleBufferCount = 8;
constexpr double kChunkSeconds = 0.1;
constexpr double kInitialAudioLeadSeconds = 0.2;
// The most sound decoded ahead of the picture: what the eight buffers hold.
constexpr double kMaxAudioLeadSeconds = kSampleBufferCount * kChunkSeconds;
// Playing updates before the too-slow rule may act: the first steps decode the stream's opening and may fill
// the sound lead at once.
constexpr int kTooSlowWarmUpUpdates = 10;

bool AudioReady() { return CAudioMgr::Exists() && CAudioMgr::GetInstance().IsAudioReady(); }

// All movies together decode pictures for at most this long in one drawn frame: a movie whose turn comes after that
// has its pictures turned off for good, as one too slow for its own pictures has (its sound plays on). Measured on
// the wall clock, whatever clock the game runs on.
constexpr int64_t kMoviesDecodeBudgetNs = int64_t{250} * 1000000;
struct FrameDecoding {
  uint32_t frame = 0;
  bool started = false;
  int64_t spent_ns = 0;
  bool said = false;
};
// Main thread only, as the movies are.
FrameDecoding& MoviesDecoding() {
  static FrameDecoding decoding;
  return decoding;
}

// Now in nanoseconds, on the time manager's clock when there is one.
int64_t NowNs() {
  if (CTimeMgr::Exists()) return CTimeMgr::GetInstance().Now();
  return SteadyNowNs();
}

// A zero-filled one-byte-per-pixel picture.
GL::Image BlankPlane(glm::ivec2 size) {
  GL::Image image;
  image.format = GL::PixelFormat::R8;
  image.alignment = 1;
  image.size = size;
  image.bytes.assign(static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y), 0);
  return image;
}

}  // namespace

struct VideoBuffer::SampleBuffer {
  uint32_t id = 0;
  SampleBuffer() { OpenAl().alGenBuffers(1, &id); }
  ~SampleBuffer() {
    if (id != 0) OpenAl().alDeleteBuffers(1, &id);
  }
  SampleBuffer(const SampleBuffer&) = delete;
  SampleBuffer& operator=(const SampleBuffer&) = delete;
};

VideoBuffer::VideoBuffer() {
  if (!AudioReady()) return;
  OpenAl().alGetError();
  OpenAl().alGenSources(1, &_source);
  if (OpenAl().alGetError() != AL_NO_ERROR) _source = 0;
}

VideoBuffer::~VideoBuffer() {
  if (_source != 0) {
    OpenAl().alSourceStop(_source);
    OpenAl().alSourcei(_source, AL_BUFFER, 0);
  }
  _decoder.reset();
  _sample_buffers.clear();
  if (_source != 0) OpenAl().alDeleteSources(1, &_source);
}

bool VideoBuffer::openFromStream(std::shared_ptr<NStream> stream, bool loop) {
  _stream = std::move(stream);
  if (!_stream) return false;
  // A decoder the loading thread opened for this very stream, else one opened here.
  std::optional<std::unique_ptr<MpegDecoder>> prepared =
      CBufferMgr::Exists() ? CBufferMgr::GetInstance().GetPreparedMovies()->Take(_stream) : std::nullopt;
  bool over_media_total = false;
  if (prepared && *prepared) {
    _decoder = std::move(*prepared);
  } else {
    // A decoder the loading thread could not open (the media total full then) is tried again here.
    const std::string& bytes = _stream->getData();
    _decoder = MpegDecoder::Create(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &over_media_total);
  }
  _refused = !_decoder && (over_media_total ||
                           MpegDecoder::DeclaresOversizedPictures(
                               reinterpret_cast<const uint8_t*>(_stream->getData().data()), _stream->getData().size()));
  if (!_decoder) return false;
  _decoder->SetVideoCallback(&VideoBuffer::on_video, this);
  _decoder->SetAudioCallback(&VideoBuffer::on_audio, this);
  _decoder->SetLoop(loop);
  _decoder->SetVideoEnabled(true);
  _has_video = _decoder->HasVideo();

  // Sound needs the audio context, a source and float samples in OpenAL.
  const bool audio_ready = AudioReady() && _source != 0;
  _decoder->SetAudioEnabled(audio_ready);
  _has_audio = _decoder->HasAudio();
  if (_has_audio && !audio_ready) {
    // Without a sound device the movie plays silently; the start has said so once.
    if (!CAudioMgr::Exists() || CAudioMgr::GetInstance().IsAudioReady())
      LogOrConsole(kLogError, "audio manager not ready. cannot load audio");
    _has_audio = false;
  }
  if (_has_audio && !OpenAl().alIsExtensionPresent("AL_EXT_FLOAT32")) {
    LogOrConsole(kLogError, "OpenAL has no float samples (AL_EXT_FLOAT32). the movie plays without sound");
    _decoder->SetAudioEnabled(false);
    _has_audio = false;
  }
  _sample_rate = _decoder->SampleRate();
  LogOrConsole(kLogInfo, fmt::format("opening new video. fps: {}", _decoder->FrameRate()));

  _audio_lead_time_s = kInitialAudioLeadSeconds;
  _decoder->SetAudioLeadTime(_audio_lead_time_s);
  if (_source != 0) {
    for (int i = 0; i < kSampleBufferCount; ++i) {
      auto buffer = std::make_unique<SampleBuffer>();
      const uint32_t id = buffer->id;
      if (id == 0) continue;
      _sample_buffers.emplace(id, std::move(buffer));
      _free_buffer_ids.push_back(id);
    }
  }

  _size = {_decoder->Width(), _decoder->Height()};
  if (_size.x <= 0 || _size.y <= 0) return false;
  _texture_y = std::make_shared<Texture>();
  _texture_cb = std::make_shared<Texture>();
  _texture_cr = std::make_shared<Texture>();
  if (!_texture_y->loadFromData(BlankPlane(_size))) {
    TECORE_REPORT_FAILED("_texture_y->loadFromData(Image(R8, size, zeros))");
    return false;
  }
  if (!_texture_cb->loadFromData(BlankPlane(_size))) {
    TECORE_REPORT_FAILED("_texture_cb->loadFromData(Image(R8, size, zeros))");
    return false;
  }
  if (!_texture_cr->loadFromData(BlankPlane(_size))) {
    TECORE_REPORT_FAILED("_texture_cr->loadFromData(Image(R8, size, zeros))");
    return false;
  }
  _buffer_impl = std::make_shared<BufferImpl>(static_cast<float>(_size.x), static_cast<float>(_size.y), false, true);
  return true;
}

void VideoBuffer::Play() { _play_state = PlayState::playing; }

void VideoBuffer::Pause() { _play_state = PlayState::paused; }

void VideoBuffer::Stop() {
  _play_state = PlayState::stopped;
  if (_decoder) _decoder->Rewind();
}

void VideoBuffer::SetVolume(float volume) {
  if (_source != 0) OpenAl().alSourcef(_source, AL_GAIN, volume / 100.0f);
}

float VideoBuffer::GetVolume() {
  if (_source == 0) return 0;
  float gain = 0;
  OpenAl().alGetSourcef(_source, AL_GAIN, &gain);
  return gain * 100.0f;
}

PlayState VideoBuffer::GetPlayState() { return _play_state; }

tstring VideoBuffer::getStreamFilepath() {
  if (!_stream) {
    TECORE_CHECK(_stream);
    return {};
  }
  return NHelper::s2ws(_stream->getFilepathFromQorRoot());
}

bool VideoBuffer::IsVideoDecodingEnabled() const { return _decoder && _decoder->IsVideoEnabled(); }

std::size_t VideoBuffer::GetPendingSampleCount() {
  std::lock_guard<std::mutex> lock(_samples_mutex);
  return _samples.size();
}

bool VideoBuffer::ShowsPicture(const sMovie& state) const {
  if (_play_state <= PlayState::stopped || !_decoder) return false;
  const bool ended = _play_state == PlayState::finished || _decoder->HasEnded();
  return !ended || state.on_finish_display_type != 0;
}

void VideoBuffer::Advance(sMovie& state) {
  if (_play_state <= PlayState::stopped || !_decoder) return;

  // Playback.
  if (_decoder->HasEnded()) _play_state = PlayState::finished;
  if (!ShowsPicture(state)) return;
  if (_play_state == PlayState::playing) {
    const double delta_ms = CTimeMgr::Exists() ? CTimeMgr::GetInstance().GetDeltaRenderMs() : 0.0;
    // The sound queued in a frame must last until the next one, or the source runs dry and the sound stutters:
    // once it plays, the lead grows to a frame as long as this one and two chunks more (up to what the buffers
    // hold). It never shrinks; a longer lead only decodes sooner, it does not move the sound against the picture.
    if (_audio_started) {
      const double wanted = std::min(kMaxAudioLeadSeconds, delta_ms / 1000.0 + 2 * kChunkSeconds);
      if (wanted > _audio_lead_time_s) {
        _audio_lead_time_s = wanted;
        _decoder->SetAudioLeadTime(wanted);
      }
    }
    FrameDecoding& frame = MoviesDecoding();
    const uint32_t drawn = CRenderMgr::Exists() ? CRenderMgr::GetInstance().FramesDrawn() : 0;
    if (!frame.started || frame.frame != drawn) frame = {drawn, true, 0, frame.said};
    if (_decoder->IsVideoEnabled() && frame.spent_ns > kMoviesDecodeBudgetNs) {
      if (!std::exchange(frame.said, true))
        LogOrConsole(kLogError, fmt::format("movies decode for more than {} ms in one frame: the pictures of movies "
                                            "past that are turned off (their sound plays on)",
                                            kMoviesDecodeBudgetNs / 1000000));
      _decoder->SetVideoEnabled(false);
    }
    const int64_t pictures_before = _decoder->PicturesDecoded();
    const int64_t start = NowNs();
    const int64_t wall_start = SteadyNowNs();
    _decoder->Decode(delta_ms / 1000.0);
    frame.spent_ns += SteadyNowNs() - wall_start;
    const int64_t spent_ms = (NowNs() - start) / 1000000;
    const int64_t pictures = _decoder->PicturesDecoded() - pictures_before;
    ++_decode_count;
    // Too slow: a picture takes as long to decode as the movie shows it, so playback cannot keep up; pictures go
    // for good and the sound plays on. A step that decoded no picture (or started the movie over) says nothing
    // about speed.
    const double interval_ms = _decoder->FrameRate() > 0 ? 1000.0 / _decoder->FrameRate() : 0.0;
    if (_decoder->IsVideoEnabled() && _decode_count > kTooSlowWarmUpUpdates && pictures > 0 && interval_ms > 0 &&
        static_cast<double>(spent_ms) / static_cast<double>(pictures) >= interval_ms) {
      LogOrConsole(kLogError, fmt::format("video decoding too slow ({}ms). device cpu old or video quality too high. "
                                          "turning off video",
                                          spent_ms));
      _decoder->SetVideoEnabled(false);
    }
  }

  // Sound; a source that ran dry has stopped and starts again here.
  if (_has_audio) UpdateAudio();
  if (_audio_started && _play_state == PlayState::playing) {
    ALint source_state = AL_STOPPED;
    OpenAl().alGetSourcei(_source, AL_SOURCE_STATE, &source_state);
    if (source_state != AL_PLAYING) OpenAl().alSourcePlay(_source);
  }
  _decoder->Decode(0);

  // The newest picture into the textures (the decoder's picture is valid until its next step).
  if (_frame == nullptr || !_frame_changed) return;
  update_byte_texture(*_texture_y, _frame->y);
  update_byte_texture(*_texture_cb, _frame->cb);
  update_byte_texture(*_texture_cr, _frame->cr);
  _frame_changed = false;
}

void VideoBuffer::on_video(const VideoFrame& frame, void* user) {
  if (user == nullptr) {
    TECORE_CHECK(user);
    return;
  }
  auto* self = static_cast<VideoBuffer*>(user);
  self->_frame = &frame;
  self->_frame_changed = true;
}

void VideoBuffer::on_audio(const float* samples, int sample_frames, void* user) {
  if (user == nullptr) {
    TECORE_CHECK(user);
    return;
  }
  auto* self = static_cast<VideoBuffer*>(user);
  std::lock_guard<std::mutex> lock(self->_samples_mutex);
  self->_samples.insert(self->_samples.end(), samples, samples + static_cast<std::size_t>(sample_frames) * 2);
}

bool VideoBuffer::UpdateAudio() {
  const auto chunk = static_cast<std::size_t>(_sample_rate * 2 * kChunkSeconds);
  if (chunk == 0) return false;
  if (!_preloaded) {
    std::lock_guard<std::mutex> lock(_samples_mutex);
    const auto needed = static_cast<std::size_t>(_audio_lead_time_s / kChunkSeconds * static_cast<double>(chunk));
    if (needed < chunk) {
      TECORE_REPORT_FAILED("sample_byte_size_needed_preloaded >= single_buffer_byte_size");
      return false;
    }
    if (_samples.size() < needed) return false;
    _preloaded = true;
  }

  std::size_t count = 0;
  {
    std::lock_guard<std::mutex> lock(_samples_mutex);
    count = _samples.size();
  }
  if (count >= chunk) {
    ALint processed = 0;
    OpenAl().alGetSourcei(_source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
      ALuint id = 0;
      OpenAl().alSourceUnqueueBuffers(_source, 1, &id);
      if (id != 0) _free_buffer_ids.push_back(id);
    }
    // Every whole chunk waiting goes out while a buffer is free: a frame that takes longer than a chunk plays
    // would otherwise leave the source to run dry before the next one, and the sound to stutter and fall behind.
    std::size_t waiting = count;
    while (waiting >= chunk && !_free_buffer_ids.empty()) {
      const uint32_t id = _free_buffer_ids.front();
      _free_buffer_ids.pop_front();
      if (_sample_buffers.find(id) == _sample_buffers.end()) {
        TECORE_CHECK(_sample_buffers.find(id) != _sample_buffers.end());
        continue;
      }
      std::vector<float>& chunk_samples = _samples_in_buffers[id];
      {
        std::lock_guard<std::mutex> lock(_samples_mutex);
        chunk_samples.assign(_samples.begin(), _samples.begin() + static_cast<std::ptrdiff_t>(chunk));
        _samples.erase(_samples.begin(), _samples.begin() + static_cast<std::ptrdiff_t>(chunk));
        waiting = _samples.size();
      }
      OpenAl().alBufferData(id, AL_FORMAT_STEREO_FLOAT32, chunk_samples.data(),
                            static_cast<ALsizei>(chunk * sizeof(float)), _sample_rate);
      ALuint queued = id;
      OpenAl().alSourceQueueBuffers(_source, 1, &queued);
      _buffers_queued = true;
    }
  }

  if (_buffers_queued && !_audio_started) {
    OpenAl().alSourcePlay(_source);
    // What waited when playback began is the lead the decoder keeps from now on.
    _audio_lead_time_s = static_cast<double>(count) / (_sample_rate * 2.0);
    _decoder->SetAudioLeadTime(_audio_lead_time_s);
    _audio_started = true;
  }
  return true;
}

void VideoBuffer::update_byte_texture(Texture& texture, const GL::Image& plane) {
  // A GL texture of the plane's size takes the new pixels in place; any other size becomes a new picture.
  const std::shared_ptr<GL::Texture2D> gl_texture = texture.getTextureToRender();
  if (gl_texture && gl_texture->size() == plane.size && texture.getFormat() == plane.format) {
    if (gl_texture->setImage(plane)) return;
  }
  if (!texture.loadFromData(plane))
    TECORE_REPORT_FAILED("texture.loadFromData(Image(R8, plane.width x plane.height, plane))");
}

void VideoBuffer::Draw(const sMovie& state) {
  if (!ShowsPicture(state) || _frame == nullptr || !_has_video) return;
  const CTransform* transform = state.FindComponent<CTransform>();
  if (transform == nullptr) {
    TECORE_REPORT_FAILED("state.HasComponent<CTransform>()");
    return;
  }
  const CRenderable* renderable = state.FindComponent<CRenderable>();
  const CameraRelationship relationship = renderable ? renderable->GetCameraRelationship() : CameraRelationship::none;
  const glm::mat4 matrix = CSpriteBuffer::WorldViewProjection(*transform, relationship);
  glm::vec4 colour(1.0f);
  if (const CColour* colour_component = state.FindComponent<CColour>()) {
    const CoreMath::Colour c = colour_component->GetColour();
    colour = glm::vec4(c.r, c.g, c.b, c.a) / 255.0f;
  }
  std::vector<NShader_SpriteImpl*> stacked;
  if (const CShaderCtrl* shaders = state.FindComponent<CShaderCtrl>()) stacked = shaders->GetShaders();

  const OnCameraDepthTestOff depth_test(relationship == CameraRelationship::on_camera);
  _buffer_impl->Render(state, matrix, *_texture_y, *_texture_cb, *_texture_cr, colour, stacked);
}

// ---- BufferImpl ----

// With flip-y the quad's y = 0 samples the texture's first row, the picture's top.
VideoBuffer::BufferImpl::BufferImpl(float width, float height, bool flip_x, bool flip_y)
    : _quad(std::make_unique<CSpriteBufferImpl>(width, height, flip_x, flip_y)) {
  _shader = std::make_unique<Shader_VideoBuffer>(false);
}

VideoBuffer::BufferImpl::~BufferImpl() = default;

void VideoBuffer::BufferImpl::Render(const sMovie& state, const glm::mat4& matrix, Texture& y, Texture& cb, Texture& cr,
                                     const glm::vec4& colour, const std::vector<NShader_SpriteImpl*>& stacked) {
  if (colour.a > 0) {
    TECORE_CHECK_RENDERER_STATUS_TESTMODE(__FILE__, __LINE__);
    // Sprites waiting in the batch were queued before the movie.
    if (CRenderMgr::Exists()) CRenderMgr::GetInstance().FlushSpriteBatch();
    CRenderMgr::SetBlendMode(BlendAlpha);
    // The movie program takes no stacked effects: with any, the picture is not drawn.
    if (stacked.empty()) {
      // Every plane is uploaded before the units are bound: an upload binds its texture on the active unit.
      const std::shared_ptr<GL::Texture2D> gl_y = y.getTextureToRender();
      const std::shared_ptr<GL::Texture2D> gl_cb = cb.getTextureToRender();
      const std::shared_ptr<GL::Texture2D> gl_cr = cr.getTextureToRender();
      if (gl_y && gl_cb && gl_cr) {
        gl_y->bind(Shader_VideoBuffer::kYUnit);
        gl_cb->bind(Shader_VideoBuffer::kCbUnit);
        gl_cr->bind(Shader_VideoBuffer::kCrUnit);
        if (state.chromakey_use && !_keyed_shader) _keyed_shader = std::make_unique<Shader_VideoBuffer>(true);
        Shader_VideoBuffer& shader = state.chromakey_use ? *_keyed_shader : *_shader;
        shader.setChromakey(state.chromakey_use, state.chromakey_debug, state.chromakey, state.similarity,
                            state.smoothness, state.spill);
        shader.setColour(colour);
        shader.setTransformationProjectionMatrix(matrix);
        _quad->Draw(shader);
      }
    }
    CRenderMgr::SetBlendMode(CRenderMgr::Exists() ? CRenderMgr::GetInstance().GetDefaultBlendMode() : BlendAlpha);
    TECORE_CHECK_RENDERER_STATUS_TESTMODE(__FILE__, __LINE__);
  }
  if (CRenderMgr::Exists())
    CRenderMgr::GetInstance().RenderWireframe(
        matrix * glm::scale(glm::mat4(1.0f), glm::vec3(_quad->GetWidth(), _quad->GetHeight(), 0)) *
            glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 0.5f, 0)),
        glm::vec4(220, 220, 220, 255));
}

}  // namespace qor
