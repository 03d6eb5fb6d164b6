// Texture: decoding, lazy upload, filters, pixel reads, resize, PNG saving and composition of custom textures.
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/LinePlace.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/ShaderMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/FlatShader.h"
#include "88.Managers/ResourceMgrs/TextureMgr/StbImageLibrary.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"
#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/GL/GLState.h"
#include "90.Utility/GL/Matrices.h"
#include "90.Utility/GL/Mesh.h"
#include "90.Utility/GL/Texture2D.h"
#include "90.Utility/Math/Colour.h"

namespace qor {
namespace {

// Textures holding a partly uploaded picture (any thread may drop one).
std::atomic<int> s_uploads_in_progress{0};

// The pictures asked for band by band and not yet whole, in the order they were asked for.
struct WantedUploads {
  std::mutex mutex;
  std::vector<Texture*> textures;
};
WantedUploads& Wanted() {
  static WantedUploads wanted;
  return wanted;
}

struct FreePixels {
  void operator()(stbi_uc* pixels) const { StbImage().stbi_image_free(pixels); }
};

// Gives every fully transparent texel beside a visible one the mean colour of its visible neighbours (alpha-weighted),
// alpha staying 0. Filtering mixes a texel's colour into its neighbours' samples, so the colour that exporters
// leave under invisible texels (mostly black) would otherwise fringe the edges of a scaled picture.
void FillInvisibleColours(GL::Image& image) {
  const int w = image.size.x;
  const int h = image.size.y;
  const auto at = [w](int x, int y) { return (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x) * 4; };
  bool any_invisible = false;
  for (std::size_t i = 3; i < image.bytes.size() && !any_invisible; i += 4) any_invisible = image.bytes[i] == 0;
  if (!any_invisible) return;
  const std::vector<uint8_t> source = image.bytes;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (source[at(x, y) + 3] != 0) continue;
      uint32_t sum[3] = {0, 0, 0};
      uint32_t weight = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx;
          const int ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          const uint8_t* n = &source[at(nx, ny)];
          for (int k = 0; k < 3; ++k) sum[k] += static_cast<uint32_t>(n[k]) * n[3];
          weight += n[3];
        }
      }
      if (weight == 0) continue;
      uint8_t* texel = &image.bytes[at(x, y)];
      for (int k = 0; k < 3; ++k) texel[k] = static_cast<uint8_t>((sum[k] + weight / 2) / weight);
    }
  }
}

// True for a PNG that carries a tRNS chunk (the transparency of a grey, colour or palette picture without an
// alpha channel), looked for in the chunks before the first IDAT.
bool PngHasTransparencyChunk(const std::string& bytes) {
  static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
  if (bytes.size() < 8 || bytes.compare(0, 8, kSignature, 8) != 0) return false;
  std::size_t at = 8;
  // `at` never passes the end: a chunk is stepped over only when its length, type, data and checksum all lie
  // within the bytes.
  while (bytes.size() - at >= 8) {
    const auto byte = [&](std::size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + k])); };
    const uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    const std::string_view type(bytes.data() + at + 4, 4);
    if (type == "tRNS") return true;
    if (type == "IDAT" || type == "IEND") return false;
    const std::size_t left = bytes.size() - at;
    if (left < 12 || length > left - 12) return false;
    at += std::size_t{length} + 12;
  }
  return false;
}

// False for a PNG with a chunk before its IEND that runs past the end of the bytes. The decoder takes room for a
// chunk's data by the length the chunk declares before it looks whether the data is there: a file of a few hundred
// bytes could make it ask for gigabytes.
bool PngChunksWithinBytes(const std::string& bytes) {
  static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
  if (bytes.size() < 8 || bytes.compare(0, 8, kSignature, 8) != 0) return true;
  std::size_t at = 8;
  while (at < bytes.size()) {
    const std::size_t left = bytes.size() - at;
    if (left < 8) return false;
    const auto byte = [&](std::size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + k])); };
    const uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    if (std::string_view(bytes.data() + at + 4, 4) == "IEND") return true;
    if (left < 12 || length > left - 12) return false;
    at += std::size_t{length} + 12;
  }
  return true;
}

// What a picture file's header declares; none when the bytes are no picture this decoder reads.
struct PictureHeader {
  int width = 0;
  int height = 0;
  int channels = 0;
  // 2 for a picture of 16-bit channels, which the decoder decodes at that depth before it narrows them.
  int bytes_per_channel = 1;

  // Four channels a pixel, whatever the file holds, at the depth the decoder works in.
  uint64_t DecodedBytes() const { return uint64_t(width) * uint64_t(height) * 4 * uint64_t(bytes_per_channel); }
};

// A PNG's size, channels and depth as its header chunk declares them, read without the decoder: the decoder's own
// look gives up on a picture of more than 2^30 bytes of pixels, which is then refused by the limit it passes instead.
std::optional<PictureHeader> ReadPngHeader(const std::string& bytes) {
  static constexpr char kStart[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR";
  constexpr std::size_t kStartLength = sizeof(kStart) - 1;
  if (bytes.size() < kStartLength + 10 || bytes.compare(0, kStartLength, kStart, kStartLength) != 0)
    return std::nullopt;
  const auto word = [&bytes](std::size_t at) {
    uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k) value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
    return value;
  };
  const uint32_t width = word(kStartLength);
  const uint32_t height = word(kStartLength + 4);
  if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) return std::nullopt;
  // By colour type: grey, -, colour, palette, grey and alpha, -, colour and alpha.
  constexpr int kChannelsOfColourType[] = {1, 0, 3, 3, 2, 0, 4};
  const unsigned char depth = static_cast<unsigned char>(bytes[kStartLength + 8]);
  const unsigned char colour_type = static_cast<unsigned char>(bytes[kStartLength + 9]);
  if (colour_type >= std::size(kChannelsOfColourType) || kChannelsOfColourType[colour_type] == 0) return std::nullopt;
  return PictureHeader{static_cast<int>(width), static_cast<int>(height), kChannelsOfColourType[colour_type],
                       depth == 16 ? 2 : 1};
}

std::optional<PictureHeader> ReadHeader(const std::string& bytes) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX) || !StbImage().loaded) return std::nullopt;
  PictureHeader header;
  if (!StbImage().stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                                        &header.width, &header.height, &header.channels))
    return ReadPngHeader(bytes);
  if (StbImage().stbi_is_16_bit_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                            static_cast<int>(bytes.size())))
    header.bytes_per_channel = 2;
  return header;
}

// Whether a picture of that header may be decoded: not larger than the GPU takes, than the image budget or than
// the media total has left (beyond the `held` bytes of the picture it replaces). The media total is asked for two
// copies of the pixels: the decoder holds its output beside the picture's own copy, and once decoded the picture
// is held in memory beside its GPU copy until its upload ends. A refusal logs one line when `log` is set.
bool Admitted(const PictureHeader& header, const std::string& path, uint64_t held, bool log) {
  const int limit = CTextureMgr::MaxTextureSide();
  if (header.width <= 0 || header.height <= 0 || header.width > limit || header.height > limit) {
    if (log)
      LogOrConsole(kLogError, fmt::format("image size {} x {} is beyond the largest texture the graphics take ({} x "
                                          "{}, their GL_MAX_TEXTURE_SIZE): {}{}",
                                          header.width, header.height, limit, limit, path,
                                          NHelper::ws2s(ParseHandler::PlaceNoteOfCurLine())));
    return false;
  }
  if (header.DecodedBytes() > DecodeBudget::Bytes(DecodeBudget::Kind::image)) {
    if (log)
      LogOrConsole(kLogError,
                   fmt::format("image size {} x {} decodes to {} bytes, {}: {}{}", header.width, header.height,
                               header.DecodedBytes(), DecodeBudget::MoreThanAllowed(DecodeBudget::Kind::image), path,
                               NHelper::ws2s(ParseHandler::PlaceNoteOfCurLine())));
    return false;
  }
  const uint64_t copies = 2 * header.DecodedBytes();
  if (DecodeBudget::WouldFit(DecodeBudget::Kind::media_total, copies, held)) return true;
  if (log)
    DecodeBudget::LogRefusal(DecodeBudget::Kind::media_total, copies, path + " (its pixels and their copy)", held);
  return false;
}

// The decoded picture, rows bottom first; none when the bytes are no image this decoder reads, are cut short or
// are refused (see Admitted; `refused` tells that case, which has logged its line). The room for the two copies
// is counted in `reserve`.
std::optional<GL::Image> DecodeImage(const std::string& bytes, const std::string& path, uint64_t held,
                                     DecodeBudget::Charge& reserve, bool& refused) {
  refused = false;
  const std::optional<PictureHeader> header = ReadHeader(bytes);
  if (!header) return std::nullopt;
  refused = !Admitted(*header, path, held, true);
  if (refused) return std::nullopt;
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  int width = header->width;
  int height = header->height;
  int channels = header->channels;
  const uint64_t decoded_bytes = header->DecodedBytes();
  if (DecodeBudget::StopRequested()) return std::nullopt;
  reserve.Set(2 * decoded_bytes);
  // Grey pictures become colour ones (grey with alpha keeps its alpha), so that every draw path and effect program
  // reads grey as r = g = b, as the pixel query reports it. A PNG whose transparency is a tRNS chunk is asked for
  // with alpha: the decoder's header look does not see that chunk in grey and colour pictures.
  const int wanted = PngHasTransparencyChunk(bytes) ? 4 : channels == 1 ? 3 : channels == 2 ? 4 : 0;
  if (!PngChunksWithinBytes(bytes)) {
    LogOrConsole(kLogError,
                 fmt::format("image size {} x {} could not be decoded (a chunk runs past the file's end): {}",
                             header->width, header->height, path));
    return std::nullopt;
  }
  std::unique_ptr<stbi_uc, FreePixels> pixels(
      StbImage().stbi_load_from_memory(data, length, &width, &height, &channels, wanted));
  if (wanted != 0) channels = wanted;
  if (!pixels || channels < 1 || channels > 4) {
    // The decoder's own word for it ("outofmem", "bad zlib header", ...): a picture within every limit can still fail.
    const char* reason = pixels ? "unusable channel count" : StbImage().stbi_failure_reason();
    LogOrConsole(kLogError, fmt::format("image size {} x {} could not be decoded ({}): {}", header->width,
                                        header->height, reason ? reason : "no reason given", path));
    return std::nullopt;
  }

  GL::Image image;
  image.format = static_cast<GL::PixelFormat>(channels);
  image.size = {width, height};
  image.alignment = 1;
  try {
    image.bytes.assign(pixels.get(), pixels.get() + image.ExpectedByteCount());
  } catch (const std::bad_alloc&) {
    LogOrConsole(kLogError, fmt::format("image size {} x {} could not be decoded (no memory for its {} bytes): {}",
                                        width, height, image.ExpectedByteCount(), path));
    return std::nullopt;
  }
  pixels.reset();
  GL::FlipRows(image);
  if (image.format == GL::PixelFormat::RGBA8) FillInvisibleColours(image);
  return image;
}

// A texture that follows the default is smooth exactly when the current default image quality is 1.
std::optional<bool> DefaultQualityIsSmooth() {
  if (!CoreHelper::SysVars_Exists()) return std::nullopt;
  return CoreHelper::SysVars().imageDefaultQuality.getCurVal() == 1;
}

void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::string*>(context);
  out->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// PNG files hold the top row first: the encoder is handed the last row and a stride that steps back a row, so the
// picture is read upright where it is, without a flipped copy.
std::string EncodeToPng(const GL::Image& image) {
  std::string png;
  const int channels = GL::BytesPerPixel(image.format);
  const std::size_t stride = image.RowStride();
  if (channels == 0 || !StbImage().loaded || image.size.x < 1 || image.size.y < 1 ||
      image.bytes.size() < stride * std::size_t(image.size.y))
    return {};
  const unsigned char* last_row = image.bytes.data() + stride * std::size_t(image.size.y - 1);
  if (!StbImage().stbi_write_png_to_func(&AppendBytes, &png, image.size.x, image.size.y, channels, last_row,
                                         -static_cast<int>(stride)))
    return {};
  return png;
}

// Restores the default image quality and the render manager's target on every way out of a composition.
class OverlayGuard {
 public:
  OverlayGuard() {
    if (!CoreHelper::SysVars_Exists()) return;
    LineTrackVar<ImageQuality>& quality = CoreHelper::SysVars().imageDefaultQuality;
    _remembered = quality.getCurVal();
    quality.PushNewVal(ImageQuality{0});
  }
  ~OverlayGuard() {
    if (CRenderMgr::Exists()) CRenderMgr::GetInstance().BindForRendering();
    if (_remembered) CoreHelper::SysVars().imageDefaultQuality.PushNewVal(*_remembered);
  }
  OverlayGuard(const OverlayGuard&) = delete;
  OverlayGuard& operator=(const OverlayGuard&) = delete;

 private:
  std::optional<ImageQuality> _remembered;
};

std::shared_ptr<Texture> FetchOverlayImage(const tstring& name, tstring& path) {
  path = NHelper::GetFilepathFromValue(L"Images/", name);
  std::shared_ptr<Texture> texture;
  if (!path.empty() && CTextureMgr::Exists())
    texture = CTextureMgr::GetInstance().GetResource(path, StreamLifetime::temporary);
  if (!texture) LogOrConsole(kLogError, fmt::format(L"[overlayTexture] could not fetch: {}", path));
  return texture;
}

}  // namespace

Texture::Texture() = default;

Texture::Texture(const Texture& other) {
  std::optional<GL::Image> image = other._data;
  if (!image && other._stream) {
    Texture decoded;
    if (decoded.loadFromStream(other._stream)) image = std::move(decoded._data);
  }
  TECORE_CHECK(image.has_value());
  if (image) loadFromData(std::move(*image));
}

Texture::~Texture() {
  // Out of the asked-for list first: the frame's update must not take a band of a picture being dropped.
  {
    WantedUploads& wanted = Wanted();
    const std::lock_guard lock(wanted.mutex);
    if (_upload_wanted) std::erase(wanted.textures, this);
  }
  DropPartialUpload();
}

int Texture::UploadsInProgress() { return s_uploads_in_progress.load(); }

bool Texture::loadFromStream(std::shared_ptr<NStream> stream) {
  if (!stream) return false;
  DecodeBudget::Charge reserve;
  std::optional<GL::Image> image =
      DecodeImage(stream->getData(), stream->getFilepathFromQorRoot(), _charge.Held(), reserve, _refused);
  if (!image) return false;
  _stream = std::move(stream);
  _gl_texture.reset();
  DropPartialUpload();
  // The decode's reservation becomes the texture's charge, so that no other picture takes its room meanwhile.
  _charge = std::move(reserve);
  SetImage(std::move(*image));
  return true;
}

bool Texture::WouldBeRefused(const std::string& bytes) {
  const std::optional<PictureHeader> header = ReadHeader(bytes);
  return header && !Admitted(*header, {}, 0, false);
}

std::optional<glm::ivec2> Texture::DeclaredSize(const unsigned char* bytes, std::size_t size) {
  if (size == 0 || size > static_cast<std::size_t>(INT_MAX) || !StbImage().loaded) return std::nullopt;
  glm::ivec2 declared{0, 0};
  int channels = 0;
  if (!StbImage().stbi_info_from_memory(bytes, static_cast<int>(size), &declared.x, &declared.y, &channels))
    return std::nullopt;
  return declared;
}

bool Texture::loadFromData(GL::Image image) {
  _needs_upload = true;
  _pixel_cache.reset();
  _gl_texture.reset();
  DropPartialUpload();
  _stream.reset();
  SetImage(std::move(image));
  return true;
}

void Texture::SetImage(GL::Image image) {
  _needs_upload = true;
  _memory_size = image.bytes.size();
  _texture_size = image.size;
  _format = image.format;
  _data = std::move(image);
  UpdateCharge();
  RegisterResourceMemory(_memory_size);
}

// The copies held: the CPU image and the pixel-read cache in memory, and the GPU copy once the picture is
// uploaded, being uploaded or due to be (a picture in memory is uploaded at its first draw).
void Texture::UpdateCharge() {
  uint64_t bytes = 0;
  if (_data) bytes += _data->bytes.size();
  if (_pixel_cache) bytes += _pixel_cache->size();
  if (_data || _gl_texture || _partial) bytes += _memory_size;
  _charge.Set(bytes);
}

const GL::Image* Texture::GetImageData() {
  if (_data) return &*_data;
  TECORE_CHECK(_stream);
  const bool loaded = _stream && loadFromStream(_stream);
  TECORE_CHECK(loaded, "loadFromStream(_stream)");
  TECORE_CHECK(_data);
  return _data ? &*_data : nullptr;
}

std::shared_ptr<GL::Texture2D> Texture::getTextureToRender() { return Upload(SIZE_MAX); }

std::shared_ptr<GL::Texture2D> Texture::getTextureToRenderWhenUploaded(std::size_t band_bytes) {
  // A save's screenshot is drawn once, and shows every picture whole.
  if (CoreHelper::CoreVars().engineState == EngineState::screenshot) return Upload(SIZE_MAX);
  // A whole picture (its filter kept in step with the image quality), or one that goes up in one band: the same
  // texture however often it is drawn.
  if ((_gl_texture && !_needs_upload) || (!_partial && _memory_size <= band_bytes)) return Upload(band_bytes);
  // The bands go up in the frames' updates, one a frame, never in a draw.
  RequestUpload(band_bytes);
  return nullptr;
}

void Texture::RequestUpload(std::size_t band_bytes) {
  // A picture of one band goes up at its first draw.
  if (_upload_wanted || isUploaded() || _memory_size <= band_bytes) return;
  WantedUploads& wanted = Wanted();
  const std::lock_guard lock(wanted.mutex);
  wanted.textures.push_back(this);
  _upload_wanted = true;
}

void Texture::AdvanceUploads(std::size_t band_bytes) {
  WantedUploads& wanted = Wanted();
  const std::lock_guard lock(wanted.mutex);
  std::erase_if(wanted.textures, [band_bytes](Texture* texture) {
    texture->Upload(band_bytes);
    // Whole now, or nothing to upload (the picture cannot be had): no longer asked for.
    texture->_upload_wanted = texture->_partial != nullptr;
    return !texture->_upload_wanted;
  });
}

std::shared_ptr<GL::Texture2D> Texture::Upload(std::size_t band_bytes) {
  const std::optional<bool> smooth = DefaultQualityIsSmooth();
  if (_follow_default_quality && smooth && *smooth != _smooth) {
    _smooth = *smooth;
    if (_gl_texture) {
      ApplyFilters();
      return _gl_texture;
    }
    _needs_upload = true;
  }
  if (!_needs_upload && _gl_texture) {
    _data.reset();
    UpdateCharge();
    return _gl_texture;
  }

  const GL::Image* image = GetImageData();
  if (!image) return _gl_texture;
  const std::optional<GL::TextureFormat> format = GL::TextureFormatOf(image->format);
  if (!format) return _gl_texture;
  if (!_partial || _partial->size() != image->size) {
    if (!_partial) ++s_uploads_in_progress;
    _partial = std::make_shared<GL::Texture2D>();
    _partial->setWrappingClampToEdge().setStorage(1, image->format, image->size);
    _rows_uploaded = 0;
  }
  const int remaining = image->size.y - _rows_uploaded;
  const std::size_t stride = std::max<std::size_t>(image->RowStride(), 1);
  const int rows =
      remaining <= 0 ? 0 : static_cast<int>(std::clamp<std::size_t>(band_bytes / stride, 1, std::size_t(remaining)));
  _partial->setImageRows(*image, _rows_uploaded, rows);
  _rows_uploaded += rows;
  if (_rows_uploaded < image->size.y) return nullptr;

  _gl_texture = std::move(_partial);
  _partial.reset();
  --s_uploads_in_progress;
  _rows_uploaded = 0;
  ApplyFilters();
  _data.reset();
  _needs_upload = false;
  UpdateCharge();
  return _gl_texture;
}

void Texture::DropPartialUpload() {
  if (_partial) --s_uploads_in_progress;
  _partial.reset();
  _rows_uploaded = 0;
}

void Texture::ApplyFilters() {
  if (_gl_texture) _gl_texture->setSmooth(_smooth);
}

void Texture::setSmooth(bool smooth) {
  _follow_default_quality = false;
  if (smooth == _smooth) return;
  _smooth = smooth;
  if (_gl_texture)
    ApplyFilters();
  else
    _needs_upload = true;
}

tstring Texture::getFilepathFromQorRoot() const {
  return _stream ? NHelper::s2ws(_stream->getFilepathFromQorRoot()) : tstring{};
}

std::optional<CoreMath::Colour> Texture::getPixelColour(glm::ivec2 p) {
  const glm::ivec2 size = _texture_size;
  if (p.x < 0 || p.x >= size.x || p.y < 0 || p.y >= size.y) return std::nullopt;
  if (!_pixel_cache) {
    const GL::Image* image = GetImageData();
    if (!image) return std::nullopt;
    const uint64_t cache_bytes = uint64_t(size.x) * uint64_t(size.y) * 4;
    if (!DecodeBudget::Fits(DecodeBudget::Kind::media_total, cache_bytes,
                            NHelper::ws2s(getFilepathFromQorRoot()) + " (a copy for pixel reads)"))
      return std::nullopt;
    std::optional<std::vector<uint8_t>> pixels = GL::ToRGBA8Pixels(*image);
    if (!pixels) {
      LogOrConsole(kLogError, fmt::format("cannot convert format: {}", static_cast<uint32_t>(image->format)));
      return std::nullopt;
    }
    _pixel_cache = std::move(pixels);
    // The image is still needed for an upload to come (a texture made from data cannot decode it again).
    if (isUploaded()) _data.reset();
    UpdateCharge();
  }
  const std::size_t index = (static_cast<std::size_t>(size.y - 1 - p.y) * size.x + p.x) * 4;
  const uint8_t* pixel = _pixel_cache->data() + index;
  return CoreMath::Colour{static_cast<float>(pixel[0]), static_cast<float>(pixel[1]), static_cast<float>(pixel[2]),
                          static_cast<float>(pixel[3])};
}

// Each target pixel takes the source pixel its position falls on, row and column truncated.
bool Texture::resize(glm::ivec2 size) {
  if (size == _texture_size) return true;
  if (size.x <= 0 || size.y <= 0) return false;
  const GL::Image* image = GetImageData();
  if (!image) return false;
  const int b = GL::BytesPerPixel(image->format);
  const std::size_t stride = image->RowStride();
  GL::Image resized;
  resized.format = image->format;
  resized.size = size;
  resized.alignment = 1;
  resized.bytes.assign(static_cast<std::size_t>(size.x) * size.y * b, 0);
  for (int i = 0; i < size.y; ++i) {
    const int r = GL::NearestSourceIndex(i, size.y, image->size.y);
    for (int j = 0; j < size.x; ++j) {
      const int c = GL::NearestSourceIndex(j, size.x, image->size.x);
      std::memcpy(resized.bytes.data() + (static_cast<std::size_t>(i) * size.x + j) * b,
                  image->bytes.data() + r * stride + static_cast<std::size_t>(c) * b, static_cast<std::size_t>(b));
    }
  }
  loadFromData(std::move(resized));
  return true;
}

bool Texture::saveAsPng(const tstring& path) {
  if (const GL::Image* image = GetImageData()) return WritePng(*image, path);
  LogOrConsole(kLogError, fmt::format(L"Texture::saveAsPng failed. filepath: '{}'", path));
  return false;
}

bool Texture::WritePng(const GL::Image& image, const tstring& path) { return WritePngBytes(EncodePng(image), path); }

std::string Texture::EncodePng(const GL::Image& image) { return EncodeToPng(image); }

uint64_t Texture::PngEncodeBytes(glm::ivec2 size, int channels) {
  const uint64_t rows =
      (uint64_t(std::max(size.x, 0)) * uint64_t(std::max(channels, 0)) + 1) * uint64_t(std::max(size.y, 0));
  // The filtered rows, the compressed text (rows that do not compress take about 9/8 of their bytes) while its
  // buffer grows and once it is copied out, and the compressor's tables: a picture of noise peaks at about 2.55
  // times its rows.
  return rows * 11 / 4 + (uint64_t{4} << 20);
}

bool Texture::WritePngBytes(const std::string& png, const tstring& path) {
  bool written = false;
  if (!png.empty() && CStreamLoadMgr::Exists())
    written = CStreamLoadMgr::GetInstance().write(path, CStreamLoadMgr::GetPath::write_dir, png);
  if (!written) LogOrConsole(kLogError, fmt::format(L"Texture::saveAsPng failed. filepath: '{}'", path));
  return written;
}

bool Texture::overlayTexture(const std::vector<OverlayEntry>& entries) {
  if (entries.empty()) return false;
  glm::ivec2 size = _texture_size;
  if (size.x == 0 && size.y == 0) {
    tstring path;
    const std::shared_ptr<Texture> first = FetchOverlayImage(entries.front().name, path);
    if (!first) return false;
    size = first->getSize();
  }
  if (size.x <= 0 || size.y <= 0) return false;
  TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__);

  GL::Texture2D canvas;
  canvas.setStorage(1, GL::PixelFormat::RGBA8, size).setWrappingClampToEdge();
  GL::Framebuffer framebuffer({{0, 0}, size});
  framebuffer.attachColourTexture(canvas, 0);
  const auto w = static_cast<float>(size.x);
  const auto h = static_cast<float>(size.y);
  const glm::mat4 pass = GL::OrthographicProjection({w, h}, -100.0f, 100.0f) *
                         glm::inverse(GL::LookAtPlacement({w / 2, h / 2, 0}, {w / 2, h / 2, 1}, {0, -1, 0}));
  std::shared_ptr<FlatShader> program;
  if (CShaderMgr::Exists())
    program = std::dynamic_pointer_cast<FlatShader>(CShaderMgr::GetInstance().loadShader(L"vn_magnum_FlatGL3D_tex"));
  if (!program) return false;

  std::optional<GL::Image> composed;
  {
    OverlayGuard guard;
    GL::SetDepthWrite(false);
    if (CRenderMgr::Exists()) CRenderMgr::GetInstance().SetDepthTest(false);
    // Pixels no image covers stay transparent.
    framebuffer.clearColour({0, 0, 0, 0});
    framebuffer.bind();
    TECORE_CHECK_RENDERER_STATUS_TESTMODE(__FILE__, __LINE__);
    const std::shared_ptr<GL::Mesh> quad =
        GL::MakeMesh(GL::Mesh::Primitive::triangle_strip, {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 1, 1, 1, 1, 0, 1, 0},
                     5, {{0, 3, 0}, {1, 2, 3 * sizeof(float)}});
    CRenderMgr::SetBlendMode(BlendAlpha);
    TECORE_CHECK_RENDERER_STATUS_TESTMODE(__FILE__, __LINE__);

    for (const OverlayEntry& entry : entries) {
      tstring path;
      const std::shared_ptr<Texture> image = FetchOverlayImage(entry.name, path);
      if (!image) return false;
      const std::shared_ptr<GL::Texture2D> gl_texture = image->getTextureToRender();
      if (!gl_texture) return false;
      const glm::ivec2 image_size = image->getSize();
      framebuffer.bind();
      program->bindTexture(*gl_texture);
      program->setColor(glm::vec4(1.0f));
      program->setTransformationProjectionMatrix(
          pass *
          glm::translate(glm::mat4(1.0f),
                         glm::vec3(static_cast<float>(entry.offset.x), static_cast<float>(entry.offset.y), 1.0f)) *
          glm::scale(glm::mat4(1.0f),
                     glm::vec3(static_cast<float>(image_size.x), static_cast<float>(image_size.y), 1)));
      quad->draw(*program);
      TECORE_CHECK_RENDERER_STATUS_TESTMODE(__FILE__, __LINE__);
    }
    composed = framebuffer.read(framebuffer.viewport());
  }
  TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__);

  loadFromData(std::move(*composed));
  getTextureToRender();
  _pixel_cache.reset();
  UpdateCharge();
  return true;
}

}  // namespace qor
