// GL cube-map textures.
#include "90.Utility/GL/CubeMapTexture.h"

#include <GLES3/gl3.h>

#include "90.Utility/GL/DrawSignature.h"
#include "90.Utility/GL/Image.h"

namespace qor::GL {

// Only reserves a name, which becomes a cube map at its first bind; a GL context must be current.
CubeMapTexture::CubeMapTexture() { glGenTextures(1, &_id); }

CubeMapTexture::~CubeMapTexture() {
  if (_id != 0) glDeleteTextures(1, &_id);
}

// Call once, before setImage, with equal width and height: GL cube faces are square and immutable
// storage cannot be respecified.
CubeMapTexture& CubeMapTexture::setStorage(int levels, PixelFormat format, glm::ivec2 size) {
  DrawSignature::AddWords(DrawSignature::kTextureStorage, _id);
  DrawSignature::AddFreshWord();
  glBindTexture(GL_TEXTURE_CUBE_MAP, _id);
  glTexStorage2D(GL_TEXTURE_CUBE_MAP, levels, StorageFormatOf(format), size.x, size.y);
  _size = size;
  return *this;
}

bool CubeMapTexture::setImage(Face face, const Image& image) {
  const auto format = TextureFormatOf(image.format);
  // Tested before any GL call, so a refused image changes nothing; until setStorage has run, _size
  // is 0 x 0 and real images fail here.
  if (!format || image.bytes.size() < image.ExpectedByteCount() || image.size != _size) return false;
  DrawSignature::AddWords(DrawSignature::kTextureUpload, _id);
  DrawSignature::AddFreshWord();
  glBindTexture(GL_TEXTURE_CUBE_MAP, _id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, image.alignment);
  // GL numbers the face targets consecutively in the enum's order: negative_y is 3, giving
  // GL_TEXTURE_CUBE_MAP_NEGATIVE_Y.
  glTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), 0, 0, 0, image.size.x, image.size.y,
                  format->format, format->type, image.bytes.data());
  // Unpack alignment is context-wide state, so GL's default of 4 is put back for later uploads.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  return true;
}

CubeMapTexture& CubeMapTexture::setSampling(bool smooth) {
  DrawSignature::AddWords(DrawSignature::kTextureParameters, _id);
  DrawSignature::AddWord(smooth ? 1 : 0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, _id);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
  // Minifying reads the smaller levels too, which setImage does not fill.
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER,
                  smooth ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
  return *this;
}

void CubeMapTexture::bind(int unit) const {
  DrawSignature::AddWords(DrawSignature::kTextureBind, _id);
  DrawSignature::AddWord(static_cast<uint64_t>(unit) | 0x100);
  // The unit must be selected first, since glBindTexture acts on the active one; it stays active
  // afterwards.
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  glBindTexture(GL_TEXTURE_CUBE_MAP, _id);
}

}  // namespace qor::GL
