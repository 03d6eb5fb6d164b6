// qor::ScriptLineMarks: where a walk from line 1 of one script text stood every few lines (the read position and
// the comment-block and text-mode states there), so that a later walk to a line starts at the last mark before it
// instead of reading every line from the start. Held by a parser with its text and dropped with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qor {

class ScriptLineMarks {
 public:
  // Lines between two marks: a walk from a mark reads at most this many lines.
  static constexpr int32_t kStride = 32;

  // The state a walk from line 1 leaves after a number of lines: where the next read starts (in characters of the
  // text), whether a comment block is open and whether text mode is on.
  struct Mark {
    size_t next_read = 0;
    bool comment_block = false;
    bool scenario = false;
    bool operator==(const Mark&) const = default;
  };

  // The last mark after at most `lines` lines, with the number of lines it stands after; nullptr when there is
  // none, or when the command words changed since the marks were noted (the walks would decide otherwise).
  const Mark* LastAtOrBefore(int32_t lines, int32_t& lines_read) const;
  // Keeps the state after `lines_read` lines when that is the next mark due (marks are noted in order, from line
  // 1 on); marks noted under other command words are dropped first.
  void Note(int32_t lines_read, const Mark& mark);
  bool HasMarks() const;
  void Clear() { _marks.clear(); }

 private:
  bool Stale() const;

  // _marks[i]: after (i + 1) * kStride lines.
  std::vector<Mark> _marks;
  // The command table's generation the marks were noted under.
  uint64_t _table_generation = 0;
};

}  // namespace qor
