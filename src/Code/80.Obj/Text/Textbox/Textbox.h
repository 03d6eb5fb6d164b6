// NTextbox: a text box object, its state kept per script line (sTextbox). It lays text out into glyph faces (with
// markup, line breaking, vertical text and ruby boxes), pushes text in by replacing or appending, and reveals it
// letter by letter at the reading speed in its update pass (its draw only shows the reveal as it stands): a reveal
// ends by itself, at once (skip reading, speed 0, outside play mode) or at the player's continue action, and then
// releases a script waiting for it. Dialogue
// boxes, free text, ruby boxes and the backlog's formatting box are all text boxes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "80.Obj/00/StateObj.h"
#include "80.Obj/Text/Textbox/Format/Markup.h"
#include "80.Obj/Text/Textbox/Textbox_state.h"
#include "90.Utility/Math/Vector.h"

namespace qor {

class CTextboxBuffer;
class NFace;
class SpareFaces;

class NTextbox : public StateObj<sTextbox> {
 public:
  // The last laid-out letter (held by the state's lines) and the pen where the next letter goes, in the layout's
  // frame (before alignment offsets).
  struct NextLetter {
    NFace* letter = nullptr;
    CoreMath::Vector2<float> position;
  };

  // A default state of that size (0 or less: no limit) at the current line, idle, with a new render buffer.
  NTextbox(NType ntype, const tstring& name, int width = 0, int height = 0);
  ~NTextbox() override;

  // The state's update (later entries dropped, components, base update), then what moves with time while the box
  // shows: the auto wait and the repeat of a repeating box, the reveal (by the update's time, released scripts
  // included), the fades of read glyphs, the ruby boxes' settings and own passes, the waiting icon's animation.
  void Update() override;
  // Draws the box, its waiting icon and its ruby boxes as the update pass left them; changes nothing, so a frame
  // drawn twice, or only probed, is the same frame.
  void Render() override;
  // The dialogue box being disabled stops being the dialogue box from the current line on.
  void OnDisable() override;

  // A reveal is pending or running.
  bool IsDisplayingText() const { return revealPending || revealRunning; }
  // Nothing of the box itself moves with time: no reveal, no auto wait of a repeating box, no fade of read glyphs,
  // no ruby boxes. The waiting icon (ShownWaitingIcon) is an object of its own.
  bool IsStillApartFromIcon();
  // The waiting icon the update pass shows now; none when it shows none.
  std::shared_ptr<NObj> ShownWaitingIcon() { return WaitingIcon(); }
  // Ends any reveal and shows the whole text; a script waiting for the dialogue box's display goes on.
  void FinishTextDisplay();
  // The whole text reveals again from the next render.
  void RestartTextDisplay();
  // Shows or hides the box in the state valid now (no new line entry).
  void SetDisplayActive(bool active);

  // Lays the text out (replacing or appending), then starts the reveal or shows it at once; false when the
  // layout fails (the reveal unchanged). What the layout noticed is logged unless report_layout is false.
  bool PushText(const tstring& text, bool replace, bool reveal, bool report_layout = true);
  // Replaces the text.
  bool SetText(const tstring& text, bool reveal = false);
  // Stores the alignment, realigns the lines and moves the first waiting icon after the text.
  void SetTextAlignment(int alignment);
  // Sizes the box's transform to its laid-out text, whose first glyph then starts at the box's corner.
  void FitSizeToText();
  // Rebuilds the text from the text-table cells it came from; false (text kept) when a cell is missing.
  bool ReloadTableText();
  // Calls the predicate with the face buffer of every glyph of the current line's state, line by line and in
  // order; false at the first false. Glyphs that earlier lines share are copied first, so they keep their look.
  bool ForEachFaceBuffer(const std::function<bool(CFaceBuffer&)>& predicate);

  // The common object part, then "properties" from the state valid at the current line: the settings, the wait
  // icons, the text-table cells, the glyph faces line by line and the ruby boxes. The reveal is not saved.
  void SaveToData(pugi::xml_node obj_node) override;
  // A text box from its saved element, idle with its whole saved text shown; empty (a failed check) when the
  // element, its font, a wait icon slot, a glyph or a ruby box cannot be read.
  static std::shared_ptr<NTextbox> CreateFromData(pugi::xml_node obj_node);

  // Lays the text out on the current line's state (replacing it or appending), then builds the ruby boxes and
  // aligns the lines; false, with what was laid out before the failure kept, on a markup error or without a font.
  bool FormatText(const tstring& text, bool replace);
  NextLetter GetNextLetterPosition();
  // True when the last layout found the box full with text left over, which it cut.
  bool WasLayoutCut() const { return layoutCut; }
  // Logs what the last layout of this text noticed (markup that names no style, text cut at the box's end), once:
  // the same text laid out again is not reported again.
  void ReportLayoutNotes(const tstring& text);

  // The reveal as it stands: letters before the start index show at once, the count is revealed by time.
  bool IsRevealPending() const { return revealPending; }
  bool IsRevealRunning() const { return revealRunning; }
  int GetRevealStartIdx() const { return revealStartIdx; }
  int GetRevealedCount() const { return revealedCount; }
  const tstring& GetShownText() const { return shownText; }
  CTextboxBuffer& GetTextboxBuffer() { return *textboxBuffer; }

 private:
  static std::shared_ptr<NTextbox> CreateFromData(pugi::xml_node obj_node, int ruby_depth);
  void AdvanceTextDisplay();
  void UpdateTextReveal();
  void ApplyReadTransition();
  // The waiting icon while the finished text of the dialogue box waits for the player; none otherwise.
  std::shared_ptr<NObj> WaitingIcon();
  // Gives the icon the box's camera relationship and begins its animation again for a new text.
  void PrepareWaitingIcon(NObj& icon);
  void DrawWaitingForUserInputIcon();
  // The ruby boxes whose base word the reveal has reached, each a child of this box while `fn` runs.
  void ForEachShownRubyBox(const std::function<void(NTextbox&, const RubyText&)>& fn);
  void UpdateRubyText();

  // The vertical letter wrap when the box's text is vertical, else the horizontal one; the ruby records found go
  // to out_rubyinfo, and the glyphs are made from the replaced page's spare faces while they last.
  bool LayoutText(const tstring& text, bool replace, std::vector<RubyInfo>& out_rubyinfo, SpareFaces& spare_faces);
  // The letter wraps: lines left to right and top to bottom, or columns top to bottom and right to left; false
  // without a font (nothing laid out) or on a markup error.
  bool formatHorizontalLetterWrap(const tstring& text, bool replace, std::vector<RubyInfo>& out_rubyinfo,
                                  SpareFaces& spare_faces);
  bool formatVerticalLetterWrap(const tstring& text, bool replace, std::vector<RubyInfo>& out_rubyinfo,
                                SpareFaces& spare_faces);
  // True for the text box the backlog formats its lines in: markup is not read there.
  bool isBacklogFormattingTextbox() const;
  void NoteLayout(const MarkupNotes& notes, bool cut);
  // A reveal of the text as it now stands, timed from this moment; the next update starts it.
  void MakeRevealPending();

  bool revealPending = false;
  int revealStartIdx = 0;
  int revealedCount = 0;
  // What the draw of a running reveal reads: the letters due and the milliseconds since the reveal started.
  int revealDueCount = 0;
  int revealElapsedMs = 0;
  // When the text to reveal came (steady clock, nanoseconds): a reveal runs from the line that pushed it.
  int64_t revealStartTime = 0;
  // The speed the running reveal was last timed at (0: not yet timed).
  int revealSpeed = 0;
  bool revealRunning = false;
  tstring shownText;
  float autoWaitElapsedMs = 0.0f;
  std::shared_ptr<CTextboxBuffer> textboxBuffer;
  // What the last layout noticed, and the last text whose notes were logged.
  std::optional<tstring> layoutIgnoredTag;
  bool layoutCut = false;
  tstring layoutReportedText;
  // The text the waiting icon last began its animation again for.
  tstring waitIconText;
};

// Moves every glyph face back to its laid-out place, then each line by its alignment offset; ruby boxes follow
// the line that holds the first character of their base word.
void applyLineAlignment(NTextbox& textbox, int alignment);
// The whole-pixel offset of one line, from its first and last visible faces where they stand: left, middle or
// right (top, middle or bottom in vertical text); (0, 0) for an empty line.
CoreMath::Vector2<float> get_line_offset(NTextbox& textbox, int alignment, const sTextbox::Line& line);

// The faces whose index in the box text lies in [start_idx, end_idx], counted over all lines.
std::vector<std::shared_ptr<NFace>> getFacesInRange(const sTextbox& state, int start_idx, int end_idx);
// Makes a small text box per ruby record over its base faces and stores it in the state's rubyTexts.
void createRubyTextboxes(NTextbox& textbox, const std::vector<RubyInfo>& out_rubyinfo);

}  // namespace qor
