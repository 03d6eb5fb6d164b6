// The audio checks' tones (tests/data/audio/, made by tests/data/make_test_data.py), compiled into the
// check program beside the data group; and a small WAV writer for checks that need exact samples.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "88.Managers/ResourceMgrs/00/NStream.h"

namespace corvane_check::CheckAudio {

// The bytes of "tone.wav", "tone.flac", "tone.ogg" or "tone.mp3"; empty for any other name.
std::string_view Bytes(std::string_view name);

// A stream of these bytes under the project path.
inline std::shared_ptr<NStream> Stream(const tstring& filepath, std::string bytes) {
  return std::make_shared<NStream>(filepath, std::move(bytes));
}

// A WAV file of interleaved samples: integer PCM of 8, 16, 24 or 32 bits, or 32-bit float
// (`float_samples`). Each sample is given as its raw integer bits (floats through their bit pattern).
std::string MakeWav(int channels, int rate, int bits, bool float_samples, const std::vector<int64_t>& samples);
// The raw bits of a float sample for MakeWav.
int64_t FloatBits(float value);

}  // namespace corvane_check::CheckAudio
