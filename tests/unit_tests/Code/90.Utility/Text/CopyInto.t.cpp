// CopyInto gives the string the text, whatever the string held and wherever the text lies.
#include "90.Utility/Text/CopyInto.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

TEST(CopyInto, TheStringHoldsTheTextWhateverItHeldBefore) {
  const std::wstring long_text(100, L'x');
  const struct {
    const char* name;
    std::wstring before;
    size_t reserved;
    std::wstring text;
  } cases[] = {
      {"same length", L"var x = 1", 0, L"var y = 2"},
      {"shorter", L"var x = x + 1", 0, L"wait"},
      {"longer, within the buffer", L"wait", 64, L"var x = x + 1"},
      {"longer than the buffer", L"wait", 0, long_text},
      {"empty text", L"var x = 1", 0, L""},
      {"into an empty string", L"", 0, L"var x = 1"},
      {"with a character 0 inside", L"abc", 32, std::wstring(L"a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring to = c.before;
    to.reserve(c.reserved);
    qor::CopyInto(to, std::wstring_view(c.text));
    EXPECT_EQ(to, c.text);
    EXPECT_EQ(to.c_str()[to.size()], L'\0');
  }
}

// A part of the string itself, also one that overlaps where it is copied to.
TEST(CopyInto, APartOfTheStringItselfIsCopiedAsItWas) {
  const std::wstring start = L"0123456789";
  const struct {
    size_t from;
    size_t length;
  } parts[] = {{0, 10}, {0, 4}, {3, 5}, {9, 1}, {10, 0}};
  for (const auto& part : parts) {
    SCOPED_TRACE(part.from);
    std::wstring to = start;
    qor::CopyInto(to, std::wstring_view(to).substr(part.from, part.length));
    EXPECT_EQ(to, start.substr(part.from, part.length));
  }
}

}  // namespace
