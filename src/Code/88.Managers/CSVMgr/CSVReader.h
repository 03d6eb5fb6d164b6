// CSVReader: one CSV file parsed into UTF-8 cells, its first row naming the columns.
// The CSV text tables (CCSVMgr) hold one per loaded table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"

class CSVReader {
 public:
  // Reads the whole file: "," between cells, '"' quoting (a doubled quote is a literal quote,
  // line breaks allowed inside quotes), cells kept exactly as written (no trimming), a UTF-8
  // byte-order mark skipped, LF or CR LF line ends, empty lines kept as rows of one empty cell.
  // A quote left open runs to the end of the file. A cell longer than a script line (`max_cell_length` characters)
  // stops the reading, and so do cells and rows that would take more memory than the media total has left (one
  // line names `name` then): the table is refused (Refused() is true and it has no rows). So is every table when
  // the CSV library did not open (said once, by the library's line).
  explicit CSVReader(std::string_view bytes, std::string_view name = "a text table");

  static constexpr size_t max_cell_length = size_t{1} << 20;
  enum class Refusal { none, cell_too_long, over_media_total, no_reader };
  bool Refused() const { return _refusal != Refusal::none; }
  Refusal Why() const { return _refusal; }
  // The memory the rows and cells take, as counted against the media total.
  uint64_t CountedBytes() const { return _charge.Held(); }

  // The index of the first header cell equal to the name (exact, case-sensitive).
  std::optional<size_t> GetColumnIdx(std::string_view name) const;
  // Rows after the header row.
  size_t GetRowCount() const;
  // The cell of a data row (0 is the row after the header); null when the row is past the end
  // or too short to have that column.
  const std::string* GetCell(size_t column_idx, size_t row_idx) const;

 private:
  std::vector<std::vector<std::string>> _rows;  // row 0 is the header
  Refusal _refusal = Refusal::none;
  qor::DecodeBudget::Charge _charge{qor::DecodeBudget::Kind::media_total};
};
