// Parser::BookmarkIndex: where each bookmark of one script text stands (the first line of each name), so that a
// jump in gameplay mode is a seek instead of a scan of the text from line 1. Built from the text by the same
// line-state rules as the scan; used only by Parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "88.Managers/ParserMgr/Parser/Parser.h"

namespace qor {

struct Parser::BookmarkIndex {
  struct Place {
    // The bookmark line as read, its number, and where the next read starts (in characters of the text).
    tstring line;
    int32_t line_number = 0;
    size_t next_read = 0;
    // The line was the last of the text and had no line end: reading it reached the end of the text.
    bool at_end = false;
  };

  // Scans the text as a jump would, from line 1 with no comment block open and text mode off.
  explicit BookmarkIndex(const tstring& text);

  const Place* Find(const tstring& bookmark) const {
    const auto found = places.find(bookmark);
    return found == places.end() ? nullptr : &found->second;
  }

  std::unordered_map<tstring, Place> places;
};

}  // namespace qor
