// NBacklog: attaching and measuring the formatting text box, storing entries and voices as display lines,
// scrolling the view, and the per-frame pass.
#include "80.Obj/Text/Backlog/Backlog.h"

#include <fmt/xchar.h>

#include <algorithm>

#include "00.Core/CoreHelper.h"
#include "00.Core/FrameLoop.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "80.Obj/UI/Button/NButton.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ObjMgr/ObjTypesSeen.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"
#include "89.Misc/Helper.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"
#include "90.Utility/Time/LogClock.h"

namespace qor {

namespace {

using qor::LineTrackHelper::IsGameplayMode;

// Without system variables, the backlog counts as hidden.
bool IsShowing() { return CoreHelper::SysVars_Exists() && CoreHelper::SysVars().backlogShowing.getCurVal(); }

// Turns the two characters backslash and n into one real line feed, so a text typed as a\nb goes
// from four characters to three.
tstring EscapedLineFeeds(const tstring& text) { return NHelper::ReplaceAll(text, L"\\n", L"\n"); }

}  // namespace

NBacklog::NBacklog() : NPlainStateObj(NType::sysBacklog, L"vn_backlog") { MakeSystemObject(); }

bool NBacklog::setTextbox(const std::shared_ptr<NTextbox>& box) {
  if (!box) return false;
  // The auto indent check comes before the box is retyped, hidden or recorded, so a refused box
  // keeps its type and display setting, and the current formatting box stays in use.
  sTextbox& state = box->ChangeState(NStateGetMethod::PUSH);
  if (!state.auto_indent_chars.empty() || state.auto_indent_offset != 0) {
    LogOrConsole(kLogError, L"cannot apply auto indent on backlog textbox");
    return false;
  }
  box->SetNType(NType::sysBacklogTextbox);
  ObjTypesSeen::Note(NType::sysBacklogTextbox);
  box->SetDisplayActive(false);
  // Update looks the box up by this name when _textbox_for_formatting has no entries, so the name
  // and the pointer are pushed together.
  if (CoreHelper::SysVars_Exists()) CoreHelper::SysVars().curBacklogUseTextboxName.PushNewVal(box->GetName());
  _textbox_for_formatting.PushNewVal(box);
  return true;
}

// One voice-replay button per line of the view, a layer above the box and with its camera and screen space; it
// replaces an older one of its name. Added at once, or after the object pass when the manager holds its lock.
bool NBacklog::MakeVoiceButton(NTextbox& box, int index) {
  const tstring name = L"~vn_backlog_btn" + std::to_wstring(index);
  const ObjSearchResult found = CObjHelper::searchObjWithName(name, {NType::button}, true);
  if (!found.is_valid_search) return false;
  const std::shared_ptr<NButton> button = NButton::Create(name, _voice_button_res);
  if (!button) return false;
  button->SetScreenSpaceInfo(box.GetScreenSpaceInfo());
  sButton& state = button->ChangeStateInPlace();
  const sTextbox& box_state = box.GetState();
  state.GetComponent<CTransform>().setQorR(box_state.GetComponent<CTransform>().getQorR() + 1);
  state.GetComponent<CRenderable>().SetCameraRelationship(
      box_state.GetComponent<CRenderable>().GetCameraRelationship());
  button->SetTriggerType(NButton::trigger_backlog_voice);
  button->SetBacklogVoiceIndex(index);
  button->BindClickableCallbacks();
  // The older button goes only once its replacement is fully set up; if NButton::Create fails, the
  // older one stays.
  if (found.foundEntity) found.foundEntity->Destroy();
  if (CObjMgr::IsLockFree()) {
    CObjMgr::GetInstance().AddToEntities(button);
  } else if (CoreHelper::CoreExists()) {
    // The lambda holds its own shared pointer, which keeps the button alive until the event runs.
    // The manager is looked up again there because it may be gone by then.
    CoreHelper::GetFrameLoop().PushEventFunction({kEventPlain, tstring{}, [button] {
                                                    if (CObjMgr::Exists()) CObjMgr::GetInstance().AddToEntities(button);
                                                  }});
  }
  return true;
}

bool NBacklog::Init(const UIBasicRes& res) {
  const std::shared_ptr<NTextbox> box = _textbox_for_formatting.getCurVal();
  if (!box) {
    TECORE_REPORT_FAILED("_textbox_for_formatting.getCurVal()");
    return false;
  }
  sTextbox& state = box->ChangeStateInPlace();
  const std::shared_ptr<Font>& font = state.faceStyle.getFont();
  if (!font) {
    LogOrConsole(kLogError, L"no font set");
    return false;
  }
  float line_height = static_cast<float>(state.getTextLineSize());
  // A text line size of -1 means the box sets none, so the font's own spacing at the current
  // character size is used.
  if (line_height == -1.0f) line_height = font->getLineSpacing(state.faceStyle.getCharacterSize());
  // A line height below one pixel would divide by zero: the view cannot be measured.
  if (line_height < 1.0f) {
    LogOrConsole(kLogError, fmt::format(L"backlog line height below 1: {}", line_height));
    return false;
  }
  // Both steps round down: a height of 600 and a line height of 32.5 give 600 / 32 = 18 lines.
  // Space left for part of a line is not counted.
  _max_lines_to_display_in_view = state.height / static_cast<int>(line_height);
  TECORE_CHECK(_max_lines_to_display_in_view > 0);

  // Kept before the image check, so even an incomplete set replaces the old one. When Update calls
  // Init, res is this very member.
  _voice_button_res = res;
  if (res.image_untouched.empty() || res.image_touched.empty() || res.image_clicked.empty()) {
    LogOrConsole(kLogError, L"button resources not set");
    return false;
  }
  for (int i = 0; i < _max_lines_to_display_in_view; ++i)
    if (!MakeVoiceButton(*box, i)) return false;
  return true;
}

bool NBacklog::AttachPendingVoice(int line_feeds) {
  if (_pending_voices.empty()) return true;
  // The key is the index of the line where the entry's own text will start. With five lines stored
  // the last index is 4, so an entry that begins after one line feed gets key 5. This holds only
  // if the call comes before appendText, which moves the last index.
  const int key = getLastLineIdx() + line_feeds;
  // One voice is taken per call and the rest wait for later entries. It leaves the queue before
  // the check below, so a refused voice is not tried again with the next entry.
  tstring voice = std::move(_pending_voices.front());
  _pending_voices.pop_front();
  if (_line_voices.contains(key)) {
    LogOrConsole(kLogError, fmt::format(L"backlog voice already exists at line: {}", key));
    return false;
  }
  _line_voices.emplace(key, std::move(voice));
  return true;
}

bool NBacklog::pushNewLine(const tstring& text, bool new_entry) {
  if (!IsGameplayMode()) {
    _lines.clear();
    return true;
  }
  if (IsShowing()) {
    LogOrConsole(kLogError, L"attempting to log to backlog when backlog showing. likely you faded it out.");
    return false;
  }
  // Having nothing to store is not a failure. Pending voices stay queued, because
  // AttachPendingVoice has not been reached.
  if (!_textbox_for_formatting.getCurVal() || !_add_lines || text.empty()) return true;

  if (new_entry) {
    SysVars& sysvars = CoreHelper::SysVars();
    // The very first entry gets no new-page prefix, only the speaker.
    const tstring head = (_lines.empty() ? tstring() : sysvars.backlog_new_page_prefix.getCurVal()) +
                         sysvars.backlog_current_speaker.getCurVal();
    const tstring head_text = EscapedLineFeeds(head);
    if (!AttachPendingVoice(static_cast<int>(std::count(head_text.begin(), head_text.end(), L'\n')))) return false;
    appendText(head);
    appendText(text);
    return true;
  }
  // A continuation starts on the last line unless it opens with line feeds; two of them move its
  // voice two lines down. A text made only of line feeds counts in full.
  const size_t leading = text.find_first_not_of(L'\n');
  if (!AttachPendingVoice(static_cast<int>(leading == tstring::npos ? text.size() : leading))) return false;
  appendText(text);
  return true;
}

void NBacklog::pushVoice(const tstring& voice_file) { _pending_voices.push_back(voice_file); }

bool NBacklog::appendText(const tstring& text) {
  const std::shared_ptr<NTextbox> box = _textbox_for_formatting.getCurVal();
  if (!box) return false;
  // New text may carry on in the middle of the last line, so that line is laid out again together
  // with it and then replaced. With "Hello" stored, adding " world\nBye" leaves the lines "Hello
  // world" and "Bye".
  const tstring last = _lines.empty() ? tstring() : _lines.back();
  if (!box->SetText(last, false) || !box->PushText(EscapedLineFeeds(text), false, false)) return false;

  const tstring formatted = box->GetState().getFormattedString();
  // Removed only after the layout has succeeded, so a failure leaves the stored lines as they
  // were.
  if (!_lines.empty()) _lines.pop_back();
  size_t start = 0;
  for (size_t feed = formatted.find(L'\n'); feed != tstring::npos; feed = formatted.find(L'\n', start)) {
    _lines.push_back(formatted.substr(start, feed - start));
    start = feed + 1;
  }
  // The part after the last line feed is stored even when empty, so a text ending in a line feed
  // leaves an empty last line for the next one to continue.
  _lines.push_back(formatted.substr(start));
  return true;
}

int NBacklog::getLastLineIdx() const { return std::max(0, static_cast<int>(_lines.size()) - 1); }

void NBacklog::scrollBacklog(int delta, bool close_at_end) {
  const std::shared_ptr<NTextbox> box = _textbox_for_formatting.getCurVal();
  if (!box) {
    LogOrConsole(kLogError, L"attempting to scroll backlog when not initialised");
    return;
  }
  if (delta == 0) return;
  const LogClock clock(L"scrollBacklog", 0.0f);
  // -1 means Init has not measured the view yet.
  if (_max_lines_to_display_in_view == -1) return;

  const int last = getLastLineIdx();
  int target = _bottom_line + delta;
  if (delta < 0) {
    // The first step up opens the backlog at the newest lines.
    if (!IsShowing() || _lines.empty()) {
      setShowing(true);
      target = last;
    }
  } else if (target > last && close_at_end) {
    // Closing also lets a script that has not finished continue. The view is still laid out below,
    // after closing.
    setShowing(false);
    if (CParserMgr::Exists() && CParserMgr::GetInstance().HasMainParser()) {
      Parser& parser = CParserMgr::GetInstance().CurParser();
      if (parser.getParserState() != ParserState::PARSE_FIN) parser.setParserState(ParserState::PARSE_CONT);
    }
  }

  const int top = std::max(0, target - _max_lines_to_display_in_view + 1);
  _bottom_line = top + _max_lines_to_display_in_view - 1;
  tstring view;
  const int end = std::min(static_cast<int>(_lines.size()), top + _max_lines_to_display_in_view);
  for (int i = top; i < end; ++i) {
    if (i > top) view.push_back(L'\n');
    view += _lines[static_cast<size_t>(i)];
  }

  // No wrapping while the view is laid out: the lines are already display lines.
  sTextbox& state = box->ChangeState(NStateGetMethod::PUSH);
  const int width = state.width;
  const int height = state.height;
  state.SetSize(0, 0);
  box->PushText(view, true, true);
  box->FinishTextDisplay();
  // The box gets its real size back, so that appendText wraps later text at the proper width.
  box->ChangeState(NStateGetMethod::PUSH).SetSize(width, height);
}

void NBacklog::setScrollRatio(float ratio) {
  ratio = std::clamp(ratio, 0.0f, 1.0f);
  int target = 0;
  if (_max_lines_to_display_in_view != -1) {
    const int spare = static_cast<int>(_lines.size()) - _max_lines_to_display_in_view;
    // Ratio 0 puts the first line at the top and ratio 1 puts the newest at the bottom. With 25
    // lines and five in view, spare is 20, so ratio 0.5 gives -1 + 5 + 10 = 14 as the bottom line.
    target = -1 + _max_lines_to_display_in_view + static_cast<int>(static_cast<float>(spare) * ratio);
  }
  // Goes through scrollBacklog as a difference, so an unchanged position does nothing, and an
  // upward move while hidden opens the backlog at the newest lines instead.
  scrollBacklog(target - _bottom_line, false);
}

float NBacklog::getScrollRatio() {
  if (!IsShowing()) return 1.0f;
  const int bottom = std::max(0, _bottom_line);
  const int last = static_cast<int>(_lines.size()) - 1;
  const int m = _max_lines_to_display_in_view;
  if (last == bottom || m == -1) return 1.0f;
  // Up to one line more than the view holds counts as being at the end. This also keeps the
  // divisor below at 2 or more.
  if (last <= m) return 1.0f;
  // Reverses setScrollRatio: bottom 14 of last 24 with five in view gives 10 / 20 = 0.5.
  const float ratio = static_cast<float>(bottom - m + 1) / static_cast<float>(last - m + 1);
  return std::clamp(ratio, 0.0f, 1.0f);
}

std::pair<int, tstring> NBacklog::getVisibleVoice(int n) {
  const int top = std::max(0, _bottom_line - _max_lines_to_display_in_view + 1);
  auto it = _line_voices.lower_bound(top);
  for (int step = 0; step < n && it != _line_voices.end(); ++step) ++it;
  if (it == _line_voices.end() || n < 0 || it->first >= top + _max_lines_to_display_in_view) return {-1, tstring()};
  return {it->first - top, it->second};
}

void NBacklog::setShowing(bool show) {
  if (const std::shared_ptr<NTextbox> box = _textbox_for_formatting.getCurVal()) box->SetDisplayActive(show);
  // Update sets the box's display from this variable on each pass, so changing the box alone would
  // not last.
  if (CoreHelper::SysVars_Exists()) CoreHelper::SysVars().backlogShowing.PushNewVal(show);
}

void NBacklog::ClearLines() {
  // The voices are keyed by index into _lines, so they go too; otherwise they would attach to
  // whatever is stored there next.
  _lines.clear();
  _line_voices.clear();
}

void NBacklog::DetachTextbox() {
  // The name is blanked along with the history, or the next Update would search for the same box
  // again.
  if (CoreHelper::SysVars_Exists()) CoreHelper::SysVars().curBacklogUseTextboxName.PushNewVal(tstring());
  ClearLines();
  _textbox_for_formatting.ClearHistory();
}

void NBacklog::Update() {
  const LazyLogClock timer(500.0f, [] { return tstring(L"NBacklog::Update"); });
  if (!IsGameplayMode()) {
    _lines.clear();
    _line_voices.clear();
    _pending_voices.clear();
  }
  // After a load the box is found again by its name.
  if (_textbox_for_formatting.empty() && CoreHelper::SysVars_Exists()) {
    const tstring& name = CoreHelper::SysVars().curBacklogUseTextboxName.getCurVal();
    if (!name.empty()) {
      const ObjSearchResult result = CObjHelper::searchObjWithName(name, {NType::sysBacklogTextbox}, true);
      const std::shared_ptr<NTextbox> found = std::dynamic_pointer_cast<NTextbox>(result.foundEntity);
      // setTextbox fills the history, which ends the search on later passes. Init then measures
      // the view again and rebuilds the buttons from the resources already held.
      if (found && setTextbox(found)) Init(_voice_button_res);
    }
  }
  NObj::Update();

  const std::shared_ptr<NTextbox> box = _textbox_for_formatting.getCurVal();
  if (!box) return;
  // A box that has stopped running is let go, and the lines laid out in it are forgotten.
  if (box->GetRunState() != NRunState::running) {
    DetachTextbox();
    return;
  }
  box->SetDisplayActive(IsShowing());
}

}  // namespace qor
