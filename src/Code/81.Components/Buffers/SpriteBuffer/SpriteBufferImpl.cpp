// The sprite quad's vertices, and drawing one object's image with it: the built-in sprite program with its
// image transition, one effect program, or several effect programs chained through off-screen passes.
#include "81.Components/Buffers/SpriteBuffer/SpriteBufferImpl.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <initializer_list>
#include <vector>

#include "81.Components/Buffers/BufferMgr.h"
#include "81.Components/Buffers/BufferMgr_RenderResource.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBatch.h"
#include "81.Components/Container.h"
#include "81.Components/Mask/Mask.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/ShaderMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00_SpriteAnimationImpl.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/GL/Mesh.h"
#include "90.Utility/GL/Sampler.h"
#include "90.Utility/GL/Texture2D.h"
#include "90.Utility/Math/Colour.h"

namespace qor {

namespace {

// Samples (offset + size × (u, v)) of the texture for a quad coordinate (u, v).
glm::mat3 TextureMatrix(const SubUV& sub_uv) {
  glm::mat3 m(1.0f);
  m[0][0] = sub_uv[2];
  m[1][1] = sub_uv[3];
  m[2][0] = sub_uv[0];
  m[2][1] = sub_uv[1];
  return m;
}

std::shared_ptr<NShader_SpriteAnimationImpl> BuiltInSpriteProgram() {
  static const tstring kName = L"vn_NShader_SpriteAnimationImpl";
  if (!CShaderMgr::Exists()) return nullptr;
  return std::static_pointer_cast<NShader_SpriteAnimationImpl>(CShaderMgr::GetInstance().loadShader(kName));
}

void ApplyDefaultBlendMode() {
  CRenderMgr::SetBlendMode(CRenderMgr::Exists() ? CRenderMgr::GetInstance().GetDefaultBlendMode() : BlendAlpha);
}

// Whether the sprite program would draw the first picture alone: no transition running (fraction 0 towards the
// same frame of the same picture) and no alpha-transition texture. The cross-fade also takes the next frame's
// alpha where the two are close, so a different next frame is never plain. A sprite cut by a mask is not plain.
bool IsPlain(const CSpriteAnimationCtrl& ctrl, const CMask& mask, const TextureInfo& first,
             const std::optional<TextureInfo>& next, float fraction) {
  if (fraction != 0.0f || ctrl.GetTransitionAlphaTexture()) return false;
  if (mask.mask_obj || !mask.mask_name.empty()) return false;
  return !next || (next->texture == first.texture && next->sub_uv == first.sub_uv);
}

// Draws the part of the picture the sprite shows (its cell of a sheet, or all of it) as the mask lets it through into
// the target (cleared first) with the built-in sprite program: placed over the whole target (`pass_matrix`), the mask
// laid over it where the object stands on the screen (`matrix`), no transition, white, every pixel written as the
// program gives it. False when there is nothing to cut: the whole picture with no mask (its object gone or not
// running); the effects then work on the picture itself.
bool CutShownPart(const CSpriteBufferImpl& quad, const CMask& mask, const TextureInfo& first,
                  const GL::Texture2D& picture, GL::Framebuffer& target, const glm::mat4& pass_matrix,
                  const glm::mat4& matrix, const GL::Sampler* sampler) {
  const std::shared_ptr<NShader_SpriteAnimationImpl> p = BuiltInSpriteProgram();
  if (!p) return false;
  // The mask's picture is uploaded (if it must be) before the picture's units are bound; without a mask its
  // uniforms are switched off.
  const glm::vec2 render_size(std::max(first.render_size.x, 1), std::max(first.render_size.y, 1));
  const bool masked = p->set_mask_variables(mask, render_size,
                                            matrix * glm::scale(glm::mat4(1.0f), glm::vec3(1.0f / render_size, 1.0f)));
  if (!masked && first.sub_uv == kWholeTexture) return false;
  target.clearColour({1, 1, 1, 0});
  target.bind();
  CRenderMgr::SetBlendMode(BlendNone);
  p->bindAlphaTransitionTexture(nullptr);
  picture.bind(NShader_SpriteAnimationImpl::kFirstUnit);
  picture.bind(NShader_SpriteAnimationImpl::kNextUnit);
  p->setTextureMatrixFirst(TextureMatrix(first.sub_uv));
  p->setTextureMatrixNext(TextureMatrix(first.sub_uv));
  p->setTimePassedFraction(0.0f);
  p->setColour(glm::vec4(1.0f));
  p->setTransformationProjectionMatrix(pass_matrix);
  for (const int unit : {NShader_SpriteAnimationImpl::kFirstUnit, NShader_SpriteAnimationImpl::kNextUnit})
    if (sampler) sampler->bind(unit);
  quad.Draw(*p);
  for (const int unit : {NShader_SpriteAnimationImpl::kFirstUnit, NShader_SpriteAnimationImpl::kNextUnit})
    if (sampler) GL::Sampler::Unbind(unit);
  return true;
}

}  // namespace

// Without flips the bottom edge (y = 0) samples v = 1 and the top edge v = 0: image rows run top-down while
// y runs up.
std::vector<float> CSpriteBufferImpl::QuadVertices(float width, float height, bool flip_x, bool flip_y) {
  const float u_left = flip_x ? 1.0f : 0.0f;
  const float u_right = flip_x ? 0.0f : 1.0f;
  const float v_bottom = flip_y ? 0.0f : 1.0f;
  const float v_top = flip_y ? 1.0f : 0.0f;
  return {
      0,     0,      0, u_left,  v_bottom,  //
      0,     height, 0, u_left,  v_top,     //
      width, 0,      0, u_right, v_bottom,  //
      width, height, 0, u_right, v_top,     //
  };
}

CSpriteBufferImpl::CSpriteBufferImpl(float width, float height, bool flip_x, bool flip_y)
    : _width(width), _height(height), _flip_x(flip_x), _flip_y(flip_y) {
  _mesh = GL::MakeMesh(GL::Mesh::Primitive::triangle_strip, QuadVertices(width, height, flip_x, flip_y), 5,
                       {{0, 3, 0}, {1, 2, 3 * sizeof(float)}});
}

CSpriteBufferImpl::~CSpriteBufferImpl() = default;

void CSpriteBufferImpl::Draw(const GL::ShaderProgram& program) const { _mesh->draw(program); }

void CSpriteBufferImpl::Render(const CComponentContainer& state, const glm::mat4& matrix,
                               const CoreMath::Colour& colour, const std::vector<NShader_SpriteImpl*>& programs,
                               Programs kind) {
  if (!(colour.a > 0)) return;
  if (!(state.HasComponent<CSpriteAnimationCtrl>() && state.HasComponent<CMask>())) {
    TECORE_REPORT_FAILED("state.HasComponent<CSpriteAnimationCtrl>() && state.HasComponent<CMask>()");
    return;
  }
  const CSpriteAnimationCtrl& ctrl = state.GetComponent<CSpriteAnimationCtrl>();
  const CMask& mask = state.GetComponent<CMask>();
  const std::optional<TextureInfo> first = ctrl.GetCurrentTextureInfo_Optional();
  if (!first) {
    TECORE_REPORT_FAILED("val.has_value()");
    return;
  }
  const std::optional<TextureInfo> next = ctrl.GetNextTransitionTextureInfo_Optional();
  const float fraction = ctrl.GetImageTransitionFraction();
  const glm::ivec2 tex_size = first->texture->getSize();
  TECORE_CHECK_RENDERER_STATUS_TESTMODE(__FILE__, __LINE__);
  // Both pictures are uploaded before any is bound: an upload binds its texture on the active unit. A large
  // picture goes up over several frames; the sprite shows once it is whole, as while its file still loads.
  const std::shared_ptr<GL::Texture2D> first_gl = first->texture->getTextureToRenderWhenUploaded();
  if (!first_gl) return;
  std::shared_ptr<GL::Texture2D> next_gl = next ? next->texture->getTextureToRenderWhenUploaded() : nullptr;
  if (!next_gl) next_gl = first_gl;
  // The sprite's own image quality, else its picture's: the filter belongs to this draw, never to the picture,
  // which other sprites may show with another filter.
  const bool smooth = ctrl.GetData().texture_smooth.value_or(first->texture->isSmooth());
  const GL::Sampler* sampler = CBufferMgr::Exists() ? &CBufferMgr::GetInstance().GetSampler(smooth) : nullptr;
  // The picture is on unit 0 for every effect program.
  auto sample_picture = [sampler](std::initializer_list<int> units) {
    if (sampler)
      for (int unit : units) sampler->bind(unit);
  };
  auto release_picture = [sampler](std::initializer_list<int> units) {
    if (sampler)
      for (int unit : units) GL::Sampler::Unbind(unit);
  };

  CRenderMgr::SetBlendMode(ctrl.GetData().blendMode);
  const glm::vec4 c = glm::vec4(colour.r, colour.g, colour.b, colour.a) / 255.0f;

  const bool unit_quad = _width == 1 && _height == 1 && !_flip_x && !_flip_y;
  if (programs.empty() && unit_quad && CRenderMgr::Exists() && IsPlain(ctrl, mask, *first, next, fraction)) {
    CRenderMgr& render = CRenderMgr::GetInstance();
    render.GetSpriteBatch().Add(first_gl, smooth, matrix, c, TextureMatrix(first->sub_uv));
    // In an open run the sprite waits, and the blend mode stays until the run ends or a sprite sets another.
    if (render.IsSpriteBatchOpen()) {
      RenderOutline(matrix);
      return;
    }
    render.FlushSpriteBatch();
  } else if (programs.empty()) {
    // Sprites waiting in the batch go first: they were queued before this one and share its blend mode.
    if (CRenderMgr::Exists()) CRenderMgr::GetInstance().FlushSpriteBatch();
    const std::shared_ptr<NShader_SpriteAnimationImpl> p = BuiltInSpriteProgram();
    if (p) {
      // Every picture is uploaded before the units are bound: the transition texture, then the mask's (set up
      // here), then the sprite's. The target's local pixels: the draw matrix without its scaling to the render
      // size (mirroring kept).
      if (const std::shared_ptr<Texture>& alpha = ctrl.GetTransitionAlphaTexture()) alpha->getTextureToRender();
      const glm::vec2 render_size(std::max(first->render_size.x, 1), std::max(first->render_size.y, 1));
      p->set_mask_variables(mask, render_size,
                            matrix * glm::scale(glm::mat4(1.0f), glm::vec3(1.0f / render_size, 1.0f)));
      p->bindAlphaTransitionTexture(ctrl.GetTransitionAlphaTexture().get());
      first_gl->bind(NShader_SpriteAnimationImpl::kFirstUnit);
      next_gl->bind(NShader_SpriteAnimationImpl::kNextUnit);
      p->setTextureMatrixFirst(TextureMatrix(first->sub_uv));
      p->setTextureMatrixNext(TextureMatrix(next ? next->sub_uv : first->sub_uv));
      p->setTimePassedFraction(fraction);
      p->setColour(c);
      p->setTransformationProjectionMatrix(matrix);
      sample_picture({NShader_SpriteAnimationImpl::kFirstUnit, NShader_SpriteAnimationImpl::kNextUnit});
      Draw(*p);
      release_picture({NShader_SpriteAnimationImpl::kFirstUnit, NShader_SpriteAnimationImpl::kNextUnit});
    }
  } else {
    if (CRenderMgr::Exists()) CRenderMgr::GetInstance().FlushSpriteBatch();
    const size_t n = programs.size();
    // The effects of a sprite work on what it shows: its cell of a sheet, as its mask lets it through.
    const bool cut_first =
        kind == Programs::effects && (mask.mask_obj || !mask.mask_name.empty() || first->sub_uv != kWholeTexture);
    // The passes of the chain and of the cut draw into targets of the picture's size (of the shown cell's where
    // it is cut), each covering its whole target: the unit quad scaled to that size.
    const glm::ivec2 pass_size =
        cut_first ? glm::ivec2(std::max(first->render_size.x, 1), std::max(first->render_size.y, 1)) : tex_size;
    std::shared_ptr<CBufferMgr::RenderResource> rr;
    glm::mat4 pass_matrix(1.0f);
    const auto pass_targets = [&] {
      if (rr) return;
      rr = CBufferMgr::GetInstance().GetRenderResource(pass_size.x, pass_size.y);
      pass_matrix = rr->pass_matrix * glm::scale(glm::mat4(1.0f), glm::vec3(static_cast<float>(pass_size.x),
                                                                            static_cast<float>(pass_size.y), 1.0f));
    };
    // What the effects work on: the picture, or the part it shows as the mask lets it through, cut into the target
    // the chain's first pass reads.
    const GL::Texture2D* source = first_gl.get();
    if (cut_first) {
      pass_targets();
      const size_t cut = n % 2;
      if (CutShownPart(*this, mask, *first, *first_gl, *rr->frame_buffers[cut], pass_matrix, matrix, sampler)) {
        source = rr->textures[cut].get();
        CRenderMgr::SetBlendMode(ctrl.GetData().blendMode);
      }
    }
    const bool picture_source = source == first_gl.get();
    // The most recently stacked program works on the image first; the first stacked one draws the result.
    if (n >= 2) {
      pass_targets();
      for (size_t i = n - 1; i >= 1; --i) {
        rr->frame_buffers[i % 2]->clearColour({1, 1, 1, 0});
        rr->frame_buffers[i % 2]->bind();
        NShader_SpriteImpl& p = *programs[i];
        p.setColour(c);
        p.setTransformationProjectionMatrix(pass_matrix);
        const bool first_pass = i == n - 1;
        p.bindTexture(first_pass ? *source : *rr->textures[(i + 1) % 2]);
        if (first_pass && picture_source) sample_picture({0});
        Draw(p);
        if (first_pass && picture_source) release_picture({0});
      }
      source = rr->textures[1].get();
    }
    if (rr) {
      TECORE_CHECK_RENDERER_STATUS_TESTMODE(__FILE__, __LINE__);
      if (CRenderMgr::Exists()) CRenderMgr::GetInstance().BindPassTarget();
    }
    NShader_SpriteImpl& p = *programs.front();
    p.setColour(c);
    p.setTransformationProjectionMatrix(matrix);
    p.bindTexture(*source);
    const bool sampled = source == first_gl.get();
    if (sampled) sample_picture({0});
    Draw(p);
    if (sampled) release_picture({0});
    TECORE_CHECK_RENDERER_STATUS_TESTMODE(__FILE__, __LINE__);
  }

  ApplyDefaultBlendMode();
  TECORE_CHECK_RENDERER_STATUS_TESTMODE(__FILE__, __LINE__);
  RenderOutline(matrix);
}

CSpriteBufferImpl::BatchAnswer CSpriteBufferImpl::FindBatchedPicture(const CComponentContainer& state,
                                                                     BatchedPicture& out) {
  // As Render asks, in its order; every answer but the batch's leaves the draw to Render, which asks again.
  if (!(state.HasComponent<CSpriteAnimationCtrl>() && state.HasComponent<CMask>())) return BatchAnswer::own_draw;
  const CSpriteAnimationCtrl& ctrl = state.GetComponent<CSpriteAnimationCtrl>();
  const CMask& mask = state.GetComponent<CMask>();
  const std::optional<TextureInfo> first = ctrl.GetCurrentTextureInfo_Optional();
  if (!first) return BatchAnswer::own_draw;
  const std::optional<TextureInfo> next = ctrl.GetNextTransitionTextureInfo_Optional();
  const float fraction = ctrl.GetImageTransitionFraction();
  const bool unit_quad = _width == 1 && _height == 1 && !_flip_x && !_flip_y;
  if (!unit_quad || !CRenderMgr::Exists() || !IsPlain(ctrl, mask, *first, next, fraction)) return BatchAnswer::own_draw;
  // A picture still going up shows nothing; each draw takes the upload one band further, as Render does.
  std::shared_ptr<GL::Texture2D> first_gl = first->texture->getTextureToRenderWhenUploaded();
  if (!first_gl) return BatchAnswer::not_uploaded;
  // Plain: the next picture is the first one, uploaded.
  if (next) next->texture->getTextureToRenderWhenUploaded();
  out.smooth = ctrl.GetData().texture_smooth.value_or(first->texture->isSmooth());
  if (CBufferMgr::Exists()) CBufferMgr::GetInstance().GetSampler(out.smooth);
  out.picture = std::move(first_gl);
  out.texture_matrix = TextureMatrix(first->sub_uv);
  out.blend_mode = ctrl.GetData().blendMode;
  return BatchAnswer::batched;
}

void CSpriteBufferImpl::AddBatched(const BatchedPicture& picture, const glm::mat4& matrix,
                                   const CoreMath::Colour& colour) {
  CRenderMgr::SetBlendMode(picture.blend_mode);
  const glm::vec4 c = glm::vec4(colour.r, colour.g, colour.b, colour.a) / 255.0f;
  CRenderMgr::GetInstance().GetSpriteBatch().Add(picture.picture, picture.smooth, matrix, c, picture.texture_matrix);
  RenderOutline(matrix);
}

// The quad's outline while the render manager's debug display is on.
void CSpriteBufferImpl::RenderOutline(const glm::mat4& matrix) const {
  // The outline's matrix is worked out only while outlines are shown (this runs for every sprite and particle).
  if (CRenderMgr::ShowsDebug(&RenderDebugOptions::wireframe))
    CRenderMgr::GetInstance().RenderWireframe(matrix * glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 0.5f, 0)) *
                                                  glm::scale(glm::mat4(1.0f), glm::vec3(_width, _height, 0)),
                                              glm::vec4(0, 255, 0, 255));
}

}  // namespace qor
