// Texture: the engine's image resource, always shared. Holds the decoded CPU image until its first upload, the
// GL texture made lazily at the first draw (a large picture in bands of rows over several frames), and the
// stream it was decoded from (to decode again later); picks its own filter from the default image quality
// unless fixed with setSmooth. Pooled by CTextureMgr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <glm/vec2.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "90.Utility/GL/Image.h"
#include "Common.h"

class NStream;

namespace CoreMath {
struct Colour;
}

namespace qor {

namespace GL {
class Texture2D;
}

class Texture {
 public:
  // One image of a composed texture: a path below "Images/" and the offset of its top-left corner from the
  // canvas's top-left corner, y downward.
  struct OverlayEntry {
    tstring name;
    glm::ivec2 offset{0, 0};
  };

  Texture();
  // An independent texture holding a copy of the other's pixels.
  Texture(const Texture& other);
  Texture& operator=(const Texture&) = delete;
  ~Texture();

  // Decodes the stream (PNG, JPEG, BMP, TGA, GIF's first frame); false, leaving the texture as it was, when the
  // bytes are not an image or the picture is larger than the GPU takes, the image budget or what the media total
  // has left.
  bool loadFromStream(std::shared_ptr<NStream> stream);
  // Whether the last loadFromStream failed on a size or a budget, which it logged in one line.
  bool wasRefused() const { return _refused; }
  // Whether loadFromStream would refuse these bytes for their size or a budget now: a silent look at the header.
  static bool WouldBeRefused(const std::string& bytes);
  // The width and height a picture file declares in its header; none when the bytes are no picture.
  static std::optional<glm::ivec2> DeclaredSize(const unsigned char* bytes, std::size_t size);
  // Makes the image the content; always true.
  bool loadFromData(GL::Image image);
  // The CPU image, decoded again from the stream when it was dropped; null when it cannot be had.
  const GL::Image* GetImageData();
  // Rows of picture a draw uploads at most, in bytes: under a millisecond of copying on a software rasteriser.
  static constexpr std::size_t kUploadBandBytes = std::size_t{4} << 20;

  // The GL texture to draw, uploaded whole on first use; null when there is nothing to upload. Main thread.
  std::shared_ptr<GL::Texture2D> getTextureToRender();
  // For a draw: as getTextureToRender for a picture of up to `band_bytes`; a larger one goes up in bands of rows,
  // one band a drawn frame in the frames' updates (AdvanceUploads), and null comes back until its last band is in
  // (the draw asks for the upload), so that no frame waits for a whole large upload, no half-uploaded picture is
  // drawn and a frame drawn twice shows the same. A save's screenshot uploads the picture whole. Main thread.
  std::shared_ptr<GL::Texture2D> getTextureToRenderWhenUploaded(std::size_t band_bytes = kUploadBandBytes);
  // Asks for a picture larger than `band_bytes` to go up band by band from the next AdvanceUploads on; nothing
  // when it is whole or smaller.
  void RequestUpload(std::size_t band_bytes = kUploadBandBytes);
  // The update pass of a drawn frame: every picture asked for takes one band further (a picture of one band goes
  // up whole); those that are whole, or cannot be had, are no longer asked for. Main thread.
  static void AdvanceUploads(std::size_t band_bytes = kUploadBandBytes);
  // Whether the GL texture holds the whole current picture.
  bool isUploaded() const { return _gl_texture && !_needs_upload; }
  // Pictures whose banded upload has begun and not ended: each needs further drawn frames to be shown.
  static int UploadsInProgress();
  // Fixes the filter for this texture from now on, whatever the default image quality says.
  void setSmooth(bool smooth);

  glm::ivec2 getSize() const { return _texture_size; }
  GL::PixelFormat getFormat() const { return _format; }
  bool isSmooth() const { return _smooth; }
  // The project path of the stream the picture came from; empty for a texture made from data.
  tstring getFilepathFromQorRoot() const;
  // x from the left, y from the top; none outside the picture or for a format without an RGBA form.
  std::optional<CoreMath::Colour> getPixelColour(glm::ivec2 position);
  // Nearest-neighbour resize; true at once when the size is already that.
  bool resize(glm::ivec2 size);
  // Writes the picture as PNG (upright) to the path below the write directory.
  bool saveAsPng(const tstring& path);
  // Encodes the pixels as PNG and writes them to the write directory; logs a failure. Needs no GL context.
  static bool WritePng(const GL::Image& image, const tstring& path);
  // The picture as the bytes of a PNG file (empty when it could not be encoded); any thread.
  static std::string EncodePng(const GL::Image& image);
  // The most memory EncodePng takes beside the pixels while it encodes a picture of that size, and the PNG bytes it
  // gives back are never more.
  static uint64_t PngEncodeBytes(glm::ivec2 size, int channels = 4);
  // Writes PNG bytes made before; logged when they could not be written.
  static bool WritePngBytes(const std::string& png, const tstring& path);
  // Composes the images onto a canvas of this texture's size (or of the first image's when it is empty).
  bool overlayTexture(const std::vector<OverlayEntry>& entries);
  // Byte size of the last image set.
  uint64_t GetMemorySize() const { return _memory_size; }

 private:
  void SetImage(GL::Image image);
  // Counts the copies of the picture held now against the media total.
  void UpdateCharge();
  void ApplyFilters();
  // Uploads up to `band_bytes` more rows (at least one); the texture once the last row is in, else null.
  std::shared_ptr<GL::Texture2D> Upload(std::size_t band_bytes);
  void DropPartialUpload();

  bool _smooth = true;
  bool _follow_default_quality = true;
  std::optional<GL::Image> _data;
  std::optional<std::vector<uint8_t>> _pixel_cache;
  glm::ivec2 _texture_size{0, 0};
  GL::PixelFormat _format = GL::PixelFormat::RGBA8;
  // Only a texture that holds the whole picture; the one being filled band by band waits in `_partial`.
  std::shared_ptr<GL::Texture2D> _gl_texture;
  std::shared_ptr<GL::Texture2D> _partial;
  int _rows_uploaded = 0;
  std::shared_ptr<NStream> _stream;
  bool _needs_upload = true;
  bool _refused = false;
  // Whether the picture is among those AdvanceUploads takes further.
  bool _upload_wanted = false;
  uint64_t _memory_size = 0;
  // The picture's bytes in memory and on the GPU, counted against the media total.
  DecodeBudget::Charge _charge;
};

}  // namespace qor
