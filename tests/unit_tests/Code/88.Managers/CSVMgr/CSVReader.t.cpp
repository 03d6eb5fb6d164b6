// Unit tests of CSVReader: quoting, line ends, byte-order mark, blanks kept, short and empty rows.
#include "88.Managers/CSVMgr/CSVReader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Feeds CSV texts held in memory to a reader and checks the cells, row counts and column indexes
// it gives back. One table of cases finds a column by its header name and then a cell by column
// and row; a second counts rows. Rows are numbered from 0 below the header, so row 1 of
// "id,text\n1,a\n2,b" holds 2 and b. A cell that is not there is a null pointer, while an empty
// cell is an empty string.
struct CellCase {
  const char* name;
  std::string file;
  std::string column;
  size_t row;
  std::optional<std::string> expected;  // nullopt: no such cell
};

// An empty line is a row with one empty cell: in "id,text\n\n2,b\n" row 0 has an empty id and no
// text, and 2,b is row 1. A quote left open takes in everything to the end of the file, line
// breaks and commas too.
const CellCase cell_cases[] = {
    {"plain", "id,text\n1,hello\n", "text", 0, "hello"},
    {"quoted_comma", "id,text\n1,\"a, b\"\n", "text", 0, "a, b"},
    {"quoted_line_break", "id,text\n1,\"first\nsecond\"\n2,next\n", "text", 1, "next"},
    {"quoted_line_break_kept", "id,text\n1,\"first\r\nsecond\"\n", "text", 0, "first\r\nsecond"},
    {"doubled_quote", "id,text\n1,\"say \"\"hi\"\"\"\n", "text", 0, "say \"hi\""},
    {"blanks_kept", "id,text\n1,  padded\t \n", "text", 0, "  padded\t "},
    {"blank_in_header_kept", "id, text\n1,x\n", " text", 0, "x"},
    {"bom_skipped", "\xEF\xBB\xBFid,text\n1,x\n", "id", 0, "1"},
    {"crlf", "id,text\r\n1,a\r\n2,b\r\n", "text", 1, "b"},
    {"last_line_without_break", "id,text\n1,a\n2,b", "text", 1, "b"},
    {"japanese", "id,本文\n1,\"こんにちは、世界\"\n", "本文", 0, "こんにちは、世界"},
    {"empty_cell", "id,text\n1,\n", "text", 0, ""},
    {"empty_line_is_a_row", "id,text\n\n2,b\n", "id", 0, ""},
    {"empty_line_counts", "id,text\n\n2,b\n", "text", 1, "b"},
    {"crlf_empty_line_is_a_row", "id,text\r\n\r\n2,b\r\n", "text", 1, "b"},
    {"short_row", "id,text\n1\n", "text", 0, std::nullopt},
    {"empty_line_is_short", "id,text\n\n", "text", 0, std::nullopt},
    {"past_last_row", "id,text\n1,a\n", "text", 1, std::nullopt},
    {"header_only", "id,text\n", "text", 0, std::nullopt},
    {"unterminated_quote", "id,text\n1,\"open\n2,x", "text", 0, "open\n2,x"},
};

class CSVReaderCellTest : public testing::TestWithParam<CellCase> {};

TEST_P(CSVReaderCellTest, Cell) {
  const CellCase& c = GetParam();
  const CSVReader reader(c.file);
  const std::optional<size_t> column = reader.GetColumnIdx(c.column);
  // Each case must name a column its header has, also where no cell is expected, since the index
  // is read next.
  ASSERT_TRUE(column.has_value());
  const std::string* cell = reader.GetCell(*column, c.row);
  if (c.expected) {
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(*cell, *c.expected);
  } else {
    EXPECT_EQ(cell, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CSVReaderCellTest, testing::ValuesIn(cell_cases),
                         [](const testing::TestParamInfo<CellCase>& info) { return std::string(info.param.name); });

struct ShapeCase {
  const char* name;
  std::string file;
  size_t rows;
};

// A break that ends the last line starts no new row, so "1,a\n2,b\n" counts 2. In "1,a\n\n" the
// second break closes an empty row, which also makes 2.
const ShapeCase shape_cases[] = {
    {"empty_file", "", 0},
    {"bom_only", "\xEF\xBB\xBF", 0},
    {"header_only", "id,text", 0},
    {"header_only_with_break", "id,text\r\n", 0},
    {"two_rows", "id,text\n1,a\n2,b\n", 2},
    {"quoted_break_is_one_row", "id,text\n1,\"a\nb\"\n", 1},
    {"trailing_empty_line", "id,text\n1,a\n\n", 2},
};

class CSVReaderShapeTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(CSVReaderShapeTest, RowCount) {
  const CSVReader reader(GetParam().file);
  EXPECT_EQ(reader.GetRowCount(), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Cases, CSVReaderShapeTest, testing::ValuesIn(shape_cases),
                         [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

TEST(CSVReaderTest, ColumnLookupIsExact) {
  const CSVReader reader("id,Text,text\n1,a,b\n");
  EXPECT_EQ(reader.GetColumnIdx("text"), 2u);
  EXPECT_EQ(reader.GetColumnIdx("Text"), 1u);
  EXPECT_FALSE(reader.GetColumnIdx("TEXT").has_value());
  EXPECT_FALSE(reader.GetColumnIdx("missing").has_value());
  // An empty file has no columns at all, so even the empty name finds none.
  EXPECT_FALSE(CSVReader("").GetColumnIdx("").has_value());
}

}  // namespace
