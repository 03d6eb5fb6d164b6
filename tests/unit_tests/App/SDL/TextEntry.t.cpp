// Typing into a text-entry box: committed text, input-method previews and Backspace.
#include "SDL/TextEntry.h"

#include <gtest/gtest.h>

namespace {

// Keeps its letters in a public string, so a test can read the result and can also change the box
// without the entry knowing.
class FakeBox : public CoreApp::TextEntryBox {
 public:
  explicit FakeBox(tstring text = {}) : letters(std::move(text)) {}
  int32_t LetterCount() const override { return static_cast<int32_t>(letters.size()); }
  void PopLetter() override {
    if (!letters.empty()) letters.pop_back();
  }
  void PushText(const tstring& text) override { letters += text; }

  tstring letters;
};

// The entry remembers how many letters are committed and replaces what lies past them. After "a"
// that count is 1, so the second preview takes the box from 3 letters back to 1 before it adds its
// own two. The commit does the same, then raises the count to 1 + 2 = 3.
TEST(TextEntryTest, CommittedCompositionReplacesItsPreview) {
  FakeBox box;
  CoreApp::TextEntry entry;
  entry.OnTextInput(box, L"a");
  entry.OnTextEditing(box, L"かな");
  EXPECT_EQ(box.letters, L"aかな");
  EXPECT_TRUE(entry.is_composing);
  entry.OnTextEditing(box, L"仮名");
  EXPECT_EQ(box.letters, L"a仮名");

  entry.OnTextInput(box, L"仮名");
  EXPECT_EQ(box.letters, L"a仮名");
  EXPECT_EQ(entry.text_len_before_edit, 3);
  EXPECT_FALSE(entry.is_composing);

  entry.OnTextEditing(box, L"か");
  EXPECT_EQ(box.letters, L"a仮名か");
  EXPECT_EQ(entry.text_len_before_edit, 3);
}

TEST(TextEntryTest, EmptyPreviewEndsCompositionWithoutLetters) {
  FakeBox box;
  CoreApp::TextEntry entry;
  entry.OnTextInput(box, L"ab");
  entry.OnTextEditing(box, L"x");
  entry.OnTextEditing(box, L"");
  EXPECT_EQ(box.letters, L"ab");
  EXPECT_FALSE(entry.is_composing);
}

TEST(TextEntryTest, BackspaceRemovesCommittedLettersOnlyOutsideComposition) {
  FakeBox box;
  CoreApp::TextEntry entry;
  entry.OnTextInput(box, L"ab");
  entry.OnTextEditing(box, L"x");
  EXPECT_FALSE(entry.OnBackspace(box));
  EXPECT_EQ(box.letters, L"abx");

  entry.CancelComposition();
  // CancelComposition gets no box, so the preview letter is taken out by hand here to bring the
  // box back to the two committed letters.
  box.letters = L"ab";
  EXPECT_TRUE(entry.OnBackspace(box));
  EXPECT_TRUE(entry.OnBackspace(box));
  EXPECT_EQ(box.letters, L"");
  // More Backspaces than letters leave the count at 0.
  EXPECT_TRUE(entry.OnBackspace(box));
  EXPECT_EQ(entry.text_len_before_edit, 0);
}

TEST(TextEntryTest, LettersInTheBoxBeforeAPreviewAreKept) {
  // The entry never saw these two letters typed, so its count has to come from the box: 2, then 3
  // once "y" replaces the preview.
  FakeBox box(L"名前");
  CoreApp::TextEntry entry;
  entry.OnTextEditing(box, L"x");
  EXPECT_EQ(box.letters, L"名前x");
  entry.OnTextInput(box, L"y");
  EXPECT_EQ(box.letters, L"名前y");
  EXPECT_EQ(entry.text_len_before_edit, 3);
}

TEST(TextEntryTest, BoxShorterThanCommittedTextDropsTheEvent) {
  FakeBox box;
  CoreApp::TextEntry entry;
  entry.OnTextInput(box, L"abc");
  entry.OnTextEditing(box, L"x");
  box.letters = L"a";  // emptied by something else during the composition
  // Three letters were committed but the box holds one, so there is no preview to cut back to. The
  // "y" is dropped, and the composition still ends.
  entry.OnTextInput(box, L"y");
  EXPECT_EQ(box.letters, L"a");
  EXPECT_FALSE(entry.is_composing);
}

}  // namespace
