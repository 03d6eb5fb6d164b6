// Reading the tables of docs/ pages: a row's cells and the parts of a cell written in backticks. Used by the checks
// that hold the pages' tables to the engine (the language reference, the starter's table).
#pragma once

#include <string>
#include <vector>

namespace docs_check {

// The cells of a table row, split at each "|" that no backslash escapes, each without the blanks around it;
// "\|" in a cell is a "|".
inline std::vector<std::string> TableCells(const std::string& row) {
  const auto trimmed = [](const std::string& cell) {
    const size_t first = cell.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return cell.substr(first, cell.find_last_not_of(" \t") - first + 1);
  };
  std::vector<std::string> cells;
  std::string cell;
  for (size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (row[i] == '|') {
      cells.push_back(trimmed(cell));
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  return cells;
}

// The texts in backticks in a cell.
inline std::vector<std::string> CodeSpans(const std::string& cell) {
  std::vector<std::string> spans;
  for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
    const size_t close = cell.find('`', open + 1);
    if (close == std::string::npos) break;
    spans.push_back(cell.substr(open + 1, close - open - 1));
    open = close + 1;
  }
  return spans;
}

}  // namespace docs_check
