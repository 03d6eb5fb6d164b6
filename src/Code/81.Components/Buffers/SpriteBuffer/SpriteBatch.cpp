// The sprite batch: per-instance data (matrix, colour, texture matrix) streamed once per draw beside the unit
// quad's vertices, drawn with the instanced plain sprite program.
#include "81.Components/Buffers/SpriteBuffer/SpriteBatch.h"

#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "81.Components/Buffers/BufferMgr.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBufferImpl.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00_SpriteBatchImpl.h"
#include "90.Utility/GL/Mesh.h"
#include "90.Utility/GL/Sampler.h"
#include "90.Utility/GL/Texture2D.h"

namespace qor {
namespace {

// One instance: the matrix (16 floats, by column), the colour (4), the texture matrix (9, by column).
constexpr std::size_t kMatrixFloats = 16;
constexpr std::size_t kColourFloats = 4;
constexpr std::size_t kTextureMatrixFloats = 9;
constexpr std::size_t kInstanceFloats = kMatrixFloats + kColourFloats + kTextureMatrixFloats;
constexpr int kInstanceStride = static_cast<int>(kInstanceFloats * sizeof(float));
constexpr int kQuadStride = 5 * static_cast<int>(sizeof(float));

}  // namespace

CSpriteBatch::CSpriteBatch() = default;
CSpriteBatch::~CSpriteBatch() = default;

void CSpriteBatch::Add(const std::shared_ptr<GL::Texture2D>& picture, bool smooth, const glm::mat4& matrix,
                       const glm::vec4& colour, const glm::mat3& texture_matrix) {
  if (_count > 0 && (picture != _picture || smooth != _smooth)) Flush();
  _picture = picture;
  _smooth = smooth;
  const float* m = glm::value_ptr(matrix);
  const float* c = glm::value_ptr(colour);
  const float* t = glm::value_ptr(texture_matrix);
  _instances.insert(_instances.end(), m, m + kMatrixFloats);
  _instances.insert(_instances.end(), c, c + kColourFloats);
  _instances.insert(_instances.end(), t, t + kTextureMatrixFloats);
  ++_count;
}

void CSpriteBatch::Flush() {
  if (_count == 0) return;
  if (!_mesh) MakeGlObjects();
  _instance_buffer->setStreamData(_instances.data(), _instances.size() * sizeof(float));
  _picture->bind(NShader_SpriteBatchImpl::kPictureUnit);
  // The filter is the draw's: the picture may be shared with sprites that filter it otherwise.
  const bool sampled = CBufferMgr::Exists();
  if (sampled) CBufferMgr::GetInstance().GetSampler(_smooth).bind(NShader_SpriteBatchImpl::kPictureUnit);
  _mesh->drawInstanced(*_program, _count);
  if (sampled) GL::Sampler::Unbind(NShader_SpriteBatchImpl::kPictureUnit);
  ++_draw_calls;
  _instances.clear();
  _count = 0;
  _picture.reset();
}

void CSpriteBatch::MakeGlObjects() {
  using P = NShader_SpriteBatchImpl;
  _program = std::make_unique<P>();
  const std::vector<float> quad = CSpriteBufferImpl::QuadVertices(1, 1, false, false);
  auto quad_buffer = std::make_shared<GL::Buffer>();
  quad_buffer->setData(quad.data(), quad.size() * sizeof(float));
  _instance_buffer = std::make_shared<GL::Buffer>();
  _mesh = std::make_shared<GL::Mesh>(GL::Mesh::Primitive::triangle_strip, static_cast<int>(quad.size()) / 5);
  _mesh->addVertexBuffer(std::move(quad_buffer), kQuadStride,
                         {{P::kPositionLocation, 3, 0}, {P::kTextureCoordinatesLocation, 2, 3 * sizeof(float)}});
  constexpr std::size_t f = sizeof(float);
  constexpr std::size_t colour = kMatrixFloats * f;
  constexpr std::size_t texture = (kMatrixFloats + kColourFloats) * f;
  _mesh->addInstanceBuffer(_instance_buffer, kInstanceStride,
                           {{P::kMatrixLocation, 4, 0},
                            {P::kMatrixLocation + 1, 4, 4 * f},
                            {P::kMatrixLocation + 2, 4, 8 * f},
                            {P::kMatrixLocation + 3, 4, 12 * f},
                            {P::kColourLocation, 4, colour},
                            {P::kTextureMatrixLocation, 3, texture},
                            {P::kTextureMatrixLocation + 1, 3, texture + 3 * f},
                            {P::kTextureMatrixLocation + 2, 3, texture + 6 * f}});
}

}  // namespace qor
