// Fuzzes the settings file and the command file as the engine starts with them: the input is the settings file,
// then (after the first NUL byte) the command file. The stream manager, the command table, the core and the
// settings layer read them; the settings written back land in the run's scratch folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"
#include "89.Misc/Helper.h"
#include "FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvane_fuzz::InstallEngineCore();
  const std::string_view input = corvane_fuzz::ToBytes(data, size);
  const size_t split = input.find('\0');
  const std::string_view settings = input.substr(0, split);
  const std::string_view commands = split == std::string_view::npos ? std::string_view{} : input.substr(split + 1);

  const std::string& scratch = corvane_fuzz::ScratchDirectory();
  std::error_code ignored;
  std::filesystem::remove_all(scratch + "w", ignored);
  std::filesystem::remove_all(scratch + "r", ignored);
  corvane_fuzz::WriteScratchFile("r/settings.xml", settings);
  corvane_fuzz::WriteScratchFile("r/Config/commands.xml", commands);
  std::filesystem::create_directories(scratch + "w", ignored);

  // A stream manager of this input's own: the read directory holds the files above, the write directory is empty.
  CStreamLoadMgr::DestroyInstance();
  const corvane_fuzz::TimerSignalBlocked threads_started_here;
  CStreamLoadMgr& streams = CStreamLoadMgr::SetInstance(std::make_unique<CStreamLoadMgr>(0));
  if (streams.Init(NHelper::s2ws(scratch + "r/"), NHelper::s2ws(scratch + "w/"))) {
    qor::CCommandMgr::GetInstance().Init();
    qor::CVNLayerMgr::GetInstance().LoadSettings();
  }
  return 0;
}
