// CStreamLoadMgr's life and directories: construction, Init with its write check, and the read,
// read-data and write directories.
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"

#include <fmt/xchar.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/00/BackgroundWrites.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"
#include "89.Misc/Helper_xml.h"
#include "89.Misc/SettingNames.h"
#include "90.Utility/ConcurrentJobQueue/ConcurrentJobQueue.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"
#include "90.Utility/Platform/PreferenceFolder.h"

namespace {

constexpr const wchar_t* kWriteCheckFile = L"qor_write_check.png";
constexpr std::string_view kWriteCheckBytes = "test string";

// What the settings say about the write directory.
struct WriteDirectorySettings {
  uint8_t type = 0;  // 0: the executable's folder; otherwise the per-user folder
  tstring project_folder;
};

// Read from the read directory's settings file only (the write directory is not known yet); a missing key
// is added in memory and reads as its default. The settings are read through the installed manager.
WriteDirectorySettings ReadWriteDirectorySettings() {
  if (!CStreamLoadMgr::Exists()) return {};
  NHelperXML::SettingsHandle settings = NHelperXML::getConfigSettings_FromReadDirectory();
  WriteDirectorySettings result;
  // Only the low 8 bits of the type count: 256 means 0.
  result.type = static_cast<uint8_t>(
      NHelperXML::getOrAddAttribute(settings.first, qor::SettingName::kWriteDirectoryType).first.as_int(0));
  result.project_folder = NHelperXML::ToTString(
      NHelperXML::getOrAddAttribute(settings.first, qor::SettingName::kProjectFolder).first.as_string());
  return result;
}

// The platform's per-user preference folder for the organisation "Corvane"; empty, with the reason, when it gives
// none (a folder on its way that cannot be made, a name too long for the file system): the working folder is no place
// for a player's saves.
tstring PerUserFolder(const tstring& project_folder, std::string& problem) {
  std::string error;
  const std::optional<std::string> path =
      qor::Platform::PreferenceFolder("Corvane", NHelper::ws2s(project_folder), error);
  if (!path) {
    problem = fmt::format("the per-user folder for sysProjectFolder '{}' could not be made: {}",
                          NHelper::ws2s(project_folder), error);
    LogOrConsole(kLogError, fmt::format(L"no per-user folder for sysProjectFolder '{}': {}; no write directory is used",
                                        project_folder, NHelper::s2ws(error)));
    return {};
  }
  return NHelper::s2ws(*path);
}

// The per-user folder is one folder below the organisation's: a name with a separator, "." or ".." or a drive
// letter could place it anywhere, and an empty one would be the folder every game shares.
bool IsPlainFolderName(const tstring& name) {
  return !name.empty() && name.find_first_of(L"/\\:") == tstring::npos && name.find(L'\0') == tstring::npos &&
         name != L"." && name != L"..";
}

// Empty, with the reason, when the settings name a project folder that is not one plain folder name, or the platform
// gives no folder for it.
tstring ComputeWriteDirectory(std::string& problem) {
  if (!qor::LineTrackHelper::IsGameplayMode()) return CStreamLoadMgr::base_executable_location();
  const WriteDirectorySettings settings = ReadWriteDirectorySettings();
  if (settings.type == 0) return CStreamLoadMgr::base_executable_location();
  if (!IsPlainFolderName(settings.project_folder)) {
    problem = fmt::format(
        "sysProjectFolder '{}' in settings.xml must be one plain folder name (no separator, \".\" "
        "or \"..\")",
        NHelper::ws2s(settings.project_folder));
    LogOrConsole(kLogError,
                 fmt::format(L"sysProjectFolder '{}' is not one plain folder name; no write directory is used",
                             settings.project_folder));
    return {};
  }
  return PerUserFolder(settings.project_folder, problem);
}

// The reason an operation failed, as the system says it ("Not a directory").
std::string ReasonOf(const std::error_code& error) {
  return error ? error.message() : std::string("the folder is not there afterwards");
}

// "<name>.tmp<pid>_<n>": the temporary file of an atomic write; the pid, when the name is one.
std::optional<pid_t> TemporaryFileWriter(const std::string& name) {
  const size_t mark = name.rfind(".tmp");
  if (mark == std::string::npos || mark == 0) return std::nullopt;
  const std::string_view rest = std::string_view(name).substr(mark + 4);
  const size_t underscore = rest.find('_');
  const auto all_digits = [](std::string_view text) {
    return !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (underscore == std::string_view::npos || !all_digits(rest.substr(0, underscore)) ||
      !all_digits(rest.substr(underscore + 1))) {
    return std::nullopt;
  }
  return static_cast<pid_t>(std::stoll(std::string(rest.substr(0, underscore))));
}

// A process that is gone (or this one, which has written nothing yet) no longer finishes its write.
bool WriterIsGone(pid_t pid) { return pid == getpid() || (kill(pid, 0) != 0 && errno == ESRCH); }

void RemoveStaleTemporaryFilesIn(const std::filesystem::path& folder, bool recursive) {
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::filesystem::directory_entry& entry = *it;
    std::error_code type_error;
    if (entry.is_directory(type_error)) {
      if (recursive && !entry.is_symlink(type_error)) RemoveStaleTemporaryFilesIn(entry.path(), true);
      continue;
    }
    const std::optional<pid_t> writer = TemporaryFileWriter(entry.path().filename().string());
    if (!writer || !WriterIsGone(*writer)) continue;
    std::error_code remove_error;
    if (std::filesystem::remove(entry.path(), remove_error)) {
      LogOrConsole(kLogWarning,
                   fmt::format("removed a temporary file left by an unfinished write: {}", entry.path().string()));
    }
  }
}

// Temporary files of atomic writes that a killed run left behind: in the write directory and below its folders.
void RemoveStaleTemporaryFiles(CStreamLoadMgr& streams, const std::vector<tstring>& folders) {
  const std::optional<std::string> root = streams.get_full_path(L"", CStreamLoadMgr::GetPath::write_dir);
  if (!root) return;
  RemoveStaleTemporaryFilesIn(*root, false);
  for (const tstring& folder : folders) {
    if (const std::optional<std::string> path = streams.get_full_path(folder, CStreamLoadMgr::GetPath::write_dir)) {
      RemoveStaleTemporaryFilesIn(*path, true);
    }
  }
}

}  // namespace

CStreamLoadMgr::CStreamLoadMgr(uint8_t worker_count)
    : _job_queue(std::make_unique<ConcurrentJobQueue>(worker_count)),
      _background_writes(std::make_unique<BackgroundWrites>()),
      _archive_state(CreateArchiveState()) {}

CStreamLoadMgr::~CStreamLoadMgr() {
  // Queued writes end whole before the manager goes.
  _background_writes->Stop();
  // Jobs not yet started are dropped; running ones finish before the cache goes.
  StopWorkers();
}

bool CStreamLoadMgr::Init(const tstring& read_directory, const tstring& write_directory) {
  if (!read_directory.empty()) {
    std::lock_guard lock(_directory_mutex);
    TECORE_CHECK(_read_directory.empty());
    if (!_read_directory.empty()) return false;
    _read_directory = read_directory;
  }
  const tstring& directory_read = GetReadDirectory();
  TECORE_CHECK(!directory_read.empty());
  if (directory_read.empty()) return false;

  if (!write_directory.empty()) {
    std::lock_guard lock(_directory_mutex);
    TECORE_CHECK(_write_directory.empty());
    if (!_write_directory.empty()) return false;
    _write_directory = write_directory;
  }
  if (GetWriteDirectory().empty()) return false;

  const std::vector<tstring>& write_folders = WriteFolders();
  for (const tstring& folder : write_folders) {
    const std::string full_path = get_full_path(folder, GetPath::write_dir).value_or(std::string());
    std::error_code error;
    if (std::filesystem::exists(full_path, error)) continue;
    if (!std::filesystem::create_directories(full_path, error) || error) {
      LogOrConsole(kLogError, fmt::format("CStreamLoadMgr init. could not make folder: {}", full_path));
      SetInitProblem(fmt::format("could not make folder {}: {}", full_path, ReasonOf(error)));
      return false;
    }
  }

  RemoveStaleTemporaryFiles(*this, write_folders);

  // Written as any file is (beside, then renamed into its place), but not flushed to the disk: the check asks
  // whether the directory takes a file, and the file goes again at once.
  const std::optional<std::string> check_path = get_full_path(kWriteCheckFile, GetPath::write_dir);
  const int check_file = check_path ? replace_and_keep_open(*check_path, kWriteCheckBytes) : -1;
  if (check_file < 0 || ::close(check_file) != 0) {
    const std::error_code error(errno, std::generic_category());
    LogOrConsole(kLogError, "CStreamLoadMgr init. write test failed");
    SetInitProblem(fmt::format("could not write the file {}: {}", check_path.value_or(std::string()), ReasonOf(error)));
    return false;
  }
  if (!remove(kWriteCheckFile, GetPath::write_dir)) {
    LogOrConsole(kLogError, "CStreamLoadMgr init. write test delete failed");
    SetInitProblem(fmt::format("could not delete the file {}", check_path.value_or(std::string())));
    return false;
  }
  LogOrConsole(kLogInfo, fmt::format(L"CStreamLoadMgr::Init complete. write success at: {}", kWriteCheckFile));
  return true;
}

const std::vector<tstring>& CStreamLoadMgr::WriteFolders() {
  static const std::vector<tstring> folders = {NHelper::save_data_folder, L"Screenshots/",
                                               NConstants::config_directory};
  return folders;
}

const tstring& CStreamLoadMgr::GetReadDirectory() {
  std::lock_guard lock(_directory_mutex);
  if (_read_directory.empty()) {
    _read_directory = base_executable_location();
    LogOrConsole(kLogInfo, fmt::format(L"GetReadDirectory: {}", _read_directory));
  }
  return _read_directory;
}

const tstring& CStreamLoadMgr::GetReadDataDirectory() {
  std::call_once(_read_data_directory_once, [this] { _read_data_directory = GetReadDirectory() + L"Data/"; });
  return _read_data_directory;
}

std::string CStreamLoadMgr::InitProblem() {
  std::lock_guard lock(_directory_mutex);
  return _init_problem;
}

void CStreamLoadMgr::SetInitProblem(std::string problem) {
  std::lock_guard lock(_directory_mutex);
  _init_problem = std::move(problem);
}

const tstring& CStreamLoadMgr::GetWriteDirectory() {
  std::lock_guard lock(_directory_mutex);
  if (_write_directory.empty()) {
    _write_directory = ComputeWriteDirectory(_init_problem);
    LogOrConsole(kLogInfo, fmt::format(L"GetWriteDirectory: {}", _write_directory));
  }
  return _write_directory;
}
