// CRenderMgr: the off-screen render target every frame is drawn into, the frame pass, the letter-boxed
// presentation in the window (through at most one post shader), the blend-state cache and the depth-test switch.
// Created by CoreMgr::InitManagers; the host calls Init with the application resolution.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "88.Managers/RenderMgr/BlendMode.h"
#include "90.Utility/Singleton/Singleton.h"

namespace qor {

namespace GL {
class Framebuffer;
class Renderbuffer;
class Texture2D;
}  // namespace GL
class CSquareColouredImpl;
class NObj;
class Texture;

class CRenderMgr : public CoreUtility::Singleton<CRenderMgr> {
 public:
  // The full-screen quad of the render size, presenting the off-screen frame.
  class BufferImpl;

  // Applies BlendAlpha; makes no GL object.
  CRenderMgr();
  virtual ~CRenderMgr();
  CRenderMgr(const CRenderMgr&) = delete;
  CRenderMgr& operator=(const CRenderMgr&) = delete;

  // Builds the render targets for width x height (the application resolution); false, with everything held
  // before kept, when a target is incomplete.
  bool Init(int width, int height);
  // The frame pass; returns whether the scene was drawn (`allow_render`).
  bool Render();
  // The entity pass: the scene's objects into the off-screen target.
  void RenderEntities();

  bool HasPostShaders() const;
  // Advances the post shader by the frame time; true while one is set.
  bool UpdatePostShaders();
  void ClearPostShaders();

  // Blending is on after every call; the GL blend state changes only when the mode differs from the last.
  static void SetBlendMode(const BlendMode& mode);
  // Off whenever `use_depth_test` is false at the current line; otherwise as asked.
  void SetDepthTest(bool enable);
  void ForceEnableDepthTest();
  // Binds the off-screen target for drawing.
  void BindForRendering();

  // The window's framebuffer; its viewport is the window's drawable area.
  GL::Framebuffer& GetDefaultFramebuffer();
  // What the last Render left in the off-screen target, as a texture of its pixels (rows bottom first).
  std::shared_ptr<Texture> GetScreenshot();
  // True when the framebuffer is complete for reading and drawing; the status of each failure is printed.
  bool check_framebuffer_status(const GL::Framebuffer& framebuffer);

  const BlendMode& GetDefaultBlendMode() const { return _default_blend_mode; }
  // The off-screen target and its colour texture; null before a successful Init.
  const std::shared_ptr<GL::Framebuffer>& GetFrameBuffer() const { return _frame_buffer; }
  const std::shared_ptr<GL::Texture2D>& GetRenderTexture() const { return _rendertex; }

  // How often the core's frame steps reached Render and UpdatePostShaders (read by the frame-loop checks).
  uint32_t render_calls = 0;
  uint32_t post_shader_updates = 0;

 protected:
  std::shared_ptr<GL::Framebuffer> _frame_buffer;
  std::shared_ptr<GL::Texture2D> _rendertex;
  std::shared_ptr<GL::Renderbuffer> _depth_buffer;
  std::shared_ptr<GL::Framebuffer> _frame_buffer_shader_auto;
  std::shared_ptr<GL::Texture2D> _rendertex_shader_auto;
  std::shared_ptr<BufferImpl> _fullscreen_quad;
  // The objects of the last entity pass in draw order (not owned).
  std::vector<NObj*> render_objs;
  BlendMode _default_blend_mode = BlendAlpha;
  std::unique_ptr<CSquareColouredImpl> _square_coloured;
  // Where the frame is presented: the window's framebuffer (the check program may present elsewhere).
  std::shared_ptr<GL::Framebuffer> _window_framebuffer;
};

}  // namespace qor
