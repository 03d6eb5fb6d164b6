// AudioData: one sound file of the project, decoded once and uploaded into one OpenAL buffer; shared by the
// audio pool and every player of that file. The CPU copy of the samples is dropped after the upload and
// decoded again only when an amplitude is asked for. Both copies count against the media total.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "Common.h"

class NStream;

namespace qor {

class AudioData {
 public:
  // Generates the buffer (needs the audio context of CAudioMgr).
  AudioData();
  ~AudioData();
  AudioData(const AudioData&) = delete;
  AudioData& operator=(const AudioData&) = delete;

  // Decodes the file with the importer its extension names, keeps the stream, uploads the samples and
  // registers the buffer's memory. False (the pool logs the failure) for a file that cannot be used. Without a
  // sound device the file is decoded only to learn its length and nothing is kept but that: its players are
  // silent and keep their own time.
  bool loadFromStream(std::shared_ptr<NStream> stream);
  // Whether the last load failed on a budget or the media total, which it logged in one line.
  bool wasRefused() const { return _refused; }
  // The OpenAL buffer; the first call uploads the decoded samples and frees them.
  uint32_t getBuffer();
  // Brings the decoded samples back into memory (decoding the kept stream again once) and keeps them.
  AudioData& getBufferData();
  // The loop region in milliseconds, as sample frames clamped to the buffer; the buffer must be free of
  // sources (SoundPlayer::setLoopPoints detaches it first).
  void setLoopPoints(int32_t start_ms, int32_t end_ms);
  tstring getFilepath() const { return _filepath; }

  // The decoded samples (interleaved frames); empty between the upload and getBufferData.
  const std::vector<uint8_t>& getSamples() const { return _data; }
  int32_t getFormat() const { return _format; }
  int32_t getFrequency() const { return _frequency; }
  // The sound's length in sample frames and in milliseconds, as decoded.
  int64_t getFrameCount() const { return _frame_count; }
  double getLengthMs() const;
  // The loop region as setLoopPoints last set it, in sample frames; the whole sound before.
  std::pair<int64_t, int64_t> getLoopFrames() const;
  uint64_t getBufferSize() const { return _buffer_size; }
  bool isInit() const { return _init; }

  // Milliseconds to sample frames for this data's frequency, clamped to [0, frame_count].
  static int64_t MsToClampedFrames(int32_t ms, int32_t frequency, int64_t frame_count);

 private:
  // Decodes the kept stream into `_data`, `_format` and `_frequency`; `copies` as AudioDecoder::Decode.
  bool decode(const NStream& stream, int copies);
  // Hands the samples to OpenAL, which copies them, then frees them. False (logged) when the copy would pass the
  // media total.
  bool Upload();

  std::vector<uint8_t> _data;
  uint32_t _al_buffer = 0;
  // The audio context the buffer was made under; a buffer outliving it is not deleted in a later one.
  uint64_t _context_generation = 0;
  int32_t _format = 0;
  int32_t _frequency = 0;
  int64_t _frame_count = 0;
  std::optional<std::pair<int64_t, int64_t>> _loop_frames;
  tstring _filepath;
  std::shared_ptr<NStream> _stream;
  bool _init = false;
  bool _refused = false;
  uint64_t _buffer_size = 0;
  // The samples in memory and OpenAL's copy in the buffer, each counted against the media total while held.
  DecodeBudget::Charge _charge;
  DecodeBudget::Charge _buffer_charge;
};

}  // namespace qor
