// A throw-away project for stream-manager tests: read and write folders below a fresh temporary folder,
// removed again with everything in it. Used by the stream manager's unit tests.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "89.Misc/Helper.h"
#include "Common.h"

namespace streamtest {

class TempProject {
 public:
  TempProject() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane_streams_XXXXXX").string();
    _root = mkdtemp(pattern.data());
    std::filesystem::create_directories(_root / "read" / "Data");
    std::filesystem::create_directories(_root / "write");
  }
  ~TempProject() {
    std::error_code error;
    std::filesystem::remove_all(_root, error);
  }
  TempProject(const TempProject&) = delete;
  TempProject& operator=(const TempProject&) = delete;

  const std::filesystem::path& root() const { return _root; }
  tstring read_dir() const { return NHelper::s2ws((_root / "read").string() + "/"); }
  tstring write_dir() const { return NHelper::s2ws((_root / "write").string() + "/"); }

  // Writes a file below the root (UTF-8 relative path), making its folders.
  void put(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path path = _root / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

 private:
  std::filesystem::path _root;
};

}  // namespace streamtest
