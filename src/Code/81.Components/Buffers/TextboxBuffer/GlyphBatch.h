// CGlyphBatch: the vertices of one text box's glyph quads (every shadow, then every fill, in letter order; each
// quad cut to its glyph's ink) kept between frames in one vertex buffer (four corners a quad) and drawn from the
// fonts' atlas pages in as few draws as the pages allow, through a list of the quads that can touch the target
// (those wholly outside its clip are left out). Each frame the box hands it its shown letters; only the letters
// whose glyph, place, colour or alpha changed are written again, and only those reach the GPU. Held by the text
// box's render buffer; main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <vector>

#include "90.Utility/Math/Colour.h"
#include "90.Utility/Math/Vector.h"

namespace qor {

namespace GL {
class Buffer;
class Mesh;
}  // namespace GL
class CMask;
class Glyph;
class GlyphAtlas;
class NFace;
class NShader_GlyphBatchImpl;
class CShaderMgr;

class CGlyphBatch {
 public:
  CGlyphBatch();
  ~CGlyphBatch();
  CGlyphBatch(const CGlyphBatch&) = delete;
  CGlyphBatch& operator=(const CGlyphBatch&) = delete;

  // Starts a frame of a text of `letters` glyph faces (the most that can be shown).
  void Begin(int letters);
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
  // Whether the last Draw sampled the atlas pages' nearest texels (asked for, or the same pixels as smooth ones).
  bool LastDrawSampledNearest() const { return _last_nearest; }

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
  const CShaderMgr* _program_owner = nullptr;
  // Drawn quads not placed on whole box pixels: while there is one, smooth pages are sampled smoothly.
  int _off_whole_pixels = 0;
  bool _last_nearest = false;
  int _last_draw_calls = 0;
  int _last_drawn_quads = 0;
  int _last_rewritten = 0;
};

}  // namespace qor
