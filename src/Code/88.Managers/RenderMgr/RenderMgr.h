// CRenderMgr: the off-screen render target every frame is drawn into, the frame pass, the letter-boxed
// presentation in the window (through at most one post shader), the blend-state cache and the depth-test switch.
// Created by CoreMgr::InitManagers; the host calls Init with the application resolution.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <glm/fwd.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "00.Core/VNState/SysVars.h"
#include "88.Managers/RenderMgr/BlendMode.h"
#include "88.Managers/RenderMgr/TileRowOrder.h"
#include "90.Utility/Math/Vector.h"
#include "90.Utility/Singleton/Singleton.h"
#include "Common.h"

namespace pugi {
class xml_node;
}

namespace qor {

namespace DecodeBudget {
class Charge;
}  // namespace DecodeBudget
namespace GL {
class Fence;
class Framebuffer;
class Mesh;
class Renderbuffer;
struct RenderTarget;
class Texture2D;
}  // namespace GL
class CFrameCheck;
class CShaderCtrl;
class CShaderMgr;
class CSpriteBatch;
class CSquareColouredImpl;
class NObj;
class NParticleMaker;
class NShader;
class NState_Abstract;
class Texture;

// The point an object is ordered by: the world centre of its bounds as (x, y, layer r), or its current tile's
// world position (x, y) with that r for a tile object. The state must hold a CTransform.
CoreMath::Vector3 obj_sort_point_xyr(const NState_Abstract& state);
// The same point with world z (r x 100).
CoreMath::Vector3 obj_sort_point_xyz(const NState_Abstract& state);

// The draw order of the entity pass: ascending layer, or ascending squared distance from the camera centre (in x,
// y and layer units); equal keys put the object whose lower edge is higher on screen first. Objects without a
// CTransform and keys that are not numbers go after everything, so the order is a strict weak ordering.
struct RenderOrderLess {
  CoreMath::Vector3 camera_centre{0, 0, 0};
  bool sort_by_camera_z = false;
  bool operator()(NObj* a, NObj* b) const;
};

// The editor's debug displays, each off at start; the player never draws them.
struct RenderDebugOptions {
  bool wireframe = false;      // every drawn object's box outlined
  bool colliders = false;      // the colliders outlined
  bool axes_and_grid = false;  // the debug axes and grid of 3D scenes
};

class CRenderMgr : public CoreUtility::Singleton<CRenderMgr> {
 public:
  // The full-screen quad of the render size, presenting the off-screen frame.
  class BufferImpl;
  // The switches and colours a frame is drawn with, as the current script line has them.
  struct FrameSettings;
  // The debug outline meshes and their line program.
  class CWireBufferImpl;

  // Applies BlendAlpha; makes no GL object.
  CRenderMgr();
  virtual ~CRenderMgr();
  CRenderMgr(const CRenderMgr&) = delete;
  CRenderMgr& operator=(const CRenderMgr&) = delete;

  // Builds the render targets for width x height (the application resolution); false, with everything held
  // before kept, when a target is incomplete.
  bool Init(int width, int height);
  // The update pass of a drawn frame, before Render: every object the frame will draw (the mouse cursor too)
  // takes its frame step (NObj::Update_Render), a distance filter whose object is gone is switched off, the
  // automatic shader ages when the frame sends a layer through it, and large pictures go up one band further
  // (those of visible objects are asked for first); so the frame's drawings (signed, drawn, checked) all read one
  // state. Tile walkers newly drawn out of their rows are reported here, once.
  void UpdateFrameObjects();
  // The frame pass; returns whether the scene was drawn (`allow_render`). Draws only: it changes no object.
  bool Render();
  // While on, a frame whose GL calls are those of the frame before (the draw signature) is not drawn again:
  // the scene and the present first run with rasterisation off, so every object's draw still runs; when the calls
  // repeat, nothing is presented and the window keeps the last frame, otherwise the frame is drawn at once. The
  // player turns it on; the check program's frames are all drawn unless a check turns it on.
  static inline bool skip_unchanged_frames = false;
  // The checking mode (CFrameCheck::kEnvironmentVariable): every frame the rule above would leave undrawn is drawn
  // anyway, into targets of its own while frames are skipped, and compared pixel for pixel with the last
  // presented frame; a difference is reported through `report_frame_difference`, naming the frame and the
  // objects drawn where it lies.
  static inline bool check_unchanged_frames = false;
  // A frame whose size is the window's, presented through no post shader, whose picture is opaque throughout (the
  // clear colour opaque and every draw under a blend mode that keeps the alpha whole), shows its own pixels in the
  // window: it is copied there one for one, in place of the drawing of the clear colour and the frame over the
  // window's clear colour. Off, every frame is presented plainly. The checking mode presents each copied frame
  // plainly as well and compares the two.
  static inline bool present_by_copy = true;
  // Receives each difference the checking mode finds; an error log line when unset.
  static inline std::function<void(const std::string&)> report_frame_difference;
  // Hands a difference the checking mode found to `report_frame_difference`, or logs it as an error.
  static void ReportFrameCheck(const std::string& report);
  // Frames drawn in full after the window's picture may have been lost (exposed, resized, shown again, a swap
  // refused): the platform may hand out back buffers of a new size or an age of up to three frames lazily, so one
  // frame may not reach every buffer the window shows.
  static constexpr int kFramesAfterWindowChange = 3;
  // The next `frames` frames that draw the window are drawn and presented whatever their calls (the window was
  // exposed, resized or shown again, a screenshot). A frame that leaves the window alone does not count.
  void RequestFullFrame(int frames = 1) { _full_frames_requested = std::max(_full_frames_requested, frames); }
  // Whether the last Render drew a frame into the window's back buffer, to be swapped in. A frame that did not
  // draw the window (an unchanged one, a save's screenshot) must not be swapped in.
  bool FramePresented() const { return _frame_presented; }
  // Whether the last frame that drew the window copied the frame into it (present_by_copy).
  bool FramePresentedByCopy() const { return _presented_by_copy; }
  // Frames that are to be drawn in full whatever they show (after a window change, a forced frame).
  bool FullFramesPending() const { return _full_frames_requested > 0; }
  // Whether the off-screen target holds exactly what a save's screenshot would draw now: the scene, signed
  // without drawing a pixel, is the one last drawn into the target, and none of its objects (nor the mouse cursor)
  // is one the screenshot leaves out. The window and the target stay as they are; the next frame is drawn in full.
  bool TargetHoldsScreenshot();
  // Signs the scene as the next frame would, drawing no pixel: the entity pass's objects and order are that
  // frame's (after a screenshot's pass, which leaves objects out).
  void SignScene();
  // The entity pass: the scene's objects into the off-screen target, sky box first, in draw order, a layer range
  // through the automatic shader, then collider outlines and the mouse cursor.
  void RenderEntities();
  // A particle maker met by the collection, and where in `out` its particles stand in tree order (before the
  // object at that index).
  struct ParticleMakerAt {
    size_t position;
    NParticleMaker* maker;
  };
  // The objects the entity pass draws, in tree order: those of the scene's root under the render distance filter
  // (whose object is looked up by the filter's name); with `makers`, the particle makers among them too. Reads
  // only.
  void CollectFrameObjs(std::vector<NObj*>& out, std::vector<ParticleMakerAt>* makers = nullptr);
  // Adds the drawable, running objects of the node's tree to `out`, depth first; with a filter object, objects
  // farther from it than the filter's distance are left out (their children are still visited). Drawable particle
  // makers go to `makers` as well when it is given (their particles are ordered with the objects).
  static void CollectRenderObjs(NObj* node, const SysVars::DistanceFilterObj& filter, NObj* filter_obj,
                                std::vector<NObj*>& out, std::vector<ParticleMakerAt>* makers = nullptr);
  // The places of the objects in the entity pass's draw order among themselves, 0 for the one drawn first: by
  // layer (or distance from the camera), lower edge, then the scene tree's order, as the pass draws them now. An
  // object given twice has one place; those outside the scene tree come first, in the order given. Reads only.
  static std::vector<size_t> DrawPlacesOf(const std::vector<NObj*>& objs);
  // The objects of the last entity pass in draw order (not owned; valid until objects are destroyed).
  const std::vector<NObj*>& GetRenderObjs() const { return render_objs; }

  // The layer range of the automatic shader: drawn into the second target, then onto the frame in one picture.
  void BindAutoShaderForRendering();
  void FinishAutoShaderForRendering(float last_rendered_layer);

  // Debug outlines; colours 0 to 255 per channel. The box of the matrix while the wireframe display is on (or
  // when forced); colliders in magenta while the collider display is on, the box with depth testing off.
  void RenderWireframe(const glm::mat4& matrix, const glm::vec4& colour, bool force = false);
  void RenderColliderRect(const glm::mat4& matrix);
  void RenderColliderSphere(const glm::mat4& matrix);
  // The outline meshes, made on first use.
  CWireBufferImpl& WireBuffer();
  // The debug displays the editor (or a check) turned on.
  RenderDebugOptions& DebugOptions() { return _debug_options; }
  // Whether the display is drawn now: a render manager exists, the display is on, and this is not the player.
  static bool ShowsDebug(bool RenderDebugOptions::*display);

  // The full-screen effect the frame is presented through, in place of any held before (one at a time); the
  // callback runs when it finishes. A null shader is an error: false.
  bool AddPostShader(const std::shared_ptr<NShader>& shader, std::function<void()> on_finish);
  bool HasPostShaders() const;
  // Advances the post shader by the frame time; true while one is set.
  bool UpdatePostShaders();
  void ClearPostShaders();
  // The save element "CRenderMgr", written only while a post shader runs (a screen-wide wipe): that shader with
  // the time it has run. A save made without one has no such element.
  void SaveToData(pugi::xml_node parent) const;
  // The post shader of the save's "CRenderMgr" element, built but not set: null when the save has none; none
  // (logged) when the element holds one that cannot be rebuilt (a damaged save).
  static std::optional<std::shared_ptr<NShader>> PostShaderFromData(pugi::xml_node parent);

  // Blending is on after every call; the GL blend state changes only when the mode differs from the last, and
  // sprites waiting in the sprite batch are drawn before it does.
  static void SetBlendMode(const BlendMode& mode);
  // SetBlendMode for this manager's context, against the mode it last applied there.
  void ApplyBlendMode(const BlendMode& mode);
  // The mode blending is on with now; none before the first.
  std::optional<BlendMode> GetAppliedBlendMode() const {
    return _blend_mode_applied ? std::optional<BlendMode>(_applied_blend_mode) : std::nullopt;
  }
  // Off whenever `use_depth_test` is false at the current line; otherwise as asked. Waiting sprites are drawn
  // before the switch changes.
  void SetDepthTest(bool enable);
  void ForceEnableDepthTest();
  // The one draw a new object makes when a command makes it, with the depth test the entity pass draws it with:
  // the driver then prepares for that draw what the frames and a save's picture draw it with, instead of in the
  // first of them. The depth test is put back as it was. Without a render manager the object just draws.
  static void DrawNewObjectOnce(NObj& obj);
  // Binds the off-screen target for drawing, after drawing the waiting sprites where they were meant to go.
  void BindForRendering();
  // The same for the target the entity pass draws into now: the automatic shader's target while the pass is inside
  // its layer range, else the off-screen target. A draw that went through targets of its own binds it again.
  void BindPassTarget();

  // Plain sprite draws collected into instanced draws (made at first use). The batch is open only while the
  // entity pass draws a run of objects that draw nothing but their sprite; outside a run every sprite is drawn
  // at once. Whatever changes the target or the GL state they draw under draws the waiting sprites first.
  CSpriteBatch& GetSpriteBatch();
  bool IsSpriteBatchOpen() const { return _sprite_batch_open; }
  void OpenSpriteBatch() { _sprite_batch_open = true; }
  // Draws the waiting sprites, closes the run and applies the default blend mode again.
  void CloseSpriteBatch();
  // Draws the waiting sprites; the run stays as it is.
  void FlushSpriteBatch();

  // The off-screen target when it is the one bound for drawing; else null. A stencil of its depth buffer is the
  // sprite batch's alone.
  GL::Framebuffer* BoundFrameTarget();
  // Gives the off-screen target's depth buffer a stencil, or takes it away (its depth and stencil are undefined until
  // the next clear). The frame pass does it on its own (FitFrameStencil); the checks of drawing call it too.
  void SetFrameStencil(bool stencil);

  // The window's framebuffer; its viewport is the window's drawable area.
  GL::Framebuffer& GetDefaultFramebuffer();
  // What the last Render left in the off-screen target, as a texture of its pixels (rows bottom first).
  std::shared_ptr<Texture> GetScreenshot();
  // True when the framebuffer is complete for reading and drawing; the status of each failure is printed.
  bool check_framebuffer_status(const GL::Framebuffer& framebuffer);

  const BlendMode& GetDefaultBlendMode() const { return _default_blend_mode; }
  // The off-screen target and its colour texture; null before a successful Init.
  const std::shared_ptr<GL::Framebuffer>& GetFrameBuffer() const { return _frame_buffer; }
  // The off-screen target with its attachments, as it is now.
  GL::RenderTarget GetFrameTarget() const;
  // The same, handed over for a read made later (a save's picture): nothing draws into it again. The renderer takes
  // a new target in its place, which the next frame draws whole (with drawing off it starts as a copy, as that
  // frame presents the target as it stands). Empty when no new target can be made.
  GL::RenderTarget LendFrameTarget();
  // The target the last screenshot pass (a Render in the screenshot state that drew the scene) drew into, handed
  // over; empty when there is none. The off-screen target is left as it was by that pass: it keeps the frame on
  // screen.
  GL::RenderTarget TakeScreenshotTarget();
  // Whether the last screenshot pass drew into the off-screen target itself: no spare target was left (a new one
  // takes milliseconds to make on the software rasteriser), and the scene signed for it showed nothing a screenshot
  // leaves out, so the target then holds that very scene. Its picture is read from there at once; the next frame is
  // drawn whole.
  bool ScreenshotInFrameTarget() const { return _screenshot_in_frame_target; }
  // The target the last screenshot pass drew into, while a save's picture still holds it and no Render came since,
  // when the screenshot's pass would draw just what it holds now (signed as that pass, drawing nothing): the save
  // lines of one turn, back to back, take their pictures from one target rather than each drawing into a target made
  // in its line. Each picture holds it; empty when there is none or the scene differs.
  GL::RenderTarget HeldScreenshotOfScene();
  // Whether a spare target is left, so that a target taken or lent now is not made in the taking.
  bool HasSpareTarget() const { return !_spare_targets.empty(); }
  // Takes back a target handed over before, once its reader is done with it, to be drawn into again (not while
  // another reader still holds it): up to kSpareTargets are kept, of the frame's size. Saves back to back hold two
  // pictures while a third target is made ahead for the next one: all three are kept. A target let go is freed by the
  // driver at its next change of framebuffer, which is the next save's picture pass (1-2 ms of unmapping on the
  // software rasteriser).
  void KeepSpareTarget(GL::RenderTarget target);
  // Lets every spare target go, for room in the decoded-media total that something else needs (a save's picture
  // the first); the next one is made ahead once a target is taken again and it fits.
  void GiveUpSpareTargets();
  static constexpr size_t kSpareTargets = 3;
  // Between frames (the core calls it once the buffers are swapped, after an unchanged frame, and when no frame is
  // due, once the first frame is drawn): a spare target is made ahead when none is left since the last one was taken
  // (or none was made yet at this render size) and it fits in the decoded-media total, so that a save's picture, the
  // first and one right after another, does not wait for a new target to be made (several milliseconds on the
  // software rasteriser). A start's first frame does not wait for it.
  void MakeSpareTargetAhead();
  // After a frame: whatever draws before the next one (a new object's first draw) draws into the off-screen frame,
  // in the state the frame's own draws have, so the driver prepares nothing for it that the frames and the
  // screenshots do not need too (on the software rasteriser, code compiled for each kind of depth buffer). The next
  // frame draws that target whole. While drawing is off the frames present the target as it stands, so the window is
  // bound then.
  void BindTargetBetweenFrames();
  // A text box was made: the programs that draw text are made and prepared between the frames that follow, one after
  // each frame, so that the first draw of its letters (a save's picture among them) makes and prepares nothing. Each
  // draws a triangle of no area into the frame's target, for which the driver prepares what its draws there need
  // (the software rasteriser compiles code for them). After a frame, with the frame's target bound.
  void WantTextPrograms() { _text_programs_wanted = true; }
  void PrepareTextProgramBetweenFrames();
  // Once, after the first frame presented (also while a script reads on, as a save may come then): reads a pixel
  // of a target of its own that nothing draws into, so the driver prepares its pixel reads (the software rasteriser
  // compiles code for them) then, not in the first save that must read its picture at once. It waits for no drawing.
  void PreparePictureReadOnce();
  bool PictureReadPrepared() const { return _picture_read_prepared; }
  // At once, what the first draw of a box without a mask makes, when it is not prepared yet (the plain program and
  // that of the pages' pictures): a text box made in a tick is drawn by a save in that tick before any step between
  // frames comes, and would make and compile them in the save's line. With the frame's target bound (after a frame);
  // otherwise they wait for the steps between frames.
  void PrepareFirstTextPrograms();
  // How many targets of the frame's size were made (not taken from the spares): frames lent, pictures, spares.
  uint32_t TargetsMade() const { return _targets_made; }
  // A fence after the next presented frame, asked for by a read that must not wait for frames the GPU is still
  // drawing. The core calls FenceFrame just before the buffers are swapped; it sets one only when asked.
  void AskFrameFence() { _frame_fence_asked = true; }
  void FenceFrame();
  // How many frames were fenced, and whether the GPU has drawn the last of them (no wait, nothing sent on).
  uint64_t FramesFenced() const { return _frames_fenced; }
  bool LastFencedFrameDrawn();
  const std::shared_ptr<GL::Texture2D>& GetRenderTexture() const { return _rendertex; }

  // How often the core's frame steps reached Render and UpdatePostShaders (read by the frame-loop checks).
  uint32_t RenderCalls() const { return _render_calls; }
  uint32_t PostShaderUpdates() const { return _post_shader_updates; }
  // How many frames were drawn (rasterised and presented); RenderCalls less these were unchanged frames.
  uint32_t FramesDrawn() const { return _frames_drawn; }

 protected:
  // Between frames, after work that binds a framebuffer of its own: binds the frame's target again when it was
  // bound before, otherwise the window.
  void BindAsBefore(bool target_bound);
  // One object of the pass with its order key, for the sort.
  // A particle of a maker's array is an entry of its own: `obj` is the maker, `particle` its index there (-1 for
  // an object) and `layer` its world layer value.
  struct RenderSortEntry {
    double key;
    float lower_edge_y;
    NObj* obj;
    int32_t particle = -1;
    float layer = 0;
    // The entry's place before the sort, which breaks ties between equal keys.
    uint32_t tree_order = 0;
    // An object's `layer` is its world layer value, taken with its key (false: it has no transform).
    bool has_layer = false;
  };
  // Orders the collected objects and the particles of the collected makers' arrays; render_objs keeps the objects
  // in that order.
  void SortRenderObjs(const CoreMath::Vector3& camera_centre, bool sort_by_camera_z);
  // The draw order: by key, then the lower edge, then the tree order (no two entries are equal in it).
  static bool DrawsBefore(const RenderSortEntry& a, const RenderSortEntry& b);
  // How the pass found its draw order: the last frame's as it stood, the last frame's mended where a few entries
  // moved, or none (the entries as they were, to be sorted).
  enum class LastOrder { kept, mended, none };
  // Puts the entries in the last frame's order, mended by moving the entries that left their places when they are
  // few.
  LastOrder TakeLastDrawOrder();
  // Puts entries that stand nearly in the draw order in it by moving each out-of-place entry back; false (the
  // entries left in some order) when that would take more than `most_moves` moves.
  static bool MendDrawOrder(std::vector<RenderSortEntry>& entries, size_t most_moves);
  // The checking mode sorts the entries as they came and reports (and draws) another order than the last frame's.
  void CheckLastDrawOrder(LastOrder taken);
  // The sort entries of the maker's running particles, those the distance filter leaves out excepted, added to
  // `out`.
  void AddParticleEntries(NParticleMaker& maker, const CoreMath::Vector3& camera_centre, bool sort_by_camera_z,
                          std::vector<RenderSortEntry>& out);
  // The distance filter is switched off when its name finds no object (update pass).
  void RefreshRenderFilter();
  // Ages the automatic shader by the frame time when the frame sends a layer through it (update pass).
  void AdvanceAutoShader();
  // Whether the frame's objects (collected by UpdateFrameObjects) put something in the automatic shader's range.
  bool FrameDrawsLayerRange(const SysVars::AutoShader& auto_shader);
  // Whether the frame, drawn into the off-screen target, is presented in `window` by a copy (present_by_copy).
  bool PresentsByCopy(const GL::Framebuffer& window, bool post_shader, bool frame_is_clear) const;
  // Whether a draw under the mode leaves an opaque pixel opaque.
  static bool KeepsAlphaWhole(const BlendMode& mode);
  // The checking mode presents the frame just copied into the window plainly, into a target of its own, and reports
  // where the two differ.
  void CheckCopiedPresent(const FrameSettings& settings);
  // Draws (or with `probe` only signs) the scene and its presentation; true when the window was drawn.
  bool DrawFrame(const FrameSettings& settings, bool probe);
  // The screenshot's pass (the scene without the objects a screenshot leaves out) into a new target of its own,
  // kept for TakeScreenshotTarget; or into the off-screen target, as ScreenshotInFrameTarget says.
  void DrawScreenshotPass(const FrameSettings& settings);
  // A target of the off-screen target's size and depth format: a spare one, else a new one; empty (logged) when it
  // is incomplete.
  GL::RenderTarget MakeFrameTarget();
  // Clears the off-screen target and runs the entity pass into it; keeps the signature up to its end.
  void DrawScene(const CoreMath::Colour& clear);
  // Signs the scene as a frame would, drawing nothing, and compares it with the scene the target holds.
  bool SceneMatchesTarget();
  // The checking mode's draw of a frame left undrawn, and the report of a difference from the kept frame.
  CFrameCheck& FrameCheck();
  void CheckUnchangedFrame(const FrameSettings& settings);
  void CheckShortcutFrame(const FrameSettings& settings);
  void CheckTextPictureFrame(const FrameSettings& settings);
  // Draws the frame into the frame check's own targets; false when there is nothing to compare it with.
  bool DrawIntoScratch(const FrameSettings& settings);
  // Reports where the frame drawn into `frame` and `window` differs from the kept copy; `what` says how the frame on
  // screen came to be ("... from the frame on screen").
  void ReportFrameDifference(const GL::Framebuffer& frame, const GL::Framebuffer& window, const char* what);
  // Draws the collected objects in order, sending the automatic shader's layer range through its target.
  void RenderMainPass(const SysVars::AutoShader& auto_shader);
  // The checking mode reads the object's layer plainly, reports another value than the entry's and gives it.
  void CheckEntryLayer(NObj& obj, bool& has_layer, float& layer) const;

  std::shared_ptr<GL::Framebuffer> _frame_buffer;
  std::shared_ptr<GL::Texture2D> _rendertex;
  std::shared_ptr<GL::Renderbuffer> _depth_buffer;
  // The target the last screenshot pass drew into, until it is taken.
  std::unique_ptr<GL::RenderTarget> _screenshot_target;
  bool _screenshot_in_frame_target = false;
  // The last screenshot pass's own target (not kept alive from here), the signature of its scene and the Render
  // that drew it, for HeldScreenshotOfScene.
  struct HeldScreenshot {
    std::weak_ptr<GL::Texture2D> colour;
    std::weak_ptr<GL::Renderbuffer> depth;
    std::weak_ptr<GL::Framebuffer> framebuffer;
    uint64_t signature = 0;
    uint32_t render_call = 0;
  };
  HeldScreenshot _held_screenshot;
  // Whether the scene TargetHoldsScreenshot signed last showed only what a screenshot shows (every object and
  // particle in it, no cursor drawn); taken by the screenshot pass that follows, and forgotten by a frame.
  bool _signed_scene_all_in_screenshot = false;
  // Targets to draw a screenshot or the frame into, with their bytes counted in the decoded-media total; whether
  // the one made ahead was made for this render size.
  // The spares' bytes are room the total may have back: they are given up for anything it would refuse.
  std::vector<GL::RenderTarget> _spare_targets;
  std::unique_ptr<DecodeBudget::Charge> _spare_charge;
  bool _keeping_spare = false;
  uint64_t _spares_givable = 0;
  // Counts the spares kept in the total, as givable room.
  void CountSpares();
  // Set while no spare is left since one was taken (and at a new render size): the next presented frame makes one.
  bool _spare_wanted = true;
  uint32_t _targets_made = 0;
  std::unique_ptr<GL::Fence> _frame_fence;
  bool _text_programs_wanted = false;
  bool _picture_read_prepared = false;
  // Of the shader manager that made them (one made again makes its programs again).
  const CShaderMgr* _text_programs_owner = nullptr;
  size_t _text_programs_prepared = 0;
  std::unique_ptr<GL::Mesh> _no_area_triangle;
  bool _frame_fence_asked = false;
  uint64_t _frames_fenced = 0;
  // A stencil beside the depth makes every depth test and clear of the frame dearer (the two share 8 bytes a pixel
  // on the software rasteriser): the frame's depth buffer has one from the frame after the sprite batch asked for it
  // (an opaque run it could draw last sprite first) until this many frames in a row did not ask.
  static constexpr int kStencilKeptFrames = 120;
  int _frames_without_stencil_ask = 0;
  // Before a frame is drawn (not a probe or a check's drawing): the stencil as the last frames asked for it.
  void FitFrameStencil();
  // Whether the scene drawn last (or signed) was opaque throughout, and whether the off-screen target's picture is
  // (every draw into it since its scene under a mode that keeps the alpha whole too).
  bool _scene_alpha_whole = false;
  bool _target_alpha_whole = false;
  // Whether the last frame presented was copied into the window.
  bool _presented_by_copy = false;
  std::shared_ptr<GL::Framebuffer> _frame_buffer_shader_auto;
  // The entity pass draws into _frame_buffer_shader_auto (inside the automatic shader's layer range).
  bool _drawing_auto_range = false;
  std::shared_ptr<GL::Texture2D> _rendertex_shader_auto;
  std::shared_ptr<BufferImpl> _fullscreen_quad;
  // The objects of the last entity pass in draw order (not owned).
  std::vector<NObj*> render_objs;
  // The checking mode's handles on the same objects, for a report made after they may be gone: a frame drawn with
  // drawing off shows the scene of the last pass, whose objects a later line may have destroyed.
  std::vector<std::weak_ptr<NObj>> _report_objs;
  BlendMode _default_blend_mode = BlendAlpha;
  // The blend mode last applied to this manager's context, and whether one was applied yet.
  BlendMode _applied_blend_mode = BlendAlpha;
  bool _blend_mode_applied = false;
  std::unique_ptr<CSquareColouredImpl> _square_coloured;
  // Where the frame is presented: the window's framebuffer (the check program may present elsewhere).
  std::shared_ptr<GL::Framebuffer> _window_framebuffer;
  std::unique_ptr<CWireBufferImpl> _wire_buffer;
  // Holds the post shader; made by Init, dropped by ClearPostShaders, made again by AddPostShader.
  std::shared_ptr<CShaderCtrl> _post_shader_ctrl;
  // The object the render distance filter measures from, kept in step with the filter's name.
  std::shared_ptr<NObj> _render_filter_obj;
  // Reused by every pass. The sort's entries are the main pass's draw list.
  std::vector<RenderSortEntry> _sort_scratch;
  // The last pass's order (the entries' places before its sort, in draw order), the entries put in that order, and
  // the checking mode's copy to sort.
  std::vector<uint32_t> _last_draw_order;
  std::vector<RenderSortEntry> _sort_reordered;
  std::vector<RenderSortEntry> _sort_check;
  // For the checks of the checking mode only: the last frame's order is taken without testing it.
  bool _take_last_draw_order_unchecked = false;
  // Passes that sorted their entries from the tree's order, the last frame's order not being near enough.
  uint32_t _draw_orders_sorted = 0;
  // The particle makers of the pass, and the distance filter it collected under.
  std::vector<ParticleMakerAt> _particle_makers;
  NObj* _collected_filter_obj = nullptr;
  int32_t _collected_filter_distance_squared = 0;
  bool _collected_filter_includes_z = false;
  // What the update pass of the frame collected: the objects, the particle makers and their particles.
  std::vector<NObj*> _frame_step_objs;
  std::vector<ParticleMakerAt> _frame_step_makers;
  std::vector<RenderSortEntry> _frame_step_particles;
  // What a collection without a distance filter depends on beyond the objects' per-line values: while it is the
  // one the update pass collected under, the entity passes of that frame's Render take that collection.
  struct CollectionKey {
    uint64_t changes = 0;
    bool gameplay = false;
    int32_t line = 0;
    const NObj* root = nullptr;
    bool screenshot = false;
    bool operator==(const CollectionKey&) const = default;
  };
  static CollectionKey CurrentCollectionKey();
  // The filter of the current line, its object looked up by name, noted for the particles' entries.
  const SysVars::DistanceFilterObj& TakeCollectionFilter();
  // Gives the entity pass the update pass's collection while its key holds; the checking mode collects again and
  // reports a difference (and draws what it collected).
  bool TakeFrameStepCollection();
  std::optional<CollectionKey> _frame_step_key;
  std::vector<NObj*> _check_objs;
  std::vector<ParticleMakerAt> _check_makers;
  CTileRowOrder _tile_row_order;
  std::unique_ptr<CSpriteBatch> _sprite_batch;
  bool _sprite_batch_open = false;
  // The draw signature of the last frame, and whether it equalled the one before (then the targets hold what the
  // same calls draw, and an unchanged frame need not be drawn).
  uint64_t _last_signature = 0;
  bool _frame_steady = false;
  int _full_frames_requested = 1;
  bool _frame_presented = false;
  std::unique_ptr<CFrameCheck> _frame_check;
  // The draw signature at the end of the last scene drawn or signed, and that of the scene the off-screen target
  // holds (none before one was drawn, or after a screenshot's).
  uint64_t _scene_signature = 0;
  std::optional<uint64_t> _target_signature;
  // Whether the last entity pass's mouse cursor made a draw call.
  bool _cursor_drawn = false;
  RenderDebugOptions _debug_options;
  uint32_t _render_calls = 0;
  uint32_t _post_shader_updates = 0;
  uint32_t _frames_drawn = 0;
};

// Depth testing off while an on-camera draw (one placed relative to the camera) runs, and on again after it where
// the game's setting allows: the picture, text, video and particle draws wrap their own draws in one. Does
// nothing for other draws or without a render manager.
class OnCameraDepthTestOff {
 public:
  explicit OnCameraDepthTestOff(bool on_camera) : _active(on_camera && CRenderMgr::Exists()) {
    if (_active) CRenderMgr::GetInstance().SetDepthTest(false);
  }
  ~OnCameraDepthTestOff() {
    if (_active) CRenderMgr::GetInstance().SetDepthTest(true);
  }
  OnCameraDepthTestOff(const OnCameraDepthTestOff&) = delete;
  OnCameraDepthTestOff& operator=(const OnCameraDepthTestOff&) = delete;

 private:
  bool _active;
};

}  // namespace qor
