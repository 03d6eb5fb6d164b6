// The glyph batch: quads compared with what they were last written from, rewritten and uploaded only where they
// changed, grouped into runs of one atlas page and drawn with the batched glyph program.
#include "81.Components/Buffers/TextboxBuffer/GlyphBatch.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/vec4.hpp>
#include <limits>
#include <optional>
#include <utility>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Text/Face/Face.h"
#include "81.Components/Buffers/TextboxBuffer/PageCopy.h"
#include "81.Components/Mask/Mask.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"
#include "88.Managers/ResourceMgrs/FontMgr/GlyphAtlas.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/ShaderMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_GlyphBatchImpl.h"
#include "90.Utility/GL/DrawSignature.h"
#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/GL/GLState.h"
#include "90.Utility/GL/Image.h"
#include "90.Utility/GL/Mesh.h"
#include "90.Utility/GL/Texture2D.h"

namespace qor {
namespace {

// A vertex: box-space position (3), atlas texture coordinates (2), colour 0 to 1 (4); a quad is four corners
// drawn as two triangles through six indices.
constexpr size_t kVertexFloats = 9;
constexpr size_t kQuadVertices = 4;
constexpr size_t kQuadIndices = 6;
constexpr size_t kQuadFloats = kVertexFloats * kQuadVertices;
constexpr int kVertexStride = static_cast<int>(kVertexFloats * sizeof(float));
// The set-up of one glyph quad costs the software rasteriser about what drawing this many pixels costs
// (text_page_bench: its 7 px and 24 px pages).
constexpr int64_t kQuadCostInPixels = 100;
// A picture layer after the first is laid down over the squares of this many pixels a side that hold any of its ink.
constexpr int kLayerTile = 8;
// In a pixel's count of picture fragments: a quad drawn over the picture inks it too.
constexpr uint32_t kOverInk = 0x80000000u;

// Glyph images follow the default image quality as every picture does: smooth unless it says otherwise.
bool SmoothGlyphs() {
  if (!CoreHelper::SysVars_Exists()) return true;
  return CoreHelper::SysVars().imageDefaultQuality.ValueAtLine() == 1;
}

// The quad's corners in the glyph's own space (y downward, the image's inner origin at 0) and their texture
// coordinates, in triangle-strip order.
struct Corner {
  float x, y, u, v;
};

// Whether the box's projection x view x world matrix, under the current viewport, maps box pixels one to one onto
// window pixels, axis-aligned and whole pixels apart (y may flip): affine, unit steps, the origin on a pixel
// corner. Far closer than the rasteriser's sub-pixel step counts as exact: for the scale and shear terms that holds
// over every box pixel that can land in the viewport, however far from the box's origin.
bool MapsOntoWholePixels(const glm::mat4& wvp) {
  constexpr float kTolerance = 1.0f / 4096.0f;
  const auto whole = [](float value) { return std::fabs(value - std::round(value)) <= kTolerance; };
  if (wvp[0][3] != 0.0f || wvp[1][3] != 0.0f || wvp[2][3] != 0.0f || wvp[3][3] != 1.0f) return false;
  const glm::ivec4 viewport = GL::CurrentViewport();
  const auto left = static_cast<float>(viewport[0]);
  const auto bottom = static_cast<float>(viewport[1]);
  const auto width = static_cast<float>(viewport[2]);
  const auto height = static_cast<float>(viewport[3]);
  const float half_w = width * 0.5f;
  const float half_h = height * 0.5f;
  // Window x = (clip x + 1) * half width + viewport x; likewise y. Columns: box x, box y, box z, translation.
  const float xx = wvp[0][0] * half_w, xy = wvp[1][0] * half_w, xz = wvp[2][0] * half_w;
  const float yx = wvp[0][1] * half_h, yy = wvp[1][1] * half_h, yz = wvp[2][1] * half_h;
  const float tx = (wvp[3][0] + 1.0f) * half_w + left;
  const float ty = (wvp[3][1] + 1.0f) * half_h + bottom;
  if (!whole(tx) || !whole(ty)) return false;
  // A box point that lands in the viewport lies at most this far from the box's origin along either axis; a term
  // off by e moves it by e times that.
  const float reach = std::max({width + std::fabs(tx - left), height + std::fabs(ty - bottom), 1.0f});
  const float tolerance = kTolerance / reach;
  const auto near = [tolerance](float value, float target) { return std::fabs(value - target) <= tolerance; };
  return near(std::fabs(xx), 1.0f) && near(xy, 0.0f) && near(xz, 0.0f) && near(yx, 0.0f) && near(std::fabs(yy), 1.0f) &&
         near(yz, 0.0f);
}

// Every colour over every background: fragment i has alpha i and colours spread over 0 to 255, the background
// under it other spreads; drawn there with alpha blending, and drawn into a clear picture laid down over the same
// background. True when the two targets agree on every pixel.
bool PicturesLayDownExactly(NShader_GlyphPictureImpl& program) {
  constexpr int kWidth = 256;
  const auto spread = [](int i, int factor, int offset) { return static_cast<uint8_t>((i * factor + offset) % 256); };
  GL::Image fragments;
  GL::Image background;
  fragments.size = background.size = {kWidth, 1};
  for (int i = 0; i < kWidth; ++i) {
    fragments.bytes.insert(fragments.bytes.end(),
                           {spread(i, 37, 5), spread(i, 101, 77), spread(i, 13, 200), static_cast<uint8_t>(i)});
    background.bytes.insert(background.bytes.end(),
                            {spread(i, 91, 13), spread(i, 7, 250), spread(i, 59, 31), spread(i, 53, 3)});
  }
  struct Target {
    GL::Texture2D texture;
    std::unique_ptr<GL::Framebuffer> framebuffer;
    explicit Target(const GL::Image* image) {
      texture.setStorage(1, GL::PixelFormat::RGBA8, {kWidth, 1}).setWrappingClampToEdge();
      texture.setSmooth(false);
      if (image) texture.setImage(*image);
      framebuffer = std::make_unique<GL::Framebuffer>(GL::Viewport{{0, 0}, {kWidth, 1}});
      framebuffer->attachColourTexture(texture, 0);
    }
  };
  const GL::KeptDrawTarget kept;
  const bool depth = GL::IsDepthTestEnabled();
  GL::SetDepthTest(false);
  Target source(&fragments);
  Target direct(&background);
  Target laid(&background);
  Target picture(nullptr);
  const std::shared_ptr<GL::Mesh> quad =
      GL::MakeMesh(GL::Mesh::Primitive::triangles, {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0}, 3,
                   {{NShader_GlyphPictureImpl::kPositionLocation, 3, 0}});
  const auto draw = [&](Target& into, const Target& from, const BlendMode& blend) {
    into.framebuffer->bind();
    CRenderMgr::SetBlendMode(blend);
    program.setTransformationProjectionMatrix(glm::mat4(1.0f));
    program.setPictureOrigin(0, 0);
    from.texture.bind(NShader_GlyphPictureImpl::kPictureUnit);
    quad->draw(program);
  };
  const BlendMode premultiplied{GlBlendEnum::ONE, GlBlendEnum::ONE_MINUS_SRC_ALPHA, GlBlendEnum::FUNC_ADD};
  draw(direct, source, BlendAlpha);
  picture.framebuffer->clearColour({0.0f, 0.0f, 0.0f, 0.0f});
  draw(picture, source, BlendAlpha);
  draw(laid, picture, premultiplied);
  const bool same =
      direct.framebuffer->read({{0, 0}, {kWidth, 1}}).bytes == laid.framebuffer->read({{0, 0}, {kWidth, 1}}).bytes;
  GL::SetDepthTest(depth);
  return same;
}

}  // namespace

// Placed in the box by a whole-pixel move alone: its image's texels then fall on whole box pixels.
bool CGlyphBatch::Quad::OnWholePixels() const {
  const glm::vec4 x(1.0f, 0.0f, 0.0f, 0.0f);
  const glm::vec4 y(0.0f, 1.0f, 0.0f, 0.0f);
  return world[0] == x && world[1] == y && world[3].x == std::floor(world[3].x) && world[3].y == std::floor(world[3].y);
}

bool CGlyphBatch::Quad::Drawn() const {
  return glyph && glyph->atlasPage >= 0 && glyph->inkRect.width > 0 && atlas && colour.a > 0.0f;
}

CGlyphBatch::CGlyphBatch() = default;
CGlyphBatch::~CGlyphBatch() = default;

void CGlyphBatch::SetTightQuads(bool tight) {
  if (tight == _tight) return;
  _tight = tight;
  _capacity = -1;  // every quad is written again at the next Begin
}

void CGlyphBatch::Begin(int letters) {
  letters = std::max(letters, 0);
  if (letters != _capacity) {
    _capacity = letters;
    _quads.assign(static_cast<size_t>(letters) * 2, Quad{});
    _vertices.assign(static_cast<size_t>(letters) * 2 * kQuadFloats, 0.0f);
    for (DirtyRange& range : _dirty) range = DirtyRange{};
    _off_whole_pixels = 0;
    _realloc = true;
    _runs_stale = true;
    _count = 0;
    _stored_letters = 0;
  }
  // Letters shown before but not in the last frame (a new page, a reveal begun again) drop their quads: their glyphs
  // may be freed before they show again, and another glyph may then take a freed one's place.
  const auto capacity = static_cast<size_t>(_capacity);
  for (const size_t begin : {size_t{0}, capacity})
    for (size_t index = begin + static_cast<size_t>(_count); index < begin + _stored_letters; ++index)
      Put(index, Quad{});
  _stored_letters = static_cast<size_t>(_count);
  _count = 0;
  _last_rewritten = 0;
}

bool CGlyphBatch::KeepLetters(int letters) {
  if (letters != _capacity) return false;
  _last_rewritten = 0;
  return true;
}

void CGlyphBatch::Add(NFace& face, float alpha_factor, bool shadow) {
  if (_count >= _capacity) return;
  const auto letter = static_cast<size_t>(_count++);
  Quad fill;
  Quad shade;
  CFaceBuffer& buffer = face.GetBuffer();
  if (buffer.IsVisibleChar() && buffer.getFont() && alpha_factor != 0.0f) {
    buffer.ensureGeometryUpdate();
    Font& font = *buffer.getFont();
    GlyphAtlas* atlas = &font.getAtlas();
    const glm::mat4& world = std::as_const(face).GetTransform().GetTransformWorld();
    fill.font = font.Generation();
    fill.glyph = buffer.getFillGlyph();
    fill.atlas = atlas;
    fill.colour = buffer.getFillColor();
    fill.colour.a *= alpha_factor;
    fill.world = world;
    if (shadow && buffer.getOutlineThickness() > 0.0f) {
      shade.font = fill.font;
      shade.glyph = buffer.getOutlineGlyph();
      shade.atlas = atlas;
      shade.thickness = static_cast<int>(buffer.getOutlineThickness());
      shade.offset = buffer.getShadowOffset();
      shade.colour = buffer.getOutlineColor();
      shade.colour.a *= alpha_factor;
      shade.world = world;
    }
  }
  Put(letter, shade);
  Put(static_cast<size_t>(_capacity) + letter, fill);
}

void CGlyphBatch::Put(size_t index, const Quad& quad) {
  const Quad& kept = quad.Drawn() ? quad : Quad{};
  if (_quads[index] == kept) return;
  // A kept quad was drawn when it was stored; its glyph may be gone since (a quad of a letter not shown lately).
  if (_quads[index].glyph && !_quads[index].OnWholePixels()) --_off_whole_pixels;
  if (kept.Drawn() && !kept.OnWholePixels()) ++_off_whole_pixels;
  _quads[index] = kept;
  WriteVertices(index, kept);
  DirtyRange& range = _dirty[index < static_cast<size_t>(_capacity) ? 0 : 1];
  range.first = std::min(range.first, index);
  range.last = std::max(range.last, index);
  _runs_stale = true;
  ++_last_rewritten;
}

void CGlyphBatch::WriteVertices(size_t index, const Quad& quad) {
  float* out = _vertices.data() + index * kQuadFloats;
  if (!quad.Drawn()) {
    std::fill(out, out + kQuadFloats, 0.0f);
    return;
  }
  const Glyph& glyph = *quad.glyph;
  const auto b = static_cast<float>(glyph.border + quad.thickness);
  const auto w = static_cast<float>(glyph.textureRect.width);
  const auto h = static_cast<float>(glyph.textureRect.height);
  const auto ox = static_cast<float>(quad.offset.x);
  const auto oy = static_cast<float>(quad.offset.y);
  const FloatRect& t = glyph.atlasCoords;
  // The quad's sides in the image's texels: the whole image, or its ink and half a texel more. A point of the
  // image farther than half a texel from every inked texel filters to clear, and so its fragment would be
  // discarded; whatever lies inside maps to the same texture coordinates (in the atlas they are multiples of a
  // power of two, and so is the half texel). On whole pixels every pixel centre is a texel centre, and a pixel
  // outside the ink itself reads a clear texel: the ink alone is cut. Nearest texels elsewhere keep whole quads:
  // a pixel centre on a texel edge picks its texel from coordinates interpolated over the quad.
  float left = 0.0f, top = 0.0f, right = w, bottom = h;
  if (_cut != Cut::whole) {
    const IntRect& ink = glyph.inkRect;
    const float margin = _cut == Cut::ink ? 0.0f : 0.5f;
    left = std::max(0.0f, static_cast<float>(ink.left) - margin);
    top = std::max(0.0f, static_cast<float>(ink.top) - margin);
    right = std::min(w, static_cast<float>(ink.left + ink.width) + margin);
    bottom = std::min(h, static_cast<float>(ink.top + ink.height) + margin);
  }
  const auto u = [&](float x) { return x == w ? t.left + t.width : t.left + t.width * x / w; };
  const auto v = [&](float y) { return y == h ? t.top + t.height : t.top + t.height * y / h; };
  const Corner corners[4] = {
      {left - b + ox, top - b + oy, u(left), v(top)},
      {left - b + ox, bottom - b + oy, u(left), v(bottom)},
      {right - b + ox, top - b + oy, u(right), v(top)},
      {right - b + ox, bottom - b + oy, u(right), v(bottom)},
  };
  const float colour[4] = {quad.colour.r / 255.0f, quad.colour.g / 255.0f, quad.colour.b / 255.0f,
                           quad.colour.a / 255.0f};
  for (const Corner& c : corners) {
    const glm::vec4 p = quad.world * glm::vec4(c.x, c.y, 0.0f, 1.0f);
    *out++ = p.x;
    *out++ = p.y;
    *out++ = p.z;
    *out++ = c.u;
    *out++ = c.v;
    out = std::copy(colour, colour + 4, out);
  }
}

bool CGlyphBatch::OutsideClip(size_t index, const glm::mat4& wvp) const {
  // Every corner beyond one side of the clip volume (x or y past +-w, in clip coordinates): the quad is convex, so
  // it lies wholly beyond that side, whatever the projection.
  const float* corner = _vertices.data() + index * kQuadFloats;
  bool left = true, right = true, below = true, above = true;
  for (size_t k = 0; k < kQuadVertices; ++k, corner += kVertexFloats) {
    const glm::vec4 clip = wvp * glm::vec4(corner[0], corner[1], corner[2], 1.0f);
    left = left && clip.x < -clip.w;
    right = right && clip.x > clip.w;
    below = below && clip.y < -clip.w;
    above = above && clip.y > clip.w;
  }
  return left || right || below || above;
}

void CGlyphBatch::BuildRuns(const glm::mat4& wvp) {
  _runs.clear();
  _indices.clear();
  // Quads are drawn in order, shadows before fills; a run goes on while the atlas page stays the same. Quads that
  // draw nothing, letters not shown this frame and quads wholly outside the clip are left out of the list.
  const auto walk = [this, &wvp](size_t begin, size_t end) {
    for (size_t index = begin; index < end; ++index) {
      const Quad& quad = _quads[index];
      if (!quad.Drawn() || OutsideClip(index, wvp)) continue;
      const auto v = static_cast<uint32_t>(index * kQuadVertices);
      // Quad q's triangles are (4q 4q+1 4q+2) and (4q+2 4q+1 4q+3), the order of a strip.
      const uint32_t corners[kQuadIndices] = {v, v + 1, v + 2, v + 2, v + 1, v + 3};
      const int first = static_cast<int>(_indices.size());
      _indices.insert(_indices.end(), corners, corners + kQuadIndices);
      if (!_runs.empty() && _runs.back().atlas == quad.atlas && _runs.back().page == quad.glyph->atlasPage) {
        _runs.back().count += static_cast<int>(kQuadIndices);
      } else {
        _runs.push_back(Run{quad.atlas, quad.glyph->atlasPage, first, static_cast<int>(kQuadIndices)});
      }
    }
  };
  const auto capacity = static_cast<size_t>(_capacity);
  const auto count = static_cast<size_t>(_count);
  walk(0, count);
  walk(capacity, capacity + count);
  _runs_stale = false;
  _indices_stale = true;
  _drawn_quads = static_cast<int>(_indices.size() / kQuadIndices);
  if (_page_copy) _page_copy->Forget();
  _page_copy_refused = false;
  _pictures_made = false;
  _pictures_refused = false;
  _picture_quads = 0;
  _steady_draws = 0;
}

void CGlyphBatch::Upload() {
  if (_realloc) {
    _buffer->setData(_vertices.data(), _vertices.size() * sizeof(float));
    _realloc = false;
  } else {
    // Shadows and fills lie apart: each side's changed stretch goes up on its own.
    for (DirtyRange& range : _dirty) {
      if (range.first > range.last) continue;
      _buffer->setSubData(range.first * kQuadFloats * sizeof(float), _vertices.data() + range.first * kQuadFloats,
                          (range.last - range.first + 1) * kQuadFloats * sizeof(float));
    }
  }
  for (DirtyRange& range : _dirty) range = DirtyRange{};
  if (_indices_stale) {
    _index_buffer->setIndices(_indices);
    _indices_stale = false;
  }
}

bool CGlyphBatch::EnsureProgram(bool masked) {
  if (!CShaderMgr::Exists()) return false;
  CShaderMgr& shaders = CShaderMgr::GetInstance();
  if (&shaders != _program_owner) {
    _programs[0].reset();
    _programs[1].reset();
    _picture_program.reset();
    _program_owner = &shaders;
  }
  std::shared_ptr<NShader_GlyphBatchImpl>& program = _programs[masked ? 1 : 0];
  if (!program)
    program = std::dynamic_pointer_cast<NShader_GlyphBatchImpl>(
        shaders.loadShader(masked ? L"vn_NShader_GlyphBatchImpl" : L"vn_NShader_GlyphBatchPlainImpl"));
  if (!program) return false;
  if (!_picture_program)
    _picture_program =
        std::dynamic_pointer_cast<NShader_GlyphPictureImpl>(shaders.loadShader(L"vn_NShader_GlyphPictureImpl"));
  if (!_mesh) {
    using P = NShader_GlyphBatchImpl;
    _buffer = std::make_shared<GL::Buffer>();
    _mesh = std::make_shared<GL::Mesh>(GL::Mesh::Primitive::triangles, 0);
    _mesh->addVertexBuffer(_buffer, kVertexStride,
                           {{P::kPositionLocation, 3, 0},
                            {P::kTextureCoordinatesLocation, 2, 3 * sizeof(float)},
                            {P::kColourLocation, 4, 5 * sizeof(float)}});
    _index_buffer = std::make_shared<GL::Buffer>();
    _mesh->setIndexBuffer(_index_buffer);
    _realloc = true;
    _indices_stale = true;
  }
  return true;
}

void CGlyphBatch::Draw(const CMask& mask, const glm::mat4& wvp) {
  _last_draw_calls = 0;
  _last_drawn_quads = 0;
  _last_copied_back = false;
  // What the frame signed before the page: a copy of the page taken after it is laid back while this is the same.
  const uint64_t signed_before = GL::DrawSignature::Detail::Hash();
  const bool masked = mask.GetRunningMaskObj("CGlyphBatch::Draw") != nullptr;
  if (!EnsureProgram(masked)) return;
  NShader_GlyphBatchImpl& program = *_programs[masked ? 1 : 0];
  TECORE_CHECK_RENDERER_STATUS_TESTMODE(__FILE__, __LINE__);
  // Where every letter's texels land on whole target pixels, one to one, smooth filtering samples each pixel at a
  // texel's centre and gives exactly that texel: the nearest texel is the same pixel for a quarter of the reads,
  // and the quads need no margin round the ink. Elsewhere smooth pages cut the quads with a margin and nearest
  // ones keep them whole. The shown quads are cut again when that changes; the others are dropped (their glyphs
  // may be gone) and written afresh when their letters show again.
  const bool on_whole_pixels = _off_whole_pixels == 0 && MapsOntoWholePixels(wvp);
  const bool smooth_pages = SmoothGlyphs();
  const Cut cut = !_tight ? Cut::whole : on_whole_pixels ? Cut::ink : smooth_pages ? Cut::margin : Cut::whole;
  if (cut != _cut) {
    _cut = cut;
    const auto capacity = static_cast<size_t>(_capacity);
    const auto count = static_cast<size_t>(_count);
    for (const size_t begin : {size_t{0}, capacity}) {
      for (size_t index = begin; index < begin + capacity; ++index) {
        Quad& quad = _quads[index];
        if (!quad.glyph) continue;
        if (index - begin < count) {
          WriteVertices(index, quad);
          continue;
        }
        if (!quad.OnWholePixels()) --_off_whole_pixels;
        quad = Quad{};
        WriteVertices(index, quad);
      }
    }
    _realloc = true;
    _runs_stale = true;
  }
  // The list of quads follows what they are, where the box lies and which part of the target it draws into.
  const RunsKey key{wvp, GL::CurrentViewport(), _count};
  if (key != _runs_key) _runs_stale = true;
  if (_runs_stale) BuildRuns(wvp);
  _runs_key = key;
  _last_used_pictures = false;
  if (_runs.empty()) return;
  Upload();
  // Pages are brought up to date before the mask binds its picture: an upload binds on the active unit.
  _last_nearest = !smooth_pages || on_whole_pixels;
  const bool smooth = !_last_nearest;
  for (const Run& run : _runs) run.atlas->PageTexture(run.page, smooth);

  // A large page drawn unchanged for a while over what the frame drew before it as it was then is copied back
  // whole, as it was left after it drew then.
  std::optional<CPageCopy::Place> place;
  if (take_pictures && !masked && _drawn_quads >= kLeastPictureQuads) {
    place = CPageCopy::Here();
    if (place) place->before = signed_before;
  }
  if (place && _page_copy && _page_copy->Holds(*place)) {
    _page_copy->LayBack(GL::DrawSignature::Probing());
    ++_last_draw_calls;
    _last_used_pictures = true;
    _last_copied_back = true;
    ++_picture_draws;
    if (!GL::DrawSignature::Probing()) ++_copies_laid_back;
    return;
  }

  // A page drawn unchanged for a while is drawn into pictures, in a frame that is drawn (a frame only signed
  // draws nothing into them).
  bool pictures = false;
  const bool allowed = PicturesAllowed(masked);
  // What goes into the pictures depends on the depth test: they are made again when it was switched since.
  if (allowed && _pictures_made && _pictures_depth != GL::IsDepthTestEnabled()) {
    _pictures_made = false;
    _steady_draws = 0;
  }
  if (!GL::DrawSignature::Probing()) ++_steady_draws;
  if (allowed) {
    if (!GL::DrawSignature::Probing()) {
      if (!_pictures_made && !_pictures_refused && _steady_draws >= kSteadyDrawsBeforePictures) {
        _pictures_made = MakePictures(program, wvp);
        _pictures_refused = !_pictures_made;
      }
    }
    pictures = _pictures_made;
  }

  CRenderMgr::SetBlendMode(BlendAlpha);
  program.set_mask_variables(mask, wvp);
  if (pictures) {
    for (const Picture& picture : _pictures) {
      if (!picture.runs.empty()) LayPicture(picture);
      DrawRuns(program, picture.over, wvp, smooth);
    }
    _last_used_pictures = true;
    ++_picture_draws;
  } else {
    DrawRuns(program, _runs, wvp, smooth);
  }
  CRenderMgr::SetBlendMode(CRenderMgr::Exists() ? CRenderMgr::GetInstance().GetDefaultBlendMode() : BlendAlpha);
  if (place && take_page_copies && !GL::DrawSignature::Probing() && !_page_copy_refused &&
      _steady_draws >= kSteadyDrawsBeforePictures) {
    if (const std::optional<GL::Viewport> rect = DrawnRect(wvp, place->viewport)) {
      if (!_page_copy) _page_copy = std::make_unique<CPageCopy>();
      _page_copy_refused = !_page_copy->Take(*place, *rect);
    }
  }
  TECORE_CHECK_RENDERER_STATUS_TESTMODE(__FILE__, __LINE__);
}

std::optional<GL::Viewport> CGlyphBatch::DrawnRect(const glm::mat4& wvp, const glm::ivec4& viewport) const {
  // Every drawn quad's corners in the target's pixels, the box round them taken outwards to whole pixels and cut to
  // the viewport: no fragment of the page lies outside it.
  glm::vec2 low(std::numeric_limits<float>::max());
  glm::vec2 high(std::numeric_limits<float>::lowest());
  const auto capacity = static_cast<size_t>(_capacity);
  const auto count = static_cast<size_t>(_count);
  for (const size_t begin : {size_t{0}, capacity}) {
    for (size_t index = begin; index < begin + count; ++index) {
      if (!_quads[index].Drawn()) continue;
      const float* corner = _vertices.data() + index * kQuadFloats;
      for (size_t k = 0; k < kQuadVertices; ++k, corner += kVertexFloats) {
        const glm::vec4 clip = wvp * glm::vec4(corner[0], corner[1], corner[2], 1.0f);
        if (clip.w <= 0.0f) return std::nullopt;
        const glm::vec2 window(
            static_cast<float>(viewport[0]) + (clip.x / clip.w + 1.0f) * 0.5f * static_cast<float>(viewport[2]),
            static_cast<float>(viewport[1]) + (clip.y / clip.w + 1.0f) * 0.5f * static_cast<float>(viewport[3]));
        low = glm::min(low, window);
        high = glm::max(high, window);
      }
    }
  }
  if (low.x > high.x) return std::nullopt;
  const int left = std::max(viewport[0], static_cast<int>(std::floor(low.x)) - 1);
  const int bottom = std::max(viewport[1], static_cast<int>(std::floor(low.y)) - 1);
  const int right = std::min(viewport[0] + viewport[2], static_cast<int>(std::ceil(high.x)) + 1);
  const int top = std::min(viewport[1] + viewport[3], static_cast<int>(std::ceil(high.y)) + 1);
  if (right <= left || top <= bottom) return std::nullopt;
  return GL::Viewport{{left, bottom}, {right - left, top - bottom}};
}

void CGlyphBatch::DrawRuns(NShader_GlyphBatchImpl& program, const std::vector<Run>& runs, const glm::mat4& wvp,
                           bool smooth) {
  if (runs.empty()) return;
  CRenderMgr::SetBlendMode(BlendAlpha);
  // Letters at the target's edges reach past it by their clear margins at least; under a widened viewport they
  // need no clipping, and the rest of the page is not sent through the clipping path with them.
  const GL::WidenedViewport widened;
  program.setTransformationProjectionMatrix(widened.ScaleClipXY(wvp));
  const GL::Texture2D* bound = nullptr;
  for (const Run& run : runs) {
    const std::shared_ptr<GL::Texture2D>& texture = run.atlas->PageTexture(run.page, smooth);
    if (!texture) continue;
    if (texture.get() != bound) texture->bind(NShader_GlyphBatchImpl::kFontUnit);
    bound = texture.get();
    _mesh->drawIndexedRange(program, run.first, run.count);
    ++_last_draw_calls;
    _last_drawn_quads += run.count / static_cast<int>(kQuadIndices);
  }
}

bool CGlyphBatch::PicturesAllowed(bool masked) const {
  // On whole pixels every vertex lands on a pixel corner: a glyph draws into a picture the very fragments it draws
  // into the target. A mask would have to be drawn into the pictures too, and the stencil belongs to others.
  return take_pictures && _cut == Cut::ink && !masked && _picture_program && !GL::IsStencilTestEnabled();
}

bool CGlyphBatch::MakePictures(NShader_GlyphBatchImpl& program, const glm::mat4& wvp) {
  _picture_quads = 0;
  const glm::ivec4 viewport = GL::CurrentViewport();
  const int width = viewport[2];
  const int height = viewport[3];
  if (width <= 0 || height <= 0) return false;
  // Under the depth test a picture's clear texels write no depth where a glyph's faint fragment would: only opaque
  // letters, whose every inked texel keeps some alpha, go in, all at one depth that does not vary over the target.
  std::optional<bool>& exact = _picture_program->LaysDownExactly();
  if (!exact) exact = PicturesLayDownExactly(*_picture_program);
  if (!*exact) return false;
  const bool depth = GL::IsDepthTestEnabled();
  _pictures_depth = depth;
  // The pictures are laid down over viewport pixels at one depth: the letters' depth must not vary over the target
  // (it decides the depth test, and where the near and far planes cut).
  if (wvp[0][2] != 0.0f || wvp[1][2] != 0.0f) return false;
  const auto capacity = static_cast<size_t>(_capacity);
  const auto count = static_cast<size_t>(_count);
  const float half_w = static_cast<float>(width) * 0.5f;
  const float half_h = static_cast<float>(height) * 0.5f;

  // A drawn quad of the pass: its pixel rectangle in the viewport (cut to it) and how its pixels map onto its
  // glyph's texels, so that only the pixels its ink reaches count (a clear texel's fragment is discarded).
  struct Placed {
    size_t index;
    glm::ivec4 rect;             // left, bottom, right, top (exclusive)
    glm::vec2 corner0, corner3;  // the quad's first and last corners, in viewport pixels
    glm::vec2 tex0, tex3;        // and their atlas coordinates
    const GL::Image* page;       // its atlas page's pixels; null: every pixel counts as inked
  };
  const auto inked = [](const Placed& p, int x, int y) {
    if (!p.page || p.page->size.x <= 0 || p.page->size.y <= 0) return true;
    const float tx = (static_cast<float>(x) + 0.5f - p.corner0.x) / (p.corner3.x - p.corner0.x);
    const float ty = (static_cast<float>(y) + 0.5f - p.corner0.y) / (p.corner3.y - p.corner0.y);
    const float u = p.tex0.x + tx * (p.tex3.x - p.tex0.x);
    const float v = p.tex0.y + ty * (p.tex3.y - p.tex0.y);
    const int column =
        std::clamp(static_cast<int>(std::floor(u * static_cast<float>(p.page->size.x))), 0, p.page->size.x - 1);
    const int row =
        std::clamp(static_cast<int>(std::floor(v * static_cast<float>(p.page->size.y))), 0, p.page->size.y - 1);
    return p.page
               ->bytes[static_cast<size_t>(row) * static_cast<size_t>(p.page->size.x) + static_cast<size_t>(column)] !=
           0;
  };
  std::vector<uint32_t> indices(_indices.begin(), _indices.end());
  int picture_quads = 0;
  // What drawing the picture quads as glyphs would cost, in pixels drawn.
  int64_t saved_cost = 0;
  for (int pass = 0; pass < 2; ++pass) {
    Picture& picture = _pictures[pass];
    picture.runs.clear();
    picture.over.clear();
    picture.layers.clear();
    const size_t begin = pass == 0 ? 0 : capacity;
    // A drawn quad goes into the picture unless one drawn over it inks a pixel it inks (it would then be laid down
    // before that one) or the pixel holds as many picture fragments as the picture may have layers; the later quads
    // drawn over it follow in their order. Each pixel's k-th fragment goes into the k-th layer, so laying the layers
    // down in turn gives every pixel its fragments in their order, one at a time, as the glyphs do.
    struct Sorted {
      std::vector<size_t> inside;
      std::vector<glm::ivec4> inside_rects;
      std::vector<size_t> over;
      int64_t inside_pixels = 0;
      int64_t over_cost = 0;  // of the quads drawn over, as glyphs
      uint32_t layers = 0;
      std::optional<float> z;
      glm::ivec4 bounds{0, 0, 0, 0};
      std::vector<std::vector<glm::ivec4>> later_rects;  // of the layers after the first
      int64_t later_cost = 0;                            // of laying those down
    };
    const auto count_at = [&](int x, int y) -> uint32_t& {
      return _ink_count[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    };
    const auto sort = [&](uint32_t most_layers) {
      Sorted s;
      s.bounds = glm::ivec4(width, height, 0, 0);
      _ink_count.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
      for (size_t index = begin; index < begin + count; ++index) {
        if (!_quads[index].Drawn() || OutsideClip(index, wvp)) continue;
        const float* vertex = _vertices.data() + index * kQuadFloats;
        const auto window = [&](const float* at) {
          const glm::vec4 clip = wvp * glm::vec4(at[0], at[1], at[2], 1.0f);
          return glm::vec2((clip.x / clip.w + 1.0f) * half_w, (clip.y / clip.w + 1.0f) * half_h);
        };
        const float* last = vertex + 3 * kVertexFloats;
        Placed p{index,
                 {},
                 window(vertex),
                 window(last),
                 {vertex[3], vertex[4]},
                 {last[3], last[4]},
                 _quads[index].atlas->PagePixels(_quads[index].glyph->atlasPage)};
        const glm::vec2 low = glm::min(p.corner0, p.corner3);
        const glm::vec2 high = glm::max(p.corner0, p.corner3);
        p.rect = glm::ivec4(std::clamp(static_cast<int>(std::lround(low.x)), 0, width),
                            std::clamp(static_cast<int>(std::lround(low.y)), 0, height),
                            std::clamp(static_cast<int>(std::lround(high.x)), 0, width),
                            std::clamp(static_cast<int>(std::lround(high.y)), 0, height));
        const int64_t area = static_cast<int64_t>(p.rect.z - p.rect.x) * (p.rect.w - p.rect.y);
        if (area <= 0) {
          s.over.push_back(index);
          continue;
        }
        // Under the depth test only opaque letters at the first one's depth go in.
        bool in = !depth || _quads[index].colour.a == 255.0f;
        if (in && depth) in = vertex[2] == s.z.value_or(vertex[2]);
        for (int y = p.rect.y; in && y < p.rect.w; ++y)
          for (int x = p.rect.x; x < p.rect.z; ++x) {
            const uint32_t c = count_at(x, y);
            if ((c & kOverInk) == 0 && c < most_layers) continue;
            if (inked(p, x, y)) {
              in = false;
              break;
            }
          }
        for (int y = p.rect.y; y < p.rect.w; ++y)
          for (int x = p.rect.x; x < p.rect.z; ++x) {
            if (!inked(p, x, y)) continue;
            uint32_t& c = count_at(x, y);
            if (!in) {
              c |= kOverInk;
              continue;
            }
            ++c;
            s.layers = std::max(s.layers, c);
          }
        if (!in) {
          s.over.push_back(index);
          s.over_cost += kQuadCostInPixels + area;
          continue;
        }
        s.inside.push_back(index);
        s.inside_rects.push_back(p.rect);
        s.inside_pixels += area;
        if (!s.z) s.z = vertex[2];
        s.bounds = glm::ivec4(std::min(s.bounds.x, p.rect.x), std::min(s.bounds.y, p.rect.y),
                              std::max(s.bounds.z, p.rect.z), std::max(s.bounds.w, p.rect.w));
      }
      if (s.layers <= 1) return s;
      // The later layers hold only the pixels where ink meets: they are laid down over the squares that hold any,
      // the squares of a row that follow each other as one rectangle, and rectangles of rows that follow each other
      // with the same columns as one.
      const int tiles_x = (width + kLayerTile - 1) / kLayerTile;
      const int tiles_y = (height + kLayerTile - 1) / kLayerTile;
      std::vector<uint32_t> deepest(static_cast<size_t>(tiles_x) * static_cast<size_t>(tiles_y), 0);
      for (int y = s.bounds.y; y < s.bounds.w; ++y)
        for (int x = s.bounds.x; x < s.bounds.z; ++x) {
          uint32_t& tile = deepest[static_cast<size_t>(y / kLayerTile) * static_cast<size_t>(tiles_x) +
                                   static_cast<size_t>(x / kLayerTile)];
          tile = std::max(tile, count_at(x, y) & ~kOverInk);
        }
      s.later_rects.resize(s.layers - 1);
      for (uint32_t k = 2; k <= s.layers; ++k) {
        std::vector<glm::ivec4>& rects = s.later_rects[k - 2];
        size_t row_start = 0;
        for (int ty = 0; ty < tiles_y; ++ty) {
          const size_t previous_row = row_start;
          row_start = rects.size();
          for (int tx = 0; tx < tiles_x; ++tx) {
            if (deepest[static_cast<size_t>(ty) * static_cast<size_t>(tiles_x) + static_cast<size_t>(tx)] < k) continue;
            const glm::ivec4 tile(tx * kLayerTile, ty * kLayerTile, std::min((tx + 1) * kLayerTile, width),
                                  std::min((ty + 1) * kLayerTile, height));
            if (rects.size() > row_start && rects.back().z == tile.x)
              rects.back().z = tile.z;
            else
              rects.push_back(tile);
          }
          // A row of rectangles the same as the row below: the two become one.
          const size_t made = rects.size() - row_start;
          if (made == 0 || made != row_start - previous_row) continue;
          bool same = true;
          for (size_t r = 0; r < made && same; ++r) {
            const glm::ivec4& below = rects[previous_row + r];
            const glm::ivec4& here = rects[row_start + r];
            same = below.x == here.x && below.z == here.z && below.w == here.y;
          }
          if (!same) continue;
          for (size_t r = 0; r < made; ++r) rects[previous_row + r].w = rects[row_start + r].w;
          rects.resize(row_start);
          row_start = previous_row;
        }
        for (const glm::ivec4& rect : rects)
          s.later_cost += kQuadCostInPixels + static_cast<int64_t>(rect.z - rect.x) * (rect.w - rect.y);
      }
      return s;
    };
    // Layers after the first are taken only where they cost clearly less than drawing over the picture the glyphs
    // they would take in (a sparse layer's small rectangles cost the rasteriser as much as glyphs do); always for
    // every page that goes into pictures.
    Sorted sorted = sort(kMostLayers);
    if (sorted.layers > 1 && !pictures_for_every_page) {
      Sorted single = sort(1);
      if ((single.over_cost - sorted.over_cost) * 4 < sorted.later_cost * 5) sorted = std::move(single);
    }
    // The runs of both lists, after the plain list in the index buffer.
    const auto add_runs = [&](const std::vector<size_t>& quads, std::vector<Run>& runs) {
      for (const size_t index : quads) {
        const Quad& quad = _quads[index];
        const auto v = static_cast<uint32_t>(index * kQuadVertices);
        const uint32_t corners[kQuadIndices] = {v, v + 1, v + 2, v + 2, v + 1, v + 3};
        const int first = static_cast<int>(indices.size());
        indices.insert(indices.end(), corners, corners + kQuadIndices);
        if (!runs.empty() && runs.back().atlas == quad.atlas && runs.back().page == quad.glyph->atlasPage)
          runs.back().count += static_cast<int>(kQuadIndices);
        else
          runs.push_back(Run{quad.atlas, quad.glyph->atlasPage, first, static_cast<int>(kQuadIndices)});
      }
    };
    add_runs(sorted.inside, picture.runs);
    add_runs(sorted.over, picture.over);
    picture_quads += static_cast<int>(sorted.inside.size());
    saved_cost += static_cast<int64_t>(sorted.inside.size()) * kQuadCostInPixels + sorted.inside_pixels;
    if (sorted.inside.empty()) continue;
    const glm::ivec4 bounds = sorted.bounds;
    picture.layers.resize(std::max<uint32_t>(sorted.layers, 1));
    // The first layer is laid down only over the rows its letters reach: one rectangle per stretch of such rows, as
    // wide as its letters go. A gap of empty rows lower than the stretch above it is laid down with it: the
    // software rasteriser draws pixels of a rectangle's edge dearer than whole ones, and lines of text set close
    // cost more cut apart than laid down whole; an empty line or more between them is left out.
    std::vector<glm::ivec2> rows(static_cast<size_t>(bounds.w - bounds.y), glm::ivec2(width, 0));
    for (const glm::ivec4& rect : sorted.inside_rects)
      for (int y = rect.y; y < rect.w; ++y) {
        glm::ivec2& row = rows[static_cast<size_t>(y - bounds.y)];
        row = glm::ivec2(std::min(row.x, rect.x), std::max(row.y, rect.z));
      }
    std::vector<glm::ivec4>& bands = picture.layers[0].rects;
    for (int y = bounds.y; y < bounds.w; ++y) {
      const glm::ivec2 row = rows[static_cast<size_t>(y - bounds.y)];
      if (row.x >= row.y) continue;
      if (!bands.empty() && y - bands.back().w < bands.back().w - bands.back().y) {
        glm::ivec4& band = bands.back();
        band = glm::ivec4(std::min(band.x, row.x), band.y, std::max(band.z, row.y), y + 1);
      } else {
        bands.emplace_back(row.x, y, row.y, y + 1);
      }
    }
    for (size_t k = 1; k < picture.layers.size(); ++k) picture.layers[k].rects = std::move(sorted.later_rects[k - 1]);
    const std::optional<float> z = sorted.z;
    const float zz = z.value_or(0.0f);
    for (Layer& layer : picture.layers) {
      glm::ivec4 covered(width, height, 0, 0);
      std::vector<float> rectangles;
      rectangles.reserve(layer.rects.size() * 18);
      for (const glm::ivec4& rect : layer.rects) {
        layer.pixels += static_cast<int64_t>(rect.z - rect.x) * (rect.w - rect.y);
        covered = glm::ivec4(std::min(covered.x, rect.x), std::min(covered.y, rect.y), std::max(covered.z, rect.z),
                             std::max(covered.w, rect.w));
        const auto left = static_cast<float>(rect.x), bottom = static_cast<float>(rect.y);
        const auto right = static_cast<float>(rect.z), top = static_cast<float>(rect.w);
        rectangles.insert(rectangles.end(), {left, bottom, zz, right, bottom, zz, right, top, zz, left, bottom, zz,
                                             right, top, zz, left, top, zz});
      }
      layer.origin = glm::ivec2(viewport[0] + covered.x, viewport[1] + covered.y);
      layer.size = glm::ivec2(std::max(covered.z - covered.x, 1), std::max(covered.w - covered.y, 1));
      layer.quad = GL::MakeMesh(GL::Mesh::Primitive::triangles, rectangles, 3,
                                {{NShader_GlyphPictureImpl::kPositionLocation, 3, 0}});
    }
    picture.depth = glm::vec2(wvp[2][2], wvp[3][2]);
  }
  _ink_count.clear();
  _ink_count.shrink_to_fit();
  const auto refuse = [this] {
    for (Picture& picture : _pictures) {
      picture.runs.clear();
      picture.over.clear();
      picture.layers.clear();
    }
    return false;
  };
  if (picture_quads == 0 || (!pictures_for_every_page && picture_quads < kLeastPictureQuads)) return refuse();
  // Laying a picture down costs about as much per pixel as drawing glyphs; a glyph's quad costs its set-up besides.
  int64_t laying_cost = 0;
  for (const Picture& picture : _pictures)
    for (const Layer& layer : picture.layers)
      laying_cost += layer.pixels + static_cast<int64_t>(layer.rects.size()) * kQuadCostInPixels;
  if (!pictures_for_every_page && saved_cost * 4 < laying_cost * 5) return refuse();
  _picture_quads = picture_quads;
  _indices = std::move(indices);
  _index_buffer->setIndices(_indices);

  int64_t picture_pixels = 0;
  for (const Picture& picture : _pictures)
    for (const Layer& layer : picture.layers) picture_pixels += static_cast<int64_t>(layer.size.x) * layer.size.y;
  _picture_charge.Set(picture_pixels * 4);
  const GL::KeptDrawTarget kept;
  for (Picture& picture : _pictures)
    if (!picture.runs.empty()) DrawLayers(program, picture, wvp, viewport);
  GL::SetDepthTest(depth);
  return true;
}

void CGlyphBatch::DrawLayers(NShader_GlyphBatchImpl& program, Picture& picture, const glm::mat4& wvp,
                             const glm::ivec4& viewport) {
  // Each layer drawn as the target would be (the same viewport, moved so that the layer's rectangle lies on its
  // texels), the picture quads in their order: every fragment adds one to the pixel's count in the stencil, and
  // only the k-th of each pixel is written.
  GL::SetDepthTest(false);
  for (size_t k = 0; k < picture.layers.size(); ++k) {
    Layer& layer = picture.layers[k];
    // Made while the target is kept: making a framebuffer binds it.
    layer.texture = std::make_shared<GL::Texture2D>();
    layer.texture->setStorage(1, GL::PixelFormat::RGBA8, layer.size).setWrappingClampToEdge();
    layer.texture->setSmooth(false);
    GL::Renderbuffer stencil;
    stencil.setStorage(GL::DepthFormat::float32_stencil8, layer.size);
    GL::Framebuffer target(GL::Viewport{{0, 0}, layer.size});
    target.attachColourTexture(*layer.texture, 0).attachDepthRenderbuffer(stencil);
    target.setViewport(
        GL::Viewport{{viewport[0] - layer.origin.x, viewport[1] - layer.origin.y}, {viewport[2], viewport[3]}});
    target.clearColour({0.0f, 0.0f, 0.0f, 0.0f});
    target.clearDepth();
    target.bind();
    GL::SetStencilCountedFragment(static_cast<int>(k));
    const int draws = _last_draw_calls;
    const int quads = _last_drawn_quads;
    DrawRuns(program, picture.runs, wvp, false);
    _last_draw_calls = draws;
    _last_drawn_quads = quads;
    GL::DisableStencilTest();
  }
}

const GL::Texture2D* CGlyphBatch::GetPictureTexture(int pass, size_t layer) const {
  const std::vector<Layer>& layers = _pictures[pass].layers;
  return layer < layers.size() ? layers[layer].texture.get() : nullptr;
}

int64_t CGlyphBatch::GetPicturePixels() const {
  int64_t pixels = 0;
  if (_pictures_made)
    for (const Picture& picture : _pictures)
      if (!picture.runs.empty())
        for (const Layer& layer : picture.layers) pixels += layer.pixels;
  return pixels;
}

void CGlyphBatch::LayPicture(const Picture& picture) {
  NShader_GlyphPictureImpl& program = *_picture_program;
  CRenderMgr::SetBlendMode(BlendMode{GlBlendEnum::ONE, GlBlendEnum::ONE_MINUS_SRC_ALPHA, GlBlendEnum::FUNC_ADD});
  // The rectangles lie in viewport pixels, at the letters' depth: x and y go to clip space as the viewport maps them
  // back, z as the box's matrix takes it (on whole pixels x and y do not move it, nor does z move them).
  const glm::ivec4 viewport = GL::CurrentViewport();
  glm::mat4 matrix(0.0f);
  matrix[0][0] = 2.0f / static_cast<float>(viewport[2]);
  matrix[1][1] = 2.0f / static_cast<float>(viewport[3]);
  matrix[2][2] = picture.depth.x;
  matrix[3] = glm::vec4(-1.0f, -1.0f, picture.depth.y, 1.0f);
  program.setTransformationProjectionMatrix(matrix);
  for (const Layer& layer : picture.layers) {
    program.setPictureOrigin(layer.origin.x, layer.origin.y);
    layer.texture->bind(NShader_GlyphPictureImpl::kPictureUnit);
    layer.quad->draw(program);
    ++_last_draw_calls;
  }
}

void CGlyphBatch::DrawWireframes(const glm::mat4& wvp) const {
  if (!CRenderMgr::Exists()) return;
  const auto capacity = static_cast<size_t>(_capacity);
  const auto count = static_cast<size_t>(_count);
  for (const size_t begin : {size_t{0}, capacity}) {
    for (size_t index = begin; index < begin + count; ++index) {
      const Quad& quad = _quads[index];
      if (!quad.Drawn()) continue;
      const auto b = static_cast<float>(quad.glyph->border + quad.thickness);
      const glm::vec3 corner(static_cast<float>(quad.offset.x) - b, static_cast<float>(quad.offset.y) - b, 0.0f);
      const glm::vec3 size(static_cast<float>(quad.glyph->textureRect.width),
                           static_cast<float>(quad.glyph->textureRect.height), 0.0f);
      CRenderMgr::GetInstance().RenderWireframe(wvp * quad.world * glm::translate(glm::mat4(1.0f), corner) *
                                                    glm::scale(glm::mat4(1.0f), size) *
                                                    glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 0.5f, 0.0f)),
                                                glm::vec4(225, 225, 0, 255));
    }
  }
}

}  // namespace qor
