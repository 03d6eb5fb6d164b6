// ScriptLineMarks: the marks a parser's walks to a line note and start from.
#include "88.Managers/ParserMgr/Parser/LineMarks.h"

#include <algorithm>

#include "88.Managers/CommandMgr/CommandMgr.h"

namespace qor {

bool ScriptLineMarks::Stale() const { return _table_generation != CCommandMgr::TableGeneration(); }

bool ScriptLineMarks::HasMarks() const { return !_marks.empty() && !Stale(); }

const ScriptLineMarks::Mark* ScriptLineMarks::LastAtOrBefore(int32_t lines, int32_t& lines_read) const {
  lines_read = 0;
  if (lines < kStride || !HasMarks()) return nullptr;
  const size_t count = std::min(static_cast<size_t>(lines / kStride), _marks.size());
  lines_read = static_cast<int32_t>(count) * kStride;
  return &_marks[count - 1];
}

void ScriptLineMarks::Note(int32_t lines_read, const Mark& mark) {
  if (Stale()) {
    _marks.clear();
    _table_generation = CCommandMgr::TableGeneration();
  }
  if (lines_read <= 0 || lines_read % kStride != 0) return;
  if (static_cast<size_t>(lines_read / kStride) == _marks.size() + 1) _marks.push_back(mark);
}

}  // namespace qor
