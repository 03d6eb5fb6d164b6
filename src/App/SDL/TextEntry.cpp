// Text entry bookkeeping: previews are the letters after `text_len_before_edit`.
#include "TextEntry.h"

#include "88.Managers/LogMgr/LogMgr.h"

namespace CoreApp {

void TextEntry::OnTextEditing(TextEntryBox& box, const tstring& composition) {
  const int32_t edited_length = box.LetterCount();
  // Everything in the box when a composition begins is committed text: the preview starts after it.
  if (!is_composing || edited_length == 0) text_len_before_edit = edited_length;
  is_composing = true;
  if (!RemovePreview(box, "textEditingEvent")) return;
  box.PushText(composition);
  // An empty composition has only removed the old preview; clearing the flag makes the next input
  // take the box's length afresh.
  is_composing = !composition.empty();
}

void TextEntry::OnTextInput(TextEntryBox& box, const tstring& text) {
  const int32_t edited_length = box.LetterCount();
  if (edited_length == 0) text_len_before_edit = 0;
  if (is_composing) {
    // Cleared before the removal, so a failed check ends the composition as well.
    is_composing = false;
    if (!RemovePreview(box, "textInputEvent")) return;
  } else {
    text_len_before_edit = edited_length;
  }
  box.PushText(text);
  text_len_before_edit += static_cast<int32_t>(text.size());
}

bool TextEntry::OnBackspace(TextEntryBox& box) {
  // While composing, the last letters are the preview, which the editing events replace; the box
  // and the count stay as they are.
  if (is_composing) return false;
  box.PopLetter();
  if (text_len_before_edit > 0) --text_len_before_edit;
  return true;
}

bool TextEntry::RemovePreview(TextEntryBox& box, const char* function) {
  const int32_t edited_length = box.LetterCount();
  if (edited_length < text_len_before_edit) {
    ReportFailedCheck("edited_length >= s_text_len_before_edit", __FILE__, __LINE__, function);
    qor::Debugger::BreakIfAttached();
    return false;
  }
  // Pops from the end down to the count: "abk" with a count of 2 loses only "k", and equal lengths
  // pop nothing.
  for (int32_t i = edited_length; i > text_len_before_edit; --i) box.PopLetter();
  return true;
}

}  // namespace CoreApp
