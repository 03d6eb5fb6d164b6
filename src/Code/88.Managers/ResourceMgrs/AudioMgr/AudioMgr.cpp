// CAudioMgr: the audio context holder and the pool's memory count.
#include "88.Managers/ResourceMgrs/AudioMgr/AudioMgr.h"

#include <system_error>
#include <thread>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/00/FetchCommandResult.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/OpenAlLibrary.h"
#include "90.Utility/Platform/Process.h"

namespace qor {

namespace {

// The default output device with its context made current; closed again on destruction.
class AudioContext {
 public:
  // The address space the library takes while it makes the context (its mixing threads, their buffers).
  static uint64_t StartBytes() { return (uint64_t{64} << 20) + 2 * Process::DefaultThreadStackBytes(); }

  static std::unique_ptr<AudioContext> Open(uint64_t generation) {
    // The library does not survive an allocation that fails while it makes the context: under an address-space
    // limit that leaves too little, the game goes on without sound instead.
    if (!Process::AddressSpaceAvailable(StartBytes())) return nullptr;
    ALCdevice* device = OpenAl().alcOpenDevice(nullptr);
    if (!device) return nullptr;
    ALCcontext* context = OpenAl().alcCreateContext(device, nullptr);
    if (!context || OpenAl().alcMakeContextCurrent(context) != ALC_TRUE) {
      if (context) OpenAl().alcDestroyContext(context);
      OpenAl().alcCloseDevice(device);
      return nullptr;
    }
    return std::make_unique<AudioContext>(device, context, generation);
  }

  AudioContext(ALCdevice* device, ALCcontext* context, uint64_t generation)
      : _device(device), _context(context), _generation(generation) {}

  ~AudioContext() {
    if (OpenAl().alcGetCurrentContext() == _context) OpenAl().alcMakeContextCurrent(nullptr);
    OpenAl().alcDestroyContext(_context);
    OpenAl().alcCloseDevice(_device);
  }
  AudioContext(const AudioContext&) = delete;
  AudioContext& operator=(const AudioContext&) = delete;

  uint64_t Generation() const { return _generation; }

 private:
  ALCdevice* _device;
  ALCcontext* _context;
  uint64_t _generation;
};

struct ContextHolder {
  std::unique_ptr<AudioContext> context;
  uint64_t last_generation = 0;
  // The context being opened ahead (OpenDeviceAhead) and what it gave, once `opening` is joined.
  std::thread opening;
  std::unique_ptr<AudioContext> opened_ahead;
  // The context of a destroyed manager being closed beside the rest of the close (close_device_on_thread).
  std::thread closing;
};

void WaitForClosing(ContextHolder& holder) {
  if (holder.closing.joinable()) holder.closing.join();
}

// The context opened ahead, waited for; null when none was opened ahead or it did not open.
std::unique_ptr<AudioContext> TakeOpenedAhead(ContextHolder& holder) {
  if (holder.opening.joinable()) holder.opening.join();
  return std::move(holder.opened_ahead);
}

// Lives beyond every manager (never destroyed), so a manager destroyed late at exit still finds it.
ContextHolder& Holder() {
  union NeverDestroyed {
    ContextHolder value;
    NeverDestroyed() : value() {}
    ~NeverDestroyed() {}
  };
  static NeverDestroyed holder;
  return holder.value;
}

}  // namespace

bool CAudioMgr::OpenDeviceAhead(uint64_t bytes_for_others) {
  ContextHolder& holder = Holder();
  if (holder.context || holder.opening.joinable() || holder.opened_ahead) return false;
  WaitForClosing(holder);
  // Both starts must find their room, or the device is opened later, by the manager, as it would have been.
  if (!Process::AddressSpaceAvailable(bytes_for_others + AudioContext::StartBytes())) return false;
  const uint64_t generation = holder.last_generation + 1;
  try {
    holder.opening = std::thread([&holder, generation] { holder.opened_ahead = AudioContext::Open(generation); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void CAudioMgr::CloseDevice() {
  ContextHolder& holder = Holder();
  TakeOpenedAhead(holder).reset();
  WaitForClosing(holder);
}

CAudioMgr::CAudioMgr() {
  ContextHolder& holder = Holder();
  WaitForClosing(holder);
  if (!holder.context) holder.context = TakeOpenedAhead(holder);
  if (!holder.context) holder.context = AudioContext::Open(holder.last_generation + 1);
  if (!holder.context) {
    // A machine without a sound device plays the game without sound: one line in the log, no pop-up, and no line
    // for each sound the game asks for after it: its sounds are silent (see AudioData::loadFromStream).
    const tstring text = L"failed to create audio context. all audio operations will fail.";
    if (!LogUnraisedToSink(kLogError, text)) LogOrConsole(kLogError, text);
    return;
  }
  holder.last_generation = holder.context->Generation();
  _audio_ready = true;
}

CAudioMgr::~CAudioMgr() {
  {
    std::lock_guard lock(_pool_mutex);
    _pool.clear();
  }
  ContextHolder& holder = Holder();
  // Closing waits for the library's mixing thread to see its stop (up to one mixing period).
  if (close_device_on_thread && holder.context) {
    WaitForClosing(holder);
    try {
      holder.closing = std::thread([context = std::move(holder.context)]() mutable { context.reset(); });
      return;
    } catch (const std::system_error&) {
      // No thread could be had: the context went with the capture, closed here and now.
    }
  }
  holder.context.reset();
}

uint64_t CAudioMgr::GetPoolMemorySize() const {
  std::lock_guard lock(_pool_mutex);
  uint64_t bytes = 0;
  for (const auto& [key, entry] : _pool) bytes += entry.resource->getBufferSize();
  return bytes;
}

uint64_t CAudioMgr::ContextGeneration() {
  const ContextHolder& holder = Holder();
  return holder.context ? holder.context->Generation() : 0;
}

std::shared_ptr<AudioData> CAudioMgr::GetResource(const tstring& path, const StreamLifetime& lifetime) {
  return Load(path, lifetime, true);
}

void CAudioMgr::DecodeFetched(const tstring& key) { Load(key, StreamLifetime::temporary, false); }

std::shared_ptr<AudioData> CAudioMgr::Load(const tstring& path, const StreamLifetime& lifetime, bool report_failure) {
  if (path.empty() || !CStreamLoadMgr::Exists()) return LoadResource(path, lifetime, report_failure);
  const tstring key = ResourcePool::MakeKey(path);
  CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
  bool report_now = false;
  {
    std::lock_guard lock(_failed_decodes_mutex);
    if (const auto failed = _failed_decodes.find(key); failed != _failed_decodes.end()) {
      const std::shared_ptr<NStream> bytes = failed->second.bytes.lock();
      if (bytes && streams.find_cached_stream(key) == bytes) {
        // Decoded in the background without a line: the first request that reports says so, once.
        if (!report_failure || failed->second.reported) return nullptr;
        failed->second.reported = true;
        report_now = true;
      } else {
        _failed_decodes.erase(failed);
      }
    }
  }
  if (report_now) {
    ResourcePool::LogLoadFailed(key, true);
    return nullptr;
  }
  std::shared_ptr<AudioData> data = LoadResource(path, lifetime, report_failure);
  if (data) return data;
  if (std::shared_ptr<NStream> bytes = streams.find_cached_stream(key)) {
    std::lock_guard lock(_failed_decodes_mutex);
    _failed_decodes[key] = FailedDecode{bytes, report_failure};
  }
  return data;
}

std::optional<CommandResult> CAudioMgr::TriggerFetchAudio_IfNeeded(const tstring& path) {
  if (path.empty()) return CommandResult::failure_error_handled;
  const tstring key = ResourcePool::MakeKey(path);
  if (!ResourcePool::BypassesCache(key) && Exists() && GetInstance().FindPooled(key)) return std::nullopt;
  if (!CStreamLoadMgr::Exists()) return std::nullopt;
  // Runs on the loading worker once the stream is cached: the sound is decoded there, not in a frame.
  // A failed fetch calls back too: nothing to decode then, and the line waiting for it reports the failure.
  const auto pool_when_fetched = [key] {
    if (!Exists() || !CStreamLoadMgr::Exists() || !CStreamLoadMgr::GetInstance().find_cached_stream(key)) return;
    GetInstance().DecodeFetched(key);
  };
  return FetchCommandResult(CStreamLoadMgr::GetInstance().TriggerFetchResource_IfNeeded(key, pool_when_fetched));
}

}  // namespace qor
