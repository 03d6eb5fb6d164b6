// NBacklog ("vn_backlog"): the game state's record of what was said, kept as display lines laid out in a
// formatting text box of its own, with the voices that go with them. It shows a scrolled window of the lines in
// that box. One per game state (Entities::pBacklog); fed by dialogue lines, free texts and voices, driven by the
// backlog commands, fades and track bars.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/StateObj.h"
#include "90.Utility/LineTrackVar/LineTrackVar.h"
#include "Common.h"

namespace qor {

class NTextbox;

class NBacklog : public NPlainStateObj {
 public:
  // Running at every script line, with no formatting text box and no lines.
  NBacklog();

  // Per frame: forgets everything outside gameplay mode, finds its formatting box again after a load, and shows
  // or hides the box with the backlog.
  void Update() override;
  // The formatting text box draws the view; the backlog itself draws nothing.
  void Render() override {}
  // Appends obj_properties and "properties" with the voice buttons' resources; lines and voices are not saved.
  void SaveToData(pugi::xml_node obj_node) override;
  // A new backlog with the saved resources; empty (after a failed check) for a damaged element or one without
  // resources.
  static std::shared_ptr<NBacklog> CreateFromData(pugi::xml_node obj_node);

  // Makes the box the formatting text box (of type sysBacklogTextbox, hidden); false for a box with auto indent.
  bool setTextbox(const std::shared_ptr<NTextbox>& box);
  // Measures how many lines fit in the box and keeps the voice buttons' resources; false without a box, a font
  // or the button images.
  bool Init(const UIBasicRes& res);

  // Stores a new entry (with the new-page prefix and the speaker in front) or continues the last line; false
  // while the backlog is showing or when a pending voice would land on a line that has one.
  bool pushNewLine(const tstring& text, bool new_entry);
  // A voice played since the last entry; the next entry takes it.
  void pushVoice(const tstring& voice_file);
  // Lays the text out after the last line and stores the resulting display lines; false on a layout failure.
  bool appendText(const tstring& text);
  // Moves the view by lines (negative: up); the first step up opens the backlog, a step down past the newest
  // line closes it when close_at_end is set.
  void scrollBacklog(int delta, bool close_at_end);
  // Moves the view to a position between the oldest (0) and the newest lines (1).
  void setScrollRatio(float ratio);
  // The view's position, 1 when hidden or at the newest line.
  float getScrollRatio();
  // The n-th voice among the lines in view: its line relative to the view's top and its file; (-1, "") for none.
  std::pair<int, tstring> getVisibleVoice(int n);
  // The index of the newest line, 0 when there are none.
  int getLastLineIdx() const;
  void setShowing(bool show);
  // Forgets the lines and their voices; pending voices stay.
  void ClearLines();
  // Forgets the formatting text box (its whole history) and the lines.
  void DetachTextbox();

  // Whether entries are stored (`backlogAddLines`); not kept per line.
  void SetAddLines(bool add) { _add_lines = add; }
  bool GetAddLines() const { return _add_lines; }
  const UIBasicRes& GetVoiceButtonRes() const { return _voice_button_res; }
  void SetVoiceButtonRes(const UIBasicRes& res) { _voice_button_res = res; }
  const std::vector<tstring>& GetLines() const { return _lines; }
  const std::map<int, tstring>& GetLineVoices() const { return _line_voices; }
  const std::deque<tstring>& GetPendingVoices() const { return _pending_voices; }
  int GetBottomLine() const { return _bottom_line; }
  int GetMaxLinesToDisplayInView() const { return _max_lines_to_display_in_view; }
  // The formatting text box valid now; none before setTextbox.
  std::shared_ptr<NTextbox> GetFormattingTextbox() { return _textbox_for_formatting.getCurVal(); }

 private:
  bool MakeVoiceButton(NTextbox& box, int index);

  UIBasicRes _voice_button_res;
  bool _add_lines = true;
  std::vector<tstring> _lines;
  LineTrackVar<std::shared_ptr<NTextbox>> _textbox_for_formatting;
  int _bottom_line = -1;
  int _max_lines_to_display_in_view = -1;
  std::map<int, tstring> _line_voices;
  std::deque<tstring> _pending_voices;

  // Takes the oldest pending voice for the line at the last line index + line_feeds; false (logged, the voice
  // dropped) when that line has a voice.
  bool AttachPendingVoice(int line_feeds);
};

}  // namespace qor
