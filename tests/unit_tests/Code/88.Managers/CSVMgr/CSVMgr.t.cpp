// Unit tests of the CSV text tables: reading rows, per-line read positions while editing and playing,
// the error paths, and save and restore of the tables.
#include "88.Managers/CSVMgr/CSVMgr.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <sstream>

#include "00.Core/CoreHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"
#include "Code/88.Managers/ResourceMgrs/00/DecodeBudgetScope.h"
#include "Code/88.Managers/ResourceMgrs/00/TempProject.h"

namespace {

using corvane_test::ConsoleLog;
using corvane_test::TempProject;

int32_t script_line = 0;
int32_t CurrentScriptLine() { return script_line; }

constexpr std::string_view dialogue_csv =
    "\xEF\xBB\xBF"
    "id,text,本文\r\n"
    "1,\"Hello, world\",こんにちは\r\n"
    "2,\"He said \"\"hi\"\"\",\"一行目\n二行目\"\r\n"
    "3,  spaced  ,\r\n"
    "4\r\n";

class CSVMgrTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(CLogMgr::Exists()) << "the log lines are read from the console fallback";
    saved_gameplaymode = qor::CoreHelper::CoreVars().gameplaymode;
    saved_triggerline = qor::CoreHelper::CoreVars().gamemode_triggerline;
    qor::LineTrackHelper::SetMainParserLineSource(&CurrentScriptLine);
    SetEditing(0);
    project.WriteDataFile("Scripts/dialogue.csv", dialogue_csv);
    project.WriteDataFile("Scripts/empty.csv", "");
    project.WriteDataFile("Scripts/header.csv", "id,text\r\n");
    CCSVMgr::CreateInstance();
  }
  void TearDown() override {
    CCSVMgr::DestroyInstance();
    qor::LineTrackHelper::SetMainParserLineSource(nullptr);
    qor::CoreHelper::CoreVars().gameplaymode = saved_gameplaymode;
    qor::CoreHelper::CoreVars().gamemode_triggerline = saved_triggerline;
  }

  // The editor's script position: values record at this line and later ones are taken back.
  static void SetEditing(int32_t line) {
    qor::CoreHelper::CoreVars().gameplaymode = false;
    script_line = line;
  }
  static void SetPlaying() {
    qor::CoreHelper::CoreVars().gameplaymode = true;
    qor::CoreHelper::CoreVars().gamemode_triggerline = script_line;
  }

  static CCSVMgr& Mgr() { return CCSVMgr::GetInstance(); }
  static std::optional<std::pair<int, tstring>> Next() { return Mgr().get_next_line(L"Scripts/dialogue.csv"); }

  TempProject project;
  ConsoleLog log;
  bool saved_gameplaymode = true;
  int32_t saved_triggerline = 0;
};

TEST_F(CSVMgrTest, ReadsCellsOfTheChosenColumn) {
  ASSERT_TRUE(Mgr().SetColumnToRead(L"text"));
  ASSERT_TRUE(Mgr().loadcsv(L"Scripts/dialogue.csv", 0));
  EXPECT_EQ(Mgr().get_line(L"Scripts/dialogue.csv", 0), L"Hello, world");
  EXPECT_EQ(Mgr().get_line(L"Scripts/dialogue.csv", 1), L"He said \"hi\"");
  EXPECT_EQ(Mgr().get_line(L"Scripts/dialogue.csv", 2), L"  spaced  ");

  ASSERT_TRUE(Mgr().SetColumnToRead(L"本文"));
  EXPECT_EQ(Mgr().get_line(L"Scripts/dialogue.csv", 0), L"こんにちは");
  EXPECT_EQ(Mgr().get_line(L"Scripts/dialogue.csv", 1), L"一行目\n二行目");
  EXPECT_EQ(Mgr().get_line(L"Scripts/dialogue.csv", 2), L"");
}

TEST_F(CSVMgrTest, ReadErrorsGiveNoneWithTheirMessage) {
  ASSERT_TRUE(Mgr().SetColumnToRead(L"text"));
  ASSERT_TRUE(Mgr().loadcsv(L"Scripts/dialogue.csv", 0));

  EXPECT_EQ(Mgr().get_line(L"Scripts/other.csv", 0), std::nullopt);
  EXPECT_TRUE(log.Took("file not loaded"));
  EXPECT_EQ(Mgr().get_line(L"Scripts/dialogue.csv", 4), std::nullopt);
  EXPECT_TRUE(log.Took("could not read to line idx: 4"));
  EXPECT_EQ(Mgr().get_line(L"Scripts/dialogue.csv", -1), std::nullopt);
  // The fourth row has no "text" cell.
  EXPECT_EQ(Mgr().get_line(L"Scripts/dialogue.csv", 3), std::nullopt);
  EXPECT_TRUE(log.Took("csv line idx: 3 has no cell in column 'text' (filename: 'Scripts/dialogue.csv')"));

  ASSERT_TRUE(Mgr().SetColumnToRead(L"missing"));
  EXPECT_EQ(Mgr().get_line(L"Scripts/dialogue.csv", 0), std::nullopt);
  EXPECT_TRUE(log.Took("[get_line] csv column doesn't exist: 'missing' (filename: 'Scripts/dialogue.csv')"));
  EXPECT_EQ(Next(), std::nullopt);
  EXPECT_TRUE(log.Took("[get_next_line] csv column doesn't exist: 'missing'"));

  EXPECT_FALSE(Mgr().SetColumnToRead(L""));
  EXPECT_TRUE(log.Took("cannot have empty column name"));
}

TEST_F(CSVMgrTest, LoadErrors) {
  EXPECT_FALSE(Mgr().loadcsv(L"Scripts/dialogue.csv", -1));
  EXPECT_TRUE(log.Took("next_line_to_read: -1 < 0"));
  EXPECT_FALSE(Mgr().loadcsv(L"Scripts/none.csv", 0));
  EXPECT_TRUE(log.Took("could not get stream for: Scripts/none.csv"));
  EXPECT_FALSE(Mgr().tables.contains(L"Scripts/none.csv"));

  // No column chosen: the table loads but is not in use and goes at the next update.
  EXPECT_FALSE(Mgr().loadcsv(L"Scripts/dialogue.csv", 0));
  EXPECT_TRUE(log.Took("[loadcsv] csv column doesn't exist: '' (filename: 'Scripts/dialogue.csv')"));
  SetPlaying();
  EXPECT_TRUE(Mgr().tables.contains(L"Scripts/dialogue.csv"));
  Mgr().Update();
  EXPECT_FALSE(Mgr().tables.contains(L"Scripts/dialogue.csv"));
}

// A cell longer than a script line refuses its table at the load, before it is held or read; a cell of exactly a
// line's length in characters (three bytes each) loads.
TEST_F(CSVMgrTest, CellsLongerThanALineRefuseTheTable) {
  const size_t limit = CSVReader::max_cell_length;
  std::string japanese;
  for (size_t i = 0; i < limit; ++i) japanese += "\xE3\x81\x82";
  project.WriteDataFile("Scripts/long.csv", "id,text\n1,\"" + japanese + "\"\n2,b\n");
  project.WriteDataFile("Scripts/too_long.csv", "id,text\n1,a\n2," + std::string(limit + 1, 'x') + "\n3,c\n");
  project.WriteDataFile("Scripts/too_long_last.csv", "id,text\n1," + std::string(20 << 20, 'x'));
  ASSERT_TRUE(Mgr().SetColumnToRead(L"text"));

  EXPECT_TRUE(Mgr().loadcsv(L"Scripts/long.csv", 0));
  const std::optional<tstring> cell = Mgr().get_line(L"Scripts/long.csv", 0);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->size(), limit);
  for (const wchar_t* table : {L"Scripts/too_long.csv", L"Scripts/too_long_last.csv"}) {
    SCOPED_TRACE(NHelper::ws2s(table));
    EXPECT_FALSE(Mgr().loadcsv(table, 0));
    EXPECT_TRUE(log.Took("text table refused: " + NHelper::ws2s(table) +
                         ": a cell is longer than the 1048576 characters a line may have"));
    EXPECT_FALSE(Mgr().tables.contains(table));
    EXPECT_FALSE(Mgr().get_line(table, 0));
  }
}

// The rows and cells of a table count in the media total while the table is held: a file of empty lines or of
// commas, each within the file limit, is refused with one line naming it before its rows pass the total; a table
// within it loads, and its memory is given back when it goes.
TEST_F(CSVMgrTest, RowsAndCellsCountInTheMediaTotal) {
  corvane_test::DecodeBudgetScope total(qor::DecodeBudget::Kind::media_total, uint64_t{8} << 20);
  project.WriteDataFile("Scripts/newlines.csv", "id,text\n" + std::string(1 << 20, '\n'));
  project.WriteDataFile("Scripts/commas.csv", "id,text\n1," + std::string(1 << 20, ','));
  project.WriteDataFile("Scripts/fits.csv", "id,text\n" + std::string(1000, '\n') + "2,b\n");
  ASSERT_TRUE(Mgr().SetColumnToRead(L"text"));
  const uint64_t before = qor::DecodeBudget::InUse(qor::DecodeBudget::Kind::media_total);
  for (const wchar_t* table : {L"Scripts/newlines.csv", L"Scripts/commas.csv"}) {
    SCOPED_TRACE(NHelper::ws2s(table));
    EXPECT_FALSE(Mgr().loadcsv(table, 0));
    EXPECT_TRUE(log.Took("(sysMaxMediaTotalMB): text table " + NHelper::ws2s(table)));
    EXPECT_FALSE(Mgr().tables.contains(table));
  }
  ASSERT_TRUE(Mgr().loadcsv(L"Scripts/fits.csv", 0));
  EXPECT_EQ(Mgr().get_line(L"Scripts/fits.csv", 1000), L"b");
  const uint64_t with_table = qor::DecodeBudget::InUse(qor::DecodeBudget::Kind::media_total);
  EXPECT_GT(with_table, before + 1000 * sizeof(std::string));
  Mgr().tables.clear();
  EXPECT_LE(qor::DecodeBudget::InUse(qor::DecodeBudget::Kind::media_total), with_table - 1000 * sizeof(std::string));
}

TEST_F(CSVMgrTest, EmptyAndHeaderOnlyFiles) {
  ASSERT_TRUE(Mgr().SetColumnToRead(L"text"));
  EXPECT_FALSE(Mgr().loadcsv(L"Scripts/empty.csv", 0));
  // The stream manager counts an empty file as missing.
  EXPECT_TRUE(log.Took("could not get stream for: Scripts/empty.csv"));
  // A file of nothing but a byte-order mark has no header.
  project.WriteDataFile("Scripts/bom.csv", "\xEF\xBB\xBF");
  EXPECT_FALSE(Mgr().loadcsv(L"Scripts/bom.csv", 0));
  EXPECT_TRUE(log.Took("[loadcsv] csv column doesn't exist: 'text' (filename: 'Scripts/bom.csv')"));

  ASSERT_TRUE(Mgr().loadcsv(L"Scripts/header.csv", 0));
  EXPECT_EQ(Mgr().get_next_line(L"Scripts/header.csv"), std::nullopt);
  EXPECT_TRUE(log.Took("could not read to line idx: 0"));
}

TEST_F(CSVMgrTest, ReadPositionFollowsTheScriptLineWhileEditing) {
  SetEditing(5);
  ASSERT_TRUE(Mgr().SetColumnToRead(L"text"));
  ASSERT_TRUE(Mgr().loadcsv(L"Scripts/dialogue.csv", 0));
  SetEditing(6);
  EXPECT_EQ(Next(), std::pair(0, tstring(L"Hello, world")));
  SetEditing(7);
  EXPECT_EQ(Next(), std::pair(1, tstring(L"He said \"hi\"")));

  // Back to the line of the load: the table reads from row 0 again.
  SetEditing(5);
  Mgr().Update();
  EXPECT_EQ(Next(), std::pair(0, tstring(L"Hello, world")));

  // A table loaded at a later line goes when the script moves before that line.
  SetEditing(10);
  ASSERT_TRUE(Mgr().loadcsv(L"Scripts/header.csv", 0));
  SetEditing(9);
  Mgr().Update();
  EXPECT_FALSE(Mgr().tables.contains(L"Scripts/header.csv"));
  EXPECT_TRUE(Mgr().tables.contains(L"Scripts/dialogue.csv"));

  // Before the line that chose the column, every table goes.
  SetEditing(4);
  Mgr().Update();
  EXPECT_TRUE(Mgr().tables.empty());
}

TEST_F(CSVMgrTest, PlayingAdvancesOnTheSameLineAndCutsNothingBack) {
  SetEditing(5);
  ASSERT_TRUE(Mgr().SetColumnToRead(L"text"));
  ASSERT_TRUE(Mgr().loadcsv(L"Scripts/dialogue.csv", 1));
  SetPlaying();
  EXPECT_EQ(Next(), std::pair(1, tstring(L"He said \"hi\"")));
  EXPECT_EQ(Next(), std::pair(2, tstring(L"  spaced  ")));
  script_line = 0;
  Mgr().Update();
  EXPECT_TRUE(Mgr().tables.contains(L"Scripts/dialogue.csv"));
  EXPECT_EQ(Mgr().get_next_line(L"Scripts/dialogue.csv"), std::nullopt);  // row 3 is too short
}

TEST_F(CSVMgrTest, SaveAndRestoreTheTables) {
  ASSERT_TRUE(Mgr().SetColumnToRead(L"text"));
  ASSERT_TRUE(Mgr().loadcsv(L"Scripts/dialogue.csv", 0));
  ASSERT_TRUE(Mgr().loadcsv(L"Scripts/header.csv", 0));
  ASSERT_TRUE(Next().has_value());
  // Not in use (the column test failed at its load): not saved, since it could not be loaded back.
  ASSERT_TRUE(Mgr().SetColumnToRead(L"id"));
  project.WriteDataFile("Scripts/names.csv", "name\nA\n");
  EXPECT_FALSE(Mgr().loadcsv(L"Scripts/names.csv", 0));
  ASSERT_TRUE(Mgr().SetColumnToRead(L"text"));

  pugi::xml_document doc;
  ASSERT_TRUE(Mgr().SaveToData(doc));
  const pugi::xml_node node = doc.child("TextTables");
  EXPECT_STREQ(node.attribute("_col_to_read").value(), "text");
  int saved_tables = 0;
  for (const pugi::xml_node table : node.children("Table")) {
    ++saved_tables;
    EXPECT_STREQ(table.first_attribute().name(), "qor_filepath_from_top");
    EXPECT_STREQ(table.last_attribute().name(), "next_line_to_read");
    const std::string path = table.attribute("qor_filepath_from_top").value();
    EXPECT_EQ(table.attribute("next_line_to_read").as_int(), path == "Scripts/dialogue.csv" ? 1 : 0) << path;
  }
  EXPECT_EQ(saved_tables, 2);

  CCSVMgr::DestroyInstance();
  CCSVMgr::CreateInstance();
  ASSERT_TRUE(Mgr().InitFromData(doc));
  EXPECT_EQ(Mgr().tables.size(), 2u);
  EXPECT_EQ(Next(), std::pair(1, tstring(L"He said \"hi\"")));
}

TEST_F(CSVMgrTest, SaveWithoutColumnIsEmptyAndRestoresNothing) {
  pugi::xml_document doc;
  ASSERT_TRUE(Mgr().SaveToData(doc));
  const pugi::xml_node node = doc.child("TextTables");
  ASSERT_TRUE(node);
  EXPECT_FALSE(node.first_attribute());
  EXPECT_FALSE(node.first_child());

  ASSERT_TRUE(Mgr().SetColumnToRead(L"text"));
  ASSERT_TRUE(Mgr().loadcsv(L"Scripts/dialogue.csv", 0));
  EXPECT_TRUE(Mgr().InitFromData(doc));
  EXPECT_EQ(Mgr().tables.size(), 1u);
}

struct BadSave {
  const char* name;
  const char* xml;
  const char* logged;  // "" when only a check reports it
};

class CSVMgrBadSaveTest : public CSVMgrTest, public testing::WithParamInterface<BadSave> {};

TEST_P(CSVMgrBadSaveTest, RestoreFails) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(GetParam().xml));
  EXPECT_FALSE(Mgr().InitFromData(doc));
  EXPECT_TRUE(log.Took(GetParam().logged));
}

const BadSave bad_saves[] = {
    {"no_element", "<Other/>", ""},
    {"empty_column", "<TextTables _col_to_read=\"\"/>", ""},
    {"child_not_table", "<TextTables _col_to_read=\"text\"><Row/></TextTables>", ""},
    {"missing_file",
     "<TextTables _col_to_read=\"text\"><Table qor_filepath_from_top=\"Scripts/gone.csv\" next_line_to_read=\"0\"/>"
     "</TextTables>",
     "could not get stream for: Scripts/gone.csv"},
    {"missing_column",
     "<TextTables _col_to_read=\"nope\"><Table qor_filepath_from_top=\"Scripts/dialogue.csv\" "
     "next_line_to_read=\"0\"/></TextTables>",
     "[loadcsv] csv column doesn't exist: 'nope'"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CSVMgrBadSaveTest, testing::ValuesIn(bad_saves),
                         [](const testing::TestParamInfo<BadSave>& info) { return std::string(info.param.name); });

}  // namespace
