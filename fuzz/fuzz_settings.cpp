// Fuzzes the settings file and the command file as the engine starts with them: the input is the settings file,
// then (after the first NUL byte) the command file. Both are served from memory by a stream manager kept for the
// whole run, so an input costs no file writes or manager rebuilds of its own; the command table, the core and the
// settings layer read them as at a start (the settings written back land in the run's scratch folder).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"
#include "89.Misc/Helper.h"
#include "FuzzHarness.h"

namespace {

// The stream manager over the scratch folder, with the settings and command files of the current input in memory.
class MemorySettingsStreams : public CStreamLoadMgr {
 public:
  MemorySettingsStreams() : CStreamLoadMgr(0) {}
  std::string settings;
  std::string commands;

  std::shared_ptr<NStream> load_stream(const tstring& filepath, GetPath path_type) override {
    if (filepath.ends_with(L"settings.xml")) return std::make_shared<NStream>(filepath, settings);
    if (filepath.ends_with(L"commands.xml")) return std::make_shared<NStream>(filepath, commands);
    return CStreamLoadMgr::load_stream(filepath, path_type);
  }
};

MemorySettingsStreams& Streams() {
  static MemorySettingsStreams* streams = [] {
    corvane_fuzz::InstallEngineCore();
    CStreamLoadMgr::DestroyInstance();
    const corvane_fuzz::TimerSignalBlocked threads_started_here;
    auto owned = std::make_unique<MemorySettingsStreams>();
    MemorySettingsStreams* held = owned.get();
    const tstring folder = NHelper::s2ws(corvane_fuzz::ScratchDirectory());
    CStreamLoadMgr::SetInstance(std::move(owned)).Init(folder, folder);
    return held;
  }();
  return *streams;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemorySettingsStreams& streams = Streams();
  const std::string_view input = corvane_fuzz::ToBytes(data, size);
  const size_t split = input.find('\0');
  streams.settings = std::string(input.substr(0, split));
  streams.commands = split == std::string_view::npos ? std::string() : std::string(input.substr(split + 1));
  // The command file of the last input must not come back from the cache.
  streams.ReleaseUnusedStreams();
  qor::CCommandMgr::GetInstance().Init();
  qor::CVNLayerMgr::GetInstance().LoadSettings();
  return 0;
}
