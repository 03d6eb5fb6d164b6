// The text layout: the horizontal and vertical letter wraps that turn a text into positioned glyph faces (markup,
// glyph placement with auto indent, kerning and dash joining, line breaking by word wrap or kinsoku, the box-full
// rule, vertical forms and sideways glyphs), and the ruby boxes built over the laid-out base words.
#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "80.Obj/Text/Face/Face.h"
#include "80.Obj/Text/Textbox/Format/VerticalText.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/LinePlace.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"
#include "89.Misc/Helper.h"

namespace qor {
namespace {

constexpr wchar_t kLineFeed = L'\n';
constexpr wchar_t kIdeographicSpace = 0x3000;
// The most characters one text box lays out: a full screen of the smallest text holds a few thousand, and this many
// take about a quarter of a second and 240 MB to lay out.
constexpr size_t kMaxLaidOutCharacters = 100'000;

float Floor(float v) { return std::floor(v); }

}  // namespace

// The faces of a page being replaced that nothing else holds (no earlier line's state, no copy elsewhere), handed
// out renewed, in page order, to the page laid out in their place; a face that cannot be renewed, and every face
// left over, is destroyed with this list.
class SpareFaces {
 public:
  SpareFaces() = default;
  SpareFaces(const SpareFaces&) = delete;
  SpareFaces& operator=(const SpareFaces&) = delete;

  void TakeFrom(std::vector<sTextbox::Line>& lines) {
    size_t count = 0;
    for (const sTextbox::Line& line : lines) count += line.size();
    _faces.reserve(count);
    for (sTextbox::Line& line : lines)
      for (std::shared_ptr<NFace>& face : line)
        if (face && face.use_count() == 1) _faces.push_back(std::move(face));
  }

  // Whether Take has a spare face left to renew (else it makes a new one).
  bool HasSpare() const { return _next < _faces.size(); }

  // A renewed spare face, else a new one.
  std::shared_ptr<NFace> Take() {
    while (_next < _faces.size()) {
      std::shared_ptr<NFace> face = std::move(_faces[_next++]);
      if (!_renewal) _renewal.emplace();
      if (face->Renew(*_renewal)) return face;
    }
    return std::make_shared<NFace>();
  }

 private:
  std::vector<std::shared_ptr<NFace>> _faces;
  size_t _next = 0;
  std::optional<NFace::Renewal> _renewal;
};

namespace {

// One letter wrap over one text. Every glyph it lays out is remembered with the markup state it was read in, so
// that a line-break back-up can resume at any of them with the markup (open tag, escape, ruby records) as it was.
// A markup state is recorded once for the run of glyphs read in it, not once per glyph.
class LetterWrap {
 public:
  LetterWrap(NTextbox& textbox, sTextbox& state, const tstring& text, bool vertical, bool skip_markup,
             std::vector<RubyInfo>& out_rubyinfo, SpareFaces& spare_faces)
      : _textbox(textbox),
        _state(state),
        _text(text),
        _vertical(vertical),
        _skip_markup(skip_markup),
        _ruby(out_rubyinfo),
        _spare_faces(spare_faces),
        _font(*state.faceStyle.getFont()),
        _face_style(state.faceStyle) {}

  bool Run(bool replace);
  // What the run noticed without failing: markup that names no style, and whether the box was full before the
  // end of the text.
  const MarkupNotes& Notes() const { return _notes; }
  bool Cut() const { return _cut; }

 private:
  struct MarkupRecord {
    MarkupState markup;
    size_t ruby_count = 0;
    std::optional<RubyInfo> last_ruby;
  };
  struct LaidGlyph {
    size_t source_index = 0;
    size_t record = 0;  // in _records
  };
  struct BreakResult {
    bool line_break = true;
    bool rerun = false;
    size_t resume = 0;
  };

  // The record of the markup state a glyph was read in (escaped or not before it), recorded when it changed.
  size_t RecordFor(bool escaped);
  void Restore(size_t record);
  const Glyph& Measure(wchar_t c, int size) { return _font.getGlyph(static_cast<uint32_t>(c), size, _bold, 0.0f); }
  // The shape of a character in a column, chosen with the font that draws it (a tag's, else the box's): that
  // font's own vertical form where it has one, else the vertical presentation form where it has that, else the
  // character as it is. A presentation form in the text stands for its character (a box laid out again after
  // another font was given holds the forms the earlier font chose).
  struct VerticalShape {
    wchar_t c;
    bool font_form;
  };
  VerticalShape ChooseVerticalShape(Font& font, wchar_t c);
  // The font that draws a letter of that style: the tag's, else the box's.
  Font& DrawingFont(const CFaceBuffer& style) {
    const std::shared_ptr<Font>& font = style.getFont();
    return font ? *font : _font;
  }
  void NewLine(bool automatic);
  BreakResult resolveLineBreak(size_t i, wchar_t c);
  void placeGlyph(NFace& face, const Glyph& glyph, wchar_t c);
  void AddFace(std::shared_ptr<NFace> face, LaidGlyph laid, wchar_t c);
  void BoxFull();
  void DropRest();
  // Takes the last glyph laid out back (a line break moves it on); its face leaves the counts.
  void TakeBack();
  // Whether one more face may be laid out: within the characters a box lays out and, for a new face, within what
  // the media total has left. The first time not, one line says why, and the rest of the text is dropped.
  bool RoomForFace(size_t i);
  void AdvanceHorizontal(wchar_t c, const Glyph& glyph);

  NTextbox& _textbox;
  sTextbox& _state;
  const tstring& _text;
  const bool _vertical;
  const bool _skip_markup;
  std::vector<RubyInfo>& _ruby;
  SpareFaces& _spare_faces;
  Font& _font;
  const CFaceBuffer _face_style;
  bool _bold = false;
  int _char_size = 0;
  float _line_size = 0.0f;
  float _space_advance = 0.0f;  // the box's own space at its size and weight
  CoreMath::Vector2<float> _pen;
  wchar_t _prev = 0;
  int _prev_size = 0;
  bool _prev_rotated = false;  // vertical text: the previous glyph was set sideways
  MarkupState _markup;
  std::vector<MarkupRecord> _records;
  bool _record_current = false;  // _records.back() holds the markup state as it stands
  std::vector<LaidGlyph> _laid;  // the glyphs this call added, in order
  // Not part of the markup state: a back-up to an earlier glyph keeps what was already noticed.
  MarkupNotes _notes;
  bool _cut = false;
  // Faces the box may still take, and new faces the media total has room for (both counted down as they come).
  size_t _faces_left = 0;
  uint64_t _new_faces_left = 0;
};

LetterWrap::VerticalShape LetterWrap::ChooseVerticalShape(Font& font, wchar_t c) {
  const wchar_t source = fromVerticalForm(c);
  if (!hasVerticalShape(source)) return {c, false};
  if (font.hasVerticalForm(static_cast<uint32_t>(source))) return {source, true};
  const wchar_t form = toVerticalForm(source);
  if (form != source && font.hasGlyph(static_cast<uint32_t>(form))) return {form, false};
  return {source, false};
}

size_t LetterWrap::RecordFor(bool escaped) {
  // Reading a glyph changes no markup but the escape it used up.
  if (escaped || !_record_current) {
    MarkupRecord& record = _records.emplace_back(MarkupRecord{_markup, _ruby.size(), std::nullopt});
    record.markup.escaped = escaped;
    if (!_ruby.empty()) record.last_ruby = _ruby.back();
    _record_current = !escaped;
  }
  return _records.size() - 1;
}

// Back to the markup state of that record; the later ones belonged to glyphs taken back.
void LetterWrap::Restore(size_t record) {
  _records.resize(record + 1);
  const MarkupRecord& saved = _records.back();
  _markup = saved.markup;
  _ruby.resize(saved.ruby_count);
  if (saved.last_ruby && !_ruby.empty()) _ruby.back() = *saved.last_ruby;
  _record_current = true;
}

void LetterWrap::NewLine(bool automatic) {
  if (_vertical) {
    _pen.y = 0.0f;
    _pen.x -= _line_size;
  } else {
    _pen.x = 0.0f;
    _pen.y += _line_size;
  }
  _state.lines.emplace_back();
  if (automatic) _state.AddFormattedChar(kLineFeed);
  _prev = 0;
}

// Word wrap moves the word that c ends to the new line; kinsoku keeps a character that may not start a line on
// this one, or moves a character that may not end a line to the next. Only glyphs this call laid out on the
// current line are moved, and never a whole line: a word or pair that fills its line from its start breaks where
// the pen passed the width, so the layout always ends.
LetterWrap::BreakResult LetterWrap::resolveLineBreak(size_t i, wchar_t c) {
  BreakResult result;
  const sTextbox::Line& line = _state.lines.back();
  const size_t movable = std::min(_laid.size(), line.size());
  if (_state.wordWrap) {
    size_t word = 0;
    while (word < movable && !IsMarkupSpace(line[line.size() - 1 - word]->GetBuffer().getChar())) ++word;
    if (word == 0 || word == line.size()) return result;
    result.resume = _laid[_laid.size() - word].source_index;
    Restore(_laid[_laid.size() - word].record);
    for (size_t k = 0; k < word; ++k) {
      TakeBack();
    }
    result.rerun = true;
    return result;
  }
  if (_state.disallow_start_chars.count(c)) {
    result.line_break = false;
    return result;
  }
  if (_prev != 0 && _state.disallow_end_chars.count(_prev)) {
    if (movable == 0 || line.size() < 2) return result;
    result.resume = _laid.back().source_index;
    Restore(_laid.back().record);
    TakeBack();
    result.rerun = true;
    return result;
  }
  if (_state.disallow_end_chars.count(c)) {
    result.resume = i;
    result.rerun = true;
  }
  return result;
}

void LetterWrap::placeGlyph(NFace& face, const Glyph& glyph, wchar_t c) {
  CFaceBuffer& buffer = face.GetBuffer();
  const std::vector<sTextbox::Line>& lines = _state.lines;
  const float image_w = static_cast<float>(glyph.textureRect.width);
  const float image_h = static_cast<float>(glyph.textureRect.height);

  // Auto indent.
  if (!_vertical) {
    if (lines.size() == 1) {
      const sTextbox::Line& line = lines.front();
      if (line.empty()) {
        _state.auto_indent_offset =
            _state.auto_indent_chars.count(c) ? _state.auto_indent_offset_extra + glyph.textureRect.width : 0;
      } else if (line.size() == 1 && _state.auto_indent_offset > 0) {
        const CFaceBuffer& first = line.front()->GetBuffer();
        const Glyph& first_glyph = Measure(first.getChar(), first.getCharacterSize());
        _pen.x = _pen.x + first_glyph.bounds.left - first_glyph.advance - glyph.bounds.left +
                 static_cast<float>(_state.auto_indent_offset);
        _prev = 0;
      }
    } else if (lines.size() >= 2 && lines.back().empty()) {
      _prev = 0;
      _pen.x += static_cast<float>(_state.auto_indent_offset);
      buffer.setAutoIndentOffset(_state.auto_indent_offset);
    }
  } else if (lines.size() >= 2 && lines.back().empty()) {
    const sTextbox::Line& before = lines[lines.size() - 2];
    const bool new_paragraph =
        before.empty() || (before.size() == 1 && before.front()->GetBuffer().getChar() == kLineFeed);
    if (new_paragraph && _state.auto_indent_chars.count(c)) {
      _state.auto_indent_offset = _state.auto_indent_offset_extra + glyph.textureRect.width;
    } else {
      buffer.setAutoIndentOffset(_state.auto_indent_offset);
      _prev = 0;
    }
  }

  // Kerning and spacing within a line.
  if (_prev != 0 && _prev != kLineFeed && !lines.back().empty()) {
    const CoreMath::Vector2<float> kerning =
        _font.getKerning(static_cast<uint32_t>(_prev), static_cast<uint32_t>(c), buffer.getCharacterSize());
    if (_vertical)
      _pen.y += kerning.y + static_cast<float>(_state.extra_spacing.y);
    else
      _pen.x += kerning.x + static_cast<float>(_state.extra_spacing.x);
  }

  // A run of dashes joins into one line.
  if (_prev == c && (c == L'-' || c == 0x30FC)) {
    // A font's upright vertical form joins along its height.
    const float join =
        buffer.isVerticalForm() ? image_h - glyph.verticalAdvance - 3.0f : image_w - glyph.advance - 3.0f;
    if (_vertical)
      _pen.y += join;
    else
      _pen.x += join;
  }

  buffer.setChar(c);
  buffer.setBasePos(_pen);
  CTransform& transform = face.GetTransform();
  transform.SetBoundsCentred({image_w, image_h});
  const FloatRect& placement = _vertical ? glyph.verticalBounds : glyph.bounds;
  transform.SetPositionXY({Floor(placement.left + _pen.x), Floor(placement.top + _pen.y)});
  if (!_vertical) transform.SetRotation({0, 0, 0});
}

void LetterWrap::AddFace(std::shared_ptr<NFace> face, LaidGlyph laid, wchar_t c) {
  _prev_size = face->GetBuffer().getCharacterSize();
  _state.AddFace(std::move(face));
  _laid.push_back(laid);
  _prev = c;
}

// The text that does not fit is dropped; the line its break started goes with the break's line feed.
void LetterWrap::BoxFull() {
  _cut = true;
  DropRest();
}

void LetterWrap::DropRest() {
  if (_state.formattedText.empty()) return;
  if (!_state.lines.empty() && _state.lines.back().empty()) _state.PopLine();
  if (_state.formattedText.back() == kLineFeed) _state.formattedText.pop_back();
}

void LetterWrap::TakeBack() {
  _state.PopLetter();
  _laid.pop_back();
  ++_faces_left;
  ++_new_faces_left;
}

bool LetterWrap::RoomForFace(size_t i) {
  const bool new_face = !_spare_faces.HasSpare();
  if (_faces_left > 0 && (!new_face || _new_faces_left > 0)) {
    --_faces_left;
    if (new_face) --_new_faces_left;
    return true;
  }
  const uint64_t rest = _text.size() - i;
  if (_faces_left == 0) {
    LogOrConsole(kLogError, fmt::format(L"text box '{}' lays out at most {} characters: the rest of its text ({} "
                                        L"characters) is cut",
                                        _textbox.GetName(), kMaxLaidOutCharacters, rest));
  } else {
    DecodeBudget::LogRefusal(DecodeBudget::Kind::media_total, rest * NFace::kLaidOutBytes,
                             fmt::format("the {} characters left to lay out in text box '{}' (the rest is cut)", rest,
                                         NHelper::ws2s(_textbox.GetName())));
  }
  DropRest();
  return false;
}

void LetterWrap::AdvanceHorizontal(wchar_t c, const Glyph& glyph) {
  const float space = _space_advance;
  if (c == L'\t') {
    _pen.x += 4.0f * space;
  } else if (c == kLineFeed) {
    NewLine(false);
  } else if (c == L' ') {
    _pen.x += space;
  } else {
    _pen.x += glyph.advance;
  }
}

bool LetterWrap::Run(bool replace) {
  if (replace) _state.ClearText();
  if (_state.lines.empty()) _state.lines.emplace_back();
  _char_size = _face_style.getCharacterSize();
  _bold = (_face_style.getStyle() & FaceStyle::Bold) != 0;
  _line_size = static_cast<float>(_state.getTextLineSize());
  const NTextbox::NextLetter next = _textbox.GetNextLetterPosition();
  _pen = next.position;
  _prev = next.letter ? next.letter->GetBuffer().getChar() : 0;
  _prev_size = next.letter ? next.letter->GetBuffer().getCharacterSize() : _char_size;
  _prev_rotated = next.letter && next.letter->GetTransform().GetRotation().z != 0.0f;
  const Glyph& space_glyph = Measure(L' ', _char_size);
  _space_advance = space_glyph.advance;
  const float tab_down = space_glyph.verticalAdvance;
  const float space_down = Measure(kIdeographicSpace, _char_size).verticalAdvance;
  const bool limits_height = _textbox.GetNType() != NType::sysBacklogTextbox;
  size_t faces = 0;
  for (const sTextbox::Line& line : _state.lines) faces += line.size();
  _faces_left = faces < kMaxLaidOutCharacters ? kMaxLaidOutCharacters - faces : 0;
  const uint64_t in_use = DecodeBudget::InUse(DecodeBudget::Kind::media_total);
  const uint64_t budget = DecodeBudget::Bytes(DecodeBudget::Kind::media_total);
  _new_faces_left = in_use < budget ? (budget - in_use) / NFace::kLaidOutBytes : 0;
  // At most one glyph per source character.
  _laid.reserve(std::min(_text.size(), _faces_left));
  if (_state.text.empty()) {
    _state.text.reserve(_text.size());
    _state.formattedText.reserve(_text.size());
  }

  for (size_t i = 0; i < _text.size();) {
    const bool escaped = _markup.escaped;
    const int step = ReadMarkupChar(_state, _text, _skip_markup, i, _face_style, _markup, _ruby, &_notes);
    if (step == kBadFormat) return false;
    if (step == kMarkup) {
      _record_current = false;
      ++i;
      continue;
    }
    const LaidGlyph laid{i, RecordFor(escaped)};
    const wchar_t source_char = _text[i];
    const int size = _markup.StyleFor(_face_style).getCharacterSize();

    // The line check comes before the glyph is placed: the glyph that carried the pen past the limit stays.
    const bool past_limit = _vertical ? (_state.height > 0 && _pen.y > static_cast<float>(_state.height))
                                      : (_state.width > 0 && _pen.x > static_cast<float>(_state.width));
    if (past_limit) {
      const BreakResult result = resolveLineBreak(i, source_char);
      if (result.line_break) NewLine(true);
      if (result.rerun) {
        if (result.resume == i) Restore(laid.record);
        i = result.resume;
        continue;
      }
    }
    // A column whose letters would start left of the box's left side does not fit (the pen is their middle).
    const bool full = _vertical ? (_state.width > 0 && _pen.x < static_cast<float>(_char_size) * 0.5f)
                                : (limits_height && _state.height > 0 && _pen.y > static_cast<float>(_state.height));
    if (full) {
      BoxFull();
      return true;
    }
    if (!RoomForFace(i)) return true;
    // Neither check changed the markup state unless it reran.
    std::shared_ptr<NFace> face = _spare_faces.Take();
    face->GetBuffer() = _markup.StyleFor(_face_style);

    if (!_vertical) {
      const Glyph& glyph = Measure(source_char, size);
      placeGlyph(*face, glyph, source_char);
      AddFace(std::move(face), laid, source_char);
      AdvanceHorizontal(source_char, glyph);
      ++i;
      continue;
    }

    const VerticalShape shape = ChooseVerticalShape(DrawingFont(face->GetBuffer()), source_char);
    const wchar_t c = shape.c;
    const Glyph& glyph =
        shape.font_form ? _font.getGlyph(static_cast<uint32_t>(c), size, _bold, 0.0f, true) : Measure(c, size);
    // The font's own vertical form is drawn upright.
    const bool rotated = !shape.font_form && isRotatedInVertical(c);
    if (!rotated && _prev != 0 && _prev_rotated) {
      const Glyph& before = Measure(_prev, _prev_size);
      _pen.y += static_cast<float>(before.textureRect.width) * 0.5f + before.bounds.left;
    }
    face->GetBuffer().setVerticalForm(shape.font_form);
    placeGlyph(*face, glyph, c);
    _prev_rotated = rotated;
    CTransform& transform = face->GetTransform();
    if (c == kLineFeed) {
      AddFace(face, laid, c);
      NewLine(false);
      ++i;
      continue;
    }
    float advance = rotated ? glyph.advance : glyph.verticalAdvance;
    if (c == L'\t') advance = 4.0f * tab_down;
    if (c == L' ') advance = space_down;
    if (rotated) {
      transform.SetRotation({0, 0, 90});
      transform.SetPositionXY({Floor(glyph.verticalBounds.left + _pen.x),
                               Floor(static_cast<float>(glyph.textureRect.width) * 0.5f + glyph.bounds.left + _pen.y)});
    } else {
      transform.SetRotation({0, 0, 0});
    }
    AddFace(std::move(face), laid, c);
    _pen.y += advance;
    ++i;
  }
  return true;
}

}  // namespace

bool NTextbox::FormatText(const tstring& text, bool replace) {
  _states.DiscardFutureEntries();
  SpareFaces spare_faces;
  if (replace) {
    sTextbox& state = ChangeStateInPlace();
    spare_faces.TakeFrom(state.lines);
    state.ClearText();
    state.rubyTexts.clear();
  }
  std::vector<RubyInfo> out_rubyinfo;
  layoutIgnoredTag.reset();
  layoutCut = false;
  if (!LayoutText(text, replace, out_rubyinfo, spare_faces)) return false;
  createRubyTextboxes(*this, out_rubyinfo);
  SetTextAlignment(GetState().textAlignment);
  return true;
}

bool NTextbox::LayoutText(const tstring& text, bool replace, std::vector<RubyInfo>& out_rubyinfo,
                          SpareFaces& spare_faces) {
  return GetState().textVertical ? formatVerticalLetterWrap(text, replace, out_rubyinfo, spare_faces)
                                 : formatHorizontalLetterWrap(text, replace, out_rubyinfo, spare_faces);
}

bool NTextbox::formatHorizontalLetterWrap(const tstring& text, bool replace, std::vector<RubyInfo>& out_rubyinfo,
                                          SpareFaces& spare_faces) {
  sTextbox& state = ChangeStateInPlace();
  if (!state.faceStyle.getFont()) return false;
  LetterWrap wrap(*this, state, text, false, isBacklogFormattingTextbox(), out_rubyinfo, spare_faces);
  const bool laid_out = wrap.Run(replace);
  NoteLayout(wrap.Notes(), wrap.Cut());
  return laid_out;
}

bool NTextbox::formatVerticalLetterWrap(const tstring& text, bool replace, std::vector<RubyInfo>& out_rubyinfo,
                                        SpareFaces& spare_faces) {
  sTextbox& state = ChangeStateInPlace();
  if (!state.faceStyle.getFont()) return false;
  LetterWrap wrap(*this, state, text, true, isBacklogFormattingTextbox(), out_rubyinfo, spare_faces);
  const bool laid_out = wrap.Run(replace);
  NoteLayout(wrap.Notes(), wrap.Cut());
  return laid_out;
}

void NTextbox::NoteLayout(const MarkupNotes& notes, bool cut) {
  layoutIgnoredTag = notes.ignored_tag;
  layoutCut = cut;
}

void NTextbox::ReportLayoutNotes(const tstring& text) {
  if ((!layoutIgnoredTag && !layoutCut) || text == layoutReportedText) return;
  layoutReportedText = text;
  if (layoutIgnoredTag) {
    LogOrConsole(kLogWarning,
                 fmt::format(L"markup '<{}>' names no style and is ignored (a '<' meant as text is written "
                             L"'\\<'): '{}'",
                             *layoutIgnoredTag, text));
  }
  if (layoutCut) {
    const sTextbox& state = GetState();
    LogOrConsole(kLogWarning,
                 fmt::format(L"text box '{}' ({} x {}) is full: the rest of its text is cut: '{}'{}: make the box "
                             L"taller, or end the line there with \\w and go on with a line that starts with -\"",
                             GetName(), state.width, state.height, text, ParseHandler::PlaceNoteOfCurLine(false)));
  }
}

std::vector<std::shared_ptr<NFace>> getFacesInRange(const sTextbox& state, int start_idx, int end_idx) {
  std::vector<std::shared_ptr<NFace>> faces;
  int index = 0;
  for (const sTextbox::Line& line : state.lines) {
    for (const std::shared_ptr<NFace>& face : line) {
      if (index >= start_idx && index <= end_idx) faces.push_back(face);
      ++index;
    }
  }
  return faces;
}

void createRubyTextboxes(NTextbox& textbox, const std::vector<RubyInfo>& out_rubyinfo) {
  if (out_rubyinfo.empty()) return;
  sTextbox& state = textbox.ChangeStateInPlace();
  const int size = state.faceStyle.getCharacterSize();
  const int half = size / 2;

  NTextbox prepared(NType::textbox, L"");
  {
    sTextbox& ruby_state = prepared.ChangeStateInPlace();
    ruby_state.faceStyle = state.faceStyle;
    ruby_state.faceStyle.setCharSize(half);
    ruby_state.textLineSize = half;
    ruby_state.SetSize(-1, -1);
    ruby_state.textVertical = state.textVertical;
    ruby_state.GetComponent<CRenderable>().SetCameraRelationship(
        state.GetComponent<CRenderable>().GetCameraRelationship());
  }

  for (const RubyInfo& info : out_rubyinfo) {
    const std::vector<std::shared_ptr<NFace>> faces = getFacesInRange(state, info.start_idx, info.end_idx);
    if (faces.empty()) continue;
    NFace& first = *faces.front();
    NFace& last = *faces.back();
    const CoreMath::Vector2<float> f = first.GetTransform().GetPositionXY();
    const CoreMath::Vector2<float> l = last.GetTransform().GetPositionXY();
    const Glyph& last_glyph = last.GetBuffer().getGlyph();
    prepared.SetText(info.ruby);
    sTextbox& ruby_state = prepared.ChangeStateInPlace();
    const FloatRect bounds = ruby_state.textBounds;
    const auto s = static_cast<float>(size);
    const auto h = static_cast<float>(half);

    CoreMath::Vector2<float> position;
    if (!state.textVertical) {
      if (first.GetBuffer().getBasePos().y == last.GetBuffer().getBasePos().y) {
        float top = f.y;
        for (const std::shared_ptr<NFace>& face : faces) top = std::min(top, face->GetTransform().GetPositionXY().y);
        position.x =
            Floor((static_cast<float>(last_glyph.textureRect.width) + l.x - f.x) * 0.5f + f.x - bounds.width * 0.5f);
        position.y =
            info.absolute_offset
                ? Floor(static_cast<float>(*info.absolute_offset) + first.GetBuffer().getBasePos().y - 2 - s - h - 2)
                : Floor(top - 2 - h - 2);
      } else {
        position = {0.0f, Floor(l.y - 2 - h - 2)};
      }
    } else {
      float left = f.x;
      for (const std::shared_ptr<NFace>& face : faces) left = std::min(left, face->GetTransform().GetPositionXY().x);
      if (info.absolute_offset) left = first.GetBuffer().getBasePos().x + static_cast<float>(*info.absolute_offset);
      position.x = Floor(left + 1 + s + h);
      position.y = Floor((static_cast<float>(last_glyph.textureRect.height) + l.y - f.y) * 0.5f + f.y -
                         bounds.height * 0.5f - 2);
    }
    CTransform& transform = ruby_state.GetComponent<CTransform>();
    transform.SetPositionXY(position);
    transform.setQorR(0.0f);

    auto ruby_box = std::make_shared<NTextbox>(NType::textbox, L"");
    sTextbox& copy = ruby_box->ChangeState(NStateGetMethod::PUSH);
    copy = ruby_state;
    copy.SetOwnerObj(ruby_box.get());
    ruby_box->RestartTextDisplay();
    state.rubyTexts[info.start_idx] =
        RubyText{info.word, info.ruby, info.start_idx, info.end_idx, info.absolute_offset, ruby_box};
  }
}

}  // namespace qor
