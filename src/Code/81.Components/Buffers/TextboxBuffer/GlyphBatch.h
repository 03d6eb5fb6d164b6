// CGlyphBatch: the vertices of one text box's glyph quads (every shadow, then every fill, in letter order; each
// quad cut to its glyph's ink) kept between frames in one vertex buffer (four corners a quad) and drawn from the
// fonts' atlas pages in as few draws as the pages allow, through a list of the quads that can touch the target
// (those wholly outside its clip are left out). Each frame the box hands it its shown letters; only the letters
// whose glyph, place, colour or alpha changed are written again, and only those reach the GPU. A large page that
// stays the same over frames, on whole pixels, is drawn once into pictures (one for the shadows, one for the fills)
// that later frames lay onto the target instead of its glyphs. Where letters' ink meets, a picture has layers, each
// holding one fragment a pixel (the first, the second, ...), laid down in turn; what a picture cannot hold is drawn
// over it as glyphs; so every pixel comes out as the glyphs give it. Held by the text box's render buffer; main
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/Math/Colour.h"
#include "90.Utility/Math/Vector.h"

namespace qor {

namespace GL {
class Buffer;
class Framebuffer;
class Mesh;
class Texture2D;
}  // namespace GL
class CMask;
class CPageCopy;
class Glyph;
class GlyphAtlas;
class NFace;
class NShader_GlyphBatchImpl;
class NShader_GlyphPictureImpl;
class CShaderMgr;

class CGlyphBatch {
 public:
  CGlyphBatch();
  ~CGlyphBatch();
  CGlyphBatch(const CGlyphBatch&) = delete;
  CGlyphBatch& operator=(const CGlyphBatch&) = delete;

  // Starts a frame of a text of `letters` glyph faces (the most that can be shown).
  void Begin(int letters);
  // Starts a frame that shows the letters added for the last one, as they were added (their faces are unchanged),
  // without a Begin and an Add for each; false, and nothing started, when the batch holds another text or must
  // write every quad again.
  bool KeepLetters(int letters);
  // The next shown letter, in order: its fill at the alpha factor (0 to 1) and, with `shadow`, its outlined glyph
  // moved by the shadow offset. Letters beyond the count given to Begin are dropped.
  void Add(NFace& face, float alpha_factor, bool shadow);
  // Draws the letters added since Begin with the box's projection x view x world matrix: every shadow, then every
  // fill, with alpha blending, cut by the box's mask. Nothing for no letter.
  void Draw(const CMask& mask, const glm::mat4& wvp);
  // The quads' outlines for the wireframe debug display.
  void DrawWireframes(const glm::mat4& wvp) const;

  // Quads cover only their glyphs' ink and the half texel around it that smooth filtering may still draw (the
  // default; pages sampled nearest off whole pixels keep whole quads), or their whole images (for checks and
  // benchmarks that compare the two; every quad is written again).
  void SetTightQuads(bool tight);

  // Draw calls issued by the last Draw, the quads they drew, and how many quads the frame wrote again (checks and
  // benchmarks).
  int GetLastDrawCalls() const { return _last_draw_calls; }
  int GetLastDrawnQuads() const { return _last_drawn_quads; }
  int GetLastRewrittenQuads() const { return _last_rewritten; }
  // The letters added since the last Begin.
  int GetLastAddedLetters() const { return _count; }
  // Whether the last Draw sampled the atlas pages' nearest texels (asked for, or the same pixels as smooth ones).
  bool LastDrawSampledNearest() const { return _last_nearest; }
  // Whether the last Draw laid the page's pictures onto the target (made in that draw or before), or copied the
  // page back, and how many quads the pictures hold (checks and benchmarks).
  bool LastDrawUsedPictures() const { return _last_used_pictures; }
  // Whether the last Draw copied back what the page left on the target when it drew before, and how many draws of
  // every batch did so since the start (checks and benchmarks; the frame check draws a frame so again glyph by
  // glyph, which leaves the count as it was).
  bool LastDrawCopiedBack() const { return _last_copied_back; }
  static uint64_t CopiesLaidBack() { return _copies_laid_back; }
  int GetPictureQuads() const { return _picture_quads; }
  // The target pixels the pictures are laid down over (checks and benchmarks).
  int64_t GetPicturePixels() const;

  // Off: pages are drawn glyph by glyph, whatever pictures or copies they have (the frame check draws a frame so, to
  // compare).
  static inline bool take_pictures = true;
  // Off: no copy of a page is taken, while those held are still laid back where they fit (the frame check's own
  // drawings into targets of their own belong to no frame, and would take the place of the frame's copies).
  static inline bool take_page_copies = true;
  // The draws that laid pictures onto a target or copied a page back since the last call, over every batch (the
  // frame check).
  static uint32_t TakePictureDraws() { return std::exchange(_picture_draws, 0); }
  // A page is drawn from pictures once it was drawn this many times in a row unchanged, holds this many quads that
  // can go into them, and laying the pictures down costs clearly less than drawing those quads.
  static constexpr int kSteadyDrawsBeforePictures = 2;
  static constexpr int kLeastPictureQuads = 256;
  // On: every page that can go into pictures does, however small, with every layer it can have (checks with small
  // pages).
  static inline bool pictures_for_every_page = false;
  // A layer of a pass's picture (0: shadows, 1: fills; layer 0 holds each pixel's first fragment); null when there
  // is none (checks).
  const GL::Texture2D* GetPictureTexture(int pass, size_t layer = 0) const;
  // The layers of a pass's picture (checks and benchmarks).
  size_t GetPictureLayers(int pass) const { return _pictures[pass].layers.size(); }
  // A pass's picture holds at most this many fragments at a pixel; quads that would put more there are drawn over it.
  static constexpr uint32_t kMostLayers = 4;

 private:
  // One quad as it was last written: what its vertices were made from. Its glyph and atlas are read only while
  // its letter is shown in the frame being drawn (the letter's face holds the font then). A kept quad is matched
  // by its font's generation as well as by those addresses: a font freed since may have left them to another.
  struct Quad {
    uint64_t font = 0;  // the font's generation
    const Glyph* glyph = nullptr;
    GlyphAtlas* atlas = nullptr;
    int thickness = 0;
    CoreMath::Vector2<int> offset;
    CoreMath::Colour colour;
    glm::mat4 world{1.0f};
    bool operator==(const Quad&) const = default;
    // Drawn: an image on an atlas page and some alpha.
    bool Drawn() const;
    bool OnWholePixels() const;
  };
  struct Run {
    GlyphAtlas* atlas = nullptr;
    int page = -1;
    int first = 0;  // index
    int count = 0;  // indices
  };
  // The place, colour and size a list of quads was made for: made again when one of them differs.
  struct RunsKey {
    glm::mat4 wvp{0.0f};
    glm::ivec4 viewport{0};
    int count = -1;
    bool operator==(const RunsKey&) const = default;
  };

  // Rewrites quad `index` (shadows first, then fills) when it changed.
  void Put(size_t index, const Quad& quad);
  void WriteVertices(size_t index, const Quad& quad);
  // Whether quad `index`, as written, lies wholly outside the clip volume of `wvp` (it then draws no pixel).
  bool OutsideClip(size_t index, const glm::mat4& wvp) const;
  void BuildRuns(const glm::mat4& wvp);
  void Upload();
  // The plain or the masked program, looked up once per shader manager, and the mesh.
  bool EnsureProgram(bool masked);
  void DrawRuns(NShader_GlyphBatchImpl& program, const std::vector<Run>& runs, const glm::mat4& wvp, bool smooth);

  // One layer of a pass's picture: at each pixel the k-th inked fragment of the quads drawn into the picture (k = 1
  // for the first layer), laid over the tiles that hold any. Laid down in order, the layers give every pixel its
  // fragments in the glyphs' order, each on its own, as the glyphs give them.
  struct Layer {
    glm::ivec2 origin{0, 0};  // window pixel of its lower-left texel
    glm::ivec2 size{0, 0};
    std::shared_ptr<GL::Texture2D> texture;
    // The viewport pixels it is laid down over (left, bottom, right, top, exclusive) and how many they are.
    std::vector<glm::ivec4> rects;
    int64_t pixels = 0;
    std::shared_ptr<GL::Mesh> quad;  // the rectangles, in viewport pixels at the letters' depth
  };
  // One pass's picture (shadows or fills): the quads drawn into its layers, the quads of the pass drawn over it as
  // glyphs, its layers, and the box matrix's depth terms (z scale and offset) the letters are drawn at.
  struct Picture {
    std::vector<Run> runs;
    std::vector<Run> over;
    std::vector<Layer> layers;
    glm::vec2 depth{0.0f, 0.0f};
  };
  // Whether this draw may lay pictures down: asked for, a page on whole pixels, no mask, no stencil test.
  bool PicturesAllowed(bool masked) const;
  // Sorts the drawn quads of each pass into its picture or over it and draws the pictures; false (and no pictures)
  // when too few quads would go into them.
  bool MakePictures(NShader_GlyphBatchImpl& program, const glm::mat4& wvp);
  // Draws the picture quads into each layer of the pass, every fragment counted in a stencil.
  void DrawLayers(NShader_GlyphBatchImpl& program, Picture& picture, const glm::mat4& wvp, const glm::ivec4& viewport);
  void LayPicture(const Picture& picture);
  // The target pixels the drawn quads can reach (window pixels, cut to the viewport); none when there is none.
  std::optional<GL::Viewport> DrawnRect(const glm::mat4& wvp, const glm::ivec4& viewport) const;

  bool _tight = true;
  // How the quads are cut round their glyphs' images: whole, to the ink and half a texel (smooth pages), or to the
  // ink alone (on whole pixels).
  enum class Cut { whole, margin, ink };
  Cut _cut = Cut::margin;
  int _capacity = 0;
  int _count = 0;
  // Letters whose quads may still be kept: those shown in the last frame, and until the next Begin those shown before.
  size_t _stored_letters = 0;
  std::vector<Quad> _quads;
  std::vector<float> _vertices;
  // Quads written since the last upload, among the shadows and among the fills: [first, last].
  struct DirtyRange {
    size_t first = SIZE_MAX;
    size_t last = 0;
  };
  DirtyRange _dirty[2];
  bool _runs_stale = true;
  RunsKey _runs_key;
  std::vector<Run> _runs;
  // The indices of the quads drawn, in order: six a quad (two triangles), and none for a quad left out.
  std::vector<uint32_t> _indices;
  bool _indices_stale = true;
  bool _realloc = true;
  std::shared_ptr<GL::Buffer> _buffer;
  std::shared_ptr<GL::Buffer> _index_buffer;
  std::shared_ptr<GL::Mesh> _mesh;
  std::shared_ptr<NShader_GlyphBatchImpl> _programs[2];
  std::shared_ptr<NShader_GlyphPictureImpl> _picture_program;
  Picture _pictures[2];
  // Pictures made for the current list of quads; refused for it (too few quads would go in).
  bool _pictures_made = false;
  bool _pictures_refused = false;
  bool _pictures_depth = false;  // made under the depth test
  int _picture_quads = 0;
  // Draws since the list of quads last changed (frames only signed not counted).
  int _steady_draws = 0;
  // Per pixel of the viewport, how many picture quads of one pass ink it, and whether a quad drawn over the
  // picture does (kOverInk); while sorting.
  std::vector<uint32_t> _ink_count;
  // The quads in the list drawn (both passes).
  int _drawn_quads = 0;
  // What the page left on the target when it last drew steady; refused for the current list (no room for it).
  std::unique_ptr<CPageCopy> _page_copy;
  bool _page_copy_refused = false;
  bool _last_copied_back = false;
  // The pictures' pixels, counted against the media total.
  DecodeBudget::Charge _picture_charge{DecodeBudget::Kind::media_total};
  static inline uint32_t _picture_draws = 0;
  static inline uint64_t _copies_laid_back = 0;
  bool _last_used_pictures = false;
  const CShaderMgr* _program_owner = nullptr;
  // Drawn quads not placed on whole box pixels: while there is one, smooth pages are sampled smoothly.
  int _off_whole_pixels = 0;
  bool _last_nearest = false;
  int _last_draw_calls = 0;
  int _last_drawn_quads = 0;
  int _last_rewritten = 0;
};

}  // namespace qor
