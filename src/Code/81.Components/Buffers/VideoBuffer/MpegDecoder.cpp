// The MPEG-1 program-stream decoder on FFmpeg: the stream's bytes through a custom I/O context, the program
// stream demuxer alone (no probing, so no other format or protocol can be reached from a file), the mpeg1video
// and mp2 decoders on the calling thread, and sound converted to interleaved stereo floats.
#include "81.Components/Buffers/VideoBuffer/MpegDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswresample/version.h>
}
#include <dlfcn.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"

namespace qor {

namespace {

// Every codec-library function the decoder calls, with the library that exports it.
#define CORVANE_MPEG_FUNCTIONS(X)           \
  X(avcodec, av_packet_alloc)               \
  X(avcodec, av_packet_free)                \
  X(avcodec, av_packet_move_ref)            \
  X(avcodec, av_packet_unref)               \
  X(avcodec, avcodec_alloc_context3)        \
  X(avcodec, avcodec_find_decoder)          \
  X(avcodec, avcodec_flush_buffers)         \
  X(avcodec, avcodec_free_context)          \
  X(avcodec, avcodec_open2)                 \
  X(avcodec, avcodec_parameters_to_context) \
  X(avcodec, avcodec_receive_frame)         \
  X(avcodec, avcodec_send_packet)           \
  X(avformat, av_find_input_format)         \
  X(avformat, av_read_frame)                \
  X(avformat, av_seek_frame)                \
  X(avformat, avformat_alloc_context)       \
  X(avformat, avformat_close_input)         \
  X(avformat, avformat_find_stream_info)    \
  X(avformat, avformat_open_input)          \
  X(avformat, avio_alloc_context)           \
  X(avformat, avio_context_free)            \
  X(avutil, av_channel_layout_copy)         \
  X(avutil, av_channel_layout_uninit)       \
  X(avutil, av_frame_alloc)                 \
  X(avutil, av_frame_free)                  \
  X(avutil, av_frame_move_ref)              \
  X(avutil, av_frame_unref)                 \
  X(avutil, av_free)                        \
  X(avutil, av_freep)                       \
  X(avutil, av_log_set_level)               \
  X(avutil, av_malloc)                      \
  X(avutil, av_pix_fmt_desc_get)            \
  X(avutil, av_strerror)                    \
  X(swresample, swr_alloc_set_opts2)        \
  X(swresample, swr_convert)                \
  X(swresample, swr_free)                   \
  X(swresample, swr_get_out_samples)        \
  X(swresample, swr_init)                   \
  X(swresample, swr_set_matrix)

// The codec libraries are opened at the first movie instead of being linked: linked, they and the hundred-odd
// libraries they need would be mapped into every game at start (some 20 MB resident) whether it plays movies
// or not. The names carry the major versions of the headers built against; the libraries stay open.
struct MpegLibrary {
// `name` is the declared member's name here, which parentheses cannot enclose.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define CORVANE_MPEG_POINTER(library, name) decltype(&::name) name = nullptr;
  CORVANE_MPEG_FUNCTIONS(CORVANE_MPEG_POINTER)
#undef CORVANE_MPEG_POINTER
  bool loaded = false;
};

MpegLibrary OpenMpegLibrary() {
  MpegLibrary library;
  const auto open = [](const char* file) { return dlopen(file, RTLD_NOW | RTLD_LOCAL); };
  void* const avutil = open("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR));
  void* const avcodec = avutil ? open("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)) : nullptr;
  void* const avformat = avcodec ? open("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)) : nullptr;
  void* const swresample = avformat ? open("libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR)) : nullptr;
  if (swresample == nullptr) {
    const char* error = dlerror();
    LogOrConsole(kLogError, fmt::format("movies cannot be played: the codec libraries did not open ({})",
                                        error ? error : "unknown error"));
    return library;
  }
  bool complete = true;
#define CORVANE_MPEG_RESOLVE(handle, name)                                               \
  library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, #name));         \
  if (library.name == nullptr) {                                                         \
    LogOrConsole(kLogError, "movies cannot be played: the codec libraries lack " #name); \
    complete = false;                                                                    \
  }
  CORVANE_MPEG_FUNCTIONS(CORVANE_MPEG_RESOLVE)
#undef CORVANE_MPEG_RESOLVE
  library.loaded = complete;
  return library;
}

// Opened once, by the first movie (any thread); `loaded` false for good when that failed.
const MpegLibrary& Ff() {
  static const MpegLibrary library = OpenMpegLibrary();
  return library;
}

constexpr int kIoBufferSize = 32 * 1024;
// Packets read ahead for one stream while the other is wanted; beyond this the oldest go (only a damaged
// stream that interleaves nothing gets there).
constexpr std::size_t kMaxQueuedPackets = 4096;

struct MemoryReader {
  const uint8_t* data = nullptr;
  int64_t size = 0;
  int64_t pos = 0;
};

int ReadMemory(void* opaque, uint8_t* buffer, int wanted) {
  auto* reader = static_cast<MemoryReader*>(opaque);
  const int64_t left = reader->size - reader->pos;
  if (left <= 0 || wanted <= 0) return AVERROR_EOF;
  const int n = static_cast<int>(std::min<int64_t>(left, wanted));
  std::memcpy(buffer, reader->data + reader->pos, static_cast<std::size_t>(n));
  reader->pos += n;
  return n;
}

int64_t SeekMemory(void* opaque, int64_t offset, int whence) {
  auto* reader = static_cast<MemoryReader*>(opaque);
  if (whence & AVSEEK_SIZE) return reader->size;
  int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = reader->pos;
      break;
    case SEEK_END:
      base = reader->size;
      break;
    default:
      return -1;
  }
  const int64_t target = base + offset;
  if (target < 0 || target > reader->size) return -1;
  reader->pos = target;
  return target;
}

struct FormatCloser {
  void operator()(AVFormatContext* ctx) const { Ff().avformat_close_input(&ctx); }
};
struct IoCloser {
  void operator()(AVIOContext* io) const {
    Ff().av_freep(&io->buffer);
    Ff().avio_context_free(&io);
  }
};
struct CodecCloser {
  void operator()(AVCodecContext* ctx) const { Ff().avcodec_free_context(&ctx); }
};
struct FrameCloser {
  void operator()(AVFrame* frame) const { Ff().av_frame_free(&frame); }
};
struct PacketCloser {
  void operator()(AVPacket* packet) const { Ff().av_packet_free(&packet); }
};
struct ResamplerCloser {
  void operator()(SwrContext* swr) const { Ff().swr_free(&swr); }
};

using PacketPtr = std::unique_ptr<AVPacket, PacketCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameCloser>;

// One elementary stream: its decoder and the packets read for it but not yet decoded.
struct Elementary {
  int index = -1;
  std::unique_ptr<AVCodecContext, CodecCloser> codec;
  std::deque<PacketPtr> packets;
  bool enabled = false;
  bool flushed = false;   // the end was signalled to the decoder
  bool finished = false;  // the decoder gave its last frame

  bool Present() const { return codec != nullptr; }
};

std::unique_ptr<AVCodecContext, CodecCloser> OpenDecoder(const AVStream& stream) {
  const AVCodec* codec = Ff().avcodec_find_decoder(stream.codecpar->codec_id);
  if (codec == nullptr) return nullptr;
  std::unique_ptr<AVCodecContext, CodecCloser> ctx(Ff().avcodec_alloc_context3(codec));
  if (!ctx || Ff().avcodec_parameters_to_context(ctx.get(), stream.codecpar) < 0) return nullptr;
  ctx->pkt_timebase = stream.time_base;
  // Decoding stays on the calling thread.
  ctx->thread_count = 1;
  if (Ff().avcodec_open2(ctx.get(), codec, nullptr) < 0) return nullptr;
  return ctx;
}

// The first stream of the type with the codec this player decodes.
int FindStream(const AVFormatContext& format, AVMediaType type, AVCodecID codec) {
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    const AVCodecParameters* par = format.streams[i]->codecpar;
    if (par->codec_type == type && par->codec_id == codec) return static_cast<int>(i);
  }
  return -1;
}

// The largest picture a movie may declare: full HD. Every frame of a larger one (up to 4095 x 4095 in a forged
// header of a few kilobytes) costs the decoder seconds before the first is shown.
constexpr int64_t kMaxMoviePixels = int64_t{1920} * 1088;

// The first picture size beyond kMaxMoviePixels that a sequence header of the stream declares, as width and
// height; none when every header (the 0x000001B3 start code, 12 bits of width, 12 of height) stays within it.
std::optional<std::pair<int, int>> OversizedPicture(const uint8_t* data, std::size_t size) {
  static constexpr uint8_t kSequenceHeader[] = {0x00, 0x00, 0x01, 0xB3};
  const uint8_t* const end = data + size;
  for (const uint8_t* at = data; end - at >= 7;) {
    const void* found = memmem(at, static_cast<std::size_t>(end - at), kSequenceHeader, sizeof(kSequenceHeader));
    if (found == nullptr) break;
    at = static_cast<const uint8_t*>(found);
    if (end - at < 7) break;
    const int width = (at[4] << 4) | (at[5] >> 4);
    const int height = ((at[5] & 0x0F) << 8) | at[6];
    if (int64_t{width} * height > kMaxMoviePixels) return std::pair{width, height};
    at += sizeof(kSequenceHeader);
  }
  return std::nullopt;
}

// The picture size the first sequence header of the stream declares; none without one.
std::optional<std::pair<int, int>> DeclaredPicture(const uint8_t* data, std::size_t size) {
  static constexpr uint8_t kSequenceHeader[] = {0x00, 0x00, 0x01, 0xB3};
  const void* found = memmem(data, size, kSequenceHeader, sizeof(kSequenceHeader));
  if (found == nullptr) return std::nullopt;
  const auto* at = static_cast<const uint8_t*>(found);
  if (data + size - at < 7) return std::nullopt;
  return std::pair{(at[4] << 4) | (at[5] >> 4), ((at[5] & 0x0F) << 8) | at[6]};
}

// What an open decoder takes besides its stream's bytes: the demuxer's and codecs' contexts and buffers, and per
// pixel of the declared picture the codec's reference and output pictures (1.5 bytes a pixel each), the picture
// held back until it is due and the newest one copied out for the textures, as 300 decoders of 1280 x 720 were
// measured to take, with some to spare.
constexpr uint64_t kDecoderBytes = uint64_t{1} << 20;
constexpr uint64_t kDecoderBytesPerPixel = 10;

// Whether the refusal of a decoder past the media total was said, and the total has not fallen to three quarters
// of it since: a loop of movie lines gets one line.
std::atomic<bool> g_refusal_said{false};

// Counts the decoder's memory in the media total before it is taken; false, said once, when it does not fit.
bool ChargeDecoder(qor::DecodeBudget::Charge& charge, const uint8_t* data, std::size_t size) {
  using qor::DecodeBudget::Kind;
  const std::optional<std::pair<int, int>> picture = DeclaredPicture(data, size);
  const uint64_t pixels = picture ? static_cast<uint64_t>(picture->first) * static_cast<uint64_t>(picture->second) : 0;
  const uint64_t bytes = kDecoderBytes + pixels * kDecoderBytesPerPixel;
  if (qor::DecodeBudget::InUse(Kind::media_total) <= qor::DecodeBudget::Bytes(Kind::media_total) / 4 * 3)
    g_refusal_said.store(false, std::memory_order_relaxed);
  const std::string what = picture ? fmt::format(
                                         "a movie decoder for pictures of {} x {} (further movies past the "
                                         "total are refused without a line until it has room again)",
                                         picture->first, picture->second)
                                   : std::string("a movie decoder");
  if (qor::DecodeBudget::WouldFit(Kind::media_total, bytes)) {
    if (charge.TryGrow(bytes, what)) return true;
    g_refusal_said.store(true, std::memory_order_relaxed);
    return false;
  }
  if (!g_refusal_said.exchange(true, std::memory_order_relaxed))
    qor::DecodeBudget::LogRefusal(Kind::media_total, bytes, what);
  return false;
}

// Planar 8-bit YCbCr, the only picture layout copied into the three planes.
bool IsPlanarYuv8(AVPixelFormat format) {
  const AVPixFmtDescriptor* desc = Ff().av_pix_fmt_desc_get(format);
  return desc != nullptr && desc->nb_components == 3 && (desc->flags & AV_PIX_FMT_FLAG_PLANAR) &&
         !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->comp[0].depth == 8;
}

void CopyPlane(GL::Image& out, const uint8_t* source, int stride, int width, int height) {
  out.format = GL::PixelFormat::R8;
  out.alignment = 1;
  out.size = {width, height};
  out.bytes.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row)
    std::memcpy(out.bytes.data() + static_cast<std::size_t>(row) * width, source + static_cast<ptrdiff_t>(row) * stride,
                static_cast<std::size_t>(width));
}

}  // namespace

struct MpegDecoder::Impl {
  // What the decoder takes, counted in the media total while it lives.
  qor::DecodeBudget::Charge charge{qor::DecodeBudget::Kind::media_total};
  bool over_media_total = false;
  MemoryReader reader;
  std::unique_ptr<AVIOContext, IoCloser> io;
  std::unique_ptr<AVFormatContext, FormatCloser> format;
  Elementary video;
  Elementary audio;
  PacketPtr packet{Ff().av_packet_alloc()};
  FramePtr decoded{Ff().av_frame_alloc()};
  FramePtr pending{Ff().av_frame_alloc()};  // decoded picture not yet due
  FramePtr newest{Ff().av_frame_alloc()};   // newest picture due, copied out at the end of a step
  bool has_pending = false;
  bool demux_ended = false;
  bool ended = false;
  bool loop = false;
  bool reported_damage = false;

  VideoCallback on_video = nullptr;
  void* video_user = nullptr;
  AudioCallback on_audio = nullptr;
  void* audio_user = nullptr;

  double frame_rate = 25.0;
  int sample_rate = 0;
  double clock = 0;
  double lead_time = 0;
  // Pictures handed over or passed since the start of this pass; each lasts 1 / frame_rate.
  int64_t pictures = 0;
  int64_t sample_frames = 0;
  // The length the pictures would have lasted, for a stream whose pictures were switched off.
  double skipped_video_length = 0;

  std::unique_ptr<SwrContext, ResamplerCloser> resampler;
  std::vector<float> samples;
  VideoFrame frame;

  bool Open(const uint8_t* data, std::size_t size);
  bool ReadPacket();
  bool Receive(Elementary& stream, AVFrame& out);
  void DeliverVideo();
  void DeliverAudio();
  bool ConvertAudio(const AVFrame& source);
  double VideoTime() const { return static_cast<double>(pictures) / frame_rate; }
  double AudioTime() const { return sample_rate > 0 ? static_cast<double>(sample_frames) / sample_rate : 0; }
  // Pictures end with their last frame; with pictures switched off, with the sound, or without sound when the
  // stream's length has passed.
  bool VideoDone() const {
    if (video.enabled) return video.finished && !has_pending;
    return audio.enabled || clock >= skipped_video_length;
  }
  bool AudioDone() const { return !audio.enabled || audio.finished; }
  void Restart();
  void ReportDamage(int error);
};

bool MpegDecoder::Impl::Open(const uint8_t* data, std::size_t size) {
  reader = {data, static_cast<int64_t>(size), 0};
  if (data == nullptr || size == 0 || !packet || !decoded || !pending || !newest) return false;
  if (const auto oversized = OversizedPicture(data, size)) {
    LogOrConsole(kLogError, fmt::format("movie declares pictures of {} x {}, more than the {} pixels a movie may have",
                                        oversized->first, oversized->second, kMaxMoviePixels));
    return false;
  }
  if (!ChargeDecoder(charge, data, size)) {
    over_media_total = true;
    return false;
  }
  auto* buffer = static_cast<uint8_t*>(Ff().av_malloc(kIoBufferSize));
  if (buffer == nullptr) return false;
  AVIOContext* raw_io = Ff().avio_alloc_context(buffer, kIoBufferSize, 0, &reader, &ReadMemory, nullptr, &SeekMemory);
  if (raw_io == nullptr) {
    Ff().av_free(buffer);
    return false;
  }
  io.reset(raw_io);
  AVFormatContext* raw_format = Ff().avformat_alloc_context();
  if (raw_format == nullptr) return false;
  raw_format->pb = io.get();
  raw_format->flags |= AVFMT_FLAG_CUSTOM_IO;
  const AVInputFormat* program_stream = Ff().av_find_input_format("mpeg");
  if (program_stream == nullptr || Ff().avformat_open_input(&raw_format, nullptr, program_stream, nullptr) < 0)
    return false;  // the context was freed by the failed open
  format.reset(raw_format);
  if (Ff().avformat_find_stream_info(format.get(), nullptr) < 0) return false;

  video.index = FindStream(*format, AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG1VIDEO);
  audio.index = FindStream(*format, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP2);
  if (video.index >= 0) {
    video.codec = OpenDecoder(*format->streams[video.index]);
    const AVStream& stream = *format->streams[video.index];
    AVRational rate = stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
    if (rate.num > 0 && rate.den > 0) frame_rate = std::clamp(av_q2d(rate), 1.0, 240.0);
  }
  if (audio.index >= 0) {
    audio.codec = OpenDecoder(*format->streams[audio.index]);
    sample_rate = audio.codec ? audio.codec->sample_rate : 0;
    if (sample_rate <= 0 || sample_rate > 192000) audio.codec.reset();
  }
  video.enabled = video.Present();
  audio.enabled = audio.Present();
  return true;
}

void MpegDecoder::Impl::ReportDamage(int error) {
  if (reported_damage) return;
  reported_damage = true;
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  Ff().av_strerror(error, text, sizeof(text));
  LogOrConsole(kLogWarning, fmt::format("movie stream holds damaged data ({}); skipping it", text));
}

// Reads one packet into its stream's queue; false at the end of the bytes (or a read that fails for good).
bool MpegDecoder::Impl::ReadPacket() {
  if (demux_ended) return false;
  const int result = Ff().av_read_frame(format.get(), packet.get());
  if (result < 0) {
    if (result != AVERROR_EOF) ReportDamage(result);
    demux_ended = true;
    return false;
  }
  Elementary* target = nullptr;
  if (packet->stream_index == video.index && video.enabled) target = &video;
  if (packet->stream_index == audio.index && audio.enabled) target = &audio;
  if (target == nullptr) {
    Ff().av_packet_unref(packet.get());
    return true;
  }
  PacketPtr queued(Ff().av_packet_alloc());
  if (!queued) {
    Ff().av_packet_unref(packet.get());
    return true;
  }
  Ff().av_packet_move_ref(queued.get(), packet.get());
  if (target->packets.size() >= kMaxQueuedPackets) target->packets.pop_front();
  target->packets.push_back(std::move(queued));
  return true;
}

// The stream's next decoded frame; false once its decoder has given everything.
bool MpegDecoder::Impl::Receive(Elementary& stream, AVFrame& out) {
  while (!stream.finished) {
    const int received = Ff().avcodec_receive_frame(stream.codec.get(), &out);
    if (received == 0) return true;
    if (received != AVERROR(EAGAIN)) {
      if (received != AVERROR_EOF) ReportDamage(received);
      stream.finished = true;
      return false;
    }
    if (!stream.packets.empty()) {
      PacketPtr next = std::move(stream.packets.front());
      stream.packets.pop_front();
      const int sent = Ff().avcodec_send_packet(stream.codec.get(), next.get());
      if (sent < 0 && sent != AVERROR(EAGAIN)) ReportDamage(sent);
      continue;
    }
    if (ReadPacket()) continue;
    if (stream.flushed) {
      stream.finished = true;
      return false;
    }
    Ff().avcodec_send_packet(stream.codec.get(), nullptr);
    stream.flushed = true;
  }
  return false;
}

// Every picture whose time has come; only the newest is copied out and handed over.
void MpegDecoder::Impl::DeliverVideo() {
  bool got = false;
  while (video.enabled) {
    if (!has_pending) {
      if (!Receive(video, *pending)) break;
      has_pending = true;
    }
    if (VideoTime() > clock) break;
    Ff().av_frame_unref(newest.get());
    Ff().av_frame_move_ref(newest.get(), pending.get());
    has_pending = false;
    ++pictures;
    got = true;
  }
  if (!got || !IsPlanarYuv8(static_cast<AVPixelFormat>(newest->format))) return;
  const AVPixFmtDescriptor* desc = Ff().av_pix_fmt_desc_get(static_cast<AVPixelFormat>(newest->format));
  const int width = newest->width;
  const int height = newest->height;
  const int chroma_width = AV_CEIL_RSHIFT(width, static_cast<int>(desc->log2_chroma_w));
  const int chroma_height = AV_CEIL_RSHIFT(height, static_cast<int>(desc->log2_chroma_h));
  CopyPlane(frame.y, newest->data[0], newest->linesize[0], width, height);
  CopyPlane(frame.cb, newest->data[1], newest->linesize[1], chroma_width, chroma_height);
  CopyPlane(frame.cr, newest->data[2], newest->linesize[2], chroma_width, chroma_height);
  if (on_video == nullptr) return;
  on_video(frame, video_user);
}

void MpegDecoder::Impl::DeliverAudio() {
  while (audio.enabled && AudioTime() < clock + lead_time) {
    if (!Receive(audio, *decoded)) break;
    const bool converted = ConvertAudio(*decoded);
    Ff().av_frame_unref(decoded.get());
    if (!converted) continue;
    const int count = static_cast<int>(samples.size() / 2);
    sample_frames += count;
    if (on_audio != nullptr && count > 0) on_audio(samples.data(), count, audio_user);
  }
}

// Into `samples` as interleaved stereo floats at the stream's rate; mono goes to both sides at full level.
bool MpegDecoder::Impl::ConvertAudio(const AVFrame& source) {
  if (source.nb_samples <= 0 || source.sample_rate != sample_rate) return false;
  if (!resampler) {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout input{};
    if (Ff().av_channel_layout_copy(&input, &source.ch_layout) < 0) return false;
    SwrContext* swr = nullptr;
    const int made = Ff().swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLT, sample_rate, &input,
                                              static_cast<AVSampleFormat>(source.format), sample_rate, 0, nullptr);
    Ff().av_channel_layout_uninit(&input);
    if (made < 0) return false;
    resampler.reset(swr);
    if (source.ch_layout.nb_channels == 1) {
      const double both[2] = {1.0, 1.0};
      Ff().swr_set_matrix(swr, both, 1);
    }
    if (Ff().swr_init(swr) < 0) {
      resampler.reset();
      audio.enabled = false;
      return false;
    }
  }
  const int capacity = Ff().swr_get_out_samples(resampler.get(), source.nb_samples);
  if (capacity <= 0) return false;
  samples.resize(static_cast<std::size_t>(capacity) * 2);
  auto* out = reinterpret_cast<uint8_t*>(samples.data());
  const int produced = Ff().swr_convert(resampler.get(), &out, capacity,
                                        const_cast<const uint8_t**>(source.extended_data), source.nb_samples);
  if (produced < 0) {
    samples.clear();
    return false;
  }
  samples.resize(static_cast<std::size_t>(produced) * 2);
  return true;
}

// From the first byte again: decoders emptied, queues dropped, counts back to 0.
void MpegDecoder::Impl::Restart() {
  Ff().av_seek_frame(format.get(), -1, 0, AVSEEK_FLAG_BYTE);
  for (Elementary* stream : {&video, &audio}) {
    if (stream->codec) Ff().avcodec_flush_buffers(stream->codec.get());
    stream->packets.clear();
    stream->flushed = false;
    stream->finished = false;
  }
  if (resampler) Ff().swr_init(resampler.get());
  Ff().av_frame_unref(pending.get());
  has_pending = false;
  demux_ended = false;
  pictures = 0;
  sample_frames = 0;
}

// ---- MpegDecoder ----

MpegDecoder::MpegDecoder(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
MpegDecoder::~MpegDecoder() = default;

std::unique_ptr<MpegDecoder> MpegDecoder::Create(const uint8_t* data, std::size_t size, bool* over_media_total) {
  if (over_media_total != nullptr) *over_media_total = false;
  // The library's own console lines stay off; damage is reported once per movie through the engine's log.
  if (!Ff().loaded) return nullptr;
  static std::once_flag quiet;
  std::call_once(quiet, [] { Ff().av_log_set_level(AV_LOG_QUIET); });
  auto impl = std::make_unique<Impl>();
  if (!impl->Open(data, size)) {
    if (over_media_total != nullptr) *over_media_total = impl->over_media_total;
    return nullptr;
  }
  return std::unique_ptr<MpegDecoder>(new MpegDecoder(std::move(impl)));
}

bool MpegDecoder::DeclaresOversizedPictures(const uint8_t* data, std::size_t size) {
  return data != nullptr && OversizedPicture(data, size).has_value();
}

void MpegDecoder::SetVideoCallback(VideoCallback callback, void* user) {
  _impl->on_video = callback;
  _impl->video_user = user;
}

void MpegDecoder::SetAudioCallback(AudioCallback callback, void* user) {
  _impl->on_audio = callback;
  _impl->audio_user = user;
}

void MpegDecoder::SetLoop(bool loop) { _impl->loop = loop; }

void MpegDecoder::SetVideoEnabled(bool enabled) {
  Impl& d = *_impl;
  const bool was_enabled = d.video.enabled;
  d.video.enabled = enabled && d.video.Present();
  if (!d.video.enabled && was_enabled) {
    const int64_t duration = d.format->duration;
    d.skipped_video_length =
        duration > 0 ? std::max(d.VideoTime(), static_cast<double>(duration) / AV_TIME_BASE) : d.VideoTime();
    // What was read for the pictures is no longer needed; the stream is still read past.
    d.video.packets.clear();
    Ff().av_frame_unref(d.pending.get());
    d.has_pending = false;
  }
}

void MpegDecoder::SetAudioEnabled(bool enabled) {
  _impl->audio.enabled = enabled && _impl->audio.Present();
  if (!_impl->audio.enabled) _impl->audio.packets.clear();
}

bool MpegDecoder::IsVideoEnabled() const { return _impl->video.enabled; }
void MpegDecoder::SetAudioLeadTime(double seconds) { _impl->lead_time = std::max(0.0, seconds); }
bool MpegDecoder::HasVideo() const { return _impl->video.Present(); }
bool MpegDecoder::HasAudio() const { return _impl->audio.Present(); }
int MpegDecoder::Width() const { return _impl->video.Present() ? _impl->video.codec->width : 0; }
int MpegDecoder::Height() const { return _impl->video.Present() ? _impl->video.codec->height : 0; }
double MpegDecoder::FrameRate() const { return _impl->video.Present() ? _impl->frame_rate : 0; }
int MpegDecoder::SampleRate() const { return _impl->audio.Present() ? _impl->sample_rate : 0; }
bool MpegDecoder::HasEnded() const { return _impl->ended; }
int64_t MpegDecoder::PicturesDecoded() const { return _impl->pictures + (_impl->has_pending ? 1 : 0); }

void MpegDecoder::Decode(double seconds) {
  Impl& d = *_impl;
  if (std::isfinite(seconds) && seconds > 0) d.clock += seconds;
  if (d.ended) return;
  d.DeliverVideo();
  d.DeliverAudio();
  // The end: every stream decoded to its last frame.
  if (!d.VideoDone() || !d.AudioDone()) return;
  if (!d.loop) {
    d.ended = true;
    return;
  }
  // The clock runs on from where this pass ends.
  double pass = std::max(d.VideoTime(), d.AudioTime());
  if (!d.video.enabled && !d.audio.enabled) pass = std::max(pass, d.skipped_video_length);
  d.clock = std::max(0.0, d.clock - pass);
  d.Restart();
}

void MpegDecoder::Rewind() {
  _impl->Restart();
  _impl->clock = 0;
}

}  // namespace qor
