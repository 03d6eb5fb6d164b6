// Parser::BookmarkIndex: where each bookmark of one script text stands (the first line of each name), so that a
// jump in gameplay mode is a seek instead of a scan of the text from line 1. Built from the text by the same
// line-state rules as the scan, in one pass with no allocation per bookmark (a script of a million bookmarks is
// indexed within a frame); used only by Parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "88.Managers/ParserMgr/Parser/Parser.h"

namespace qor {

struct Parser::BookmarkIndex {
  struct Place {
    // Where the bookmark line stands in the text and its number, and where the next read starts (in characters of
    // the text).
    size_t line_begin = 0;
    size_t line_length = 0;
    int32_t line_number = 0;
    size_t next_read = 0;
    // The line was the last of the text and had no line end: reading it reached the end of the text.
    bool at_end = false;
    // The bookmark's name in `names`.
    size_t name_begin = 0;
    size_t name_length = 0;
  };

  // Scans the text as a jump would, from line 1 with no comment block open and text mode off.
  explicit BookmarkIndex(const tstring& text);

  // The first place of that name, or none.
  const Place* Find(std::wstring_view bookmark) const;

 private:
  struct Key {
    size_t hash;
    uint32_t place;  // the places of one hash stand in the text's order
    bool operator<(const Key& other) const { return hash != other.hash ? hash < other.hash : place < other.place; }
  };

  std::vector<Place> _places;
  std::wstring _names;
  std::vector<Key> _keys;
};

}  // namespace qor
