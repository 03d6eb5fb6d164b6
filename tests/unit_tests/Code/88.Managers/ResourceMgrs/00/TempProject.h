// TempProject: a throw-away read and write directory served by a fresh stream manager, and a capture of
// the console log lines; for the unit tests of managers that load project files. The check program's own
// log and stream managers step aside while a project lives.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Platform/DebugStream.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/RunManagers.h"

namespace corvane_test {

class TempProject {
 public:
  TempProject() {
    _root = std::filesystem::temp_directory_path() /
            ("corvane_test_" + std::to_string(::getpid()) + "_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(_root / "read" / "Data");
    std::filesystem::create_directories(_root / "write");
    CStreamLoadMgr::CreateInstance(uint8_t{0});
    CStreamLoadMgr::GetInstance().Init(DirText(_root / "read"), DirText(_root / "write"));
  }
  ~TempProject() {
    CStreamLoadMgr::DestroyInstance();
    std::error_code ignored;
    std::filesystem::remove_all(_root, ignored);
  }
  TempProject(const TempProject&) = delete;
  TempProject& operator=(const TempProject&) = delete;

  // Writes a file below the read directory's "Data/" folder.
  void WriteDataFile(const std::string& path, std::string_view bytes) const {
    const std::filesystem::path full = _root / "read" / "Data" / path;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  void RemoveDataFile(const std::string& path) const { std::filesystem::remove(_root / "read" / "Data" / path); }

 private:
  static tstring DirText(const std::filesystem::path& dir) { return NHelper::s2ws(dir.string() + "/"); }

  corvane_check::WithoutRunManagers _without_run_managers;
  std::filesystem::path _root;
};

}  // namespace corvane_test
