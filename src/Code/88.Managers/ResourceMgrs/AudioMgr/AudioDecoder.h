// AudioDecoder: the four audio importers (Ogg Vorbis, WAV, MP3, FLAC), looked up by name and decoding a
// whole file from memory into interleaved PCM frames. Used by AudioData only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"

namespace qor::AudioDecoder {

enum class SampleType : uint8_t {
  u8,   // unsigned 8-bit, 128 = silence
  s16,  // signed 16-bit
  f32,  // 32-bit float, full scale 1.0
};

struct DecodedAudio {
  std::vector<uint8_t> samples;  // interleaved frames
  int32_t channels = 0;          // 1 or 2
  int32_t frequency = 0;         // Hz
  SampleType type = SampleType::s16;
  int64_t frames = 0;
  // The samples' room, counted against the media total from the moment it is taken, with the room of the sound
  // device's copy where that was asked for and the length was declared; whoever keeps the samples keeps it.
  DecodeBudget::Charge charge;
};

// The importer that decodes files with this extension (case-sensitive: "ogg", "wav", "mp3", "flac");
// empty for any other.
std::string_view ImporterForExtension(std::string_view extension);
// True for the four importer names above.
bool ImporterExists(std::string_view importer);

// Decodes a whole file with the named importer. Fails (logging the reason on the error stream, as the
// importers do) when the bytes are not a complete file of the importer's kind or hold more than two
// channels, or when its samples would pass the sound budget or what the media total has left beyond the `held`
// bytes of the samples they replace; with `copies` 2 (the samples handed on to the sound device, which keeps a
// copy of its own) also when both copies at once would pass the total. `float_output` allows 32-bit float
// samples; without it every file decodes to 16-bit. `refused`, when given, tells a failure on a budget or the
// total from one on the bytes.
std::optional<DecodedAudio> Decode(std::string_view importer, std::string_view bytes, bool float_output,
                                   uint64_t held = 0, int copies = 1, bool* refused = nullptr);

}  // namespace qor::AudioDecoder
