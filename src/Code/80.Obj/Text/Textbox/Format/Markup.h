// Inline markup of text box text: "<...>" tags that restyle the glyphs up to "</>" (size, fill colour, shadow,
// font) or put a ruby annotation over them, and backslash escapes that make a markup character literal. The
// layout hands every source character to the markup reader, which says whether it is a glyph, markup or an
// error that fails the whole formatting call.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "81.Components/Buffers/FaceBuffer/FaceBuffer.h"
#include "Common.h"

namespace qor {

struct sTextbox;

// One ruby annotation found in the text; indices count characters of the box's whole text.
struct RubyInfo {
  tstring word;
  tstring ruby;
  int start_idx = -1;
  int end_idx = -1;
  std::optional<int> absolute_offset;
  bool operator==(const RubyInfo&) const = default;
};

// What the reader made of one character.
enum StyleParseResult : int {
  kLayOutGlyph = 0,
  kMarkup = 1,
  kBadFormat = 2,
};

// The markup state of one formatting call; nothing of it outlives the call.
struct MarkupState {
  bool in_open_tag = false;
  bool in_close_tag = false;
  bool escaped = false;
  tstring tag_text;
  // The style inside an open tag: a copy of the box's face style changed by the tag's entries.
  std::optional<CFaceBuffer> tag_style;

  // The style a new glyph copies: the open tag's, else the box's.
  const CFaceBuffer& StyleFor(const CFaceBuffer& face_style) const { return tag_style ? *tag_style : face_style; }

  // The faces (font, size, outline, style) the call's tags have asked for: each has glyph images of its own, so a
  // text may use at most kMaxFaces of them; a tag past that keeps the box's face (said once a call).
  struct Face {
    const void* font = nullptr;
    int32_t size = 0;
    float outline = 0;
    int32_t style = 0;
    bool operator==(const Face&) const = default;
  };
  static constexpr size_t kMaxFaces = 64;
  std::vector<Face> faces;
  bool faces_refusal_said = false;
};

// What the markup reader noticed in one formatting call without failing it: the first tag holding an entry that
// names no style (an unknown word, or a style word with a count of arguments it does not take), which changes
// nothing.
struct MarkupNotes {
  std::optional<tstring> ignored_tag;
};

// Markup and tokens count these as white space, whatever the locale: U+0009-U+000D, U+0020 and the
// ideographic space U+3000 (not the no-break space U+00A0).
bool IsMarkupSpace(wchar_t c);

// The escape step, then potential_style_parse: an unescaped backslash is markup and escapes the next
// character, which is then a glyph whatever it is. Notes, when given, receive what was ignored.
int ReadMarkupChar(const sTextbox& state, const tstring& source, bool skip_markup, size_t i,
                   const CFaceBuffer& face_style, MarkupState& markup, std::vector<RubyInfo>& out_rubyinfo,
                   MarkupNotes* notes = nullptr);

// Character i of the source (not escaped): 0 a glyph, 1 markup, 2 an error ("bad format text: '{}'" logged).
// The box's text is what the layout has laid out so far (ruby indices count in it).
int potential_style_parse(const sTextbox& state, const tstring& source, bool skip_markup, size_t i, size_t length,
                          const CFaceBuffer& face_style, bool& in_open_tag, bool& in_close_tag, tstring& tag_text,
                          std::optional<CFaceBuffer>& tag_style, std::vector<RubyInfo>& out_rubyinfo,
                          MarkupNotes* notes = nullptr);

// The words a tag may hold: the style commands in the order they are tried, then "ruby" and "rubyAt".
std::vector<tstring> MarkupTagWords();

// Applies the entries of one tag ("name args | name args ..."): textSize, textColour, textShadow and textFont
// (as the command table names them) change the tag style, ruby and rubyAt fill the tag's RubyInfo; other names
// are ignored (the first tag with an ignored entry goes to the notes when given). False when the tag's text or an
// entry's arguments are malformed.
bool apply_style_string(const tstring& tag_text, std::optional<CFaceBuffer>& tag_style,
                        std::vector<RubyInfo>& out_rubyinfo, MarkupNotes* notes = nullptr);

}  // namespace qor
