// CCSVMgr: loading, reading, per-line upkeep and save data of the CSV text tables.
#include "88.Managers/CSVMgr/CSVMgr.h"

#include <fmt/xchar.h>

#include "00.Core/CoreHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace {

// Keeps parsed CSV tables by path and hands out their cells as engine text, with the column and
// each table's next row tracked by script line. A load fetches the file's stream, parses it and
// stores the reader, then tests the column and records the row. Both read calls find the table and
// share ReadCell for the checks, so a column has to be chosen before a load or a read can succeed.
// Saving writes only the column, paths and next rows; restoring parses the files again through
// loadcsv.
std::shared_ptr<NStream> FetchTableStream(const tstring& filepath) {
  if (!CStreamLoadMgr::Exists()) return nullptr;
  return CStreamLoadMgr::GetInstance().get_stream(filepath, StreamLifetime::temporary,
                                                  CStreamLoadMgr::GetPath::read_data_dir);
}

// A save-document element with its name as engine text.
struct WideElement {
  pugi::xml_node node;
  tstring name() const { return NHelperXML::ToTString(node.name()); }
};

}  // namespace

bool CCSVMgr::loadcsv(const tstring& filepath, int next_line_to_read) {
  if (next_line_to_read < 0) {
    LogError(fmt::format(L"next_line_to_read: {} < 0", next_line_to_read));
    return false;
  }

  // A table is read from its file once; later loads only move its next row.
  if (!tables.contains(filepath)) {
    std::shared_ptr<NStream> stream = FetchTableStream(filepath);
    if (!stream) {
      LogError(fmt::format(L"could not get stream for: {}", filepath));
      return false;
    }
    // The reader copies the cells into strings of its own, so the stream is needed only while it
    // is constructed.
    auto reader = std::make_unique<CSVReader>(stream->getData(), NHelper::ws2s(L"text table " + filepath));
    if (reader->Why() == CSVReader::Refusal::cell_too_long) {
      LogError(fmt::format(L"text table refused: {}: a cell is longer than the {} characters a line may have", filepath,
                           CSVReader::max_cell_length));
      return false;
    }
    // Rows and cells beyond the media total have had their line, which names the table; a missing CSV library its own.
    if (reader->Refused()) return false;
    // The entry is made only after a successful parse, so a refused file leaves nothing in the map
    // and a later call tries it again.
    TableInfo& tableinfo = tables[filepath];
    tableinfo.reader = std::move(reader);
    tableinfo.filepath = filepath;
  }

  // A failed column test leaves the table without a next row; the next Update drops it.
  if (!CheckColumnExists(_col_to_read.getCurVal(), filepath, L"loadcsv")) return false;
  // The row is not compared with the table's length here; one past the end is reported when it is
  // read.
  tables[filepath].next_line_to_read.PushNewVal(next_line_to_read);
  return true;
}

bool CCSVMgr::SetColumnToRead(const tstring& column) {
  if (column.empty()) {
    LogError(L"cannot have empty column name");
    return false;
  }
  _col_to_read.PushNewVal(column);
  return true;
}

std::optional<tstring> CCSVMgr::get_line(const tstring& filepath, int line_to_read) {
  const auto found = tables.find(filepath);
  if (found == tables.end()) {
    LogError(L"file not loaded");
    return std::nullopt;
  }
  return ReadCell(found->second, filepath, line_to_read, L"get_line");
}

// With next row 4 this returns {4, cell} and records 5. A failed read records nothing, so at the
// end of the table repeated calls fail on the same row.
std::optional<std::pair<int, tstring>> CCSVMgr::get_next_line(const tstring& filepath) {
  const auto found = tables.find(filepath);
  if (found == tables.end()) {
    LogError(L"file not loaded");
    return std::nullopt;
  }
  TableInfo& tableinfo = found->second;
  const int line_to_read = tableinfo.next_line_to_read.getCurVal();
  std::optional<tstring> cell = ReadCell(tableinfo, filepath, line_to_read, L"get_next_line");
  if (!cell) return std::nullopt;
  tableinfo.next_line_to_read.PushNewVal(line_to_read + 1);
  return std::pair{line_to_read, std::move(*cell)};
}

bool CCSVMgr::CheckColumnExists(const tstring& column, const tstring& filepath, const tstring& label) {
  const auto found = tables.find(filepath);
  // The order matters: the entry must be found before its reader is touched, and the reader must
  // exist before it is asked for the column.
  const bool exists = found != tables.end() && found->second.reader &&
                      found->second.reader->GetColumnIdx(NHelper::ws2s(column)).has_value();
  if (!exists) {
    LogError(fmt::format(L"[{}] csv column doesn't exist: '{}' (filename: '{}')", label, column, filepath));
  }
  return exists;
}

void CCSVMgr::Update() {
  // Has to come before the emptiness test below, which would otherwise still see a column chosen
  // further on in the script.
  _col_to_read.DiscardFutureEntries();
  // While editing, moving the script before the line that chose the column unloads every table.
  if (!qor::LineTrackHelper::IsGameplayMode() && _col_to_read.getCurVal().empty()) tables.clear();

  for (auto it = tables.begin(); it != tables.end();) {
    qor::LineTrackVar<int>& next_line = it->second.next_line_to_read;
    next_line.DiscardFutureEntries();
    // Erasing invalidates the iterator, so the loop steps with the one erase returns.
    it = next_line.getCurVal() < 0 ? tables.erase(it) : std::next(it);
  }
}

bool CCSVMgr::SaveToData(pugi::xml_node& doc) {
  pugi::xml_node node = doc.append_child("TextTables");
  _col_to_read.DiscardFutureEntries();
  const tstring& col = _col_to_read.getCurVal();
  // The element then stays without attributes, which InitFromData accepts as nothing to restore.
  if (col.empty()) return true;

  node.append_attribute("_col_to_read") = NHelperXML::ToXmlText(col).c_str();
  for (auto& [filepath, tableinfo] : tables) {
    tableinfo.next_line_to_read.DiscardFutureEntries();
    const int next_line = tableinfo.next_line_to_read.getCurVal();
    // A table without a next row is not in use (the next Update drops it) and could not be loaded back.
    if (next_line < 0) continue;
    pugi::xml_node table_node = node.append_child("Table");
    table_node.append_attribute("qor_filepath_from_top") = NHelperXML::ToXmlText(tableinfo.filepath).c_str();
    table_node.append_attribute("next_line_to_read") = next_line;
  }
  return true;
}

bool CCSVMgr::InitFromData(pugi::xml_node& doc) {
  const pugi::xml_node node = doc.child("TextTables");
  TECORE_CHECK(node);
  if (!node) return false;

  const pugi::xml_attribute col_attribute = node.attribute("_col_to_read");
  if (!col_attribute) return true;
  const tstring col = NHelperXML::ToTString(col_attribute.value());
  TECORE_CHECK(!col.empty());
  if (col.empty()) return false;

  // The column goes first because loadcsv tests it for every table.
  _col_to_read.PushNewVal(col);
  // Emptied so that each saved table is parsed from its file again instead of reusing a loaded
  // one.
  tables.clear();

  for (const pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    const WideElement table_node{child};
    TECORE_CHECK(tstring(table_node.name()) == L"Table");
    if (tstring(table_node.name()) != L"Table") return false;

    // A missing attribute counts as 0, the first data row.
    const int next_line = child.attribute("next_line_to_read").as_int(0);
    const tstring filepath = NHelperXML::ToTString(child.attribute("qor_filepath_from_top").as_string(""));
    if (!loadcsv(filepath, next_line)) return false;
  }
  return true;
}

std::optional<tstring> CCSVMgr::ReadCell(const TableInfo& tableinfo, const tstring& filepath, int line_to_read,
                                         const tstring& label) {
  TECORE_CHECK(tableinfo.reader);
  if (!tableinfo.reader) return std::nullopt;
  if (!CheckColumnExists(_col_to_read.getCurVal(), filepath, label)) return std::nullopt;
  TECORE_CHECK(line_to_read >= 0);
  // Must precede the cast below, which would turn -1 into a huge index.
  if (line_to_read < 0) return std::nullopt;
  // The count leaves out the header: a header and two more rows give 2, so rows 0 and 1 can be
  // read and 2 is refused.
  if (static_cast<size_t>(line_to_read) >= tableinfo.reader->GetRowCount()) {
    LogError(fmt::format(L"could not read to line idx: {}", line_to_read));
    return std::nullopt;
  }

  const tstring& column = _col_to_read.getCurVal();
  // Dereferenced without a test because CheckColumnExists has just found this column in the table
  // under the same path.
  const size_t column_idx = *tableinfo.reader->GetColumnIdx(NHelper::ws2s(column));
  const std::string* cell = tableinfo.reader->GetCell(column_idx, static_cast<size_t>(line_to_read));
  // Rows may be shorter than the header: column index 2 in a row of two cells ends here. A cell
  // that is present but empty is returned as empty text.
  if (!cell) {
    LogError(
        fmt::format(L"csv line idx: {} has no cell in column '{}' (filename: '{}')", line_to_read, column, filepath));
    return std::nullopt;
  }
  return NHelper::s2ws(*cell);
}
