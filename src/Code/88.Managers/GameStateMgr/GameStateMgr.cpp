// CGameStateMgr's start-up, the folder helper it uses, and the removal of the save folder's files.
#include "88.Managers/GameStateMgr/GameStateMgr.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"
#include "89.Misc/Helper_xml.h"

namespace qor {

namespace {

constexpr const wchar_t* kSaveFolder = NHelper::save_data_folder;

// "saveslot12" for a slot's file name ("saveslot12.xml", "saveslot12.mcdat", "saveslot12.png"), with whether it is
// the document; nothing for the folder's other files.
struct SlotFile {
  std::string stem;
  bool document = false;
};
std::optional<SlotFile> SlotFileOf(const std::string& name) {
  constexpr std::string_view kPrefix = "saveslot";
  const size_t dot = name.rfind('.');
  if (!name.starts_with(kPrefix) || dot == std::string::npos || dot == kPrefix.size()) return std::nullopt;
  const std::string stem = name.substr(0, dot);
  if (!std::all_of(stem.begin() + kPrefix.size(), stem.end(), [](unsigned char c) { return std::isdigit(c); }))
    return std::nullopt;
  const std::string extension = name.substr(dot);
  if (extension == ".png") return SlotFile{stem, false};
  if (extension == ".xml" || extension == ".mcdat") return SlotFile{stem, true};
  return std::nullopt;
}

// The global save file's name as stored ("global0.mcdat", "global0.xml", "test_global0.xml").
std::string GlobalFileName() {
  const std::string path = NHelper::ws2s(NHelperXML::GetSaveFilepath(NHelperXML::GetGlobalSaveFilepath()));
  return path.substr(path.find_last_of('/') + 1);
}

// Removes one file of the folder; false (logged) when it stays.
bool RemoveSaveFolderFile(CStreamLoadMgr& streams, const std::string& name) {
  const tstring path = kSaveFolder + NHelper::s2ws(name);
  if (streams.remove(path, CStreamLoadMgr::GetPath::write_dir)) return true;
  LogOrConsole(kLogError, fmt::format(L"could not remove file: '{}'", path));
  return false;
}

}  // namespace

// A failed start-up step, reported with the call that failed.
#define GAMESTATE_FAILED_CHECK(call_text)                       \
  do {                                                          \
    ReportFailedCheck(call_text, __FILE__, __LINE__, __func__); \
    qor::Debugger::BreakIfAttached();                           \
  } while (0)

bool CGameStateMgr::Init() {
  const std::string write_directory = NHelper::ws2s(CStreamLoadMgr::GetInstance().GetWriteDirectory());

  const std::string savedir = write_directory + NHelper::ws2s(NHelper::save_data_folder);
  if (!create_directory_if_no_exist(savedir)) {
    GAMESTATE_FAILED_CHECK("create_directory_if_no_exist(savedir)");
    return false;
  }
  const std::string screenshotsdir = write_directory + "Screenshots/";
  if (!create_directory_if_no_exist(screenshotsdir)) {
    GAMESTATE_FAILED_CHECK("create_directory_if_no_exist(screenshotsdir)");
    return false;
  }
  return true;
}

bool CGameStateMgr::RemoveSaveFiles(bool keep_global) {
  if (!CStreamLoadMgr::Exists()) return false;
  CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
  // A save still being written would otherwise come back after the removal.
  streams.wait_for_background_writes();
  const std::optional<std::string> folder = streams.get_full_path(kSaveFolder, CStreamLoadMgr::GetPath::write_dir);
  if (!folder) return false;
  std::error_code error;
  if (!std::filesystem::is_directory(*folder, error)) return true;

  const std::string global_name = GlobalFileName();
  std::vector<std::string> documents, pictures, others;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(*folder, error)) {
    const std::string name = entry.path().filename().string();
    // The global file's kept-aside copies ("global0.xml.bak") belong to it.
    if (keep_global && name.starts_with(global_name)) continue;
    const std::optional<SlotFile> slot = SlotFileOf(name);
    (slot ? (slot->document ? documents : pictures) : others).push_back(name);
  }
  if (error) {
    LogOrConsole(kLogError, fmt::format(L"could not list the save folder: '{}'", kSaveFolder));
    return false;
  }

  bool all_removed = true;
  std::set<std::string> whole_slots;  // slots whose document stayed: their picture stays with it
  for (const std::string& name : documents) {
    if (RemoveSaveFolderFile(streams, name)) continue;
    all_removed = false;
    whole_slots.insert(SlotFileOf(name)->stem);
  }
  for (const std::string& name : pictures) {
    if (whole_slots.contains(SlotFileOf(name)->stem)) continue;
    all_removed = RemoveSaveFolderFile(streams, name) && all_removed;
  }
  for (const std::string& name : others) all_removed = RemoveSaveFolderFile(streams, name) && all_removed;
  // Removes the folder only when nothing is left in it; the next save makes it again.
  streams.remove(kSaveFolder, CStreamLoadMgr::GetPath::write_dir);
  return all_removed;
}

bool create_directory_if_no_exist(const std::string& path_utf8) {
  const std::filesystem::path path(reinterpret_cast<const char8_t*>(path_utf8.c_str()));
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return true;
  std::filesystem::create_directories(path, error);
  return !error && std::filesystem::is_directory(path, error);
}

}  // namespace qor
