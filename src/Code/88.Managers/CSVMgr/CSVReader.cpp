// CSVReader: turns a CSV file's bytes into rows of cells with libcsv, refusing a cell longer than a script line.
#include "88.Managers/CSVMgr/CSVReader.h"

#include <csv.h>

#include <cstdlib>

#include "88.Managers/ParserMgr/ParseHandler.h"

static_assert(CSVReader::max_cell_length == ParseHandler::max_line_length, "a cell is as long as a script line");

namespace {

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// The cell buffer grows by this much at a time (libcsv's default of 128 bytes makes a long cell's growth quadratic).
constexpr size_t kCellBufferStep = size_t{64} * 1024;
// A cell's bytes: at most four per character, plus the buffer's last step.
constexpr size_t kMaxCellBufferBytes = CSVReader::max_cell_length * 4 + kCellBufferStep;

// libcsv's buffer for the cell being read; a cell too long for any script line gets no more memory, which stops the
// parse with an out-of-memory status.
void* CellBufferRealloc(void* block, size_t size) {
  return size > kMaxCellBufferBytes ? nullptr : std::realloc(block, size);
}

// Characters of UTF-8 text: every byte that does not continue a sequence starts one.
size_t CharacterCount(std::string_view text) {
  size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// Collects libcsv's cell and row-end callbacks into rows.
class RowCollector {
 public:
  explicit RowCollector(std::vector<std::vector<std::string>>& rows) : _rows(rows) {}

  static void OnCell(void* text, size_t length, void* self) {
    auto& collector = *static_cast<RowCollector*>(self);
    const std::string_view cell(static_cast<const char*>(text), length);
    if (cell.size() > CSVReader::max_cell_length && CharacterCount(cell) > CSVReader::max_cell_length) {
      collector._too_long = true;
      return;
    }
    collector.AddCell(std::string(cell));
  }
  bool TooLong() const { return _too_long; }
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
  bool _too_long = false;
};

int NoSpaceCharacters(unsigned char) { return 0; }

}  // namespace

CSVReader::CSVReader(std::string_view bytes) {
  if (bytes.starts_with(utf8_bom)) bytes.remove_prefix(utf8_bom.size());

  csv_parser parser;
  csv_init(&parser, CSV_REPALL_NL);
  // libcsv trims blanks and tabs around unquoted cells by default; cells are kept as written.
  csv_set_space_func(&parser, NoSpaceCharacters);

  csv_set_realloc_func(&parser, CellBufferRealloc);
  csv_set_blk_size(&parser, kCellBufferStep);

  RowCollector collector(_rows);
  const size_t parsed =
      csv_parse(&parser, bytes.data(), bytes.size(), RowCollector::OnCell, RowCollector::OnRowEnd, &collector);
  if (parsed == bytes.size()) csv_fini(&parser, RowCollector::OnCell, RowCollector::OnRowEnd, &collector);
  csv_free(&parser);
  if (parsed != bytes.size() || collector.TooLong()) {
    _refused = true;
    _rows.clear();
  }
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
