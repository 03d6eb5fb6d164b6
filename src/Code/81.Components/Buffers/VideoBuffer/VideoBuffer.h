// VideoBuffer: plays one MPEG-1 program stream from memory for a movie object: the newest picture's Y, Cb and
// Cr planes in three one-channel textures drawn through the movie program (studio-range YCbCr to RGB, chroma
// key), decoding paced by the render frame time (pictures switched off for good when a picture takes as long to
// decode as the movie shows it) and the sound fed to one OpenAL source in 0.1 s chunks through eight rotating
// buffers. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <glm/fwd.hpp>
#include <glm/vec2.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "81.Components/Buffers/VideoBuffer/VideoBufferAbstract.h"
#include "Common.h"

namespace CoreMath {
struct Colour;
}

namespace qor {

namespace GL {
struct Image;
}  // namespace GL
class CSpriteBufferImpl;
class MpegDecoder;
class NShader_SpriteImpl;
class Shader_VideoBuffer;
class Texture;
struct VideoFrame;

class VideoBuffer : public VideoBufferAbstract {
 public:
  // The quad of the picture's size (the sprite quad) and the movie program of its own.
  class BufferImpl {
   public:
    BufferImpl(float width, float height, bool flip_x, bool flip_y);
    ~BufferImpl();
    BufferImpl(const BufferImpl&) = delete;
    BufferImpl& operator=(const BufferImpl&) = delete;

    // Draws the three planes with the state's chroma key, `matrix` and `colour` (0 to 1); nothing when the
    // colour's alpha is 0 or an effect program is stacked on the object. The debug outline either way.
    void Render(const sMovie& state, const glm::mat4& matrix, Texture& y, Texture& cb, Texture& cr,
                const glm::vec4& colour, const std::vector<NShader_SpriteImpl*>& stacked);

   private:
    std::unique_ptr<CSpriteBufferImpl> _quad;
    // The program without the key step, and the one with it (made when a key is first used).
    std::unique_ptr<Shader_VideoBuffer> _shader;
    std::unique_ptr<Shader_VideoBuffer> _keyed_shader;
  };

  // One OpenAL source, nothing opened.
  VideoBuffer();
  ~VideoBuffer() override;
  VideoBuffer(const VideoBuffer&) = delete;
  VideoBuffer& operator=(const VideoBuffer&) = delete;

  bool openFromStream(std::shared_ptr<NStream> stream, bool loop) override;
  bool wasRefused() const override { return _refused; }
  void Play() override;
  void Pause() override;
  void Stop() override;
  void SetVolume(float volume) override;
  float GetVolume() override;
  PlayState GetPlayState() override;
  void Advance(sMovie& state) override;
  void Draw(const sMovie& state) override;

  // The project path of the stream being played; empty (a failed check) before one was opened.
  tstring getStreamFilepath();
  bool HasStream() const { return _stream != nullptr; }
  // The picture size in pixels; (0, 0) before a stream was opened.
  glm::ivec2 GetSize() const { return _size; }
  // The OpenAL source the sound plays on.
  uint32_t GetSource() const { return _source; }
  // Whether pictures are still decoded (the too-slow rule switches them off).
  bool IsVideoDecodingEnabled() const;
  // Decoded sound not yet handed to OpenAL, in floats.
  std::size_t GetPendingSampleCount();

 private:
  struct SampleBuffer;

  static void on_video(const VideoFrame& frame, void* user);
  static void on_audio(const float* samples, int sample_frames, void* user);
  // Hands one chunk of decoded sound to the source (after the preload); false while nothing was queued.
  bool UpdateAudio();
  // Gives the texture the plane's pixels: in place when its GL texture has that size, else as a new image.
  static void update_byte_texture(Texture& texture, const GL::Image& plane);
  // Whether the movie shows a picture now: opened and started, not ended with nothing shown after the end.
  bool ShowsPicture(const sMovie& state) const;
  PlayState _play_state = PlayState::unknown;
  std::shared_ptr<NStream> _stream;
  std::shared_ptr<BufferImpl> _buffer_impl;
  std::unique_ptr<MpegDecoder> _decoder;
  bool _has_video = false;
  bool _refused = false;
  bool _has_audio = false;
  int _decode_count = 0;
  // The decoder's newest picture (owned by the decoder, valid while it lives); null until the first.
  const VideoFrame* _frame = nullptr;
  // A picture arrived that the textures do not hold yet.
  bool _frame_changed = false;
  glm::ivec2 _size{0, 0};
  std::shared_ptr<Texture> _texture_y;
  std::shared_ptr<Texture> _texture_cb;
  std::shared_ptr<Texture> _texture_cr;
  double _audio_lead_time_s = 0;
  int _sample_rate = 0;
  uint32_t _source = 0;
  std::vector<float> _samples;
  std::map<uint32_t, std::vector<float>> _samples_in_buffers;
  // The eight OpenAL buffers, deleted with their entries.
  std::map<uint32_t, std::unique_ptr<SampleBuffer>> _sample_buffers;
  std::deque<uint32_t> _free_buffer_ids;
  bool _preloaded = false;
  bool _buffers_queued = false;
  bool _audio_started = false;
  std::mutex _samples_mutex;
};

}  // namespace qor
