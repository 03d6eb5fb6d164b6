// CSVReader: turns a CSV file's bytes into rows of cells with libcsv.
#include "88.Managers/CSVMgr/CSVReader.h"

#include <csv.h>

namespace {

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// Collects libcsv's cell and row-end callbacks into rows.
class RowCollector {
 public:
  explicit RowCollector(std::vector<std::vector<std::string>>& rows) : _rows(rows) {}

  static void OnCell(void* text, size_t length, void* self) {
    static_cast<RowCollector*>(self)->AddCell(std::string(static_cast<const char*>(text), length));
  }
  static void OnRowEnd(int terminator, void* self) { static_cast<RowCollector*>(self)->EndRow(terminator); }

 private:
  void AddCell(std::string cell) {
    _row.push_back(std::move(cell));
    _after_cr = false;
  }

  // Every unquoted CR and LF is reported; the LF of a CR LF pair closes nothing, and a line
  // without cells is a row of one empty cell.
  void EndRow(int terminator) {
    const bool lf_of_crlf = terminator == '\n' && _after_cr && _row.empty();
    _after_cr = terminator == '\r';
    if (lf_of_crlf) return;
    if (_row.empty()) _row.emplace_back();
    _rows.push_back(std::move(_row));
    _row.clear();
  }

  std::vector<std::vector<std::string>>& _rows;
  std::vector<std::string> _row;
  bool _after_cr = false;
};

int NoSpaceCharacters(unsigned char) { return 0; }

}  // namespace

CSVReader::CSVReader(std::string_view bytes) {
  if (bytes.starts_with(utf8_bom)) bytes.remove_prefix(utf8_bom.size());

  csv_parser parser;
  csv_init(&parser, CSV_REPALL_NL);
  // libcsv trims blanks and tabs around unquoted cells by default; cells are kept as written.
  csv_set_space_func(&parser, NoSpaceCharacters);

  RowCollector collector(_rows);
  csv_parse(&parser, bytes.data(), bytes.size(), RowCollector::OnCell, RowCollector::OnRowEnd, &collector);
  csv_fini(&parser, RowCollector::OnCell, RowCollector::OnRowEnd, &collector);
  csv_free(&parser);
}

std::optional<size_t> CSVReader::GetColumnIdx(std::string_view name) const {
  if (_rows.empty()) return std::nullopt;
  const std::vector<std::string>& header = _rows.front();
  for (size_t i = 0; i < header.size(); ++i) {
    if (header[i] == name) return i;
  }
  return std::nullopt;
}

size_t CSVReader::GetRowCount() const { return _rows.empty() ? 0 : _rows.size() - 1; }

const std::string* CSVReader::GetCell(size_t column_idx, size_t row_idx) const {
  if (row_idx >= GetRowCount()) return nullptr;
  const std::vector<std::string>& row = _rows[row_idx + 1];
  return column_idx < row.size() ? &row[column_idx] : nullptr;
}
