// The fuzz programs' shared set-up (see FuzzHarness.h).
#include "FuzzHarness.h"

#include <pthread.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unordered_set>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "Utilities/NullHost.h"

namespace corvane_fuzz {

namespace {

// CommandFile names the file that InstallBaseManagers writes under Config/, so the two names must
// change together.
constexpr std::string_view kSettings =
    "<?xml version=\"1.0\"?>\n<Ferrowin>\n\t<Settings writeDirectoryType=\"0\" lang=\"jap\" "
    "CommandFile=\"commands.xml\" />\n\t<GameSettings />\n</Ferrowin>\n";
constexpr std::string_view kCommands = "<?xml version=\"1.0\"?>\n<ScriptStrings />\n";

// Runs at exit, where the error_code overload keeps a failed removal from throwing.
void RemoveScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(ScratchDirectory(), ignored);
}

}  // namespace

// The mask belongs to the calling thread, and threads it starts inherit it. The old mask is saved
// so that the destructor can put it back, which leaves SIGALRM blocked if it was blocked before.
TimerSignalBlocked::TimerSignalBlocked() {
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &blocked, &_previous);
}

TimerSignalBlocked::~TimerSignalBlocked() { pthread_sigmask(SIG_SETMASK, &_previous, nullptr); }

tstring ToText(const uint8_t* data, size_t size) { return NHelper::s2ws(ToBytes(data, size)); }

// The view borrows the caller's bytes and is valid only as long as they are. An empty input never
// touches the pointer, which may be null.
std::string_view ToBytes(const uint8_t* data, size_t size) {
  return size == 0 ? std::string_view{} : std::string_view(reinterpret_cast<const char*>(data), size);
}

const std::string& ScratchDirectory() {
  static const std::string folder = [] {
    // mkdtemp replaces the six X's in place, so the pattern needs to be a writable string. The
    // slash added afterwards lets callers append relative paths directly.
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern + "/";
  }();
  return folder;
}

bool WriteScratchFile(const std::string& relative_path, std::string_view bytes) {
  const std::filesystem::path path = ScratchDirectory() + relative_path;
  std::error_code ignored;
  // An error here needs no check of its own: without the folder the file cannot be opened, and the
  // function returns false.
  std::filesystem::create_directories(path.parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

void InstallBaseManagers() {
  // Fuzz programs call this for each input, so the stream manager's existence marks the set-up as
  // done.
  if (CStreamLoadMgr::Exists()) return;
  // The folder's static string must be built before RemoveScratch is registered. Exit undoes
  // things in reverse order, so the handler then runs while the string still exists.
  const std::string& scratch = ScratchDirectory();
  std::atexit(RemoveScratch);
  // Whatever asks for the per-user folder gets one inside the scratch folder.
  setenv("XDG_DATA_HOME", (scratch + "userdata").c_str(), 1);
  WriteScratchFile("settings.xml", kSettings);
  WriteScratchFile("Config/commands.xml", kCommands);
  // Lives to the end of the function, so it covers the managers created below.
  const TimerSignalBlocked threads_started_here;
  CLogMgr::CreateInstance().SetActive(false);
  const tstring folder = NHelper::s2ws(scratch);
  CStreamLoadMgr::SetInstance(std::make_unique<CStreamLoadMgr>(0)).Init(folder, folder);
}

void InstallEngineCore() {
  InstallBaseManagers();
  if (qor::CoreMgr::Exists()) return;
  // Static, so that the host outlives this call along with the core created over it.
  static corvane_check::NullHost host;  // the core runs as in the check program, without a window
  const TimerSignalBlocked threads_started_here;
  // The command manager is created before the core, but its Init waits until the core's own Init
  // has run.
  qor::CCommandMgr::CreateInstance();
  qor::CoreMgr::CreateInstance(host);
  qor::CoreMgr::GetInstance().Init();
  qor::CCommandMgr::GetInstance().Init();
  qor::CInputMgr::CreateInstance();
  qor::CVNLayerMgr::CreateInstance();
  qor::CVarParserMgr::CreateInstance();
  qor::CParserMgr::CreateInstance();
  qor::CoreHelper::CoreVars().gameplaymode = true;
}

void KeepOnlyCommands(std::initializer_list<std::wstring_view> names) {
  const std::unordered_set<std::wstring_view> kept(names.begin(), names.end());
  qor::CCommandMgr::Data& data = qor::CCommandMgr::GetInstance().GetDataToModify();
  // Finds the command's word by comparing pointers in command_map, which is left unchanged for
  // these lookups. A command with no entry there is dropped too.
  const auto dropped = [&](const std::shared_ptr<qor::NCommand>& command) {
    for (const auto& [name, listed] : data.command_map)
      if (listed == command) return !kept.contains(name);
    return true;
  };
  std::erase_if(data.command_equal_map, [&](const auto& entry) { return dropped(entry.second); });
  std::erase_if(data.command_startswith_map, [&](const auto& entry) { return dropped(entry.second); });
  std::erase_if(data.command_startswith_list, dropped);
}

}  // namespace corvane_fuzz
