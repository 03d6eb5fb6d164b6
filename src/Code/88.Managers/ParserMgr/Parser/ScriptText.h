// qor::ScriptText: a parser's script text and its read position, read line by line. It reads, tells, seeks and
// flags as the string stream the parser used to read from does (std::getline, tellg and seekg on a
// std::wistringstream), so jumps, line marks and a line put back for a fetch find the same places and states;
// only without the stream's sentries, locale and buffer calls on every line.
#pragma once

#include <ios>
#include <string_view>

#include "90.Utility/Text/CopyInto.h"
#include "Common.h"

namespace qor {

class ScriptText {
 public:
  // The text; the position goes back to its start, the state stays as it is.
  void str(const tstring& text) {
    _text = text;
    _pos = 0;
  }
  const tstring& str() const { return _text; }
  std::wstring_view view() const { return _text; }

  std::ios_base::iostate rdstate() const { return _state; }
  void clear(std::ios_base::iostate state = std::ios_base::goodbit) { _state = state; }
  void setstate(std::ios_base::iostate state) { _state |= state; }
  bool eof() const { return (_state & std::ios_base::eofbit) != 0; }
  bool good() const { return _state == std::ios_base::goodbit; }

  // The next line, without its line end. As std::getline: a stream not good reads nothing and fails; at the end of
  // the text the line is empty and the read fails; the last line without a line end sets the end flag.
  void getline(tstring& line) {
    if (!good()) {
      _state |= std::ios_base::failbit;
      return;
    }
    if (_pos >= _text.size()) {
      line.clear();
      _state |= std::ios_base::eofbit | std::ios_base::failbit;
      return;
    }
    const size_t end = _text.find(L'\n', _pos);
    if (end == tstring::npos) {
      CopyInto(line, std::wstring_view(_text).substr(_pos));
      _pos = _text.size();
      _state |= std::ios_base::eofbit;
      return;
    }
    CopyInto(line, std::wstring_view(_text).substr(_pos, end - _pos));
    _pos = end + 1;
  }

  // The read position; -1, and the stream failed, when it is not good (as tellg).
  std::streamoff tellg() {
    if (!good()) {
      _state |= std::ios_base::failbit;
      return -1;
    }
    return static_cast<std::streamoff>(_pos);
  }

  // Moves the read position: the end flag is cleared first; a stream that failed, or a place past the text's end,
  // fails (as seekg).
  void seekg(std::streamoff pos) {
    _state &= ~std::ios_base::eofbit;
    if (!good() || pos < 0 || static_cast<size_t>(pos) > _text.size()) {
      _state |= std::ios_base::failbit;
      return;
    }
    _pos = static_cast<size_t>(pos);
  }

 private:
  tstring _text;
  size_t _pos = 0;
  std::ios_base::iostate _state = std::ios_base::goodbit;
};

}  // namespace qor
