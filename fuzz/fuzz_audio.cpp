// Fuzzes sound decoding: the first byte picks the importer (Ogg Vorbis, WAV, MP3, FLAC) and whether samples may
// stay float; the rest is the sound file, decoded from memory within the sound budget.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/ResourceMgrs/AudioMgr/AudioDecoder.h"
#include "FuzzHarness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qor::DecodeBudget::SetBytes(qor::DecodeBudget::Kind::sound, 32 << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  corvane_fuzz::InstallBaseManagers();
  constexpr std::string_view kExtensions[] = {"ogg", "wav", "mp3", "flac"};
  const std::string_view importer = qor::AudioDecoder::ImporterForExtension(kExtensions[data[0] % 4]);
  const bool float_output = (data[0] & 0x10) != 0;
  qor::AudioDecoder::Decode(importer, corvane_fuzz::ToBytes(data + 1, size - 1), float_output);
  return 0;
}
