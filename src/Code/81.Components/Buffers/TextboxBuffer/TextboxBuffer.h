// CTextboxBuffer: draws the glyph faces of one text box, every shadow first and then every fill, each letter at
// the alpha of the reveal's flow (CalcAlphaLetter), through one glyph batch kept between frames. It only draws:
// the text box's update pass moves the reveal on and ends it.
// Kept by the text box object; ruby boxes have buffers of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "81.Components/Component.h"

namespace qor {

class CGlyphBatch;
class NFace;
class NTextbox;

// The alpha (0-255, taken modulo 256) of letter i of a text of `length` letters during a reveal that started at
// letter `start`, `elapsed` ms ago, at `speed` ms per letter: each letter fades in linearly over `strength`
// letters' time (pops in with strength 0). A count of -1 draws every letter at full alpha, as do letters before
// the start.
uint8_t CalcAlphaLetter(int i, int length, int alpha, int start, int count, int elapsed, int strength, int speed);

class CTextboxBuffer final : public CComponent {
 public:
  uint8_t UsedPasses() const override { return PassesOverriddenBy<CTextboxBuffer>(); }
  // The text box size the debug outline was made for, whole numbers.
  struct BoundingBoxBufferImpl {
    float width = 0.0f;
    float height = 0.0f;
  };

  CTextboxBuffer();
  ~CTextboxBuffer() override;
  // A copy shares the debug outline; its glyph batch is its own, made at its first draw.
  CTextboxBuffer(const CTextboxBuffer& other);
  CTextboxBuffer& operator=(const CTextboxBuffer&) = delete;
  std::unique_ptr<CComponent> Clone() const override { return std::make_unique<CTextboxBuffer>(*this); }

  // (-1, -1, -1) draws every letter at full alpha; a reveal passes its start letter, the letters due and the
  // milliseconds since it started.
  void DrawTextbox(NTextbox& textbox, int start, int count, int elapsed_ms);
  void RenderTextbox(NTextbox& textbox, int start, int count, int elapsed_ms);
  // The box's outline for the debug display, at the size of its first draw.
  void RenderBoundingBox(NTextbox& textbox);

  const std::shared_ptr<BoundingBoxBufferImpl>& GetBoundingBox() const { return _bounding_box; }
  // The batch the letters are drawn through; null before the first draw with letters.
  const CGlyphBatch* GetGlyphBatch() const { return _glyphs.get(); }
  CGlyphBatch* GetGlyphBatch() { return _glyphs.get(); }
  // Whether the last draw showed the letters of the draw before as they were, without handing them to the batch
  // again (checks and benchmarks).
  bool LastDrawKeptLetters() const { return _kept_letters; }

 private:
  // What the letters handed to the batch were made from, besides the faces (listed in _faces) and each face's own
  // state (counted by CBufferMgr::FaceChanges): the same key, the same faces and no face change since draw the
  // same letters.
  struct LettersKey {
    uint64_t face_changes = 0;
    int letters = -1;
    int letter_alpha = 0;
    bool shadow = false;
    int length = 0;
    int start = 0;
    int count = 0;
    int64_t elapsed = 0;  // no later than the time the reveal shows every letter fully
    int strength = 0;
    int speed = 0;
    bool operator==(const LettersKey&) const = default;
  };

  std::shared_ptr<BoundingBoxBufferImpl> _bounding_box;
  std::unique_ptr<CGlyphBatch> _glyphs;
  LettersKey _letters_key;
  // The faces of the lines at the last hand-over, in order (compared as addresses only).
  std::vector<const NFace*> _faces;
  bool _kept_letters = false;
};

}  // namespace qor
