// The sprite batch: per-instance data (matrix, colour, texture matrix) streamed once per draw beside the unit
// quad's vertices, drawn with the instanced plain sprite program in the lightest of its forms the picture allows;
// an opaque run at one depth last sprite first behind a stencil; a run of a picture with an opaque interior in parts,
// each behind the later parts' interiors.
#include "81.Components/Buffers/SpriteBuffer/SpriteBatch.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat2x2.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>
#include <glm/vec2.hpp>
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

// How far inside the opaque texels a sample must lie for every texel its filter reads to be opaque: the texel a
// pick reads, or the four a linear filter reads on level 0 and on the next level (which a sample at a hair over
// one texel per pixel may weigh in), with room for rounding.
constexpr float kPickMargin = 2.0f;
constexpr float kFilterMargin = 6.0f;
// The most texels per window pixel, along either window axis, of a sprite whose samples read level 0 (and the next
// level with a weight of nearly 0 at most).
constexpr float kMostTexelsPerPixel = 1.001f;
// A run drawn behind its interiors takes two draws a part: worth it from this many sprites on, cut into parts of
// about this many.
constexpr int kLeastInteriorRun = 16;
constexpr int kSpritesPerPart = 8;
// Leaving fragments out takes the stencil, which the rasteriser tests and marks at a cost per pixel and which takes
// it off its fastest path: worth it where the run covers its target this many times over.
constexpr float kLeastCover = 16.0f;
// The least share of a sprite its interior covers for a mark.
constexpr float kLeastInteriorShare = 0.25f;

// How far beyond a plane of the clip volume, as a share of the sizes the corner's coordinates are made of, every
// corner must lie for the quad to be left out: far above the rounding by which the GL's product may differ from
// this one.
constexpr float kClipMargin = 1e-5f;

// All four corners of the unit quad (z 0) lie beyond one plane of the clip volume (x or y beyond w or -w). A plane
// in clip space parts it into two half-spaces, and the quad, all of whose corners lie in the outer one, lies wholly
// there, whatever its w: the GL clips all of it away, so it makes no fragment and changes neither colour nor depth.
bool OutsideClipVolume(const glm::mat4& m) {
  // z is 0 at the corners, but a column of z that is no finite number makes their coordinates none.
  if (!std::isfinite(m[2][0]) || !std::isfinite(m[2][1]) || !std::isfinite(m[2][3])) return false;
  for (int axis = 0; axis < 2; ++axis) {
    // The sizes of the products that make the coordinate and w (not finite: nothing is left out).
    const float size = std::abs(m[0][axis]) + std::abs(m[1][axis]) + std::abs(m[3][axis]) + std::abs(m[0][3]) +
                       std::abs(m[1][3]) + std::abs(m[3][3]);
    const float margin = kClipMargin * size;
    for (const float side : {1.0f, -1.0f}) {
      bool beyond = true;
      for (int corner = 0; corner < 4 && beyond; ++corner) {
        const float x = (corner & 1) != 0 ? 1.0f : 0.0f;
        const float y = (corner & 2) != 0 ? 1.0f : 0.0f;
        const float c = m[0][axis] * x + m[1][axis] * y + m[3][axis];
        const float w = m[0][3] * x + m[1][3] * y + m[3][3];
        beyond = side * c - w > margin;
      }
      if (beyond) return true;
    }
  }
  return false;
}

// Under alpha blending (or none) an opaque sample with colour alpha 1 gives the sample itself, whatever lies below.
bool AppliedModeReplaces() {
  const std::optional<BlendMode> mode =
      CRenderMgr::Exists() ? CRenderMgr::GetInstance().GetAppliedBlendMode() : std::nullopt;
  return mode && (*mode == BlendAlpha || *mode == BlendNone);
}

}  // namespace

CSpriteBatch::CSpriteBatch() = default;
CSpriteBatch::~CSpriteBatch() = default;

void CSpriteBatch::Add(const std::shared_ptr<GL::Texture2D>& picture, bool smooth, const glm::mat4& matrix,
                       const glm::vec4& colour, const glm::mat3& texture_matrix) {
  if (take_shortcuts && OutsideClipVolume(matrix)) {
    ++_quads_left_out;
    ++_shortcut_draws;
    return;
  }
  if (_count > 0 && (picture != _picture || smooth != _smooth)) Flush();
  _picture = picture;
  _smooth = smooth;
  const float* m = glm::value_ptr(matrix);
  const float* c = glm::value_ptr(colour);
  const float* t = glm::value_ptr(texture_matrix);
  _instances.insert(_instances.end(), m, m + kMatrixFloats);
  _instances.insert(_instances.end(), c, c + kColourFloats);
  _instances.insert(_instances.end(), t, t + kTextureMatrixFloats);
  if (_count == 0) {
    _colours_opaque = true;
    _clip_area = 0;
  }
  _colours_opaque = _colours_opaque && colour.a == 1.0f;
  // The quad's area in clip space (4 is the whole target), for an affine place.
  if (matrix[3][3] != 0.0f)
    _clip_area += std::abs(matrix[0][0] * matrix[1][1] - matrix[0][1] * matrix[1][0]) / (matrix[3][3] * matrix[3][3]);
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
  GL::Framebuffer* interiors_target = mark ? nullptr : PlanInteriorMarks(fragment);
  if (mark) ReverseInstances();
  _picture->bind(NShader_SpriteBatchImpl::kPictureUnit);
  // The filter is the draw's: the picture may be shared with sprites that filter it otherwise.
  const bool sampled = CBufferMgr::Exists();
  if (sampled) CBufferMgr::GetInstance().GetSampler(_smooth).bind(NShader_SpriteBatchImpl::kPictureUnit);
  if (interiors_target) {
    DrawBehindInteriors(fragment, *interiors_target);
  } else {
    _instance_buffer->setStreamData(_instances.data(), _instances.size() * sizeof(float));
    if (unblended) GL::DisableBlending();
    if (mark) GL::SetStencilFirstFragment(*mark);
    _mesh->drawInstanced(Program(fragment), _count);
    if (mark) {
      GL::DisableStencilTest();
      ++_last_first_draws;
    }
    if (unblended) GL::EnableBlending();
    ++_draw_calls;
  }
  if (sampled) GL::Sampler::Unbind(NShader_SpriteBatchImpl::kPictureUnit);
  if (fragment != Fragment::general || interiors_target) ++_shortcut_draws;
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
  if (*least == 255 && _colours_opaque && AppliedModeReplaces()) return Fragment::opaque;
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
  if (_count < 2) return std::nullopt;
  GL::Framebuffer* target = StencilTarget();
  if (!target) return std::nullopt;
  return target->takeStencilMark();
}

GL::Framebuffer* CSpriteBatch::StencilTarget() {
  if (!CRenderMgr::Exists() || GL::IsStencilTestEnabled()) return nullptr;
  // Without the depth test the sprites' depths do not matter.
  if (GL::IsDepthTestEnabled() && !(_one_depth && GL::EqualDepthsPassAlike())) return nullptr;
  GL::Framebuffer* target = CRenderMgr::GetInstance().BoundFrameTarget();
  if (!target) return nullptr;
  // The render manager gives the target a stencil for the next frames when it has none.
  _stencil_asked = true;
  return target->hasStencil() ? target : nullptr;
}

// A pixel where a sprite's sample is opaque, its colour's alpha 1 and the blending alpha (or none), takes that sample
// whatever was drawn there before; when it passes the depth test, so did every earlier sprite of the run there or
// none did (as for the last-first runs above), and the depth left is the same. So an earlier sprite may be left out
// wherever a later one's sample is surely opaque: well inside the picture's opaque interior, on level 0 of the
// picture (a texel per pixel or larger), on an affine quad. The run is cut into parts; the interiors of each part
// mark the stencil with the part's mark (later parts over earlier ones), and each part then draws where the stencil
// holds no later part's mark. The marks are cut quads, but only choose what is left out; every fragment drawn is
// the run's own, on its own quad.
GL::Framebuffer* CSpriteBatch::PlanInteriorMarks(Fragment fragment) {
  _marks.clear();
  _mark_part_ends.clear();
  if (!take_shortcuts || _count < kLeastInteriorRun || fragment == Fragment::opaque || !AppliedModeReplaces())
    return nullptr;
  // The run as a whole covers the target too few times over (the claimers' cover is counted again below).
  if (!(_clip_area >= 4.0f * kLeastCover)) return nullptr;
  const std::optional<GL::TexelRect> opaque = _picture->opaqueInterior();
  if (!opaque) return nullptr;
  // Without the buffer manager's samplers the picture filters as its own settings say.
  const float margin = _smooth || !CBufferMgr::Exists() ? kFilterMargin : kPickMargin;
  const glm::vec2 size(_picture->size());
  const glm::vec4 interior(
      (static_cast<float>(opaque->x0) + margin) / size.x, (static_cast<float>(opaque->y0) + margin) / size.y,
      (static_cast<float>(opaque->x1) - margin) / size.x, (static_cast<float>(opaque->y1) - margin) / size.y);
  if (!(interior.x < interior.z && interior.y < interior.w)) return nullptr;
  GL::Framebuffer* target = StencilTarget();
  if (!target) return nullptr;
  _parts = std::clamp(_count / kSpritesPerPart, 2, kInteriorParts);
  const glm::vec2 viewport(target->viewport().size);
  float cover = 0;
  for (int part = 0; part < _parts; ++part) {
    for (int i = PartBegin(part); i < PartBegin(part + 1); ++i) cover += AddInteriorMark(i, interior, viewport);
    _mark_part_ends.push_back(static_cast<int>(_marks.size() / kInstanceFloats));
  }
  // Interiors of the first part alone hide nothing.
  if (_mark_part_ends.back() == _mark_part_ends.front()) return nullptr;
  if (!(cover >= kLeastCover * viewport.x * viewport.y)) return nullptr;
  return target;
}

float CSpriteBatch::AddInteriorMark(int i, const glm::vec4& interior, glm::vec2 viewport) {
  const float* instance = _instances.data() + static_cast<std::size_t>(i) * kInstanceFloats;
  const glm::mat4 m = glm::make_mat4(instance);
  const glm::mat3 t = glm::make_mat3(instance + kMatrixFloats + kColourFloats);
  if (instance[kMatrixFloats + 3] != 1.0f) return 0;
  // An affine place (clip w the same at every corner) and a frame that is an upright rectangle of the picture.
  if (m[0][3] != 0.0f || m[1][3] != 0.0f || !(m[3][3] != 0.0f) || t[1][0] != 0.0f || t[0][1] != 0.0f ||
      !(t[0][0] != 0.0f) || !(t[1][1] != 0.0f))
    return 0;
  // Window pixels per quad unit along the quad's axes, texels per quad unit (v runs against y), and from them the
  // texels per window pixel along each window axis.
  const glm::vec2 half_viewport = viewport * 0.5f / m[3][3];
  const glm::mat2 pixels(m[0][0] * half_viewport.x, m[0][1] * half_viewport.y, m[1][0] * half_viewport.x,
                         m[1][1] * half_viewport.y);
  const float det = glm::determinant(pixels);
  if (!std::isfinite(det) || det == 0.0f) return 0;
  const glm::vec2 size(_picture->size());
  const glm::mat2 texels = glm::mat2(t[0][0] * size.x, 0.0f, 0.0f, -t[1][1] * size.y) * glm::inverse(pixels);
  if (!(glm::length(texels[0]) <= kMostTexelsPerPixel && glm::length(texels[1]) <= kMostTexelsPerPixel)) return 0;
  // The interior on the quad: a texture coordinate (s, t) lies at u = (s - offset) / scale and y = 1 - v.
  float u0 = (interior.x - t[2][0]) / t[0][0];
  float u1 = (interior.z - t[2][0]) / t[0][0];
  float v0 = (interior.y - t[2][1]) / t[1][1];
  float v1 = (interior.w - t[2][1]) / t[1][1];
  if (u0 > u1) std::swap(u0, u1);
  if (v0 > v1) std::swap(v0, v1);
  const float x0 = std::max(u0, 0.0f);
  const float x1 = std::min(u1, 1.0f);
  const float y0 = std::max(1.0f - v1, 0.0f);
  const float y1 = std::min(1.0f - v0, 1.0f);
  // Worth its mark when it covers a quarter of the sprite or more.
  if (!(x0 < x1 && y0 < y1) || (x1 - x0) * (y1 - y0) < kLeastInteriorShare) return 0;
  const glm::mat4 cut = m * glm::translate(glm::mat4(1.0f), glm::vec3(x0, y0, 0.0f)) *
                        glm::scale(glm::mat4(1.0f), glm::vec3(x1 - x0, y1 - y0, 1.0f));
  const float* c = glm::value_ptr(cut);
  _marks.insert(_marks.end(), c, c + kMatrixFloats);
  _marks.insert(_marks.end(), instance + kMatrixFloats, instance + kInstanceFloats);
  return std::abs(det);
}

void CSpriteBatch::DrawBehindInteriors(Fragment fragment, GL::Framebuffer& target) {
  const int first_mark = target.takeStencilMarks(_parts);
  // One upload for both passes: the run's instances, then the marks.
  const std::size_t run_floats = _instances.size();
  _instances.insert(_instances.end(), _marks.begin(), _marks.end());
  _instance_buffer->setStreamData(_instances.data(), _instances.size() * sizeof(float));
  _instances.resize(run_floats);
  // The marks: no colour, no depth.
  const bool depth_test = GL::IsDepthTestEnabled();
  if (depth_test) GL::SetDepthTest(false);
  GL::SetColourWrites(false);
  int begin = 0;
  for (int part = 0; part < _parts; ++part) {
    const int end = _mark_part_ends[static_cast<std::size_t>(part)];
    if (end > begin) {
      GL::SetStencilWriteMark(first_mark + part);
      _mesh->drawInstancedFrom(Program(Fragment::mark), _count + begin, end - begin);
      ++_draw_calls;
    }
    begin = end;
  }
  GL::SetColourWrites(true);
  if (depth_test) GL::SetDepthTest(true);
  for (int part = 0; part < _parts; ++part) {
    const int first = PartBegin(part);
    GL::SetStencilAtMost(first_mark + part);
    _mesh->drawInstancedFrom(Program(fragment), first, PartBegin(part + 1) - first);
    ++_draw_calls;
  }
  GL::DisableStencilTest();
  ++_behind_interior_runs;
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
