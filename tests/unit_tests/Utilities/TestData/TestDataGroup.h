// The check program's compiled-in data group "test_data": the files of tests/data/test_data/, built into
// the program and looked up by name ("map_sub/dmap6-3.png"). Served by the check stream manager.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace corvane_check {

struct TestDataFile {
  const char* name;
  const unsigned char* begin;
  const unsigned char* end;

  std::string_view bytes() const { return {reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin)}; }
};

// Defined by the source that the build generates from the group's file list.
extern const TestDataFile kTestDataFiles[];
extern const size_t kTestDataFileCount;

namespace TestDataGroup {
// The files in group order.
inline std::span<const TestDataFile> Files() { return {kTestDataFiles, kTestDataFileCount}; }
// The bytes of the file of that name (exact, case-sensitive); none for a name the group does not hold.
inline std::optional<std::string_view> Find(std::string_view name) {
  for (const TestDataFile& file : Files())
    if (name == file.name) return file.bytes();
  return std::nullopt;
}
}  // namespace TestDataGroup

}  // namespace corvane_check
