// CopyInto: a text copied over a string that is reused from line to line (the line being read, the current parse
// line). Where the string's buffer already holds it, the copy goes straight into that buffer: the general assign
// checks for a text that overlaps the string and works out a replacement, which costs more than a short line's copy.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qor {

template <class Char>
void CopyInto(std::basic_string<Char>& to, std::basic_string_view<Char> text) {
  const Char* const begin = to.data();
  // A text inside the string itself (a part of it) is left to the general assign, which handles the overlap.
  const bool inside =
      !std::less<const Char*>{}(text.data(), begin) && !std::less<const Char*>{}(begin + to.capacity(), text.data());
  if (inside || text.size() > to.capacity()) {
    to.assign(text);
    return;
  }
  if (text.size() <= to.size()) {
    to.resize(text.size());
  } else {
    to.append(text.size() - to.size(), Char{});
  }
  std::char_traits<Char>::copy(to.data(), text.data(), text.size());
}

}  // namespace qor
