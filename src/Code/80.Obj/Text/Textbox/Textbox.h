// NTextbox: a text box object, its state kept per script line (sTextbox). This form holds what the layout needs
// of the box: laying text out into glyph faces (with markup, line breaking, vertical text and ruby boxes), the
// position of the next letter, and the line alignment. Dialogue boxes, free text, ruby boxes and the backlog's
// formatting box are all text boxes.
#pragma once

#include <vector>

#include "80.Obj/00/StateObj.h"
#include "80.Obj/Text/Textbox/Format/Markup.h"
#include "80.Obj/Text/Textbox/Textbox_state.h"
#include "90.Utility/Math/Vector.h"

namespace qor {

class NFace;

// TODO(text box object): the reveal state machine, drawing through the text box buffer, PushText, the wait
// icon, FitSizeToText and the save data join this class.
class NTextbox : public StateObj<sTextbox> {
 public:
  // The last laid-out letter (held by the state's lines) and the pen where the next letter goes, in the layout's
  // frame (before alignment offsets).
  struct NextLetter {
    NFace* letter = nullptr;
    CoreMath::Vector2<float> position;
  };

  NTextbox(NType ntype, const tstring& name);

  // Lays the text out on the current line's state (replacing it or appending), then builds the ruby boxes and
  // aligns the lines; false, with what was laid out before the failure kept, on a markup error or without a font.
  bool FormatText(const tstring& text, bool replace);
  // The horizontal or vertical letter wrap over the text; the ruby records found go to out_rubyinfo.
  bool LayoutText(const tstring& text, bool replace, std::vector<RubyInfo>& out_rubyinfo);
  NextLetter GetNextLetterPosition();
  // Replaces the text, shown at once.
  bool SetText(const tstring& text);
  // Stores the alignment and shifts every line (and its ruby boxes) by it.
  void SetTextAlignment(int alignment);
  // Starts the letter reveal over again.
  void RestartTextDisplay();

 private:
  bool formatHorizontalLetterWrap(const tstring& text, bool replace, std::vector<RubyInfo>& out_rubyinfo);
  bool formatVerticalLetterWrap(const tstring& text, bool replace, std::vector<RubyInfo>& out_rubyinfo);
  // True for the text box the backlog formats its lines in: markup is not read there.
  bool isBacklogFormattingTextbox() const;
};

// Moves every glyph face back to its laid-out place, then each line by its alignment offset; ruby boxes follow
// the line that holds the first character of their base word.
void applyLineAlignment(NTextbox& textbox, int alignment);
// The whole-pixel offset of one non-empty line: left, middle or right (top, middle or bottom in vertical text).
CoreMath::Vector2<float> get_line_offset(NTextbox& textbox, int alignment, const sTextbox::Line& line);

// The faces whose index in the box text lies in [start_idx, end_idx], counted over all lines.
std::vector<std::shared_ptr<NFace>> getFacesInRange(const sTextbox& state, int start_idx, int end_idx);
// Makes a small text box per ruby record over its base faces and stores it in the state's rubyTexts.
void createRubyTextboxes(NTextbox& textbox, const std::vector<RubyInfo>& out_rubyinfo);

}  // namespace qor
