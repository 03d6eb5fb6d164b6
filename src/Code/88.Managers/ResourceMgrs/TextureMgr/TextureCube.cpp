// The sky box's cube texture: face loading through the stream manager and the image decoder, and the cube map.
#include "88.Managers/ResourceMgrs/TextureMgr/TextureCube.h"

#include <fmt/xchar.h>

#include <cstdio>
#include <cstdlib>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/LinePlace.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"
#include "90.Utility/GL/CubeMapTexture.h"

namespace qor {
namespace {

using Face = GL::CubeMapTexture::Face;

// Argument i of loadFromFilepaths fills this face.
constexpr Face kFaceOfArgument[6] = {Face::negative_y, Face::positive_y, Face::positive_z,
                                     Face::negative_z, Face::negative_x, Face::positive_x};
// The order the faces are read in (arguments 1, 2, 3, 4, 6, 5) and the order they are uploaded in.
constexpr size_t kLoadOrder[6] = {0, 1, 2, 3, 5, 4};
constexpr size_t kUploadOrder[6] = {1, 0, 2, 3, 5, 4};  // +Y, -Y, +Z, -Z, +X, -X

// Faces of one size but different formats are all uploaded as RGBA, so that none comes out black.
std::optional<GL::Image> AsRGBA(const GL::Image& image) {
  // A format that has no RGBA form gives no pixels, and LoadFace then reports the face as one it
  // could not open.
  std::optional<std::vector<uint8_t>> pixels = GL::ToRGBA8Pixels(image);
  if (!pixels) return std::nullopt;
  GL::Image rgba;
  rgba.format = GL::PixelFormat::RGBA8;
  rgba.size = image.size;
  rgba.alignment = 1;
  rgba.bytes = std::move(*pixels);
  return rgba;
}

}  // namespace

TextureCube::TextureCube() = default;
TextureCube::~TextureCube() = default;

// Stops at the first face that fails. The cube map is marked for rebuilding only after all six
// succeed, so a failed call does not itself replace one already built.
bool TextureCube::loadFromFilepaths(const tstring& p0, const tstring& p1, const tstring& p2, const tstring& p3,
                                    const tstring& p4, const tstring& p5) {
  const tstring* paths[6] = {&p0, &p1, &p2, &p3, &p4, &p5};
  // Argument 0 has to come first, because LoadFace measures every later face against the size of
  // _images[0].
  for (const size_t index : kLoadOrder)
    if (!LoadFace(index, *paths[index])) return false;
  _dirty = true;
  return true;
}

bool TextureCube::LoadFace(size_t index, const tstring& given) {
  const tstring path = NHelper::ConvertToForwardSlashes(NHelper::GetFilepathFromValue(L"Images/", given));
  std::shared_ptr<NStream> stream;
  if (!path.empty() && CStreamLoadMgr::Exists())
    stream = CStreamLoadMgr::GetInstance().get_stream_overwriteIfExists(path);
  if (!stream) {
    LogOrConsole(kLogError, fmt::format(L"could not get stream: {}{}", path, ParseHandler::MissingFileNote(path)));
    return false;
  }
  // Kept before decoding, so GetFilepaths names this file even when its picture cannot be decoded.
  _streams[index] = stream;

  // The image pointer leads into this local texture, so the pixels are converted into an image of
  // their own before the function returns.
  Texture decoder;
  const GL::Image* image = decoder.loadFromStream(stream) ? decoder.GetImageData() : nullptr;
  std::optional<GL::Image> rgba = image ? AsRGBA(*image) : std::nullopt;
  if (!rgba) {
    LogOrConsole(kLogError, fmt::format(L"[TextureCube] could not open data for: {}", path));
    return false;
  }
  _images[index] = std::move(rgba);
  // Face 0 is compared with itself here and passes; with a 512x512 face 0, a 256x256 face 3 ends
  // the load.
  if (_images[0] && _images[index]->size != _images[0]->size) {
    LogOrConsole(kLogError, "[TextureCube] texture sizes are not equal");
    return false;
  }
  return true;
}

TextureCube::Paths TextureCube::GetFilepaths() const {
  Paths paths;
  // A face without a stream leaves an empty string at its index.
  for (size_t i = 0; i < 6; ++i)
    if (_streams[i]) paths[i] = NHelper::s2ws(_streams[i]->getFilepathFromQorRoot());
  return paths;
}

std::shared_ptr<GL::CubeMapTexture> TextureCube::getTextureToRender() {
  // Smoothing is on while no system variables exist, and off only for a default quality of 0.
  const bool smooth = !CoreHelper::SysVars_Exists() || CoreHelper::SysVars().imageDefaultQuality.getCurVal() != 0;
  // Sampling is set only while the cube map is built, so a changed setting has to force a rebuild.
  if (smooth != _smooth) {
    _smooth = smooth;
    _dirty = true;
  }
  if (!_dirty && _texture) return _texture;
  // _dirty stays set on this way out, so a later call tries again once the faces are there.
  for (const std::optional<GL::Image>& image : _images)
    if (!image) return nullptr;

  auto texture = std::make_shared<GL::CubeMapTexture>();
  // The storage takes its one size from face 0, which is why LoadFace insists on equal sizes.
  texture->setSampling(_smooth).setStorage(1, GL::PixelFormat::RGBA8, _images[0]->size);
  // The index picks both picture and face: the first step takes 1, so _images[1] goes to
  // positive_y.
  for (const size_t index : kUploadOrder) texture->setImage(kFaceOfArgument[index], *_images[index]);
  _texture = std::move(texture);
  _dirty = false;
  return _texture;
}

// Call only after face 0 has loaded.
glm::ivec2 TextureCube::getSize() const {
  if (!_images[0]) {
    std::fprintf(stderr, "Assertion _data[0] failed at %s:%d\n", __FILE__, __LINE__);
    std::abort();
  }
  return _images[0]->size;
}

}  // namespace qor
