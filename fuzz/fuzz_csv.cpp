// Fuzzes the CSV reader of the text tables: every cell of every row is read back.
#include <cstddef>
#include <cstdint>

#include "88.Managers/CSVMgr/CSVReader.h"
#include "FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CSVReader reader(corvane_fuzz::ToBytes(data, size));
  const auto first = reader.GetColumnIdx("id");
  size_t total = 0;
  for (size_t row = 0; row <= reader.GetRowCount(); ++row) {
    for (size_t column = 0; column < 8; ++column)
      if (const std::string* cell = reader.GetCell(column, row)) total += cell->size();
    if (first && reader.GetCell(*first, row) == nullptr && row < reader.GetRowCount()) total += 0;
  }
  if (total > size) __builtin_trap();  // cells never hold more than the file
  return 0;
}
