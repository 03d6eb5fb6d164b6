// CStreamLoadMgr's loader: chooses where a project path's bytes come from (patch archive, content
// archive, patch folder, loose file) and reads them. Every load of the engine, cached or not, ends here.
#include <fmt/xchar.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/EntryScramble.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/00/ZipArchive.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"
#include "90.Utility/Time/LogClock.h"

namespace {

// Which archive in "Data/" holds a top folder. Folders not listed are never archived.
struct ArchiveOfFolder {
  std::wstring_view top_folder;
  std::wstring_view archive;
};
constexpr std::array<ArchiveOfFolder, 11> kArchiveTable = {{
    {L"BGM/", L"data001.vndat"},
    {L"Fonts/", L"data002.vndat"},
    {L"Images/", L"data003.vndat"},
    {L"Movies/", L"data004.vndat"},
    {L"Scripts/", L"data005.vndat"},
    {L"SFX/", L"data006.vndat"},
    {L"Shaders/", L"data007.vndat"},
    {L"Voices/", L"data008.vndat"},
    {L"Models/", L"data009.vndat"},
    {L"Maps/", L"data010.vndat"},
    {L"Plugins/", L"data100.vndat"},
}};
constexpr std::wstring_view kPatchArchive = L"Patch.vndat";
// Its presence in "Data/" means the content is packed.
constexpr std::wstring_view kArchiveModeMarker = L"data001.vndat";
constexpr std::wstring_view kPatchFolder = L"Patch/";

// The text up to the first "/" (after one leading "/" is dropped), with "/" appended.
tstring TopFolder(const tstring& filepath) {
  const std::wstring_view path = std::wstring_view(filepath).substr(filepath.starts_with(L'/') ? 1 : 0);
  const size_t slash = path.find(L'/');
  return tstring(path.substr(0, slash)) + L"/";
}

std::wstring_view WithoutLeadingSlash(std::wstring_view path) { return path.starts_with(L'/') ? path.substr(1) : path; }

// What tells one archive file from another at the same path: a replaced or rewritten file differs in one of these.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino, info.st_size,
                      int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// An archive opened once and read from until its file changes; one read at a time.
struct OpenArchive {
  FileIdentity identity;
  std::unique_ptr<ZipArchive> archive;
  std::mutex reading;
};

}  // namespace

// Whether the content is packed, decided on the first read load and kept for the manager's life, and the
// archives read so far, kept open (their directories read once) and opened again when their file changes.
struct CStreamLoadMgr::ArchiveState {
  enum Mode : int { undecided, archives_present, no_archives };
  std::atomic<int> mode{undecided};
  std::mutex archives_mutex;
  std::unordered_map<std::string, std::shared_ptr<OpenArchive>> archives;

  // The archive at the path as it is now; null when it is missing or not a zip archive.
  std::shared_ptr<OpenArchive> Archive(const std::string& archive_path) {
    const std::optional<FileIdentity> identity = IdentityOf(archive_path);
    std::lock_guard lock(archives_mutex);
    if (!identity) {
      archives.erase(archive_path);
      return nullptr;
    }
    std::shared_ptr<OpenArchive>& held = archives[archive_path];
    if (held && held->identity == *identity) return held;
    std::unique_ptr<ZipArchive> archive = ZipArchive::OpenFile(NHelper::s2ws(archive_path), "");
    if (!archive) {
      archives.erase(archive_path);
      return nullptr;
    }
    archive->SetEntryHook(ScrambleArchiveEntry);
    // Readers still holding the old archive finish with it; it closes after the last of them.
    held = std::make_shared<OpenArchive>();
    held->identity = *identity;
    held->archive = std::move(archive);
    return held;
  }

  // The whole entry, unscrambled; no result when the archive or the entry is missing, unreadable or empty.
  std::optional<std::string> ExtractNonEmptyEntry(const std::string& archive_path, const std::string& entry_name) {
    const std::shared_ptr<OpenArchive> open = Archive(archive_path);
    if (!open) return std::nullopt;
    std::lock_guard lock(open->reading);
    std::optional<std::string> bytes = open->archive->ExtractEntry(entry_name);
    if (!bytes || bytes->empty()) return std::nullopt;
    return bytes;
  }

  // Whether the entry declares no bytes; none when the archive or the entry is missing.
  std::optional<bool> EntryIsEmpty(const std::string& archive_path, const std::string& entry_name) {
    const std::shared_ptr<OpenArchive> open = Archive(archive_path);
    if (!open) return std::nullopt;
    std::lock_guard lock(open->reading);
    const std::optional<uint64_t> size = open->archive->DeclaredEntrySize(entry_name);
    if (!size) return std::nullopt;
    return *size == 0;
  }

  bool ArchivesPresent(CStreamLoadMgr& mgr) {
    if (mode.load() == undecided) {
      const std::optional<std::string> marker = mgr.get_full_path(tstring(kArchiveModeMarker), GetPath::read_data_dir);
      std::error_code error;
      const bool present = marker && std::filesystem::is_regular_file(*marker, error);
      // Two threads deciding at once reach the same answer; the first one to store it wins.
      int expected = undecided;
      mode.compare_exchange_strong(expected, present ? archives_present : no_archives);
    }
    return mode.load() == archives_present;
  }
};

void CStreamLoadMgr::ArchiveStateDeleter::operator()(ArchiveState* state) const {
  std::default_delete<ArchiveState>()(state);
}

CStreamLoadMgr::ArchiveStatePtr CStreamLoadMgr::CreateArchiveState() {
  return ArchiveStatePtr(std::make_unique<ArchiveState>().release());
}

tstring CStreamLoadMgr::GetArchiveFilename(const tstring& filepath, bool patch) {
  if (patch) return tstring(kPatchArchive);
  const tstring top_folder = TopFolder(filepath);
  for (const ArchiveOfFolder& row : kArchiveTable) {
    if (row.top_folder == top_folder) return tstring(row.archive);
  }
  return {};
}

std::shared_ptr<NStream> CStreamLoadMgr::load_stream(const tstring& filepath, GetPath path_type) {
  LogClock clock(fmt::format(L"load_stream. filepath: {}", filepath), 0.0f);
  if (path_type == GetPath::write_dir) return load_stream_from_folder(filepath, path_type);
  if (_archive_state->ArchivesPresent(*this) && !GetArchiveFilename(filepath, false).empty()) {
    return load_stream_from_archive(filepath, path_type);
  }
  return load_stream_from_folder(filepath, path_type);
}

std::shared_ptr<NStream> CStreamLoadMgr::load_stream_from_archive(const tstring& filepath, GetPath path_type) {
  if (path_type != GetPath::read_data_dir) {
    TECORE_CHECK(path_type == CStreamLoadMgr::GetPath::read_data_dir);
    return nullptr;
  }
  const tstring entry_name(WithoutLeadingSlash(filepath));
  const std::string entry_name_utf8 = NHelper::ws2s(entry_name);
  // The patch archive beside the settings file overrides the content archive.
  const std::optional<std::string> archive_paths[] = {
      get_full_path(GetArchiveFilename(filepath, true), GetPath::read_dir),
      get_full_path(GetArchiveFilename(filepath, false), GetPath::read_data_dir),
  };
  for (const std::optional<std::string>& archive_path : archive_paths) {
    if (!archive_path) continue;
    std::optional<std::string> bytes = _archive_state->ExtractNonEmptyEntry(*archive_path, entry_name_utf8);
    if (bytes) return std::make_shared<NStream>(entry_name, std::move(*bytes));
  }
  return nullptr;
}

std::shared_ptr<NStream> CStreamLoadMgr::load_stream_from_folder(const tstring& filepath, GetPath path_type) {
  if (filepath.empty()) return nullptr;
  tstring normalised = filepath;
  std::replace(normalised.begin(), normalised.end(), L'\\', L'/');
  if (!normalised.starts_with(L'/')) normalised.insert(0, 1, L'/');
  const tstring relative = normalised.substr(1);

  std::string bytes;
  if (path_type == GetPath::read_dir) {
    bytes = read(filepath, path_type);
  } else {
    const tstring patch_path = tstring(kPatchFolder) + relative;
    if (!patch_folder_absent(patch_path, path_type)) {
      bytes = read(patch_path, path_type);
    } else if (qor::CRenderMgr::check_unchanged_frames) {
      // The checking mode reads the patch folder's path the plain way as well; what it gives is taken.
      bytes = read(patch_path, path_type);
      if (!bytes.empty()) {
        qor::CRenderMgr::ReportFrameCheck(
            fmt::format("patch folder check: '{}' was taken to have no patch folder, but read plainly it gives {} "
                        "bytes",
                        NHelper::ws2s(patch_path), bytes.size()));
      }
    }
    if (bytes.empty()) bytes = read(relative, path_type);
  }
  if (bytes.empty()) return nullptr;
  return std::make_shared<NStream>(normalised, std::move(bytes));
}

bool CStreamLoadMgr::has_empty_file(const tstring& filepath, GetPath path_type) {
  return FileOnDisk(filepath, path_type) == FileFound::empty;
}

bool CStreamLoadMgr::reads_archives() { return _archive_state->ArchivesPresent(*this); }

CStreamLoadMgr::FileFound CStreamLoadMgr::find_file(const tstring& filepath, GetPath path_type) {
  if (filepath.empty()) return FileFound::none;
  if (find_cached_stream(filepath)) return FileFound::with_bytes;
  return FileOnDisk(filepath, path_type);
}

CStreamLoadMgr::FileFound CStreamLoadMgr::FileOnDisk(const tstring& filepath, GetPath path_type) {
  if (filepath.empty()) return FileFound::none;
  if (path_type != GetPath::write_dir && _archive_state->ArchivesPresent(*this) &&
      !GetArchiveFilename(filepath, false).empty()) {
    if (path_type != GetPath::read_data_dir) return FileFound::none;
    // The patch archive first, as load_stream_from_archive reads them.
    const std::string entry_name = NHelper::ws2s(tstring(WithoutLeadingSlash(filepath)));
    bool empty_entry = false;
    for (const bool patch : {true, false}) {
      const std::optional<std::string> archive_path =
          get_full_path(GetArchiveFilename(filepath, patch), patch ? GetPath::read_dir : GetPath::read_data_dir);
      if (!archive_path) continue;
      const std::optional<bool> empty = _archive_state->EntryIsEmpty(*archive_path, entry_name);
      if (empty && !*empty) return FileFound::with_bytes;
      empty_entry = empty_entry || empty.value_or(false);
    }
    return empty_entry ? FileFound::empty : FileFound::none;
  }
  // The folders in the order of load_stream_from_folder: the patch folder's file, then the game's. A file with bytes
  // is what the load takes; an empty one or anything but a file leaves the load to the next place.
  tstring normalised = filepath;
  std::replace(normalised.begin(), normalised.end(), L'\\', L'/');
  if (!normalised.starts_with(L'/')) normalised.insert(0, 1, L'/');
  const tstring relative = normalised.substr(1);
  std::vector<tstring> places;
  if (path_type == GetPath::read_dir) {
    places.push_back(filepath);
  } else {
    const tstring patch_path = tstring(kPatchFolder) + relative;
    if (!patch_folder_absent(patch_path, path_type)) places.push_back(patch_path);
    places.push_back(relative);
  }
  bool empty_file = false;
  for (const tstring& place : places) {
    const std::optional<std::string> full_path = get_full_path(place, path_type);
    struct stat info {};
    if (!full_path || ::stat(full_path->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (info.st_size > 0) return FileFound::with_bytes;
    empty_file = true;
  }
  return empty_file ? FileFound::empty : FileFound::none;
}

bool CStreamLoadMgr::nothing_at(const std::string& full_path) {
  struct stat info {};
  return ::lstat(full_path.c_str(), &info) != 0 && errno == ENOENT;
}

bool CStreamLoadMgr::patch_folder_absent(const tstring& patch_path, GetPath path_type) {
  // As the read would: the writes queued before it end first.
  if (path_type == GetPath::write_dir) wait_for_background_writes();
  if (!NHelper::IsPathInsideProject(patch_path)) return false;
  const tstring prefix = get_filepath_prefix(path_type);
  // A directory named without its closing "/" is left to the read, whose confinement refuses what it joins to it.
  if (!prefix.ends_with(L'/')) return false;
  const std::wstring_view folder = kPatchFolder.substr(0, kPatchFolder.size() - 1);
  return nothing_at(NHelper::ws2s(prefix + tstring(folder)));
}
