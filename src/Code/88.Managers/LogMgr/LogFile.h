// LogFile: the log manager's "debug.txt": made afresh at start (a link in its place is replaced, never followed),
// appended to line by line and cut to its last part whenever it passes its size limit. Used by CLogMgr's worker.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "89.Misc/SettingNames.h"

class LogFile {
 public:
  // The setting that holds the size limit, in MiB.
  static constexpr const char* kMaxSizeSetting = qor::SettingName::kMaxDebugLogMB;

  LogFile() = default;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile();

  // Replaces whatever stands at the (already confined) file-system path with an empty file, kept within `max_bytes`
  // (`max_mib` in MiB, as the setting said it). False when it cannot.
  bool Open(const std::string& full_path, uint64_t max_bytes, double max_mib);
  // Writes the line at once. Past the size limit, only the last part of the file is kept, with a line that says
  // so; a single line longer than that part is shortened. A failed write leaves the file failed: later lines skip it.
  void Append(std::string_view line);
  void Close();
  // Open and no write has failed.
  bool Good() const { return _fd >= 0 && !_failed; }
  uint64_t Size() const { return _size; }

 private:
  // What is kept of the file once it passes the limit: its last half.
  uint64_t KeptBytes() const { return _max_bytes / 2; }
  void KeepLastPart();

  int _fd = -1;
  bool _failed = false;
  std::string _path;
  uint64_t _size = 0;
  uint64_t _max_bytes = 0;
  double _max_mib = 0;
  uint64_t _dropped_bytes = 0;
};
