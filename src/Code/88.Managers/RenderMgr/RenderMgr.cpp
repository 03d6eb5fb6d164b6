// CRenderMgr's render targets, framebuffer checks, post-shader slot, blend cache and depth switch.
#include "88.Managers/RenderMgr/RenderMgr.h"

#include <fmt/format.h>

#include <iterator>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/Obj.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBatch.h"
#include "81.Components/Buffers/SquareColouredBuffer/SquareColouredBufferImpl.h"
#include "81.Components/Shader/ShaderCtrl.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/RenderMgr/FrameCheck.h"
#include "88.Managers/RenderMgr/RenderMgr_BufferImpl.h"
#include "88.Managers/RenderMgr/RenderMgr_WireBufferImpl.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/ShaderMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "90.Utility/GL/DrawSignature.h"
#include "90.Utility/GL/Fence.h"
#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/GL/GLState.h"
#include "90.Utility/GL/Mesh.h"
#include "90.Utility/GL/Texture2D.h"
#include "90.Utility/Platform/DebugStream.h"

namespace qor {
namespace {

std::shared_ptr<GL::Texture2D> MakeTargetTexture(int width, int height) {
  auto texture = std::make_shared<GL::Texture2D>();
  texture->setStorage(1, GL::PixelFormat::RGBA8, {width, height}).setWrappingClampToEdge();
  return texture;
}

}  // namespace

// The blend state is the current context's: it is applied for real, whatever an earlier context was given.
namespace {

// Two colour targets (the frame and the automatic shader's) and the depth buffer, four bytes a pixel each (the
// depth buffer's stencil byte is left out: the sizes refused stay those refused before it had one).
int64_t TargetBytes(glm::ivec2 size) { return int64_t{size.x} * size.y * 12; }
int64_t TargetBytesOf(const GL::Framebuffer& target) { return TargetBytes(target.viewport().size); }

// A game area the GL context cannot draw, or whose targets would pass the decoded-media total (beyond the `held`
// bytes of the targets they replace), is refused with one line.
// (A size below 1 is left to the target's own failure.)
bool RenderSizeAllowed(int width, int height, uint64_t held) {
  if (width < 1 || height < 1) return true;
  const glm::ivec2 largest = GL::MaxDrawableSize();
  if (width > largest.x || height > largest.y) {
    LogOrConsole(kLogError, fmt::format("render size {} x {} refused: it may be at most {} x {} pixels, what the GL "
                                        "context can draw",
                                        width, height, largest.x, largest.y));
    return false;
  }
  return DecodeBudget::Fits(DecodeBudget::Kind::media_total, static_cast<uint64_t>(TargetBytes({width, height})),
                            fmt::format("render size {} x {} (its render targets)", width, height), held);
}

}  // namespace

CRenderMgr::CRenderMgr() : _window_framebuffer(GL::Framebuffer::Window()) { ApplyBlendMode(BlendAlpha); }

// The render targets' bytes leave the decoded-media total with them.
CRenderMgr::~CRenderMgr() {
  // A save's picture still waiting to be read back from the GPU is read while the GL context is sure to be there.
  if (CStreamLoadMgr::Exists()) CStreamLoadMgr::GetInstance().wait_for_background_writes();
  if (_frame_buffer) DecodeBudget::Count(DecodeBudget::Kind::media_total, -TargetBytesOf(*_frame_buffer));
  _spare_targets.clear();
  CountSpares();
  if (_spare_charge) DecodeBudget::SetRoomHolder(DecodeBudget::Kind::media_total, {});
}

// Every object is built first and taken over only when the targets are complete, so a failure keeps the
// targets of the last successful Init.
bool CRenderMgr::Init(int width, int height) {
  const uint64_t held = _frame_buffer ? static_cast<uint64_t>(TargetBytesOf(*_frame_buffer)) : 0;
  if (!RenderSizeAllowed(width, height, held)) return false;
  const GL::Viewport viewport{{0, 0}, {width, height}};

  auto rendertex = MakeTargetTexture(width, height);
  auto depth_buffer = std::make_shared<GL::Renderbuffer>();
  // Without a stencil until a frame asks for one (FitFrameStencil).
  depth_buffer->setStorage(GL::DepthFormat::float32, {width, height});
  auto frame_buffer = std::make_shared<GL::Framebuffer>(viewport);
  frame_buffer->attachColourTexture(*rendertex, 0).attachDepthRenderbuffer(*depth_buffer);
  if (!check_framebuffer_status(*frame_buffer)) {
    TECORE_REPORT_FAILED("check_framebuffer_status(*frame_buffer)");
    return false;
  }
  TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__);

  _rendertex = std::move(rendertex);
  _depth_buffer = std::move(depth_buffer);
  // The screenshot pass's target and the spares were of the old size (one lent before stays with its reader).
  _screenshot_target.reset();
  _spare_targets.clear();
  CountSpares();
  _spare_wanted = true;
  DecodeBudget::Count(DecodeBudget::Kind::media_total, TargetBytesOf(*frame_buffer) - static_cast<int64_t>(held));
  _frame_buffer = std::move(frame_buffer);
  _target_alpha_whole = false;
  RequestFullFrame();
  // The automatic shader's target is made at the first frame that has one, of this size (most games never do).
  _rendertex_shader_auto.reset();
  _frame_buffer_shader_auto.reset();
  _drawing_auto_range = false;
  _fullscreen_quad = std::make_shared<BufferImpl>(width, height);
  _post_shader_ctrl = std::make_shared<CShaderCtrl>();
  return true;
}

bool CRenderMgr::AddPostShader(const std::shared_ptr<NShader>& shader, std::function<void()> on_finish) {
  if (!shader) {
    LogOrConsole(kLogError, L"AddPostShader: shader is null");
    return false;
  }
  if (!_post_shader_ctrl) _post_shader_ctrl = std::make_shared<CShaderCtrl>();
  // The control may be dropped by the shader's own end (a finish that clears the post shaders).
  const std::shared_ptr<CShaderCtrl> ctrl = _post_shader_ctrl;
  ctrl->SetShader(shader, std::move(on_finish));
  return true;
}

bool CRenderMgr::HasPostShaders() const { return _post_shader_ctrl && !_post_shader_ctrl->GetShaders().empty(); }

bool CRenderMgr::UpdatePostShaders() {
  ++_post_shader_updates;
  if (HasPostShaders()) {
    const std::shared_ptr<CShaderCtrl> ctrl = _post_shader_ctrl;
    ctrl->Update();
  }
  return HasPostShaders();
}

void CRenderMgr::ClearPostShaders() { _post_shader_ctrl.reset(); }

// Without a render manager there is no record of the context's state: the mode is applied for real.
void CRenderMgr::SetBlendMode(const BlendMode& mode) {
  if (Exists()) {
    GetInstance().ApplyBlendMode(mode);
    return;
  }
  GL::EnableBlending();
  GL::SetBlendFunctions(mode.rgbSrcFactor, mode.rgbDstFactor, mode.alphaSrcFactor, mode.alphaDstFactor);
  GL::SetBlendEquations(mode.rgbEquation, mode.alphaEquation);
}

bool CRenderMgr::KeepsAlphaWhole(const BlendMode& mode) {
  // Over an opaque pixel: a + 1 x (1 - a), or at least 1.
  if (mode.alphaEquation != GlBlendEnum::FUNC_ADD) return false;
  return (mode.alphaSrcFactor == GlBlendEnum::ONE && mode.alphaDstFactor == GlBlendEnum::ONE_MINUS_SRC_ALPHA) ||
         mode.alphaDstFactor == GlBlendEnum::ONE;
}

void CRenderMgr::ApplyBlendMode(const BlendMode& mode) {
  GL::EnableBlending();
  // Whatever the mode draws into (the frame's target or another), the frame's picture is no longer taken for opaque.
  if (!KeepsAlphaWhole(mode)) {
    _scene_alpha_whole = false;
    _target_alpha_whole = false;
  }
  if (!_blend_mode_applied || !(mode == _applied_blend_mode)) {
    FlushSpriteBatch();
    GL::SetBlendFunctions(mode.rgbSrcFactor, mode.rgbDstFactor, mode.alphaSrcFactor, mode.alphaDstFactor);
    GL::SetBlendEquations(mode.rgbEquation, mode.alphaEquation);
    _applied_blend_mode = mode;
  }
  _blend_mode_applied = true;
}

void CRenderMgr::SetDepthTest(bool enable) {
  const bool allowed = !CoreHelper::SysVars_Exists() || CoreHelper::SysVars().use_depth_test.ValueAtLine();
  const bool on = allowed && enable;
  if (_sprite_batch && !_sprite_batch->IsEmpty() && GL::IsDepthTestEnabled() != on) _sprite_batch->Flush();
  GL::SetDepthTest(on);
}

void CRenderMgr::ForceEnableDepthTest() {
  if (_sprite_batch && !_sprite_batch->IsEmpty() && !GL::IsDepthTestEnabled()) _sprite_batch->Flush();
  GL::SetDepthTest(true);
}

void CRenderMgr::DrawNewObjectOnce(NObj& obj) {
  if (!Exists()) {
    obj.DoRender();
    return;
  }
  CRenderMgr& renderer = GetInstance();
  const bool depth_test = GL::IsDepthTestEnabled();
  renderer.SetDepthTest(true);
  obj.DoRender();
  // As it was, whatever `use_depth_test` says now.
  if (GL::IsDepthTestEnabled() == depth_test) return;
  renderer.FlushSpriteBatch();
  GL::SetDepthTest(depth_test);
}

void CRenderMgr::BindForRendering() {
  FlushSpriteBatch();
  if (!_frame_buffer || !_rendertex) {
    TECORE_CHECK(_frame_buffer && _rendertex);
    return;
  }
  _frame_buffer->bind();
}

void CRenderMgr::BindPassTarget() {
  if (!_drawing_auto_range || !_frame_buffer_shader_auto) {
    BindForRendering();
    return;
  }
  FlushSpriteBatch();
  _frame_buffer_shader_auto->bind();
}

CSpriteBatch& CRenderMgr::GetSpriteBatch() {
  if (!_sprite_batch) _sprite_batch = std::make_unique<CSpriteBatch>();
  return *_sprite_batch;
}

void CRenderMgr::CloseSpriteBatch() {
  FlushSpriteBatch();
  if (!_sprite_batch_open) return;
  _sprite_batch_open = false;
  SetBlendMode(_default_blend_mode);
}

void CRenderMgr::FlushSpriteBatch() {
  if (_sprite_batch) _sprite_batch->Flush();
}

std::shared_ptr<Texture> CRenderMgr::GetScreenshot() {
  auto ret = std::make_shared<Texture>();
  if (!_frame_buffer) {
    TECORE_CHECK(_frame_buffer);
    return ret;
  }
  GL::Image image = _frame_buffer->read(_frame_buffer->viewport());
  const bool loaded = ret->loadFromData(std::move(image));
  TECORE_CHECK(loaded, "ret.loadFromData(std::move(image))");
  return ret;
}

GL::RenderTarget CRenderMgr::GetFrameTarget() const { return {_rendertex, _depth_buffer, _frame_buffer}; }

GL::RenderTarget CRenderMgr::LendFrameTarget() {
  GL::RenderTarget fresh = MakeFrameTarget();
  if (!fresh.framebuffer) return {};
  GL::RenderTarget lent = GetFrameTarget();
  // With drawing off the frames present the target as it stands, so the new one starts as a copy of it (the copy
  // waits for the GPU). Otherwise the next frame draws it whole.
  const bool drawing = !CoreHelper::SysVars_Exists() || CoreHelper::SysVars().allow_render.ValueAtLine();
  if (!drawing)
    lent.framebuffer->blitTo(*fresh.framebuffer, lent.framebuffer->viewport(), fresh.framebuffer->viewport());
  _rendertex = std::move(fresh.colour);
  _depth_buffer = std::move(fresh.depth);
  _frame_buffer = std::move(fresh.framebuffer);
  if (drawing) {
    _target_signature.reset();
    // What the new target holds until then is no frame.
    _target_alpha_whole = false;
    RequestFullFrame();
  }
  // Whatever draws before the next frame (a new object's first draw) draws into the new target, never into the
  // lent one.
  _frame_buffer->bind();
  return lent;
}

GL::RenderTarget CRenderMgr::TakeScreenshotTarget() {
  if (!_screenshot_target) return {};
  GL::RenderTarget target = std::move(*_screenshot_target);
  _screenshot_target.reset();
  return target;
}

namespace {

// The bytes a spare target holds: its colour and its depth, four bytes a pixel each.
uint64_t SpareTargetBytes(glm::ivec2 size) { return uint64_t(size.x) * uint64_t(size.y) * 8; }

}  // namespace

void CRenderMgr::KeepSpareTarget(GL::RenderTarget target) {
  if (!_frame_buffer || !target.framebuffer || !target.colour || !target.depth) return;
  // Still read by another save's picture: the last to finish with it gives it back.
  if (target.framebuffer.use_count() > 1) return;
  // Drawn into again from now on.
  if (_held_screenshot.framebuffer.lock() == target.framebuffer) _held_screenshot = {};
  if (target.framebuffer->viewport().size != _frame_buffer->viewport().size) return;
  if (_spare_targets.size() >= kSpareTargets) return;
  if (!_spare_charge) {
    _spare_charge = std::make_unique<DecodeBudget::Charge>();
    DecodeBudget::SetRoomHolder(DecodeBudget::Kind::media_total, [this] { GiveUpSpareTargets(); });
  }
  // A spare is never kept at the cost of the others.
  _keeping_spare = true;
  const bool fits = _spare_charge->TryGrow(SpareTargetBytes(_frame_buffer->viewport().size), "a spare render target");
  _keeping_spare = false;
  if (!fits) return;
  _spare_targets.push_back(std::move(target));
  CountSpares();
}

void CRenderMgr::GiveUpSpareTargets() {
  if (_keeping_spare || _spare_targets.empty()) return;
  _spare_targets.clear();
  CountSpares();
}

void CRenderMgr::CountSpares() {
  const uint64_t bytes = _frame_buffer ? SpareTargetBytes(_frame_buffer->viewport().size) * _spare_targets.size() : 0;
  if (_spare_charge) _spare_charge->Set(bytes);
  DecodeBudget::CountGivable(DecodeBudget::Kind::media_total,
                             static_cast<int64_t>(bytes) - static_cast<int64_t>(_spares_givable));
  _spares_givable = bytes;
}

void CRenderMgr::FenceFrame() {
  if (!_frame_fence_asked) return;
  _frame_fence_asked = false;
  if (!_frame_fence) _frame_fence = std::make_unique<GL::Fence>();
  _frame_fence->Set();
  ++_frames_fenced;
}

bool CRenderMgr::LastFencedFrameDrawn() { return _frame_fence && _frame_fence->Passed(); }

void CRenderMgr::BindAsBefore(bool target_bound) {
  // What was bound stays bound, as the frame left it.
  if (target_bound)
    _frame_buffer->bind();
  else
    GetDefaultFramebuffer().bind();
}

void CRenderMgr::MakeSpareTargetAhead() {
  // A decode on another thread that needed the spares' room had them counted as free.
  DecodeBudget::GiveUpRoomIfAsked(DecodeBudget::Kind::media_total);
  // Tried once each time the spares ran out, so a target the total refuses is not made again frame after frame.
  if (!_spare_wanted || !_spare_targets.empty() || !_frame_buffer) return;
  _spare_wanted = false;
  const glm::ivec2 size = _frame_buffer->viewport().size;
  if (!DecodeBudget::WouldFit(DecodeBudget::Kind::media_total, SpareTargetBytes(size))) return;
  // Made between frames: its calls belong to no frame.
  const uint64_t waiting = GL::DrawSignature::Detail::Hash();
  const bool target_bound = BoundFrameTarget() != nullptr;
  KeepSpareTarget(MakeFrameTarget());
  _spare_wanted = false;
  BindAsBefore(target_bound);
  GL::DrawSignature::Detail::Hash() = waiting;
}

void CRenderMgr::PrepareTextProgramBetweenFrames() {
  // The text boxes' programs, the plain one first (boxes without a mask are the most), then the pictures of whole
  // pages and the masked one.
  static constexpr const wchar_t* kTextPrograms[] = {L"vn_NShader_GlyphBatchPlainImpl", L"vn_NShader_GlyphPictureImpl",
                                                     L"vn_NShader_GlyphBatchImpl"};
  if (!_text_programs_wanted || !CShaderMgr::Exists() || !BoundFrameTarget()) return;
  CShaderMgr& shaders = CShaderMgr::GetInstance();
  if (&shaders != _text_programs_owner) {
    _text_programs_owner = &shaders;
    _text_programs_prepared = 0;
  }
  if (_text_programs_prepared >= std::size(kTextPrograms)) {
    _text_programs_wanted = false;
    return;
  }
  // Its calls belong to no frame, and it draws no pixel: its three vertices all read the same attribute values.
  const uint64_t waiting = GL::DrawSignature::Detail::Hash();
  const std::shared_ptr<GL::ShaderProgram> program = shaders.loadShader(kTextPrograms[_text_programs_prepared++]);
  if (!_no_area_triangle) _no_area_triangle = std::make_unique<GL::Mesh>(GL::Mesh::Primitive::triangles, 3);
  if (program) _no_area_triangle->draw(*program);
  GL::DrawSignature::Detail::Hash() = waiting;
}

void CRenderMgr::PreparePictureReadOnce() {
  if (_picture_read_prepared || !_frame_buffer) return;
  _picture_read_prepared = true;
  // Made and read between frames: its calls belong to no frame.
  const uint64_t waiting = GL::DrawSignature::Detail::Hash();
  const bool target_bound = BoundFrameTarget() != nullptr;
  const GL::Viewport pixel{{0, 0}, {1, 1}};
  const std::shared_ptr<GL::Texture2D> colour = MakeTargetTexture(1, 1);
  GL::Framebuffer target(pixel);
  target.attachColourTexture(*colour, 0);
  target.readNearestLanded(pixel, {1, 1});
  BindAsBefore(target_bound);
  GL::DrawSignature::Detail::Hash() = waiting;
}

void CRenderMgr::PrepareFirstTextPrograms() {
  // The plain program and the pages' pictures' one come first in the order of the steps between frames.
  constexpr size_t kFirstDrawPrograms = 2;
  for (size_t step = 0; step < kFirstDrawPrograms; ++step) {
    if (CShaderMgr::Exists() && &CShaderMgr::GetInstance() == _text_programs_owner &&
        _text_programs_prepared >= kFirstDrawPrograms)
      return;
    PrepareTextProgramBetweenFrames();
  }
}

void CRenderMgr::BindTargetBetweenFrames() {
  const bool drawing = !CoreHelper::SysVars_Exists() || CoreHelper::SysVars().allow_render.ValueAtLine();
  if (!_frame_buffer || !_window_framebuffer) return;
  // A binding of no frame: each frame binds what it draws into itself.
  const uint64_t waiting = GL::DrawSignature::Detail::Hash();
  // The window also after the frame checking mode's copies, which leave the target bound.
  if (drawing)
    _frame_buffer->bind();
  else
    GetDefaultFramebuffer().bind();
  GL::DrawSignature::Detail::Hash() = waiting;
}

GL::RenderTarget CRenderMgr::MakeFrameTarget() {
  if (!_frame_buffer) return {};
  const GL::Viewport viewport = _frame_buffer->viewport();
  const bool stencil = _frame_buffer->hasStencil();
  if (!_spare_targets.empty()) {
    GL::RenderTarget target = std::move(_spare_targets.back());
    _spare_targets.pop_back();
    _spare_wanted = _spare_targets.empty();
    CountSpares();
    if (target.framebuffer->hasStencil() != stencil) {
      target.depth->setStorage(stencil ? GL::DepthFormat::float32_stencil8 : GL::DepthFormat::float32, viewport.size);
      target.framebuffer->attachDepthRenderbuffer(*target.depth);
    }
    return target;
  }
  _spare_wanted = true;
  ++_targets_made;
  GL::RenderTarget target;
  target.colour = MakeTargetTexture(viewport.size.x, viewport.size.y);
  target.depth = std::make_shared<GL::Renderbuffer>();
  target.depth->setStorage(_frame_buffer->hasStencil() ? GL::DepthFormat::float32_stencil8 : GL::DepthFormat::float32,
                           viewport.size);
  target.framebuffer = std::make_shared<GL::Framebuffer>(viewport);
  target.framebuffer->attachColourTexture(*target.colour, 0).attachDepthRenderbuffer(*target.depth);
  if (!check_framebuffer_status(*target.framebuffer)) return {};
  return target;
}

GL::Framebuffer* CRenderMgr::BoundFrameTarget() {
  if (!_frame_buffer) return nullptr;
  return GL::BoundDrawFramebuffer() == _frame_buffer->id() ? _frame_buffer.get() : nullptr;
}

void CRenderMgr::FitFrameStencil() {
  if (!_frame_buffer || !_depth_buffer) return;
  const bool asked = _sprite_batch && _sprite_batch->TakeStencilAsked();
  _frames_without_stencil_ask = asked ? 0 : _frames_without_stencil_ask + 1;
  const bool has = _frame_buffer->hasStencil();
  if (has ? _frames_without_stencil_ask < kStencilKeptFrames : !asked) return;
  SetFrameStencil(!has);
}

void CRenderMgr::SetFrameStencil(bool stencil) {
  if (!_frame_buffer || !_depth_buffer || _frame_buffer->hasStencil() == stencil) return;
  _depth_buffer->setStorage(stencil ? GL::DepthFormat::float32_stencil8 : GL::DepthFormat::float32,
                            _frame_buffer->viewport().size);
  _frame_buffer->attachDepthRenderbuffer(*_depth_buffer);
  // The depth (and stencil) it holds now are undefined until the frame's clear.
  _frames_without_stencil_ask = 0;
}

GL::Framebuffer& CRenderMgr::GetDefaultFramebuffer() { return _window_framebuffer->updateWindowViewport(); }

bool CRenderMgr::check_framebuffer_status(const GL::Framebuffer& framebuffer) {
  bool complete = true;
  const GL::Enum read = framebuffer.checkStatus(GL::FramebufferTarget::read);
  if (!GL::FramebufferComplete(read)) {
    qor::Error{} << fmt::format("framebuffer status read error: {}", GL::FramebufferStatusName(read));
    complete = false;
  }
  const GL::Enum draw = framebuffer.checkStatus(GL::FramebufferTarget::draw);
  if (!GL::FramebufferComplete(draw)) {
    qor::Error{} << fmt::format("framebuffer status draw error: {}", GL::FramebufferStatusName(draw));
    complete = false;
  }
  return complete;
}

}  // namespace qor
