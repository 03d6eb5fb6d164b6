// The audio checks' tones, pulled in with the assembler's .incbin from tests/data/audio/.
#include "Utilities/TestData/CheckAudio.h"

#include <cstring>

#define CORVANE_CHECK_AUDIO_FILE(symbol, name)                                                                         \
  __asm__(".pushsection .rodata\n.balign 16\n" #symbol ":\n.incbin \"" CORVANE_CHECK_AUDIO_DIR "/" name "\"\n" #symbol \
          "_end:\n.popsection\n");                                                                                     \
  extern "C" const char symbol[];                                                                                      \
  extern "C" const char symbol##_end[];

CORVANE_CHECK_AUDIO_FILE(corvane_check_tone_wav, "tone.wav")
CORVANE_CHECK_AUDIO_FILE(corvane_check_tone_flac, "tone.flac")
CORVANE_CHECK_AUDIO_FILE(corvane_check_tone_ogg, "tone.ogg")
CORVANE_CHECK_AUDIO_FILE(corvane_check_tone_mp3, "tone.mp3")

namespace corvane_check::CheckAudio {

namespace {
struct File {
  std::string_view name;
  const char* begin;
  const char* end;
};

const File kFiles[] = {
    {"tone.wav", corvane_check_tone_wav, corvane_check_tone_wav_end},
    {"tone.flac", corvane_check_tone_flac, corvane_check_tone_flac_end},
    {"tone.ogg", corvane_check_tone_ogg, corvane_check_tone_ogg_end},
    {"tone.mp3", corvane_check_tone_mp3, corvane_check_tone_mp3_end},
};

// Lowest byte first: 0x1234 in 2 bytes gives 34 12. Higher bytes are dropped, so a negative sample
// keeps its two's complement form: -2 in 2 bytes gives FE FF.
void PutLittleEndian(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
}  // namespace

// The view points into the program's read-only data, so it stays valid for the whole run.
std::string_view Bytes(std::string_view name) {
  for (const File& file : kFiles)
    if (file.name == name) return {file.begin, static_cast<size_t>(file.end - file.begin)};
  return {};
}

std::string MakeWav(int channels, int rate, int bits, bool float_samples, const std::vector<int64_t>& samples) {
  const int sample_bytes = bits / 8;
  // `samples` counts the values of all channels: 3 stereo frames at 16 bits are 6 values, 12
  // bytes.
  const uint32_t data_size = static_cast<uint32_t>(samples.size() * sample_bytes);
  std::string out = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk, 8 for
  // the data header, then the samples.
  PutLittleEndian(out, 36 + data_size, 4);
  out += "WAVEfmt ";
  PutLittleEndian(out, 16, 4);
  // WAV format tags: 3 is IEEE float, 1 integer PCM.
  PutLittleEndian(out, float_samples ? 3 : 1, 2);
  PutLittleEndian(out, static_cast<uint64_t>(channels), 2);
  PutLittleEndian(out, static_cast<uint64_t>(rate), 4);
  PutLittleEndian(out, static_cast<uint64_t>(rate * channels * sample_bytes), 4);
  PutLittleEndian(out, static_cast<uint64_t>(channels * sample_bytes), 2);
  PutLittleEndian(out, static_cast<uint64_t>(bits), 2);
  out += "data";
  PutLittleEndian(out, data_size, 4);
  for (const int64_t sample : samples) PutLittleEndian(out, static_cast<uint64_t>(sample), sample_bytes);
  return out;
}

// Going through uint32_t avoids sign extension: -1.0f gives 0xBF800000 as a positive number.
int64_t FloatBits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

}  // namespace corvane_check::CheckAudio
