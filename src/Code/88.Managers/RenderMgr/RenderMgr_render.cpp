// CRenderMgr's frame pass, the entity pass with its draw order and distance filter, the automatic-shader layer
// range, and the full-screen quad that presents the off-screen frame letter-boxed.
#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>
#include <glm/common.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <limits>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/Axes.h"
#include "80.Obj/00/Root.h"
#include "80.Obj/00/StateObj.h"
#include "80.Obj/Camera/NCamera.h"
#include "80.Obj/Particle/NParticle.h"
#include "80.Obj/Particle/NParticleMaker.h"
#include "80.Obj/Sprite/Basic/Sprite.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBatch.h"
#include "81.Components/Buffers/SquareColouredBuffer/SquareColouredBufferImpl.h"
#include "81.Components/Buffers/TextboxBuffer/GlyphBatch.h"
#include "81.Components/Collider/Collider.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Node.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Shader/ShaderCtrl.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/TileConfiguration/TileConfiguration.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/ColliderMgr/ColliderMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/SystemEntities.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"
#include "88.Managers/RenderMgr/FrameCheck.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/RenderMgr/RenderMgr_BufferImpl.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/FlatShader.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_SpriteImpl.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/GL/DrawSignature.h"
#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/GL/GLState.h"
#include "90.Utility/GL/Matrices.h"
#include "90.Utility/GL/Mesh.h"
#include "90.Utility/GL/Texture2D.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"
#include "90.Utility/Math/Colour.h"
#include "90.Utility/Time/LogClock.h"

namespace qor {

// The values of the frame as the current script line has them; the defaults while no game state exists.
struct CRenderMgr::FrameSettings {
  bool allow_render = true;
  CoreMath::Colour clear = CoreMath::Colour::Black;
  CoreMath::Colour window_clear = CoreMath::Colour::Black;
};

namespace {

CRenderMgr::FrameSettings ReadFrameSettings() {
  CRenderMgr::FrameSettings settings;
  if (!CoreHelper::SysVars_Exists()) return settings;
  SysVars& vars = CoreHelper::SysVars();
  settings.allow_render = vars.allow_render.ValueAtLine();
  settings.clear = vars.clear.ValueAtLine();
  settings.window_clear = vars.windowClearColour.ValueAtLine();
  return settings;
}

glm::vec4 ToUnit(const CoreMath::Colour& colour) { return glm::vec4(colour.r, colour.g, colour.b, colour.a) / 255.0f; }

bool SmoothImageQuality() {
  return CoreHelper::SysVars_Exists() && CoreHelper::SysVars().imageDefaultQuality.ValueAtLine() != 0;
}

}  // namespace

bool CRenderMgr::Render() {
  ++_render_calls;
  // The update pass's collection serves this frame's drawings only.
  struct FrameStepCollectionEnd {
    std::optional<CollectionKey>& key;
    ~FrameStepCollectionEnd() { key.reset(); }
  } const collection_end{_frame_step_key};
  const FrameSettings settings = ReadFrameSettings();
  TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__);
  if (settings.allow_render && (!_frame_buffer || !_rendertex)) {
    TECORE_CHECK(_frame_buffer && _rendertex);
    return false;
  }
  // A frame after a steady one may be left undrawn when its calls are the last frame's. While skipping, such a
  // frame is only signed first (draws and clears touch no pixel); a change found that way is drawn at once.
  const bool may_skip = _frame_steady && _full_frames_requested == 0;
  if (skip_unchanged_frames && may_skip) {
    DrawFrame(settings, true);
    if (GL::DrawSignature::Take() == _last_signature) {
      _frame_presented = false;
      if (check_unchanged_frames) CheckUnchangedFrame(settings);
      return settings.allow_render;
    }
  }
  // A save's picture is drawn into a target of its own: the off-screen target and the window keep the frame on
  // screen, and the frames before and after it are told apart as if it had not been drawn.
  const bool screenshot = CoreHelper::CoreVars().engineState == EngineState::screenshot;
  if (settings.allow_render) FitFrameStencil();
  if (screenshot && settings.allow_render) {
    DrawScreenshotPass(settings);
    GL::DrawSignature::Take();
    _frame_presented = false;
    return true;
  }
  // What a save signed is not this frame's scene.
  _signed_scene_all_in_screenshot = false;
  if (_sprite_batch) _sprite_batch->TakeShortcutDraws();
  CGlyphBatch::TakePictureDraws();
  const bool window_drawn = DrawFrame(settings, false);
  const bool shortcuts_taken = _sprite_batch && _sprite_batch->TakeShortcutDraws() > 0;
  const bool text_pictures_laid = CGlyphBatch::TakePictureDraws() > 0;
  // The target now holds this scene.
  if (settings.allow_render && !screenshot) _target_signature = _scene_signature;
  const uint64_t signature = GL::DrawSignature::Take();
  const bool unchanged = signature == _last_signature;
  // Frames are not skipped here: one that would be is compared with the frame before all the same.
  if (check_unchanged_frames && !skip_unchanged_frames && may_skip && unchanged && window_drawn)
    ReportFrameDifference(*_frame_buffer, GetDefaultFramebuffer(),
                          "was left undrawn as unchanged, but drawn it differs");
  _last_signature = signature;
  _frame_steady = unchanged;
  _frame_presented = window_drawn;
  if (window_drawn) {
    ++_frames_drawn;
    if (_full_frames_requested > 0) --_full_frames_requested;
    if (check_unchanged_frames) {
      FrameCheck().Keep(*_frame_buffer, GetDefaultFramebuffer());
      // The copies belong to no frame (they would tell the next one apart from what the player signs).
      GL::DrawSignature::Take();
      // Sprites drawn by a shortcut: drawn without them, the frame must be the same. (While pictures go up band by
      // band a second drawing could show one the first did not.)
      if (shortcuts_taken && Texture::UploadsInProgress() == 0) CheckShortcutFrame(settings);
      // Text laid down from pictures of its letters: drawn glyph by glyph, the frame must be the same.
      if (text_pictures_laid) CheckTextPictureFrame(settings);
      if (_presented_by_copy) CheckCopiedPresent(settings);
    }
  }
  return settings.allow_render;
}

// The scene into the off-screen frame, then the frame letter-boxed into the window (not for a save's screenshot,
// which is read from the off-screen frame: the window is left as it is, never presented). True when the window was
// drawn.
bool CRenderMgr::DrawFrame(const FrameSettings& settings, bool probe) {
  // Draws that bypass the GL layer touch no pixel of a probe either.
  if (probe) GL::SetRasterizerDiscard(true);
  GL::DrawSignature::Probing() = probe;
  const uint64_t draws_before = GL::DrawSignature::DrawsSigned();
  if (settings.allow_render) {
    DrawScene(settings.clear);
    if (!probe) _target_alpha_whole = _scene_alpha_whole;
  }
  // Nothing drawn into the frame since its clear: it holds the clear colour throughout.
  const bool frame_is_clear = settings.allow_render && GL::DrawSignature::DrawsSigned() == draws_before;
  TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__);
  SetDepthTest(false);

  bool window_drawn = false;
  _presented_by_copy = false;
  if (CoreHelper::CoreVars().engineState != EngineState::screenshot) {
    GL::Framebuffer& window = GetDefaultFramebuffer();
    // A probe decides as the frame it signs for: by the scene it signed, or with drawing off by the target's picture.
    const bool frame_opaque = settings.allow_render ? _scene_alpha_whole : _target_alpha_whole;
    if (frame_opaque && PresentsByCopy(window, HasPostShaders(), frame_is_clear)) {
      GL::DrawSignature::AddWords(GL::DrawSignature::kFrameCopied, window.id());
      if (!probe) _frame_buffer->copyColourTo(window);
      window.bind();
      SetBlendMode(BlendAlpha);
      _presented_by_copy = true;
    } else {
      window.clearColour(ToUnit(settings.window_clear));
      window.bind();
      if (!_square_coloured) _square_coloured = std::make_unique<CSquareColouredImpl>();
      SetBlendMode(BlendAlpha);
      // Presented through the first post shader's program when one is set.
      NShader_SpriteImpl* post_program = nullptr;
      if (HasPostShaders()) {
        const std::shared_ptr<NShader>& post = _post_shader_ctrl->GetShaderList().front();
        post->UpdateShaderVars();
        post_program = post->GetImpl();
      }
      if (_fullscreen_quad && _rendertex)
        _fullscreen_quad->DrawToWindow(settings.clear, *_square_coloured, *_rendertex, frame_is_clear, window,
                                       post_program);
    }
    TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__);
    window_drawn = true;
  }
  GL::DrawSignature::Probing() = false;
  if (probe) GL::SetRasterizerDiscard(false);
  return window_drawn;
}

void CRenderMgr::DrawScreenshotPass(const FrameSettings& settings) {
  _screenshot_target.reset();
  _screenshot_in_frame_target = false;
  const bool scene_all_in_screenshot = std::exchange(_signed_scene_all_in_screenshot, false);
  // No spare left, a new target would be made here, in the save's line. When the screenshot draws the whole scene
  // the frames draw, the off-screen target takes it instead (the window keeps the frame on screen) and is read at
  // once; the next frame draws it whole again.
  if (_spare_targets.empty() && scene_all_in_screenshot && _frame_buffer) {
    DrawFrame(settings, false);
    _target_signature.reset();
    RequestFullFrame();
    _frame_buffer->bind();
    _screenshot_in_frame_target = true;
    return;
  }
  GL::RenderTarget shot = MakeFrameTarget();
  if (!shot.framebuffer) return;
  const bool target_alpha_whole = _target_alpha_whole;
  std::swap(_frame_buffer, shot.framebuffer);
  std::swap(_rendertex, shot.colour);
  std::swap(_depth_buffer, shot.depth);
  // Signed on its own (what waited is not the pass's; the Render drops it after the pass all the same), as a later
  // save's probe of its scene signs it.
  GL::DrawSignature::Take();
  DrawFrame(settings, false);
  const uint64_t signature = _scene_signature;
  std::swap(_frame_buffer, shot.framebuffer);
  std::swap(_rendertex, shot.colour);
  std::swap(_depth_buffer, shot.depth);
  _target_alpha_whole = target_alpha_whole && _target_alpha_whole;
  // Whatever draws before the next frame (a new object's first draw) draws where it would after a probe.
  _frame_buffer->bind();
  _held_screenshot = {shot.colour, shot.depth, shot.framebuffer, signature, _render_calls};
  _screenshot_target = std::make_unique<GL::RenderTarget>(std::move(shot));
}

GL::RenderTarget CRenderMgr::HeldScreenshotOfScene() {
  GL::RenderTarget held{_held_screenshot.colour.lock(), _held_screenshot.depth.lock(),
                        _held_screenshot.framebuffer.lock()};
  const FrameSettings settings = ReadFrameSettings();
  // Only right after its pass, with nothing signed since (an upload since would have changed what it draws).
  if (!held.framebuffer || !held.colour || !held.depth || !_frame_buffer || !settings.allow_render ||
      _held_screenshot.render_call != _render_calls || GL::DrawSignature::Detail::Hash() != 0 ||
      held.framebuffer->viewport().size != _frame_buffer->viewport().size ||
      held.framebuffer->hasStencil() != _frame_buffer->hasStencil())
    return {};
  // The screenshot's pass into that target, signed and not drawn.
  EngineState& state = CoreHelper::CoreVars().engineState;
  const EngineState was = state;
  state = EngineState::screenshot;
  std::swap(_frame_buffer, held.framebuffer);
  std::swap(_rendertex, held.colour);
  std::swap(_depth_buffer, held.depth);
  GL::SetRasterizerDiscard(true);
  GL::DrawSignature::Probing() = true;
  DrawScene(settings.clear);
  GL::DrawSignature::Probing() = false;
  SetDepthTest(false);
  GL::SetRasterizerDiscard(false);
  std::swap(_frame_buffer, held.framebuffer);
  std::swap(_rendertex, held.colour);
  std::swap(_depth_buffer, held.depth);
  state = was;
  const bool same = _scene_signature == _held_screenshot.signature;
  // As after the pass: bound as a probe leaves it, nothing of it signed for the next frame, which is drawn whole.
  _frame_buffer->bind();
  GL::DrawSignature::Take();
  RequestFullFrame();
  if (!same) return {};
  return held;
}

void CRenderMgr::DrawScene(const CoreMath::Colour& clear) {
  _scene_alpha_whole = clear.a >= CoreMath::Colour::ValOne && KeepsAlphaWhole(_applied_blend_mode);
  ForceEnableDepthTest();
  GL::SetDepthWrite(true);
  GL::SetDepthFunctionLessOrEqual();
  _frame_buffer->clearColour(ToUnit(clear));
  _frame_buffer->clearDepth();
  _frame_buffer->bind();
  SetDepthTest(true);
  RenderEntities();
  _scene_signature = GL::DrawSignature::Detail::Hash();
}

bool CRenderMgr::TargetHoldsScreenshot() {
  _signed_scene_all_in_screenshot = false;
  // While drawing is off the screenshot's pass leaves the target as it is too.
  if (!ReadFrameSettings().allow_render) return true;
  if (!_frame_buffer || !_rendertex || !_target_signature) return false;
  const bool same_scene = SceneMatchesTarget();
  const auto in_screenshot = [](NObj* obj) { return CRenderable::InScreenshot(*obj); };
  const auto particles_in_screenshot = [](const RenderSortEntry& entry) {
    return entry.particle < 0 || static_cast<NParticleMaker*>(entry.obj)->ParticlesInScreenshots();
  };
  _signed_scene_all_in_screenshot = !_cursor_drawn &&
                                    std::all_of(render_objs.begin(), render_objs.end(), in_screenshot) &&
                                    std::all_of(_sort_scratch.begin(), _sort_scratch.end(), particles_in_screenshot);
  const bool held = same_scene && _signed_scene_all_in_screenshot;
  // The GL state the probe left is not the one a frame starts from: the next frame is drawn, not compared.
  RequestFullFrame();
  if (!held) return false;
  // Asked as the screenshot's pass asks it, the cursor says in the log that it is left out.
  const std::shared_ptr<NObj> cursor =
      CoreHelper::VNStateCount() > 0 ? SystemEntities::MouseCursor(CoreHelper::Entities()) : nullptr;
  if (cursor) {
    EngineState& state = CoreHelper::CoreVars().engineState;
    const EngineState was = state;
    state = EngineState::screenshot;
    cursor->DoRender();
    state = was;
  }
  return true;
}

bool CRenderMgr::SceneMatchesTarget() {
  SignScene();
  return _scene_signature == *_target_signature;
}

void CRenderMgr::SignScene() {
  const FrameSettings settings = ReadFrameSettings();
  if (!_frame_buffer) return;
  // Signed after whatever waits for the next frame (an upload since the last one), as that frame would sign it;
  // what waits is given back to that frame untouched.
  const uint64_t waiting = GL::DrawSignature::Detail::Hash();
  GL::SetRasterizerDiscard(true);
  GL::DrawSignature::Probing() = true;
  DrawScene(settings.clear);
  GL::DrawSignature::Probing() = false;
  // Left with the depth test off, as a frame leaves it: nothing of the probe is signed.
  SetDepthTest(false);
  GL::SetRasterizerDiscard(false);
  GL::DrawSignature::Detail::Hash() = waiting;
}

CFrameCheck& CRenderMgr::FrameCheck() {
  if (!_frame_check) _frame_check = std::make_unique<CFrameCheck>();
  return *_frame_check;
}

// The skipped frame is drawn anyway into targets of its own (the real ones keep the frame on screen, untouched),
// then compared with the copy of the last presented frame. Its draw calls belong to no frame.
void CRenderMgr::CheckUnchangedFrame(const FrameSettings& settings) {
  if (!DrawIntoScratch(settings)) return;
  CFrameCheck::Targets& scratch = FrameCheck().Scratch();
  ReportFrameDifference(*scratch.frame, *scratch.window, "was left undrawn as unchanged, but drawn it differs");
}

// The frame just presented drew sprites by a lighter program or without blending: drawn again with neither, into
// targets of its own, it is compared with the copy of the presented frame.
void CRenderMgr::CheckShortcutFrame(const FrameSettings& settings) {
  const uint32_t draws = GetSpriteBatch().GetDrawCalls();
  CSpriteBatch::take_shortcuts = false;
  const bool drawn = DrawIntoScratch(settings);
  CSpriteBatch::take_shortcuts = true;
  GetSpriteBatch().ForgetDrawCallsSince(draws);
  if (!drawn) return;
  CFrameCheck::Targets& scratch = FrameCheck().Scratch();
  ReportFrameDifference(*scratch.frame, *scratch.window,
                        "drew sprites by a lighter program or without blending, but drawn plainly it differs");
}

void CRenderMgr::CheckTextPictureFrame(const FrameSettings& settings) {
  CGlyphBatch::take_pictures = false;
  const bool drawn = DrawIntoScratch(settings);
  CGlyphBatch::take_pictures = true;
  CGlyphBatch::TakePictureDraws();
  if (!drawn) return;
  CFrameCheck::Targets& scratch = FrameCheck().Scratch();
  ReportFrameDifference(*scratch.frame, *scratch.window,
                        "drew text from pictures of its letters, but drawn glyph by glyph it differs");
}

bool CRenderMgr::PresentsByCopy(const GL::Framebuffer& window, bool post_shader, bool frame_is_clear) const {
  // A frame of one colour is cleared into the window, which costs less than a copy.
  if (!present_by_copy || post_shader || frame_is_clear || !_frame_buffer || !_rendertex) return false;
  const glm::ivec2 size = _frame_buffer->viewport().size;
  const glm::ivec2 render_size{CoreHelper::CoreVars().viewport_size.x, CoreHelper::CoreVars().viewport_size.y};
  // Unscaled, with no margin: the plain presentation puts each pixel of the frame on the window's pixel.
  return window.viewport().offset == glm::ivec2(0, 0) && window.viewport().size == size && render_size == size &&
         _rendertex->size() == size;
}

bool CRenderMgr::DrawIntoScratch(const FrameSettings& settings) {
  CFrameCheck& check = FrameCheck();
  if (!check.HasKept() || !_frame_buffer || !_rendertex) return false;
  CFrameCheck::Targets& scratch = check.Scratch();
  // With drawing off a frame draws no scene: it presents what the off-screen frame holds, which is then what the
  // scratch frame must hold too (not a scene an earlier check drew there).
  if (!settings.allow_render)
    _frame_buffer->blitTo(*scratch.frame, _frame_buffer->viewport(), scratch.frame->viewport());
  const bool target_alpha_whole = _target_alpha_whole;
  const bool presented_by_copy = _presented_by_copy;
  std::swap(_frame_buffer, scratch.frame);
  std::swap(_rendertex, scratch.frame_texture);
  std::swap(_window_framebuffer, scratch.window);
  CGlyphBatch::take_page_copies = false;
  DrawFrame(settings, false);
  CGlyphBatch::take_page_copies = true;
  std::swap(_frame_buffer, scratch.frame);
  std::swap(_rendertex, scratch.frame_texture);
  std::swap(_window_framebuffer, scratch.window);
  _target_alpha_whole = target_alpha_whole && _target_alpha_whole;
  _presented_by_copy = presented_by_copy;
  GL::DrawSignature::Take();
  return true;
}

namespace {

// The object's box on the off-screen frame, in pixels with rows counted from the top; none without a size.
std::optional<glm::vec4> ScreenBox(const NObj& obj, glm::ivec2 frame_size) {
  const NState_Abstract& state = obj.GetAbstractState();
  const CTransform* transform = state.FindComponent<CTransform>();
  const CRenderable* renderable = state.FindComponent<CRenderable>();
  if (!transform || !renderable || !CCameraMgr::Exists()) return std::nullopt;
  const CoreMath::Vector3 bounds = transform->GetBounds();
  if (bounds.x == 0.0f && bounds.y == 0.0f) return std::nullopt;
  const glm::mat4 wvp = CCameraMgr::GetInstance().GetWVPMatrix(*transform, renderable->GetCameraRelationship());
  glm::vec4 box{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
  for (const glm::vec2 corner : {glm::vec2{0, 0}, glm::vec2{1, 0}, glm::vec2{0, 1}, glm::vec2{1, 1}}) {
    const glm::vec4 clip = wvp * glm::vec4(corner.x * bounds.x, corner.y * bounds.y, 0.0f, 1.0f);
    if (clip.w == 0.0f) return std::nullopt;
    const float x = (clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(frame_size.x);
    // The frame's first row is the bottom of the picture.
    const float y = (0.5f - clip.y / clip.w * 0.5f) * static_cast<float>(frame_size.y);
    box = {std::min(box.x, x), std::min(box.y, y), std::max(box.z, x), std::max(box.w, y)};
  }
  return box;
}

// Where the main script stands, for the report.
std::string ScriptPosition() {
  if (!CParserMgr::Exists() || !CParserMgr::GetInstance().HasMainParser()) return "no script";
  const Parser& parser = CParserMgr::GetInstance().CurParser();
  return fmt::format("script '{}' line {}", NHelper::ws2s(parser.getCurScriptFilepath()), parser.GetData().readlineno);
}

}  // namespace

void CRenderMgr::ReportFrameDifference(const GL::Framebuffer& frame, const GL::Framebuffer& window, const char* what) {
  bool in_window = false;
  const std::optional<CFrameCheck::Difference> difference = FrameCheck().Compare(frame, window, in_window);
  if (!difference) return;
  const CFrameCheck::Difference& d = *difference;
  std::string objects;
  if (in_window) {
    objects = "the window around the frame (window clear colour, post effect)";
  } else {
    const glm::ivec2 size{d.width, d.height};
    size_t gone = 0;
    for (const std::weak_ptr<NObj>& handle : _report_objs) {
      const std::shared_ptr<NObj> obj = handle.lock();
      if (!obj) {
        ++gone;
        continue;
      }
      const std::optional<glm::vec4> box = ScreenBox(*obj, size);
      const bool overlaps =
          !box || (box->x <= static_cast<float>(d.right + 1) && box->z >= static_cast<float>(d.left) &&
                   box->y <= static_cast<float>(d.bottom + 1) && box->w >= static_cast<float>(d.top));
      if (!overlaps) continue;
      if (!objects.empty()) objects += ", ";
      objects += fmt::format("'{}'{}", NHelper::ws2s(obj->GetName()), box ? "" : " (no size)");
    }
    if (objects.empty()) objects = "none drawn there";
    if (gone > 0) objects += fmt::format(" ({} drawn by the last pass are gone since)", gone);
  }
  const std::string report = fmt::format(
      "frame check: frame {} ({}) {} from the frame on screen in {} of {}: {} pixels within x {}..{}, y {}..{}; "
      "objects there: {}",
      _render_calls, ScriptPosition(), what, in_window ? "the window" : "the frame",
      fmt::format("{}x{}", d.width, d.height), d.pixels, d.left, d.right, d.top, d.bottom, objects);
  ReportFrameCheck(report);
}

void CRenderMgr::ReportFrameCheck(const std::string& report) {
  if (report_frame_difference)
    report_frame_difference(report);
  else
    LogOrConsole(kLogError, report);
}

// The frame the window took a copy of is presented plainly into a target of the window's size; the two must agree
// in colour (a window may have no alpha).
void CRenderMgr::CheckCopiedPresent(const FrameSettings& settings) {
  CFrameCheck& check = FrameCheck();
  if (!check.HasKept() || !_frame_buffer || !_rendertex || !_fullscreen_quad) return;
  GL::Framebuffer& plain = *check.Scratch().window;
  if (plain.viewport().size != _frame_buffer->viewport().size) return;
  plain.clearColour(ToUnit(settings.window_clear));
  plain.bind();
  if (!_square_coloured) _square_coloured = std::make_unique<CSquareColouredImpl>();
  SetBlendMode(BlendAlpha);
  _fullscreen_quad->DrawToWindow(settings.clear, *_square_coloured, *_rendertex, false, plain, nullptr);
  const std::optional<CFrameCheck::Difference> difference =
      CFrameCheck::ComparePictures(plain.read(plain.viewport()), _frame_buffer->read(_frame_buffer->viewport()), true);
  GetDefaultFramebuffer().bind();
  GL::DrawSignature::Take();
  if (!difference) return;
  const CFrameCheck::Difference& d = *difference;
  ReportFrameCheck(fmt::format(
      "frame check: frame {} ({}) was copied into the window, but presented plainly it differs in the window of "
      "{}x{}: {} pixels within x {}..{}, y {}..{}",
      _render_calls, ScriptPosition(), d.width, d.height, d.pixels, d.left, d.right, d.top, d.bottom));
}

// ---- The entity pass ----

namespace {

constexpr float kRenderEntitiesLogMs = 1000.0f;
constexpr double kAfterEverything = std::numeric_limits<double>::infinity();
// The last frame's draw order is mended while that moves no more than this many entries a place per entry, on
// average (a sort from the tree's order costs about log2 of the count comparisons per entry).
constexpr size_t kMostMendingMoves = 4;

// What an object is ordered by: its key, and the screen y of its lower edge for equal keys; with them its world
// layer value, which the main pass reads (when it has a transform).
struct SortKey {
  double key = kAfterEverything;
  float lower_edge_y = std::numeric_limits<float>::infinity();
  float layer = 0;
  bool has_layer = false;
};

// A key that is not a number goes after everything, with the objects that have no transform.
// The check takes the infinity for a constant out of double's range.
// NOLINTNEXTLINE(bugprone-narrowing-conversions)
double Ordered(double value) { return std::isnan(value) ? kAfterEverything : value; }
float OrderedY(float value) { return std::isnan(value) ? std::numeric_limits<float>::infinity() : value; }

// The key of a point (x, y, layer): its squared distance from the camera's centre when ordering by camera z, else
// its layer.
double KeyOf(const CoreMath::Vector3& p, const CoreMath::Vector3& camera_centre, bool sort_by_camera_z) {
  if (!sort_by_camera_z) return Ordered(p.z);
  const auto dx = static_cast<double>(camera_centre.x - p.x);
  const auto dy = static_cast<double>(camera_centre.y - p.y);
  const auto dr = static_cast<double>(camera_centre.z - p.z);
  return Ordered(dx * dx + dy * dy + dr * dr);
}

SortKey SortKeyOf(const NObj& obj, const CoreMath::Vector3& camera_centre, bool sort_by_camera_z) {
  const NState_Abstract& state = obj.GetAbstractState();
  const CTransform* transform = state.FindComponent<CTransform>();
  if (!transform) return {};
  const CoreMath::Vector3 p = obj_sort_point_xyr(state);
  SortKey result;
  result.key = KeyOf(p, camera_centre, sort_by_camera_z);
  result.layer = p.z;
  result.has_layer = true;
  const glm::vec4 edge = transform->GetTransformWorld() * glm::vec4(0, transform->GetBounds().y, 0, 1);
  result.lower_edge_y = OrderedY(edge.y / edge.w);
  return result;
}

bool SortKeyLess(const SortKey& a, const SortKey& b) {
  if (a.key != b.key) return a.key < b.key;
  return a.lower_edge_y < b.lower_edge_y;
}

bool IsRunning(NObj& obj) { return obj.GetRunState() == NRunState::running; }

// The camera's world centre as the draw reads it, leaving the camera's own cached matrices as they are: read from
// its transform while the last update pass holds its world matrix (every frame after the first), else from a copy
// (which no cached link names, so its end changes nothing).
CoreMath::Vector3 CameraCentre(const Entities& entities) {
  if (!entities.pCamera) return {0, 0, 0};
  const CTransform& transform = entities.pCamera->GetState().GetComponent<CTransform>();
  if (transform.IsWorldLocked()) return transform.GetWorldCentreQor();
  CTransform copy = transform;
  return copy.GetWorldCentreQor();
}

}  // namespace

CoreMath::Vector3 obj_sort_point_xyr(const NState_Abstract& state) {
  const CoreMath::Vector3 p = state.GetComponent<CTransform>().GetWorldCentreQor();
  // A tile walker stands where its tile is, whatever its picture's offset.
  if (const CTileConfiguration* tile = state.FindComponent<CTileConfiguration>()) {
    const CoreMath::Vector2<int> xy = tile->GetCurrentTileXY();
    const std::optional<CoreMath::Vector3> result =
        CPathfinderMgr::Exists() ? CPathfinderMgr::GetInstance().GetTileWorldPosition(xy.x, xy.y) : std::nullopt;
    TECORE_CHECK(result);
    if (result) return {result->x, result->y, p.z};
  }
  return p;
}

CoreMath::Vector3 obj_sort_point_xyz(const NState_Abstract& state) {
  CoreMath::Vector3 p = obj_sort_point_xyr(state);
  p.z *= CTransform::get_layer_to_z_multiplier();
  return p;
}

bool RenderOrderLess::operator()(NObj* a, NObj* b) const {
  return SortKeyLess(SortKeyOf(*a, camera_centre, sort_by_camera_z), SortKeyOf(*b, camera_centre, sort_by_camera_z));
}

namespace {

// Numbers the given objects by where a depth-first walk of the tree meets them (from 1; 0 where it does not), as
// the collection of the entity pass walks it.
void NumberInTreeOrder(const NObj* node, const std::vector<NObj*>& objs, std::vector<uint32_t>& order, uint32_t& next) {
  if (node == nullptr) return;
  const uint32_t here = next++;
  for (size_t i = 0; i < objs.size(); ++i)
    if (objs[i] == node) order[i] = here;
  for (const std::shared_ptr<NObj>& child : node->GetAbstractState().GetComponent<CNode>().GetChildren())
    NumberInTreeOrder(child.get(), objs, order, next);
}

}  // namespace

std::vector<size_t> CRenderMgr::DrawPlacesOf(const std::vector<NObj*>& objs) {
  std::vector<size_t> places(objs.size(), 0);
  if (objs.empty() || !CoreHelper::CoreExists() || CoreHelper::VNStateCount() == 0) return places;
  const Entities& entities = CoreHelper::Entities();
  std::vector<uint32_t> tree_order(objs.size(), 0);
  uint32_t next = 1;
  NumberInTreeOrder(entities.pRoot.get(), objs, tree_order, next);
  const CoreMath::Vector3 camera_centre = CameraCentre(entities);
  const bool by_camera_z = CoreHelper::SysVars().object_sort_by_camera_z.ValueAtLine();
  std::vector<RenderSortEntry> entries;
  entries.reserve(objs.size());
  for (size_t i = 0; i < objs.size(); ++i) {
    const SortKey key = SortKeyOf(*objs[i], camera_centre, by_camera_z);
    entries.push_back({key.key, key.lower_edge_y, objs[i], -1, key.layer, tree_order[i], key.has_layer});
  }
  std::vector<size_t> order(objs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto drawn_before = [&entries](size_t a, size_t b) {
    const bool a_in_tree = entries[a].tree_order != 0;
    const bool b_in_tree = entries[b].tree_order != 0;
    if (a_in_tree != b_in_tree) return b_in_tree;
    return a_in_tree && DrawsBefore(entries[a], entries[b]);
  };
  std::stable_sort(order.begin(), order.end(), drawn_before);
  size_t place = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    if (k > 0 && entries[order[k]].obj != entries[order[k - 1]].obj) ++place;
    places[order[k]] = place;
  }
  return places;
}

void CRenderMgr::CollectRenderObjs(NObj* node, const SysVars::DistanceFilterObj& filter, NObj* filter_obj,
                                   std::vector<NObj*>& out, std::vector<ParticleMakerAt>* makers) {
  if (!node || !IsRunning(*node)) return;
  const NState_Abstract& state = node->GetAbstractState();
  if (node->GetNType() != NType::root) {
    const CRenderable* renderable = state.FindComponent<CRenderable>();
    if (!renderable || !renderable->IsRenderable()) return;
    bool near_enough = true;
    if (filter_obj && renderable->GetCameraRelationship() != CameraRelationship::on_camera && !filter.includes_z) {
      const NState_Abstract& filter_state = filter_obj->GetAbstractState();
      if (state.HasComponent<CTransform>() && filter_state.HasComponent<CTransform>()) {
        const CoreMath::Vector3 p1 = obj_sort_point_xyr(state);
        const CoreMath::Vector3 p2 = obj_sort_point_xyr(filter_state);
        const auto dx = static_cast<double>(p1.x) - static_cast<double>(p2.x);
        const auto dy = static_cast<double>(p1.y) - static_cast<double>(p2.y);
        near_enough = dy * dy + dx * dx <= static_cast<double>(filter.distance_squared);
      }
    }
    if (near_enough) out.push_back(node);
    // The maker's own particles come right after it, before its children.
    if (makers && node->GetNType() == NType::particle_maker)
      if (auto* maker = dynamic_cast<NParticleMaker*>(node); maker && !maker->GetParticles().empty())
        makers->push_back({out.size(), maker});
  }
  const CNode::Children& children = state.GetComponent<CNode>().GetChildren();
  const auto child_at = [&children](size_t i) { return children[i].get(); };
  for (size_t i = 0; i < children.size(); ++i) {
    PrefetchObjectsAhead(child_at, i, children.size());
    CollectRenderObjs(children[i].get(), filter, filter_obj, out, makers);
  }
}

void CRenderMgr::RefreshRenderFilter() {
  if (!CoreHelper::CoreExists() || CoreHelper::VNStateCount() == 0) return;
  SysVars& vars = CoreHelper::SysVars();
  const SysVars::DistanceFilterObj filter = vars.render_filter_from_obj.ValueAtLine();
  if (CObjHelper::RefreshObjRefByName(_render_filter_obj, filter.name) || filter.name.empty()) return;
  SysVars::DistanceFilterObj off = vars.render_filter_from_obj.getDefaultVal();
  off.name.clear();
  vars.render_filter_from_obj.PushNewVal(off);
}

const SysVars::DistanceFilterObj& CRenderMgr::TakeCollectionFilter() {
  // The filter object follows the filter's name (a look-up kept by name); the update pass switches off a filter
  // whose name finds no object.
  const SysVars::DistanceFilterObj& filter = CoreHelper::SysVars().render_filter_from_obj.ValueAtLine();
  CObjHelper::RefreshObjRefByName(_render_filter_obj, filter.name);
  _collected_filter_obj = _render_filter_obj.get();
  _collected_filter_distance_squared = filter.distance_squared;
  _collected_filter_includes_z = filter.includes_z;
  return filter;
}

void CRenderMgr::CollectFrameObjs(std::vector<NObj*>& out, std::vector<ParticleMakerAt>* makers) {
  out.clear();
  if (makers) makers->clear();
  if (!CoreHelper::CoreExists() || CoreHelper::VNStateCount() == 0) return;
  const SysVars::DistanceFilterObj& filter = TakeCollectionFilter();
  CollectRenderObjs(CoreHelper::Entities().pRoot.get(), filter, _render_filter_obj.get(), out, makers);
}

// Whether an object runs, is drawable and where it hangs are per-line values and links, whose every change moves
// the change count; a screenshot's collection leaves objects out (and logs them), and the mode and line decide
// which entries are current.
CRenderMgr::CollectionKey CRenderMgr::CurrentCollectionKey() {
  CollectionKey key;
  key.changes = LineTrackHelper::GetChangeCount();
  key.gameplay = LineTrackHelper::IsGameplayMode();
  key.line = key.gameplay ? 0 : LineTrackHelper::GetMainParserLine();
  key.root = CoreHelper::Entities().pRoot.get();
  key.screenshot = CoreHelper::CoreVars().engineState == EngineState::screenshot;
  return key;
}

bool CRenderMgr::TakeFrameStepCollection() {
  if (!_frame_step_key || !CoreHelper::CoreExists() || CoreHelper::VNStateCount() == 0) return false;
  if (!(*_frame_step_key == CurrentCollectionKey())) return false;
  // Distances to a filter object follow where objects stand, which the key does not see.
  TakeCollectionFilter();
  if (_collected_filter_obj) return false;
  render_objs = _frame_step_objs;
  _particle_makers = _frame_step_makers;
  if (!check_unchanged_frames) return true;
  CollectFrameObjs(_check_objs, &_check_makers);
  const auto same_maker = [](const ParticleMakerAt& a, const ParticleMakerAt& b) {
    return a.position == b.position && a.maker == b.maker;
  };
  if (_check_objs == render_objs && std::equal(_check_makers.begin(), _check_makers.end(), _particle_makers.begin(),
                                               _particle_makers.end(), same_maker))
    return true;
  ReportFrameCheck(fmt::format(
      "frame check: frame {} ({}): the entity pass took the objects the frame's update collected, the tree being "
      "unchanged, but collected again they differ ({} objects and {} particle makers, collected again {} and {})",
      _render_calls, ScriptPosition(), render_objs.size(), _particle_makers.size(), _check_objs.size(),
      _check_makers.size()));
  render_objs.swap(_check_objs);
  _particle_makers.swap(_check_makers);
  return true;
}

namespace {

// The large pictures a visible object's draw would ask to go up are asked for before the frame's bands go up, so
// that each shows in the frame it would show in had its draws uploaded it.
void RequestFramePictures(NObj& obj) {
  const NState_Abstract& state = obj.GetAbstractState();
  const CSpriteAnimationCtrl* ctrl = state.FindComponent<CSpriteAnimationCtrl>();
  if (!ctrl) return;
  // The picture the draw takes first (only the picture: its size and part are the draw's).
  Texture* const first = ctrl->GetTexture().get();
  if (!first) return;
  // The draw blends into the next frame's picture as the frame holds it.
  obj.PrepareFramePictures();
  // Most objects show one picture that is up already.
  if (first->isUploaded() && ctrl->GetData().anim_vec.empty()) return;
  if (const CColour* colour = state.FindComponent<CColour>(); colour && !(colour->GetColour().a > 0)) return;
  first->RequestUpload();
  if (const std::optional<TextureInfo> next = ctrl->GetNextTransitionTextureInfo_Optional(); next && next->texture)
    next->texture->RequestUpload();
}

}  // namespace

void CRenderMgr::UpdateFrameObjects() {
  RefreshRenderFilter();
  CollectFrameObjs(_frame_step_objs, &_frame_step_makers);
  // The frame's entity passes draw these objects while nothing they depend on changed (a step below may change
  // something).
  _frame_step_key.reset();
  if (CoreHelper::CoreExists() && CoreHelper::VNStateCount() > 0 && !_collected_filter_obj &&
      CoreHelper::CoreVars().engineState != EngineState::screenshot)
    _frame_step_key = CurrentCollectionKey();
  const auto step_obj = [this](size_t i) { return _frame_step_objs[i]; };
  for (size_t i = 0; i < _frame_step_objs.size(); ++i) {
    PrefetchObjectsAhead(step_obj, i, _frame_step_objs.size());
    NObj* obj = _frame_step_objs[i];
    if (!IsRunning(*obj)) continue;
    obj->Update_Render();
    RequestFramePictures(*obj);
  }
  if (CoreHelper::CoreExists() && CoreHelper::VNStateCount() > 0) {
    const Entities& entities = CoreHelper::Entities();
    if (const std::shared_ptr<NObj> cursor = SystemEntities::MouseCursor(entities))
      if (IsRunning(*cursor)) cursor->Update_Render();
    // A save's picture leaves objects out: the order of the frames the player sees is the one checked.
    if (CoreHelper::CoreVars().engineState != EngineState::screenshot &&
        _tile_row_order.CollectWalkers(_frame_step_objs))
      _tile_row_order.Check({CameraCentre(entities), CoreHelper::SysVars().object_sort_by_camera_z.ValueAtLine()});
  }
  AdvanceAutoShader();
  Texture::AdvanceUploads();
}

// The effect ages with the frames that send a layer through it, by the time since the last drawn frame.
void CRenderMgr::AdvanceAutoShader() {
  if (!CoreHelper::CoreExists() || CoreHelper::VNStateCount() == 0) return;
  const SysVars::AutoShader auto_shader = CoreHelper::SysVars().shader_auto_applied.ValueAtLine();
  if (!auto_shader.shader || !FrameDrawsLayerRange(auto_shader)) return;
  const auto frame_ms = CTimeMgr::Exists() ? static_cast<float>(CTimeMgr::GetInstance().GetDeltaRenderMs()) : 0.0f;
  // The draw gives the program the effect's values itself, and signs them there.
  const uint64_t waiting = GL::DrawSignature::Detail::Hash();
  auto_shader.shader->Update(frame_ms);
  GL::DrawSignature::Detail::Hash() = waiting;
}

// As the main pass decides it: some running object or particle of the frame stands in the layer range.
bool CRenderMgr::FrameDrawsLayerRange(const SysVars::AutoShader& auto_shader) {
  const auto layer_min = static_cast<float>(auto_shader.layer_min);
  const auto layer_max = static_cast<float>(auto_shader.layer_max);
  const auto in_range = [&](float layer) { return layer_min <= layer && layer <= layer_max; };
  for (NObj* obj : _frame_step_objs) {
    if (!IsRunning(*obj)) continue;
    if (const CTransform* transform = obj->GetAbstractState().FindComponent<CTransform>())
      if (in_range(transform->GetWorldCentreR())) return true;
  }
  _frame_step_particles.clear();
  for (const ParticleMakerAt& at : _frame_step_makers)
    if (IsRunning(*at.maker)) AddParticleEntries(*at.maker, {0, 0, 0}, false, _frame_step_particles);
  return std::any_of(_frame_step_particles.begin(), _frame_step_particles.end(),
                     [&](const RenderSortEntry& entry) { return in_range(entry.layer); });
}

void CRenderMgr::RenderEntities() {
  const LazyLogClock clock(kRenderEntitiesLogMs, [] { return tstring(L"RenderEntities"); });
  if (!TakeFrameStepCollection()) CollectFrameObjs(render_objs, &_particle_makers);
  // The draw list is this pass's only (the last one's may name objects gone since).
  _sort_scratch.clear();
  _cursor_drawn = false;
  if (!CoreHelper::CoreExists() || CoreHelper::VNStateCount() == 0) return;
  SysVars& vars = CoreHelper::SysVars();
  const Entities& entities = CoreHelper::Entities();

  const CoreMath::Vector3 camera_centre = CameraCentre(entities);
  SortRenderObjs(camera_centre, vars.object_sort_by_camera_z.ValueAtLine());

  // Debug objects and the sky box behind everything.
  GL::SetDepthWrite(false);
  if (entities.pAxes) entities.pAxes->DoRender();
  if (entities.pGrid) entities.pGrid->DoRender();
  if (const std::shared_ptr<NObj> sky_box = CObjHelper::getObjWithNType(NType::sysSkybox)) sky_box->DoRender();
  GL::SetDepthWrite(true);

  RenderMainPass(vars.shader_auto_applied.ValueAtLine());

  SetDepthTest(false);
  // Collider outlines are looked up only while they are shown.
  if (ShowsDebug(&RenderDebugOptions::colliders)) {
    for (const std::shared_ptr<NObj>& obj : CObjHelper::getObjsWithNTypes(CColliderMgr::ColliderTypes())) {
      const CCollider* collider = obj->GetAbstractState().FindComponent<CCollider>();
      if (collider != nullptr && collider->GetData().active) collider->RenderDebug();
    }
  }
  if (const std::shared_ptr<NObj> cursor = SystemEntities::MouseCursor(entities)) {
    const uint64_t before = GL::DrawSignature::Detail::Hash();
    cursor->DoRender();
    _cursor_drawn = GL::DrawSignature::Detail::Hash() != before;
  }
  SetDepthTest(true);
}

bool CRenderMgr::DrawsBefore(const RenderSortEntry& a, const RenderSortEntry& b) {
  if (SortKeyLess({a.key, a.lower_edge_y}, {b.key, b.lower_edge_y})) return true;
  if (SortKeyLess({b.key, b.lower_edge_y}, {a.key, a.lower_edge_y})) return false;
  return a.tree_order < b.tree_order;
}

// Objects mostly keep their places in the draw order from one frame to the next. With the tree order breaking
// ties, no two entries are equal in the order, so the entries in the last frame's order, once found in order, are
// in the one order the sort gives; and so are they once the few that moved are put back in order (moving particles
// pass a few of their neighbours a frame), which costs far less than a sort from the tree's order.
CRenderMgr::LastOrder CRenderMgr::TakeLastDrawOrder() {
  const size_t count = _sort_scratch.size();
  if (count < 2 || _last_draw_order.size() != count) return LastOrder::none;
  _sort_reordered.resize(count);
  bool in_order = true;
  for (size_t i = 0; i < count; ++i) {
    // The last order is a permutation of the places 0 .. count - 1.
    _sort_reordered[i] = _sort_scratch[_last_draw_order[i]];
    if (i > 0 && !_take_last_draw_order_unchecked && in_order)
      in_order = DrawsBefore(_sort_reordered[i - 1], _sort_reordered[i]);
  }
  if (!in_order && !MendDrawOrder(_sort_reordered, kMostMendingMoves * count)) return LastOrder::none;
  _sort_scratch.swap(_sort_reordered);
  return in_order ? LastOrder::kept : LastOrder::mended;
}

// An insertion sort: each entry that stands before one it draws before moves back past the entries it draws before.
// False when that would take more than `most_moves` moves (the entries are then in some order, to be sorted).
bool CRenderMgr::MendDrawOrder(std::vector<RenderSortEntry>& entries, size_t most_moves) {
  size_t moves = 0;
  for (size_t i = 1; i < entries.size(); ++i) {
    if (DrawsBefore(entries[i - 1], entries[i])) continue;
    const RenderSortEntry entry = entries[i];
    size_t place = i;
    do {
      entries[place] = entries[place - 1];
      --place;
    } while (place > 0 && DrawsBefore(entry, entries[place - 1]));
    entries[place] = entry;
    moves += i - place;
    if (moves > most_moves) return false;
  }
  return true;
}

void CRenderMgr::CheckLastDrawOrder(LastOrder taken) {
  std::sort(_sort_check.begin(), _sort_check.end(), DrawsBefore);
  const auto same_place = [](const RenderSortEntry& a, const RenderSortEntry& b) {
    return a.tree_order == b.tree_order;
  };
  if (std::equal(_sort_check.begin(), _sort_check.end(), _sort_scratch.begin(), _sort_scratch.end(), same_place))
    return;
  ReportFrameCheck(fmt::format(
      "frame check: frame {} ({}): the entity pass drew its {} entries in the last frame's order, {}, but sorted they "
      "come in another",
      _render_calls, ScriptPosition(), _sort_scratch.size(),
      taken == LastOrder::kept ? "found in order" : "mended where entries moved"));
  _sort_scratch.swap(_sort_check);
  for (size_t i = 0; i < _sort_scratch.size(); ++i) _last_draw_order[i] = _sort_scratch[i].tree_order;
}

// Keys are computed once per object; equal keys keep the tree order.
void CRenderMgr::SortRenderObjs(const CoreMath::Vector3& camera_centre, bool sort_by_camera_z) {
  _sort_scratch.clear();
  size_t next_maker = 0;
  // Each maker's particles stand where its particle objects stood in the tree.
  const auto add_particles_before = [&](size_t position) {
    for (; next_maker < _particle_makers.size() && _particle_makers[next_maker].position == position; ++next_maker)
      AddParticleEntries(*_particle_makers[next_maker].maker, camera_centre, sort_by_camera_z, _sort_scratch);
  };
  const auto render_obj = [this](size_t i) { return render_objs[i]; };
  for (size_t i = 0; i < render_objs.size(); ++i) {
    PrefetchObjectsAhead(render_obj, i, render_objs.size());
    add_particles_before(i);
    const SortKey key = SortKeyOf(*render_objs[i], camera_centre, sort_by_camera_z);
    _sort_scratch.push_back({key.key, key.lower_edge_y, render_objs[i], -1, key.layer, 0, key.has_layer});
  }
  add_particles_before(render_objs.size());
  // Equal keys keep the tree order through the entries' places, so the sort needs no buffer of its own each frame
  // (a stable sort takes one).
  for (size_t i = 0; i < _sort_scratch.size(); ++i) _sort_scratch[i].tree_order = static_cast<uint32_t>(i);
  if (check_unchanged_frames) _sort_check.assign(_sort_scratch.begin(), _sort_scratch.end());
  const LastOrder last_order = TakeLastDrawOrder();
  if (last_order == LastOrder::none) {
    std::sort(_sort_scratch.begin(), _sort_scratch.end(), DrawsBefore);
    ++_draw_orders_sorted;
  }
  _last_draw_order.resize(_sort_scratch.size());
  for (size_t i = 0; i < _sort_scratch.size(); ++i) _last_draw_order[i] = _sort_scratch[i].tree_order;
  if (last_order != LastOrder::none && check_unchanged_frames) CheckLastDrawOrder(last_order);
  size_t objects = 0;
  for (const RenderSortEntry& entry : _sort_scratch)
    if (entry.particle < 0) render_objs[objects++] = entry.obj;
  if (check_unchanged_frames) {
    _report_objs.clear();
    for (NObj* obj : render_objs) _report_objs.push_back(obj->weak_from_this());
  }
}

namespace {

CoreMath::Vector3 ProjectedPoint(const glm::vec4& q) {
  const float w = (q.w == 0.0f || !std::isfinite(q.w)) ? 1.0f : q.w;
  return {q.x / w, q.y / w, q.z / w};
}

}  // namespace

// The keys a particle object had: its world centre (x, y, layer) and the lower edge of its box.
void CRenderMgr::AddParticleEntries(NParticleMaker& maker, const CoreMath::Vector3& camera_centre,
                                    bool sort_by_camera_z, std::vector<RenderSortEntry>& out) {
  if (!maker.PrepareParticleDraw()) return;
  const CoreMath::Vector3 bounds = maker.ParticleBounds();
  const glm::vec4 centre_point(bounds.x * 0.5f, bounds.y * 0.5f, bounds.z * 0.5f, 1.0f);
  const glm::vec4 edge_point(0, bounds.y, 0, 1);
  std::optional<CoreMath::Vector3> filter_point;
  if (_collected_filter_obj && !_collected_filter_includes_z &&
      _collected_filter_obj->GetAbstractState().HasComponent<CTransform>())
    filter_point = obj_sort_point_xyr(_collected_filter_obj->GetAbstractState());
  const std::vector<ParticleValues>& particles = maker.GetParticles();
  for (size_t i = 0; i < particles.size(); ++i) {
    const ParticleValues& particle = particles[i];
    if (!particle.running) continue;
    const glm::mat4& world = maker.PreparedParticleWorld(i);
    const CoreMath::Vector3 centre = ProjectedPoint(world * centre_point);
    const CoreMath::Vector3 p{centre.x, centre.y, CTransform::get_z_to_layer_multiplier() * centre.z};
    if (filter_point && particle.camera_relationship != CameraRelationship::on_camera) {
      const auto dx = static_cast<double>(p.x) - static_cast<double>(filter_point->x);
      const auto dy = static_cast<double>(p.y) - static_cast<double>(filter_point->y);
      if (!(dy * dy + dx * dx <= static_cast<double>(_collected_filter_distance_squared))) continue;
    }
    RenderSortEntry entry{kAfterEverything, 0, &maker, static_cast<int32_t>(i), p.z};
    entry.key = KeyOf(p, camera_centre, sort_by_camera_z);
    const glm::vec4 edge = world * edge_point;
    entry.lower_edge_y = OrderedY(edge.y / edge.w);
    out.push_back(entry);
  }
}

void CRenderMgr::CheckEntryLayer(NObj& obj, bool& has_layer, float& layer) const {
  const CTransform* transform = obj.GetAbstractState().FindComponent<CTransform>();
  const float plain = transform ? transform->GetWorldCentreR() : 0.0f;
  const bool same = transform ? has_layer && (plain == layer || (std::isnan(plain) && std::isnan(layer))) : !has_layer;
  if (same) return;
  ReportFrameCheck(
      fmt::format("frame check: frame {} ({}): the main pass took the layer of '{}' from its sort key ({}), but read "
                  "again it is {}",
                  _render_calls, ScriptPosition(), NHelper::ws2s(obj.GetName()),
                  has_layer ? fmt::format("{}", layer) : "none", transform ? fmt::format("{}", plain) : "none"));
  has_layer = transform != nullptr;
  layer = plain;
}

void CRenderMgr::RenderMainPass(const SysVars::AutoShader& auto_shader) {
  // No layer of the range drawn yet: below every layer (layer 0 and those below it are layers like any other).
  float last_layer = std::numeric_limits<float>::lowest();
  bool in_range = false;
  const auto layer_min = static_cast<float>(auto_shader.layer_min);
  const auto layer_max = static_cast<float>(auto_shader.layer_max);
  // The draw order is not the order the objects lie in memory: each is asked for a few steps ahead.
  const size_t count = _sort_scratch.size();
  const auto entry_obj = [this](size_t i) -> NObj* {
    return _sort_scratch[i].particle < 0 ? _sort_scratch[i].obj : nullptr;
  };
  // A particle's values and matrix, asked for this many entries ahead: they lie in its maker's arrays, in the
  // order the particles came, not the draw order.
  constexpr size_t kParticleAhead = 8;
  for (size_t i = 0; i < count; ++i) {
    PrefetchObjectsAhead(entry_obj, i, count);
    if (i + kParticleAhead < count) {
      const RenderSortEntry& ahead = _sort_scratch[i + kParticleAhead];
      if (ahead.particle >= 0)
        static_cast<const NParticleMaker*>(ahead.obj)->PrefetchParticleDraw(static_cast<size_t>(ahead.particle));
    }
    const RenderSortEntry& entry = _sort_scratch[i];
    NObj* obj = entry.obj;
    if (!IsRunning(*obj)) continue;
    const bool particle = entry.particle >= 0;
    // An object's layer as its sort key took it (nothing changes an object between the sort and its draw).
    bool has_layer = particle || entry.has_layer;
    float layer = entry.layer;
    if (check_unchanged_frames && !particle) CheckEntryLayer(*obj, has_layer, layer);
    if (has_layer) {
      if (layer_min <= layer && layer <= layer_max) {
        last_layer = std::max(last_layer, layer);
        if (!in_range && auto_shader.shader) {
          CloseSpriteBatch();
          BindAutoShaderForRendering();
          in_range = true;
        }
      } else if (layer > layer_max && in_range) {
        CloseSpriteBatch();
        FinishAutoShaderForRendering(last_layer);
        in_range = false;
      }
    }
    // Consecutive sprites and particles may share draws (each draws nothing but its image), and a particle maker
    // (which draws nothing) does not part them; anything else, a kind derived from the sprite included, draws on its
    // own.
    if (particle) {
      OpenSpriteBatch();
      static_cast<NParticleMaker&>(*obj).DrawParticle(static_cast<size_t>(entry.particle));
      continue;
    }
    if (typeid(*obj) == typeid(NSprite) || typeid(*obj) == typeid(NParticle) || typeid(*obj) == typeid(NParticleMaker))
      OpenSpriteBatch();
    else
      CloseSpriteBatch();
    obj->DoRender();
  }
  CloseSpriteBatch();
  if (in_range) FinishAutoShaderForRendering(last_layer);
}

void CRenderMgr::BindAutoShaderForRendering() {
  if (!_frame_buffer_shader_auto && _frame_buffer) {
    // The first frame with an automatic shader since Init: its target, of the frame's size.
    const GL::Viewport viewport = _frame_buffer->viewport();
    auto texture = std::make_shared<GL::Texture2D>();
    texture->setStorage(1, GL::PixelFormat::RGBA8, viewport.size).setWrappingClampToEdge();
    auto target = std::make_shared<GL::Framebuffer>(viewport);
    target->attachColourTexture(*texture, 0);
    if (!check_framebuffer_status(*target)) {
      TECORE_REPORT_FAILED("check_framebuffer_status(*frame_buffer)");
      return;
    }
    _rendertex_shader_auto = std::move(texture);
    _frame_buffer_shader_auto = std::move(target);
  }
  if (!_frame_buffer_shader_auto) {
    TECORE_CHECK(_frame_buffer_shader_auto);
    return;
  }
  FlushSpriteBatch();
  _frame_buffer_shader_auto->clearColour({1, 1, 1, 0});
  _frame_buffer_shader_auto->bind();
  _drawing_auto_range = true;
}

void CRenderMgr::FinishAutoShaderForRendering(float last_rendered_layer) {
  _drawing_auto_range = false;
  BindForRendering();
  if (last_rendered_layer == std::numeric_limits<float>::lowest()) {
    TECORE_CHECK(last_rendered_layer != std::numeric_limits<float>::lowest());
    return;
  }
  const SysVars::AutoShader auto_shader_info =
      CoreHelper::SysVars_Exists() ? CoreHelper::SysVars().shader_auto_applied.ValueAtLine() : SysVars::AutoShader{};
  if (!(_rendertex_shader_auto && auto_shader_info.shader)) {
    TECORE_CHECK(_rendertex_shader_auto && auto_shader_info.shader);
    return;
  }
  // The effect was aged by the update pass; its values go into its program here, so every drawing of the frame
  // signs and shows them.
  auto_shader_info.shader->UpdateShaderVars();
  if (_fullscreen_quad)
    _fullscreen_quad->DrawLayer(*_rendertex_shader_auto, last_rendered_layer, auto_shader_info.shader->GetImpl());
}

namespace {
// How near a whole number of pixels an edge of the presented frame must be to be taken as one: its pixels are then
// those whose centres lie within it, half a pixel away at least.
constexpr float kWholePixel = 1e-3f;
}  // namespace

CRenderMgr::BufferImpl::BufferImpl(int width, int height) : _size(width, height) {
  const auto w = static_cast<float>(width);
  const auto h = static_cast<float>(height);
  const std::vector<float> vertices{
      0, 0, 0, 0, 1,  //
      w, 0, 0, 1, 1,  //
      w, h, 0, 1, 0,  //
      0, 0, 0, 0, 1,  //
      w, h, 0, 1, 0,  //
      0, h, 0, 0, 0,  //
  };
  _mesh = GL::MakeMesh(GL::Mesh::Primitive::triangles, vertices, 5, {{0, 3, 0}, {1, 2, 3 * sizeof(float)}});
}

CRenderMgr::BufferImpl::~BufferImpl() = default;

FlatShader& CRenderMgr::BufferImpl::FlatProgram() {
  if (!_flat_shader) _flat_shader = std::make_shared<FlatShader>(true);
  return *_flat_shader;
}

glm::mat4 CRenderMgr::BufferImpl::LetterBoxMatrix(const glm::ivec2& viewport_size, const glm::ivec2& render_size,
                                                  float* scale, glm::ivec2* offset) {
  const auto vw = static_cast<float>(viewport_size.x);
  const auto vh = static_cast<float>(viewport_size.y);
  const glm::mat4 view = glm::inverse(GL::LookAtPlacement({vw / 2, vh / 2, 1}, {vw / 2, vh / 2, -1000}, {0, 1, 0}));
  const glm::mat4 projection = GL::OrthographicProjection({vw, -vh}, 0.0f, 1000.0f);

  const auto gw = static_cast<float>(render_size.x);
  const auto gh = static_cast<float>(render_size.y);
  const float sx = vw / gw;
  const float sy = vh / gh;
  const float s = std::min(sx, sy);
  int offset_x = 0;
  int offset_y = 0;
  if (sx > sy)
    offset_x = static_cast<int>((vw - gw * s) * 0.5f);
  else
    offset_y = static_cast<int>((vh - gh * s) * 0.5f);
  if (scale) *scale = s;
  if (offset) *offset = {offset_x, offset_y};
  const glm::mat4 translation =
      glm::translate(glm::mat4(1.0f), glm::vec3(static_cast<float>(offset_x), static_cast<float>(offset_y), 0));
  return projection * view * translation * glm::scale(glm::mat4(1.0f), glm::vec3(s, s, 1));
}

void CRenderMgr::BufferImpl::DrawToWindow(const CoreMath::Colour& colour, CSquareColouredImpl& square,
                                          GL::Texture2D& texture, bool texture_holds_colour, GL::Framebuffer& window,
                                          NShader_SpriteImpl* program) {
  TECORE_CHECK_RENDERER_STATUS_TESTMODE(__FILE__, __LINE__);
  const GL::Viewport viewport = window.viewport();
  if (viewport.size.x <= 0 || viewport.size.y <= 0) return;
  // The application resolution; the quad's own size while none is set (no division by zero).
  glm::ivec2 render_size{CoreHelper::CoreVars().viewport_size.x, CoreHelper::CoreVars().viewport_size.y};
  if (render_size.x <= 0 || render_size.y <= 0) render_size = texture.size();
  if (render_size.x <= 0 || render_size.y <= 0) return;

  float s = 1.0f;
  glm::ivec2 offset{0, 0};
  const glm::mat4 m = LetterBoxMatrix(viewport.size, render_size, &s, &offset);
  // The frame's filter follows the image quality at every present; an unscaled frame is never filtered.
  texture.setSmooth(s != 1.0f && SmoothImageQuality());

  // Under alpha blending a fully transparent colour leaves every pixel as it is: a square of it changes none, nor
  // does a texture that holds nothing else (unless a post shader makes something of it). A texture that holds an
  // opaque colour throughout hides the square under it, where it covers the square's whole area.
  const bool transparent = colour.a <= CoreMath::Colour::ValZero;
  const bool plain_texture = texture_holds_colour && !program;
  if (plain_texture && transparent) return;
  const bool hides_square = plain_texture && colour.a >= CoreMath::Colour::ValOne && render_size == _size;
  // Such a texture puts its colour on every pixel it covers. Where its edges fall on pixel edges, those are the
  // pixels of a rectangle, cleared to that colour without a program.
  const glm::vec2 extent = glm::vec2(render_size) * s;
  const glm::vec2 whole = glm::round(extent);
  if (hides_square && std::abs(extent.x - whole.x) < kWholePixel && std::abs(extent.y - whole.y) < kWholePixel) {
    const glm::ivec2 size(whole);
    // The letter box counts rows from the top; the window's pixels count from the bottom.
    const GL::Viewport area{viewport.offset + glm::ivec2(offset.x, viewport.size.y - offset.y - size.y), size};
    window.clearColourIn(area, glm::vec4(colour.r, colour.g, colour.b, colour.a) / 255.0f);
    return;
  }
  if (!transparent && !hides_square)
    square.Draw(m * glm::scale(glm::mat4(1.0f), glm::vec3(render_size.x, render_size.y, 1)), colour);

  if (program) {
    program->setColour(glm::vec4(1.0f));
    program->setTransformationProjectionMatrix(m);
    program->bindTexture(texture);
    _mesh->draw(*program);
  } else {
    FlatShader& flat = FlatProgram();
    flat.setColor(glm::vec4(1.0f)).setTransformationProjectionMatrix(m).bindTexture(texture);
    _mesh->draw(flat);
  }
  TECORE_CHECK_RENDERER_STATUS_TESTMODE(__FILE__, __LINE__);
}

void CRenderMgr::BufferImpl::DrawLayer(GL::Texture2D& texture, float last_rendered_layer, NShader_SpriteImpl* program) {
  TECORE_CHECK_RENDERER_STATUS_TESTMODE(__FILE__, __LINE__);
  const CoreVariables& vars = CoreHelper::CoreVars();
  const auto gw = static_cast<float>(vars.viewport_size.x);
  const auto gh = static_cast<float>(vars.viewport_size.y);
  float camera_layer = 0;
  CameraMode mode;
  if (CoreHelper::CoreExists() && CoreHelper::VNStateCount() > 0 && CoreHelper::Entities().pCamera) {
    const sCamera& camera = CoreHelper::Entities().pCamera->GetState();
    camera_layer = camera.GetComponent<CTransform>().GetWorldCentreR();
    mode = camera._mode;
  }
  // At the last layer's depth, never nearer than the camera.
  const float depth = std::min(camera_layer, last_rendered_layer) - camera_layer;
  CTransform placement;
  placement.setQorPositionXYR({-gw / 2, -gh / 2, depth});
  const glm::mat4 mvp = GL::OrthographicProjection({gw, -gh}, -mode._near, -mode._far) * placement.GetTransformWorld();
  if (program) {
    program->setColour(glm::vec4(1.0f));
    program->setTransformationProjectionMatrix(mvp);
    program->bindTexture(texture);
    _mesh->draw(*program);
  } else {
    FlatShader& flat = FlatProgram();
    flat.setColor(glm::vec4(1.0f)).setTransformationProjectionMatrix(mvp).bindTexture(texture);
    _mesh->draw(flat);
  }
  TECORE_CHECK_RENDERER_STATUS_TESTMODE(__FILE__, __LINE__);
}

}  // namespace qor
