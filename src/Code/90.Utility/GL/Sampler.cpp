// GL sampler objects.
#include "90.Utility/GL/Sampler.h"

#include <GLES3/gl3.h>

#include "90.Utility/GL/DrawSignature.h"

namespace qor::GL {

Sampler::Sampler(bool smooth) {
  glGenSamplers(1, &_id);
  // The same filters a texture gets from Texture2D::setSmooth.
  glSamplerParameteri(_id, GL_TEXTURE_MAG_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
  glSamplerParameteri(_id, GL_TEXTURE_MIN_FILTER, smooth ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
  glSamplerParameteri(_id, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(_id, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

Sampler::~Sampler() {
  if (_id != 0) glDeleteSamplers(1, &_id);
}

void Sampler::bind(int unit) const {
  DrawSignature::AddWords(DrawSignature::kSamplerBind, _id);
  DrawSignature::AddWord(static_cast<uint64_t>(unit));
  glBindSampler(static_cast<GLuint>(unit), _id);
}

void Sampler::Unbind(int unit) {
  DrawSignature::AddWords(DrawSignature::kSamplerBind, 0);
  DrawSignature::AddWord(static_cast<uint64_t>(unit));
  glBindSampler(static_cast<GLuint>(unit), 0);
}

}  // namespace qor::GL
