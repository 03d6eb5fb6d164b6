// The audio importers on libsndfile, reading the encoded file in place through its virtual I/O.
#include "88.Managers/ResourceMgrs/AudioMgr/AudioDecoder.h"

#include <fmt/format.h>
#include <ogg/ogg.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "90.Utility/Platform/DebugStream.h"
#include "90.Utility/Platform/LateLibrary.h"

namespace qor::AudioDecoder {

namespace {

#define CORVANE_SNDFILE_FUNCTIONS(X) \
  X(sf_close)                        \
  X(sf_error)                        \
  X(sf_error_number)                 \
  X(sf_open_virtual)                 \
  X(sf_readf_float)                  \
  X(sf_readf_short)                  \
  X(sf_strerror)
#define CORVANE_OGG_FUNCTIONS(X) \
  X(ogg_page_eos)                \
  X(ogg_page_serialno)           \
  X(ogg_stream_clear)            \
  X(ogg_stream_init)             \
  X(ogg_stream_packetout)        \
  X(ogg_stream_packetpeek)       \
  X(ogg_stream_pagein)           \
  X(ogg_sync_buffer)             \
  X(ogg_sync_clear)              \
  X(ogg_sync_init)               \
  X(ogg_sync_pageout)            \
  X(ogg_sync_wrote)

// libsndfile (with its FLAC, Vorbis, Opus and MP3 codecs) and libogg are opened at the first sound decoded rather
// than linked: linked, they are eight of the libraries every symbol lookup of the GL driver passes while the window
// is made, and many games play no sound before it.
CORVANE_LATE_FUNCTION_TABLE(SndfileFunctions, CORVANE_SNDFILE_FUNCTIONS)
CORVANE_LATE_FUNCTION_TABLE(OggFunctions, CORVANE_OGG_FUNCTIONS)

// Opened once (any thread); without either no sound decodes, which is logged once.
const SndfileFunctions& Sndfile() {
  return LateFunctions<SndfileFunctions>(CORVANE_SNDFILE_SONAME, "sounds cannot be decoded");
}
const OggFunctions& Ogg() { return LateFunctions<OggFunctions>(CORVANE_OGG_SONAME, "sounds cannot be decoded"); }

constexpr std::string_view kVorbis = "VorbisAudioImporter";
constexpr std::string_view kWav = "WavAudioImporter";
constexpr std::string_view kMp3 = "Mp3AudioImporter";
constexpr std::string_view kFlac = "FlacAudioImporter";

// One MPEG layer III frame: without a length tag the decoder estimates an MP3's length from its size,
// which may overshoot by up to this many sample frames.
constexpr sf_count_t kMp3LengthSlack = 1152;
constexpr sf_count_t kFramesPerRead = 4096;

// The encoded file, read in place.
struct MemoryFile {
  std::string_view bytes;
  sf_count_t position = 0;

  sf_count_t Size() const { return static_cast<sf_count_t>(bytes.size()); }
};

sf_count_t FileLength(void* user) { return static_cast<MemoryFile*>(user)->Size(); }

sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  auto& file = *static_cast<MemoryFile*>(user);
  sf_count_t base = 0;
  if (whence == SEEK_CUR) base = file.position;
  if (whence == SEEK_END) base = file.Size();
  const sf_count_t target = base + offset;
  if (target < 0 || target > file.Size()) return -1;
  file.position = target;
  return target;
}

sf_count_t Read(void* destination, sf_count_t count, void* user) {
  auto& file = *static_cast<MemoryFile*>(user);
  const sf_count_t available = std::clamp<sf_count_t>(file.Size() - file.position, 0, std::max<sf_count_t>(count, 0));
  if (available > 0) std::memcpy(destination, file.bytes.data() + file.position, static_cast<size_t>(available));
  file.position += available;
  return available;
}

sf_count_t Write(const void*, sf_count_t, void*) { return 0; }

sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->position; }

struct SndfileCloser {
  void operator()(SNDFILE* file) const { Sndfile().sf_close(file); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

bool ContainerFits(std::string_view importer, const SF_INFO& info) {
  const int major = info.format & SF_FORMAT_TYPEMASK;
  const int sub = info.format & SF_FORMAT_SUBMASK;
  if (importer == kWav) return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
  if (importer == kVorbis) return major == SF_FORMAT_OGG && sub == SF_FORMAT_VORBIS;
  if (importer == kMp3) return major == SF_FORMAT_MPEG;
  if (importer == kFlac) return major == SF_FORMAT_FLAC;
  return false;
}

// WAV keeps 8-bit and float samples as they are and widens 24/32-bit integers to float; everything else,
// and every compressed format, decodes to 16-bit.
SampleType OutputType(std::string_view importer, const SF_INFO& info, bool float_output) {
  if (importer != kWav) return SampleType::s16;
  switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
      return SampleType::u8;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
      return float_output ? SampleType::f32 : SampleType::s16;
    default:
      return SampleType::s16;
  }
}

size_t BytesPerSample(SampleType type) {
  switch (type) {
    case SampleType::u8:
      return 1;
    case SampleType::s16:
      return 2;
    case SampleType::f32:
      return 4;
  }
  return 2;
}

// Reads one block of frames into `block` (its bytes replaced); the number of frames read.
sf_count_t ReadBlock(SNDFILE* file, SampleType type, int32_t channels, std::vector<uint8_t>& block) {
  const size_t frame_bytes = BytesPerSample(type) * static_cast<size_t>(channels);
  block.resize(frame_bytes * kFramesPerRead);
  sf_count_t frames = 0;
  if (type == SampleType::s16) {
    frames = Sndfile().sf_readf_short(file, reinterpret_cast<short*>(block.data()), kFramesPerRead);
  } else if (type == SampleType::f32) {
    frames = Sndfile().sf_readf_float(file, reinterpret_cast<float*>(block.data()), kFramesPerRead);
  } else {
    // 8-bit samples come out of the library as exact multiples of 256.
    std::array<short, kFramesPerRead * 2> wide{};
    frames = Sndfile().sf_readf_short(file, wide.data(), kFramesPerRead);
    for (sf_count_t i = 0; i < frames * channels; ++i)
      block[static_cast<size_t>(i)] = static_cast<uint8_t>((wide[static_cast<size_t>(i)] >> 8) + 128);
  }
  frames = std::max<sf_count_t>(frames, 0);
  block.resize(frame_bytes * static_cast<size_t>(frames));
  return frames;
}

// Makes room for `bytes` more samples: doubled while the length is unknown, by an eighth past a declared length that
// fell short. Growing the room holds the old and the new one at once while the samples move: both are counted, and
// a growth that would pass the media total is refused. The room held for the sound device's copy stays held.
bool MakeRoom(DecodedAudio& out, size_t bytes, bool length_known, std::string_view what, uint64_t held) {
  std::vector<uint8_t>& samples = out.samples;
  if (samples.capacity() - samples.size() >= bytes) return true;
  const uint64_t capacity = samples.capacity();
  const uint64_t copy_room = out.charge.Held() > capacity ? out.charge.Held() - capacity : 0;
  const uint64_t room =
      std::max<uint64_t>(length_known ? capacity + capacity / 8 : capacity * 2, uint64_t{samples.size()} + bytes);
  if (!out.charge.TryGrow(room, what, held)) return false;
  samples.reserve(static_cast<size_t>(room));
  out.charge.Set(samples.capacity() + copy_room);
  return true;
}

uint32_t ReadLittleEndian32(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return value;
}

// A RIFF file shorter than its header says; the library would quietly play the part that is left.
bool RiffCutShort(std::string_view bytes) {
  if (bytes.size() < 8 || bytes.substr(0, 4) != "RIFF") return false;
  const uint64_t declared = ReadLittleEndian32(bytes, 4);
  // 0 and 0xFFFFFFFF are written by streaming recorders that never went back to fill the size in.
  if (declared == 0 || declared == 0xFFFFFFFFu) return false;
  // A missing pad byte after an odd-sized last chunk is tolerated.
  return declared + 8 > bytes.size() + 1;
}

// The pages of an Ogg file from its first byte on, handed to libogg a block at a time, and the packets of its first
// logical stream.
class OggHeaderReader {
 public:
  explicit OggHeaderReader(std::string_view bytes) : _bytes(bytes) { Ogg().ogg_sync_init(&_sync); }
  ~OggHeaderReader() {
    if (_stream_made) Ogg().ogg_stream_clear(&_stream);
    Ogg().ogg_sync_clear(&_sync);
  }
  OggHeaderReader(const OggHeaderReader&) = delete;
  OggHeaderReader& operator=(const OggHeaderReader&) = delete;

  // The next page of the first logical stream into its packet queue (pages of other streams are passed over, as
  // are bytes that are no page); false at the end of the bytes, after the stream's last page or when libogg refuses
  // the page.
  bool NextPage() {
    ogg_page page;
    while (true) {
      const int found = Ogg().ogg_sync_pageout(&_sync, &page);
      if (found == 0 && !Feed()) return false;
      if (found <= 0) continue;
      if (!_stream_made) {
        Ogg().ogg_stream_init(&_stream, Ogg().ogg_page_serialno(&page));
        _stream_made = true;
      } else if (Ogg().ogg_page_serialno(&page) != _stream.serialno) {
        continue;
      }
      if (_ended || Ogg().ogg_stream_pagein(&_stream, &page) != 0) return false;
      _ended = Ogg().ogg_page_eos(&page) != 0;
      return true;
    }
  }
  // 1 with the stream's next packet, 0 when the pages read so far hold no more, -1 at a hole (a page missing).
  int NextPacket(ogg_packet& packet) { return _stream_made ? Ogg().ogg_stream_packetout(&_stream, &packet) : 0; }
  bool MorePacketsOnPage() { return _stream_made && Ogg().ogg_stream_packetpeek(&_stream, nullptr) != 0; }

 private:
  // Copies the next block of the bytes into libogg's buffer (it reads only its own); false when all are handed.
  bool Feed() {
    constexpr size_t kBlock = 4096;
    const size_t block = std::min(kBlock, _bytes.size() - _fed);
    char* buffer = block > 0 ? Ogg().ogg_sync_buffer(&_sync, static_cast<long>(block)) : nullptr;
    if (buffer == nullptr) return false;
    std::memcpy(buffer, _bytes.data() + _fed, block);
    Ogg().ogg_sync_wrote(&_sync, static_cast<long>(block));
    _fed += block;
    return true;
  }

  std::string_view _bytes;
  size_t _fed = 0;
  ogg_sync_state _sync{};
  ogg_stream_state _stream{};
  bool _stream_made = false;
  bool _ended = false;
};

// The length of the ID3v2 tags at the start of a file: each a ten-byte header "ID3" (of version 2, 3 or 4) with the
// tag's size in four 7-bit bytes, and a ten-byte footer when its flags say so; the whole file when a tag says more.
size_t Id3TagsLength(std::string_view bytes) {
  size_t length = 0;
  while (bytes.size() - length >= 10 && bytes.substr(length, 3) == "ID3" && bytes[length + 3] >= 2 &&
         bytes[length + 3] <= 4) {
    uint64_t size = 0;
    for (size_t i = 6; i < 10; ++i) size = size << 7 | (static_cast<uint8_t>(bytes[length + i]) & 0x7F);
    size += (static_cast<uint8_t>(bytes[length + 5]) & 0x10) != 0 ? 20 : 10;  // the header, and the footer if any
    if (size > bytes.size() - length) return bytes.size();
    length += static_cast<size_t>(size);
  }
  return length;
}

// True for an Ogg Vorbis file that the library would stop opening part-way. libsndfile (Debian 12) starts a Vorbis
// stream's description (vorbis_info_init) as soon as the first page's packet is a Vorbis identification header, and
// returns without clearing it (5,784 bytes a load, never freed) unless that packet is the stream's first, alone on
// its page, and two more header packets follow without a hole. Such a file cannot be decoded anyway: it is refused
// before the library sees it. The identification and setup headers themselves are the library's to check (libvorbis
// clears the description when it refuses one).
bool VorbisHeadersCutShort(std::string_view bytes) {
  // The library takes a file for Ogg by an "OggS" right after the ID3 tags at its start (a byte or two further on by
  // its own count of a tag's length), then reads the pages from the file's first byte, passing over what is no page.
  constexpr size_t kMarkSlack = 16;
  if (bytes.substr(0, Id3TagsLength(bytes) + kMarkSlack + 4).find("OggS") == std::string_view::npos) return false;
  OggHeaderReader reader(bytes);
  // The identification header comes from the first page found, or the file is no Vorbis to the library.
  ogg_packet packet;
  if (!reader.NextPage() || reader.NextPacket(packet) != 1) return false;
  constexpr std::string_view kIdentification = "\x01vorbis";
  if (packet.bytes < static_cast<long>(kIdentification.size()) ||
      std::memcmp(packet.packet, kIdentification.data(), kIdentification.size()) != 0)
    return false;
  if (!packet.b_o_s || reader.MorePacketsOnPage()) return true;
  // The comment and setup headers, over as many pages as they take.
  for (int headers = 1; headers < 3;) {
    const int got = reader.NextPacket(packet);
    if (got < 0) return true;
    if (got > 0) {
      ++headers;
    } else if (!reader.NextPage()) {
      return true;
    }
  }
  return false;
}

// The importer's own report of a file it cannot decode, on the error stream.
std::nullopt_t Refuse(std::string_view importer, std::string_view reason) {
  Error() << fmt::format("{}::openData(): {}", importer, reason);
  return std::nullopt;
}

}  // namespace

std::string_view ImporterForExtension(std::string_view extension) {
  if (extension == "ogg") return kVorbis;
  if (extension == "wav") return kWav;
  if (extension == "mp3") return kMp3;
  if (extension == "flac") return kFlac;
  return {};
}

bool ImporterExists(std::string_view importer) {
  return importer == kVorbis || importer == kWav || importer == kMp3 || importer == kFlac;
}

std::optional<DecodedAudio> Decode(std::string_view importer, std::string_view bytes, bool float_output, uint64_t held,
                                   int copies, bool* refused) {
  bool refused_here = false;
  bool& over_a_limit = refused ? *refused : refused_here;
  over_a_limit = false;
  MemoryFile memory{bytes};
  SF_VIRTUAL_IO io{&FileLength, &Seek, &Read, &Write, &Tell};
  SF_INFO info{};
  if (!Sndfile().loaded || !Ogg().loaded) return Refuse(importer, "the sound libraries did not open");
  if (VorbisHeadersCutShort(bytes)) return Refuse(importer, "the Ogg Vorbis headers are cut short or damaged");
  SndfilePtr file(Sndfile().sf_open_virtual(&io, SFM_READ, &info, &memory));
  if (!file) return Refuse(importer, fmt::format("cannot open the file: {}", Sndfile().sf_strerror(nullptr)));
  if (!ContainerFits(importer, info)) return Refuse(importer, "the file is not of this importer's kind");
  if (info.channels < 1 || info.channels > 2)
    return Refuse(importer, fmt::format("unsupported channel count {}", info.channels));
  if (info.samplerate <= 0) return Refuse(importer, fmt::format("invalid sample rate {}", info.samplerate));

  DecodedAudio out;
  out.channels = info.channels;
  out.frequency = info.samplerate;
  out.type = OutputType(importer, info, float_output);
  const bool length_known = info.frames > 0 && info.frames < SF_COUNT_MAX;
  const uint64_t frame_bytes = BytesPerSample(out.type) * static_cast<uint64_t>(out.channels);
  // A few hundred kilobytes of compressed silence can stand for gigabytes of samples: the declared length is held
  // to the budget before anything is decoded, and the samples themselves while they come.
  const uint64_t budget = DecodeBudget::Bytes(DecodeBudget::Kind::sound);
  const auto over_budget = [&](uint64_t decoded) {
    over_a_limit = true;
    return Refuse(importer, fmt::format("the file decodes to {} bytes, {}", decoded,
                                        DecodeBudget::MoreThanAllowed(DecodeBudget::Kind::sound)));
  };
  if (length_known && static_cast<uint64_t>(info.frames) > budget / frame_bytes)
    return over_budget(static_cast<uint64_t>(info.frames) * frame_bytes);
  constexpr DecodeBudget::Kind kTotal = DecodeBudget::Kind::media_total;
  const std::string what = fmt::format("{} samples", importer);
  if (length_known) {
    const uint64_t declared = static_cast<uint64_t>(info.frames) * frame_bytes;
    const uint64_t copies_room = declared * static_cast<uint64_t>(std::max(copies, 1));
    over_a_limit = !DecodeBudget::Fits(kTotal, declared, what, held);
    if (over_a_limit) return std::nullopt;
    // The room of every copy is taken (and counted) at once, and the copy's stays taken until the sound device has
    // it: decodes on other threads meanwhile find it in use. The samples' room is whole from the start, so that
    // they never move while they come.
    over_a_limit = !out.charge.TryGrow(
        copies_room, copies > 1 ? fmt::format("{} with their copy in the sound device", what) : what, held);
    if (over_a_limit) return std::nullopt;
    out.samples.reserve(static_cast<size_t>(declared));
    out.charge.Set(out.samples.capacity() + (copies_room - declared));
  }
  std::vector<uint8_t> block;
  for (sf_count_t read = 0; (read = ReadBlock(file.get(), out.type, out.channels, block)) > 0;) {
    if (out.samples.size() + block.size() > budget) return over_budget(out.samples.size() + block.size());
    over_a_limit = !MakeRoom(out, block.size(), length_known, what, held);
    if (over_a_limit) return std::nullopt;
    out.samples.insert(out.samples.end(), block.begin(), block.end());
    out.frames += read;
    if (DecodeBudget::StopRequested()) return Refuse(importer, "decoding was stopped by the shutdown");
  }

  if (const int error = Sndfile().sf_error(file.get()); error != SF_ERR_NO_ERROR)
    return Refuse(importer, fmt::format("decoding failed: {}", Sndfile().sf_error_number(error)));
  if (out.frames == 0) return Refuse(importer, "the file holds no samples");
  const sf_count_t slack = importer == kMp3 ? kMp3LengthSlack : 0;
  if (length_known && out.frames + slack < info.frames)
    return Refuse(importer, fmt::format("the file is cut short: {} of {} sample frames", out.frames, info.frames));
  if (importer == kWav && RiffCutShort(bytes))
    return Refuse(importer, fmt::format("the file is cut short: {} of {} bytes", bytes.size(),
                                        uint64_t{ReadLittleEndian32(bytes, 4)} + 8));
  return out;
}

}  // namespace qor::AudioDecoder
