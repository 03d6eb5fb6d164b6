// MpegDecoder: plays an MPEG-1 program stream (MPEG-1 video, MPEG-1 Layer II sound) held in memory against a
// clock of its own: each decode step advances the clock and hands over the newest picture that fell due and the
// sound up to a lead time ahead. The bytes are read in place and must outlive the decoder. Used by VideoBuffer;
// the only place that sees the codec library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "90.Utility/GL/Image.h"

namespace qor {

// A decoded picture: its luma and two chroma planes, one byte per sample (R8), rows from the picture's top,
// tightly packed. The chroma planes may be smaller than the luma plane.
struct VideoFrame {
  GL::Image y;
  GL::Image cb;
  GL::Image cr;
};

class MpegDecoder {
 public:
  // The newest picture due; valid until the next decode step.
  using VideoCallback = void (*)(const VideoFrame& frame, void* user);
  // Sound as interleaved stereo floats (left, right, ...): `sample_frames` pairs.
  using AudioCallback = void (*)(const float* samples, int sample_frames, void* user);

  // Null when the bytes hold no MPEG program stream that can be read, or when what the decoder takes for the
  // declared picture size would pass the media total (`over_media_total` then true; the refusal is said once
  // until the total has room again). The decoder counts what it takes in the media total while it lives.
  static std::unique_ptr<MpegDecoder> Create(const uint8_t* data, std::size_t size, bool* over_media_total = nullptr);
  // Whether a sequence header of the bytes declares pictures larger than a movie may have, which Create refuses
  // in one line.
  static bool DeclaresOversizedPictures(const uint8_t* data, std::size_t size);
  ~MpegDecoder();
  MpegDecoder(const MpegDecoder&) = delete;
  MpegDecoder& operator=(const MpegDecoder&) = delete;

  void SetVideoCallback(VideoCallback callback, void* user);
  void SetAudioCallback(AudioCallback callback, void* user);
  // At the end of a looping stream playback starts again from the first frame; the clock runs on.
  void SetLoop(bool loop);
  // Disabled streams are read past without decoding.
  void SetVideoEnabled(bool enabled);
  void SetAudioEnabled(bool enabled);
  bool IsVideoEnabled() const;
  // How far ahead of the clock sound is decoded, in seconds.
  void SetAudioLeadTime(double seconds);

  bool HasVideo() const;
  bool HasAudio() const;
  int Width() const;
  int Height() const;
  double FrameRate() const;
  int SampleRate() const;

  // Advances the clock by `seconds` and hands over what fell due; 0 hands over what is already due.
  void Decode(double seconds);
  // Back to the first frame with the clock at 0; a stream that has ended stays ended.
  void Rewind();
  // The stream was read to its end without looping.
  bool HasEnded() const;
  // Pictures decoded since the start of the current pass through the stream (handed over or waiting to be).
  int64_t PicturesDecoded() const;

 private:
  struct Impl;
  explicit MpegDecoder(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> _impl;
};

}  // namespace qor
