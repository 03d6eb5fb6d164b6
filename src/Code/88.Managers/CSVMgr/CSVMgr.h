// CCSVMgr: the CSV text tables that scripts read dialogue from, row by row in a chosen column.
// Driven by the text-table commands and text boxes; updated each frame and saved with the game.
#pragma once

#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "88.Managers/CSVMgr/CSVReader.h"
#include "90.Utility/LineTrackVar/LineTrackVar.h"
#include "90.Utility/Singleton/Singleton.h"
#include "Common.h"

namespace pugi {
class xml_node;
}

class CCSVMgr : public CoreUtility::Singleton<CCSVMgr> {
 public:
  struct TableInfo {
    std::unique_ptr<CSVReader> reader;
    tstring filepath;
    // The data row get_next_line returns next; negative: the table is not in use.
    qor::LineTrackVar<int> next_line_to_read{-1};
  };

  CCSVMgr() = default;
  ~CCSVMgr() = default;
  CCSVMgr(const CCSVMgr&) = delete;
  CCSVMgr& operator=(const CCSVMgr&) = delete;

  // Loads the table unless it is loaded, checks the current column, and makes `next_line_to_read`
  // the table's next row from the current line on.
  bool loadcsv(const tstring& filepath, int next_line_to_read);
  bool SetColumnToRead(const tstring& column);
  // The cell of the current column in that data row.
  std::optional<tstring> get_line(const tstring& filepath, int line_to_read);
  // The table's next row index and its cell in the current column; the next row moves on by one.
  std::optional<std::pair<int, tstring>> get_next_line(const tstring& filepath);
  bool CheckColumnExists(const tstring& column, const tstring& filepath, const tstring& label);

  // Per frame: takes back column and read positions past the current line, drops tables not in use.
  void Update();
  // Appends "TextTables" to the save document.
  bool SaveToData(pugi::xml_node& doc);
  // Restores the column and reloads every table from the save document's "TextTables".
  bool InitFromData(pugi::xml_node& doc);

  // Keyed by the path exactly as the caller gave it.
  std::unordered_map<tstring, TableInfo> tables;
  // The column read at the current line; empty: none chosen.
  qor::LineTrackVar<tstring> _col_to_read;

 private:
  // The cell of a data row in the current column, or none with a log line.
  std::optional<tstring> ReadCell(const TableInfo& tableinfo, const tstring& filepath, int line_to_read,
                                  const tstring& label);
};
