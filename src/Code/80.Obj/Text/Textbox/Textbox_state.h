// sTextbox: the whole state of one text box, kept per script line by its object: the settings (size, glyph
// style, speed, direction, alignment, shadow, indent and line-break characters, spacing, read transition), the
// laid-out text with its glyph faces per line, the ruby annotations, the waiting icons and the text-table cells
// the text came from. The layout, the style commands, the render buffer and the save data read and write it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "80.Obj/00/StateObj.h"
#include "81.Components/Buffers/FaceBuffer/FaceBuffer.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"
#include "90.Utility/Math/Vector.h"
#include "Common.h"

namespace qor {

class NFace;
class NTextbox;

// A ruby annotation over a run of the box's text, with the small text box that shows it.
struct RubyText {
  tstring word;
  tstring ruby;
  // Indices in the box's text of the first and the last base character.
  int start_idx = -1;
  int end_idx = -1;
  std::optional<int> absolute_offset;
  std::shared_ptr<NTextbox> ruby_textbox;
};

// A waiting-for-input icon slot: 0 follows the text, 1 stays at the offset.
struct WaitIconInfo {
  int position_type = 0;
  CoreMath::Vector2<float> offset;
  std::shared_ptr<NObj> icon;
};

// A text-table cell the text was taken from.
struct TableTextInfo {
  tstring filepath_from_qor_top;
  int row_number = 0;
};

struct sTextbox : NState_Abstract {
  using Line = std::vector<std::shared_ptr<NFace>>;

  // Node, renderable, playable (playing), tweens, transform, colour and mask; the face style starts white.
  sTextbox();

  const tstring& getString() const { return text; }
  const tstring& getFormattedString() const { return formattedText; }
  // Empties the text and the lines and zeroes the bounds; ruby entries, settings and fonts stay.
  void ClearText();
  // Appends the face to the last line (the caller opened one) and its character to both texts, and grows the
  // bounds by the glyph's rectangle; null and no change for no face.
  std::shared_ptr<NFace> AddFace(std::shared_ptr<NFace> face);
  // The line feed of an automatic break: formattedText only.
  void AddFormattedChar(wchar_t c) { formattedText.push_back(c); }
  // Removes the last character and the last face, with any empty lines after it.
  void PopLetter();
  void PopLine();
  void SetSize(int w, int h) {
    width = w;
    height = h;
  }
  // 1.5 x the face style's size, stored at the first call.
  int getTextLineSize();
  // Loads "Fonts/<name>" through the font pool and makes it the face style's font; false with a log line.
  bool loadFontFromFile(const tstring& name);
  // The project path of the face style's font; empty without one.
  tstring GetFontName() const;
  void SetTextShadow(int shadow, int thickness, const CoreMath::Vector2<int>& offset, const CoreMath::Colour& colour);
  // Milliseconds per letter, never negative: the box's own speed, else the system's auto or text speed.
  int GetTextSpeed() const;
  // The automatic reading's wait after a finished text, in whole milliseconds.
  static int GetAutoWaitMs();
  // Grows the slots to the index and puts a new icon sprite there; false for an empty name or an image that
  // cannot be made.
  bool SetWaitIcon(int index, int position_type, const tstring& filename, const CoreMath::Vector2<float>& offset);
  // The text with its ruby written back as markup and its backslashes and angle brackets escaped, so that laying
  // it out again rebuilds the same text and ruby.
  tstring GetMarkupString() const;

  bool displayActive = true;
  tstring text;
  tstring formattedText;
  std::map<int, RubyText> rubyTexts;
  std::vector<Line> lines;
  std::vector<WaitIconInfo> waitIcons;
  FloatRect textBounds;
  CFaceBuffer faceStyle;
  std::vector<std::shared_ptr<Font>> loadedFonts;
  int width = 0;
  int height = 0;
  int textAlignment = 0;
  std::optional<int> textSpeed;
  int textFlowStrength = 8;
  bool textRepeat = false;
  bool followSystemAuto = false;
  bool wordWrap = false;
  bool textVertical = false;
  std::optional<int> textLineSize;
  int textShadow = 1;
  std::set<wchar_t> auto_indent_chars;
  int auto_indent_offset = 0;
  int auto_indent_offset_extra = 0;
  std::set<wchar_t> disallow_start_chars;
  std::set<wchar_t> disallow_end_chars;
  CoreMath::Vector2<int> extra_spacing;
  int read_transition_dest_alpha = 255;
  int read_transition_ms = 0;
  std::vector<TableTextInfo> table_text_infos;
};

}  // namespace qor
