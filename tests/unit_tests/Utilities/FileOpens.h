// FileOpens: counts how often the files of one folder are opened while it lives (through the kernel's inotify),
// for checks that a file is read no more often than needed.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>

namespace corvane_test {

class FileOpens {
 public:
  explicit FileOpens(const std::filesystem::path& folder) : _fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (_fd >= 0) _watch = inotify_add_watch(_fd, folder.c_str(), IN_OPEN);
  }
  ~FileOpens() {
    if (_fd >= 0) close(_fd);
  }
  FileOpens(const FileOpens&) = delete;
  FileOpens& operator=(const FileOpens&) = delete;

  // False when the folder cannot be watched.
  bool Watching() const { return _fd >= 0 && _watch >= 0; }

  // How often the file of that name (in the folder) was opened since the watch began.
  size_t Of(const std::string& name) {
    Drain();
    const auto found = _opens.find(name);
    return found == _opens.end() ? 0 : found->second;
  }

 private:
  void Drain() {
    alignas(inotify_event) char buffer[4096];
    while (true) {
      const ssize_t got = read(_fd, buffer, sizeof buffer);
      if (got <= 0) return;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0) ++_opens[std::string(event->name)];
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  int _fd = -1;
  int _watch = -1;
  std::map<std::string, size_t> _opens;
};

}  // namespace corvane_test
