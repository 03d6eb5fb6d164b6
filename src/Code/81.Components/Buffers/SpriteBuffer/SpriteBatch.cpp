// The sprite batch: per-instance data (matrix, colour, texture matrix) streamed once per draw beside the unit
// quad's vertices, drawn with the instanced plain sprite program in the lightest of its forms the picture allows;
// an opaque run at one depth last sprite first behind a stencil.
#include "81.Components/Buffers/SpriteBuffer/SpriteBatch.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "81.Components/Buffers/BufferMgr.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBufferImpl.h"
#include "88.Managers/RenderMgr/BlendMode.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00_SpriteBatchImpl.h"
#include "90.Utility/GL/Framebuffer.h"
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
  NoteDepth(matrix);
  ++_count;
}

// The quad's corners have z 0, so clip z and w are the matrix's last column's z and w at every corner when the
// columns of x and y add nothing to them; equal numbers give the same window depth, bit for bit, at every pixel
// (a plane without slope).
void CSpriteBatch::NoteDepth(const glm::mat4& matrix) {
  const bool flat = matrix[0][2] == 0.0f && matrix[1][2] == 0.0f && matrix[0][3] == 0.0f && matrix[1][3] == 0.0f &&
                    std::isfinite(matrix[2][2]) && std::isfinite(matrix[2][3]);
  const float z = matrix[3][2];
  const float w = matrix[3][3];
  if (_count == 0) {
    _one_depth = flat;
    _depth_z = z;
    _depth_w = w;
    return;
  }
  _one_depth = _one_depth && flat && z == _depth_z && w == _depth_w;
}

void CSpriteBatch::Flush() {
  if (_count == 0) return;
  if (!_mesh) MakeGlObjects();
  const Fragment fragment = ChooseFragment();
  // An opaque sample over the frame with alpha blending (or none) is the sample itself.
  const bool unblended = fragment == Fragment::opaque;
  const std::optional<int> mark = unblended ? LastFirstMark() : std::nullopt;
  if (mark) ReverseInstances();
  _instance_buffer->setStreamData(_instances.data(), _instances.size() * sizeof(float));
  _picture->bind(NShader_SpriteBatchImpl::kPictureUnit);
  // The filter is the draw's: the picture may be shared with sprites that filter it otherwise.
  const bool sampled = CBufferMgr::Exists();
  if (sampled) CBufferMgr::GetInstance().GetSampler(_smooth).bind(NShader_SpriteBatchImpl::kPictureUnit);
  if (unblended) GL::DisableBlending();
  if (mark) GL::SetStencilFirstFragment(*mark);
  _mesh->drawInstanced(Program(fragment), _count);
  if (mark) {
    GL::DisableStencilTest();
    ++_last_first_draws;
  }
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

// Drawn unblended and without a drop, a pixel shows the last sprite of the run that reaches it and passes the depth
// test. When the depth test is off, or every sprite of the run lies at one depth and equal depths pass alike, it passes
// or fails for all of them together at a pixel, and the depth left is the same whichever passes first. So drawn from
// the last sprite to the first, with the stencil letting only the first fragment per pixel through, each pixel gets the
// same colour and depth, and the rasteriser shades none of the fragments that later sprites cover (it tests depth
// and stencil before the program). Only into the render manager's target, whose stencil is the batch's alone (it
// has one while the batch asks for it).
std::optional<int> CSpriteBatch::LastFirstMark() {
  if (_count < 2 || !CRenderMgr::Exists() || GL::IsStencilTestEnabled()) return std::nullopt;
  // Without the depth test the sprites' depths do not matter.
  if (GL::IsDepthTestEnabled() && !(_one_depth && GL::EqualDepthsPassAlike())) return std::nullopt;
  GL::Framebuffer* target = CRenderMgr::GetInstance().BoundFrameTarget();
  if (!target) return std::nullopt;
  // The render manager gives the target a stencil for the next frames when it has none.
  _stencil_asked = true;
  if (!target->hasStencil()) return std::nullopt;
  return target->takeStencilMark();
}

void CSpriteBatch::ReverseInstances() {
  float* first = _instances.data();
  float* last = first + static_cast<std::size_t>(_count - 1) * kInstanceFloats;
  for (; first < last; first += kInstanceFloats, last -= kInstanceFloats)
    std::swap_ranges(first, first + kInstanceFloats, last);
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
