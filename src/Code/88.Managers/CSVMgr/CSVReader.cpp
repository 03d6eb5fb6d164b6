// CSVReader: turns a CSV file's bytes into rows of cells with libcsv, refusing a cell longer than a script line and
// rows and cells that would pass the media total.
#include "88.Managers/CSVMgr/CSVReader.h"

#include <csv.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "88.Managers/ParserMgr/ParseHandler.h"
#include "90.Utility/Platform/LateLibrary.h"

static_assert(CSVReader::max_cell_length == ParseHandler::max_line_length, "a cell is as long as a script line");

namespace {

#define CORVANE_CSV_FUNCTIONS(X) \
  X(csv_fini)                    \
  X(csv_free)                    \
  X(csv_init)                    \
  X(csv_parse)                   \
  X(csv_set_blk_size)            \
  X(csv_set_realloc_func)        \
  X(csv_set_space_func)

// libcsv is opened at the first text table rather than linked: most games have none.
CORVANE_LATE_FUNCTION_TABLE(CsvFunctions, CORVANE_CSV_FUNCTIONS)

// Opened once (any thread); without it every table is refused, which is logged once.
const CsvFunctions& Csv() { return qor::LateFunctions<CsvFunctions>(CORVANE_CSV_SONAME, "text tables cannot be read"); }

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

// The media total is asked for room this much ahead of what the rows take.
constexpr uint64_t kChargeStep = uint64_t{1} << 20;
// The bytes are handed to the parser this much at a time, so that a refusal ends the reading soon.
constexpr size_t kParseBlock = size_t{1} << 20;

// Collects libcsv's cell and row-end callbacks into rows, counting what they take against the media total.
// What rows and cells take in memory: a row's place in the table and the block of its cells (with the allocator's
// header), a cell's place in its row and, past the short-text buffer, its characters in a block of their own.
constexpr uint64_t kAllocatorHeader = 16;
constexpr uint64_t kRowSlotBytes = sizeof(std::vector<std::string>);
constexpr uint64_t kCellSlotBytes = sizeof(std::string);

// The rows and cells of a CSV text as libcsv reads it (quotes open only at a cell's start, a doubled quote inside is
// a quote, every unquoted CR and LF ends a row but the LF of a CR LF), counted by one pass over the bytes before any
// memory is taken for them.
struct TableShape {
  uint64_t rows = 0;
  uint64_t cells = 0;
  // The least the rows and cells take once read, each row of its cells at least.
  uint64_t LeastBytes() const {
    return rows * (kRowSlotBytes + kAllocatorHeader) + (std::max(cells, rows)) * kCellSlotBytes;
  }
};

TableShape ShapeOf(std::string_view bytes) {
  TableShape shape;
  bool at_cell_start = true;
  bool in_quotes = false;
  bool row_has_text = false;
  uint64_t row_cells = 0;
  const auto end_row = [&] {
    shape.cells += std::max<uint64_t>(row_cells + 1, 1);
    ++shape.rows;
    row_cells = 0;
    row_has_text = false;
    at_cell_start = true;
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (in_quotes) {
      if (c != '"') continue;
      if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
        ++i;
        continue;
      }
      in_quotes = false;
      continue;
    }
    if (c == '"' && at_cell_start) {
      in_quotes = true;
      at_cell_start = false;
      row_has_text = true;
    } else if (c == ',') {
      ++row_cells;
      at_cell_start = true;
      row_has_text = true;
    } else if (c == '\r' || c == '\n') {
      // The LF of a CR LF pair closes nothing.
      if (c == '\n' && i > 0 && bytes[i - 1] == '\r') continue;
      end_row();
    } else {
      at_cell_start = false;
      row_has_text = true;
    }
  }
  if (row_has_text || in_quotes) end_row();
  return shape;
}

// Collects libcsv's cell and row-end callbacks into rows, counting what they take against the media total.
class RowCollector {
 public:
  RowCollector(std::vector<std::vector<std::string>>& rows, qor::DecodeBudget::Charge& charge, std::string_view name)
      : _rows(rows), _charge(charge), _name(name) {}

  static void OnCell(void* text, size_t length, void* self) {
    auto& collector = *static_cast<RowCollector*>(self);
    if (collector.Stopped()) return;
    const std::string_view cell(static_cast<const char*>(text), length);
    if (cell.size() > CSVReader::max_cell_length && CharacterCount(cell) > CSVReader::max_cell_length) {
      collector._refusal = CSVReader::Refusal::cell_too_long;
      return;
    }
    collector.AddCell(std::string(cell));
  }
  static void OnRowEnd(int terminator, void* self) {
    auto& collector = *static_cast<RowCollector*>(self);
    if (!collector.Stopped()) collector.EndRow(terminator);
  }
  bool Stopped() const { return _refusal != CSVReader::Refusal::none; }
  CSVReader::Refusal Why() const { return _refusal; }
  uint64_t Counted() const { return _counted; }

  // Makes room for the rows the text holds, counting their places first.
  bool ReserveRows(uint64_t rows) {
    if (!Take(rows * kRowSlotBytes)) return false;
    _rows.reserve(static_cast<size_t>(rows));
    return true;
  }

 private:
  // A cell's characters past the short-text buffer, in their own block.
  static uint64_t CellTextBytes(const std::string& cell) {
    constexpr size_t kInPlace = 15;
    return cell.size() > kInPlace ? cell.size() + 1 + kAllocatorHeader : 0;
  }

  // The row's block of cells grows by doubling: the new block is counted before it is taken, and the old one goes
  // once the cells have moved.
  void AddCell(std::string cell) {
    if (_row.size() == _row.capacity()) {
      const uint64_t grown = std::max<uint64_t>(_row.capacity() * 2, 1);
      if (!Take(grown * kCellSlotBytes + kAllocatorHeader)) return;
      _row.reserve(static_cast<size_t>(grown));
      _counted -= _row_block;
      _row_block = grown * kCellSlotBytes + kAllocatorHeader;
    }
    if (!Take(CellTextBytes(cell))) return;
    _row.push_back(std::move(cell));
    _after_cr = false;
  }

  // Every unquoted CR and LF is reported; the LF of a CR LF pair closes nothing, and a line
  // without cells is a row of one empty cell.
  void EndRow(int terminator) {
    const bool lf_of_crlf = terminator == '\n' && _after_cr && _row.empty();
    _after_cr = terminator == '\r';
    if (lf_of_crlf) return;
    if (_row.empty()) AddCell(std::string());
    if (Stopped()) return;
    // Past the places counted ahead, the table's list of rows grows by doubling too.
    if (_rows.size() == _rows.capacity() && !Take(std::max<uint64_t>(_rows.capacity(), 1) * 2 * kRowSlotBytes)) return;
    _rows.push_back(std::move(_row));
    _row = std::vector<std::string>();
    _row_block = 0;
    _after_cr = terminator == '\r';
  }

  // Counts `bytes` more; false (the reading stopped, with one line) when the media total has no room for them.
  bool Take(uint64_t bytes) {
    _counted += bytes;
    if (_counted <= _charge.Held()) return true;
    const uint64_t wanted = _counted + kChargeStep;
    if (!qor::DecodeBudget::Fits(qor::DecodeBudget::Kind::media_total, wanted, _name, _charge.Held())) {
      _refusal = CSVReader::Refusal::over_media_total;
      return false;
    }
    _charge.Set(wanted);
    return true;
  }

  std::vector<std::vector<std::string>>& _rows;
  qor::DecodeBudget::Charge& _charge;
  std::string_view _name;
  std::vector<std::string> _row;
  // What the row's block of cells is counted at.
  uint64_t _row_block = 0;
  uint64_t _counted = 0;
  bool _after_cr = false;
  CSVReader::Refusal _refusal = CSVReader::Refusal::none;
};

int NoSpaceCharacters(unsigned char) { return 0; }

}  // namespace

CSVReader::CSVReader(std::string_view bytes, std::string_view name) {
  if (!Csv().loaded) {
    _refusal = Refusal::no_reader;
    return;
  }
  if (bytes.starts_with(utf8_bom)) bytes.remove_prefix(utf8_bom.size());

  csv_parser parser;
  Csv().csv_init(&parser, CSV_REPALL_NL);
  // libcsv trims blanks and tabs around unquoted cells by default; cells are kept as written.
  Csv().csv_set_space_func(&parser, NoSpaceCharacters);

  Csv().csv_set_realloc_func(&parser, CellBufferRealloc);
  Csv().csv_set_blk_size(&parser, kCellBufferStep);

  RowCollector collector(_rows, _charge, name);
  // A text of short lines or cells is many times its size once read: what it would take at least is known from one
  // pass over its bytes, and a table past the media total is refused before its rows are made.
  const TableShape shape = ShapeOf(bytes);
  if (!qor::DecodeBudget::Fits(qor::DecodeBudget::Kind::media_total, shape.LeastBytes(),
                               fmt::format("{} ({} rows, {} cells)", name, shape.rows, shape.cells)) ||
      !collector.ReserveRows(shape.rows)) {
    Csv().csv_free(&parser);
    _refusal = Refusal::over_media_total;
    _charge.Set(0);
    return;
  }
  size_t parsed = 0;
  while (parsed < bytes.size() && !collector.Stopped()) {
    const size_t block = std::min(kParseBlock, bytes.size() - parsed);
    const size_t taken = Csv().csv_parse(&parser, bytes.data() + parsed, block, RowCollector::OnCell,
                                         RowCollector::OnRowEnd, &collector);
    parsed += taken;
    if (taken != block) break;
  }
  const bool whole = parsed == bytes.size() && !collector.Stopped();
  if (whole) Csv().csv_fini(&parser, RowCollector::OnCell, RowCollector::OnRowEnd, &collector);
  Csv().csv_free(&parser);
  _refusal = collector.Why();
  // A parse cut short by the cell buffer's bound is a cell too long for a line.
  if (_refusal == Refusal::none && !whole) _refusal = Refusal::cell_too_long;
  if (_refusal != Refusal::none) {
    std::vector<std::vector<std::string>>().swap(_rows);
    _charge.Set(0);
    return;
  }
  _charge.Set(collector.Counted());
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
