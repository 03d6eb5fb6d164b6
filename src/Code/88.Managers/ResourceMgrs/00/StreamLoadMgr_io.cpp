// CStreamLoadMgr's whole-file reading (measured against the budgets first), writing and removal in the three
// directories.
#include <fcntl.h>
#include <fmt/xchar.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <new>
#include <system_error>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/00/BackgroundWrites.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"

namespace {

// A name beside the target that no other writer of this process or another one uses at the same time.
std::string TemporaryNameBeside(const std::string& target) {
  static std::atomic<uint64_t> counter{0};
  return target + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter.fetch_add(1));
}

// A file that did not exist under that name (not even as a link), opened with the access flags; -1 when there is one.
int CreateNewFile(const std::string& path, int access) {
  return ::open(path.c_str(), access | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
}

// Writes the bytes to a new file and flushes them to the disk.
bool WriteNewFile(const std::string& path, std::string_view bytes) {
  const int fd = CreateNewFile(path, O_WRONLY);
  if (fd < 0) return false;
  const bool ok = CStreamLoadMgr::write_all(fd, bytes) && ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

// Closes the descriptor of a file being read.
struct ReadOnlyFile {
  int fd;
  ~ReadOnlyFile() { ::close(fd); }
};

// One read, repeated when a signal interrupts it; -1 on an error.
ssize_t ReadSome(int fd, char* target, size_t length) {
  while (true) {
    const ssize_t got = ::read(fd, target, length);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Whether a file of `size` bytes may be read: within the budget of one file and what the media total has left.
bool FileFitsBudgets(const tstring& filepath, uint64_t size) {
  using qor::DecodeBudget::Kind;
  if (size > qor::DecodeBudget::Bytes(Kind::archive_entry)) {
    LogOrConsole(kLogError, fmt::format(L"file '{}' holds {} bytes, {}; it is not read", filepath, size,
                                        NHelper::s2ws(qor::DecodeBudget::MoreThanAllowed(Kind::archive_entry))));
    return false;
  }
  return qor::DecodeBudget::Fits(Kind::media_total, size, "file '" + NHelper::ws2s(filepath) + "'");
}

// The whole file, read at the length it had when it was measured, so that a save slot of hundreds of kilobytes is
// neither copied as the text grows nor left with spare room that its stream would copy away; whatever it gained
// since comes in blocks, up to the budget of one file. Empty when reading fails or the file grew past the budget.
std::string ReadWholeFile(int fd, const tstring& filepath, uint64_t size) {
  std::string bytes;
  bytes.resize(static_cast<size_t>(size));
  size_t filled = 0;
  while (true) {
    if (filled == bytes.size()) {
      char block[64 * 1024];
      const ssize_t got = ReadSome(fd, block, sizeof block);
      if (got < 0) return {};
      if (got == 0) break;
      if (!FileFitsBudgets(filepath, bytes.size() + static_cast<size_t>(got))) return {};
      bytes.append(block, static_cast<size_t>(got));
      filled = bytes.size();
      continue;
    }
    const ssize_t got = ReadSome(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0) return {};
    if (got == 0) {
      bytes.resize(filled);  // the file shrank meanwhile
      break;
    }
    filled += static_cast<size_t>(got);
  }
  return bytes;
}

}  // namespace

std::string CStreamLoadMgr::read(const tstring& filepath, GetPath path_type) {
  if (filepath.empty()) return {};
  const std::optional<std::string> full_path = get_full_path(filepath, path_type);
  if (!full_path) return {};
  // Plain descriptor calls: a file stream's set-up costs more than reading a settings file. Opened without
  // blocking, so that a pipe or a device in its place is refused below instead of waited on, and never taken as
  // this process's terminal.
  const int fd = ::open(full_path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {};
  const ReadOnlyFile closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return {};
  // Measured before any memory is taken for it: a file of gigabytes (a sparse one costs its maker nothing) is refused
  // with one line, as an archive entry of that size is.
  const uint64_t size = static_cast<uint64_t>(std::max<off_t>(info.st_size, 0));
  if (!FileFitsBudgets(filepath, size)) return {};
  try {
    return ReadWholeFile(fd, filepath, size);
  } catch (const std::bad_alloc&) {
    LogOrConsole(kLogError,
                 fmt::format(L"file '{}' of {} bytes is not read: there is no memory for it", filepath, size));
  }
  return {};
}

bool CStreamLoadMgr::write(const tstring& filepath, GetPath path_type, std::string_view bytes) {
  if (path_type == GetPath::write_dir) RemakeWriteFolderOf(filepath);
  const std::optional<std::string> full_path = get_full_path(filepath, path_type);
  if (!full_path) return false;
  // A crash or a full disk leaves the old file or the new one, never half of one.
  const std::string temporary = TemporaryNameBeside(*full_path);
  std::error_code error;
  if (!WriteNewFile(temporary, bytes)) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  std::filesystem::rename(temporary, *full_path, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

void CStreamLoadMgr::RemakeWriteFolderOf(const tstring& filepath) {
  tstring relative = filepath;
  std::replace(relative.begin(), relative.end(), L'\\', L'/');
  if (relative.starts_with(L'/')) relative.erase(0, 1);
  const std::vector<tstring>& folders = WriteFolders();
  const auto folder = std::find_if(folders.begin(), folders.end(),
                                   [&relative](const tstring& name) { return relative.starts_with(name); });
  if (folder == folders.end()) return;
  const std::optional<std::string> full_path = get_full_path(*folder, GetPath::write_dir);
  if (!full_path) return;
  // Anything in the folder's place (a link among them) is left as it is; the write's own path check decides.
  struct stat info {};
  if (::lstat(full_path->c_str(), &info) == 0 || errno != ENOENT) return;
  if (::mkdir(full_path->c_str(), 0777) == 0) {
    LogOrConsole(kLogWarning,
                 fmt::format(L"the folder '{}' had gone from the write directory and is made again", *folder));
  }
}

bool CStreamLoadMgr::write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

int CStreamLoadMgr::replace_and_keep_open(const std::string& full_path, std::string_view bytes) {
  const std::string temporary = TemporaryNameBeside(full_path);
  const int fd = CreateNewFile(temporary, O_RDWR | O_APPEND);
  if (fd < 0) return -1;
  std::error_code error;
  if (write_all(fd, bytes)) {
    std::filesystem::rename(temporary, full_path, error);
    if (!error) return fd;
  }
  ::close(fd);
  std::filesystem::remove(temporary, error);
  return -1;
}

bool CStreamLoadMgr::remove(const tstring& filepath, GetPath path_type) {
  if (filepath.empty()) return false;
  const std::optional<std::string> full_path = get_full_path(filepath, path_type);
  if (!full_path) return false;
  std::error_code error;
  return std::filesystem::remove(*full_path, error) && !error;
}

void CStreamLoadMgr::write_in_background(std::function<void()> job) { _background_writes->Push(std::move(job)); }

void CStreamLoadMgr::write_when_ready(std::function<std::function<void()>(bool wait)> make) {
  _background_writes->PushDeferred(std::move(make));
}

void CStreamLoadMgr::queue_ready_writes() { _background_writes->PushReady(); }

void CStreamLoadMgr::wait_for_background_writes() { _background_writes->Wait(); }

void CStreamLoadMgr::DestroyInstance() {
  if (Exists()) GetInstance().wait_for_background_writes();
  CoreUtility::Singleton<CStreamLoadMgr>::DestroyInstance();
}
