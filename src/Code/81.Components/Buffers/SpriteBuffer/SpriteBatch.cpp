// The sprite batch: per-instance data (matrix, colour, texture matrix) streamed once per draw beside the unit
// quad's vertices, drawn with the instanced plain sprite program in the lightest of its forms the picture allows.
#include "81.Components/Buffers/SpriteBuffer/SpriteBatch.h"

#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "81.Components/Buffers/BufferMgr.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBufferImpl.h"
#include "88.Managers/RenderMgr/BlendMode.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00_SpriteBatchImpl.h"
#include "90.Utility/GL/GLState.h"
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
  if (_count == 0) _colours_opaque = true;
  _colours_opaque = _colours_opaque && colour.a == 1.0f;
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
  const Fragment fragment = ChooseFragment();
  // An opaque sample over the frame with alpha blending (or none) is the sample itself.
  const bool unblended = fragment == Fragment::opaque;
  if (unblended) GL::DisableBlending();
  _mesh->drawInstanced(Program(fragment), _count);
  if (unblended) GL::EnableBlending();
  if (sampled) GL::Sampler::Unbind(NShader_SpriteBatchImpl::kPictureUnit);
  ++_draw_calls;
  if (fragment != Fragment::general) ++_shortcut_draws;
  _instances.clear();
  _count = 0;
  _picture.reset();
}

CSpriteBatch::Fragment CSpriteBatch::ChooseFragment() const {
  if (!take_shortcuts) return Fragment::general;
  const std::optional<uint8_t> least = _picture->leastAlpha();
  if (!least || *least < kLeastAlphaNeverDropped) return Fragment::general;
  // Blending with alpha 1: BlendAlpha gives the source for colour (weights 1 and 0) and 1 for alpha, as BlendNone
  // does; the render manager keeps blending on with the mode it last applied.
  const std::optional<BlendMode> mode =
      CRenderMgr::Exists() ? CRenderMgr::GetInstance().GetAppliedBlendMode() : std::nullopt;
  const bool replaces = mode && (*mode == BlendAlpha || *mode == BlendNone);
  if (*least == 255 && _colours_opaque && replaces) return Fragment::opaque;
  return Fragment::never_dropped;
}

NShader_SpriteBatchImpl& CSpriteBatch::Program(Fragment fragment) {
  std::unique_ptr<NShader_SpriteBatchImpl>& program = _programs[static_cast<int>(fragment)];
  if (!program) program = std::make_unique<NShader_SpriteBatchImpl>(fragment);
  return *program;
}

void CSpriteBatch::MakeGlObjects() {
  using P = NShader_SpriteBatchImpl;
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
