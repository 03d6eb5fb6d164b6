// LogFile: debug.txt on a plain descriptor; see LogFile.h.
#include "88.Managers/LogMgr/LogFile.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"

namespace {

// `length` bytes from `offset` on, or none when they cannot all be read.
std::optional<std::string> ReadAt(int fd, uint64_t offset, uint64_t length) {
  std::string bytes(length, '\0');
  size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::pread(fd, bytes.data() + filled, bytes.size() - filled, static_cast<off_t>(offset + filled));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    filled += static_cast<size_t>(got);
  }
  return bytes;
}

// The line's start, cut at a letter's boundary to fit the room, with how long it was.
std::string Shortened(std::string_view line, uint64_t room) {
  const std::string tail = fmt::format(" ...(line shortened: {} bytes in all)\n", line.size());
  size_t cut = room > tail.size() ? static_cast<size_t>(room - tail.size()) : 0;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  return std::string(line.substr(0, cut)) + tail;
}

}  // namespace

LogFile::~LogFile() { Close(); }

bool LogFile::Open(const std::string& full_path, uint64_t max_bytes, double max_mib) {
  Close();
  _fd = CStreamLoadMgr::replace_and_keep_open(full_path, {});
  if (_fd < 0) return false;
  _path = full_path;
  _max_bytes = std::max<uint64_t>(max_bytes, 2);
  _max_mib = max_mib;
  return true;
}

void LogFile::Append(std::string_view line) {
  if (!Good() || line.empty()) return;
  std::string shortened;
  if (line.size() > KeptBytes()) {
    shortened = Shortened(line, KeptBytes());
    line = shortened;
  }
  if (_size + line.size() > _max_bytes) KeepLastPart();
  if (!Good()) return;
  if (!CStreamLoadMgr::write_all(_fd, line)) {
    _failed = true;
    return;
  }
  _size += line.size();
}

void LogFile::Close() {
  if (_fd >= 0) ::close(_fd);
  _fd = -1;
  _failed = false;
  _size = 0;
  _dropped_bytes = 0;
}

// The file is made again (beside it, renamed over it) from a line saying what was dropped and the last whole lines.
void LogFile::KeepLastPart() {
  const uint64_t keep = std::min(KeptBytes(), _size);
  const std::optional<std::string> tail = ReadAt(_fd, _size - keep, keep);
  if (!tail) {
    _failed = true;
    return;
  }
  size_t start = 0;
  if (keep < _size) {
    const size_t line_end = tail->find('\n');
    start = line_end == std::string::npos ? tail->size() : line_end + 1;
  }
  _dropped_bytes += _size - keep + start;
  std::string kept = fmt::format(
      "(debug.txt passed its size limit of {} MiB (setting \"{}\"): the first {} bytes of this run's log were "
      "dropped; its last lines follow)\n",
      _max_mib, kMaxSizeSetting, _dropped_bytes);
  kept.append(*tail, start);
  const int fd = CStreamLoadMgr::replace_and_keep_open(_path, kept);
  if (fd < 0) {
    _failed = true;
    return;
  }
  ::close(_fd);
  _fd = fd;
  _size = kept.size();
}
