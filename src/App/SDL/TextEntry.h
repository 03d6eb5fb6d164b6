// Typing into a script's text-entry box: committed text and the input method's preview (composition), with
// the count of letters that were in the box before the preview began. Used by App_events.
#pragma once

#include <cstdint>

#include "Common.h"

namespace CoreApp {

// The text-entry box that typed text goes into.
class TextEntryBox {
 public:
  virtual ~TextEntryBox() = default;
  virtual int32_t LetterCount() const = 0;
  virtual void PopLetter() = 0;
  virtual void PushText(const tstring& text) = 0;
};

class TextEntry {
 public:
  // A preview replaces the previous preview; an empty one ends the composition (cancelled or about to commit).
  void OnTextEditing(TextEntryBox& box, const tstring& composition);
  // Committed text replaces the preview, if any, and stays.
  void OnTextInput(TextEntryBox& box, const tstring& text);
  // Backspace outside a composition removes the last letter; true when it did.
  bool OnBackspace(TextEntryBox& box);
  // The composition ends without committing.
  void CancelComposition() { is_composing = false; }

  // Letters in the box before the current preview; those beyond it are the preview.
  int32_t text_len_before_edit = 0;
  bool is_composing = false;

 private:
  // Removes the preview letters; false (a failed check) when the box holds fewer letters than were committed.
  bool RemovePreview(TextEntryBox& box, const char* function);
};

}  // namespace CoreApp
