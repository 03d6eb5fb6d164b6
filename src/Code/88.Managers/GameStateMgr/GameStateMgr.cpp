// CGameStateMgr's start-up and the folder helper it uses.
#include "88.Managers/GameStateMgr/GameStateMgr.h"

#include <filesystem>
#include <system_error>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

// A failed start-up step, reported with the call that failed.
#define GAMESTATE_FAILED_CHECK(call_text)                       \
  do {                                                          \
    ReportFailedCheck(call_text, __FILE__, __LINE__, __func__); \
    qor::Debugger::BreakIfAttached();                           \
  } while (0)

bool CGameStateMgr::Init() {
  const std::string write_directory = NHelper::ws2s(CStreamLoadMgr::GetInstance().GetWriteDirectory());

  const std::string savedir = write_directory + "SaveData/";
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

bool create_directory_if_no_exist(const std::string& path_utf8) {
  const std::filesystem::path path(reinterpret_cast<const char8_t*>(path_utf8.c_str()));
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return true;
  std::filesystem::create_directories(path, error);
  return !error && std::filesystem::is_directory(path, error);
}

}  // namespace qor
