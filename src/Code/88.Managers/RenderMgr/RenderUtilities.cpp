// Renderer status checks, resource-memory accounting and the release of unused resources.
#include "88.Managers/RenderMgr/RenderUtilities.h"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>

#include "00.Core/App/MyAppAbstract.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "81.Components/Buffers/BufferMgr.h"
#include "81.Components/Buffers/TilemapBuffer/TilemapBufferMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/AudioMgr.h"
#include "88.Managers/ResourceMgrs/FontMgr/FontMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "90.Utility/GL/GLState.h"
#include "90.Utility/Platform/DebugStream.h"
#include "90.Utility/Platform/Debugger.h"

namespace {

using namespace qor;

constexpr uint64_t kBytesPerMb = 1'000'000;

std::atomic<uint64_t> s_tracked_memory{0};
// The bound as the main thread last read it: worker threads compare with this copy instead of reading the
// per-line value while the main thread may write it.
std::atomic<uint64_t> s_bound_mirror{0};
// A loading thread counted bytes the main thread has not checked against the bound yet.
std::atomic<bool> s_check_pending{false};

bool IsMainThread() { return static_cast<uint32_t>(gettid()) == CoreHelper::CoreVars().main_thread_id; }

bool AutoReleaseAllowed() { return CoreHelper::CoreVars().sysMemoryManagementType > 1; }

uint64_t CurrentBound() {
  if (!IsMainThread()) return s_bound_mirror.load();
  const uint64_t bound = CoreHelper::SysVars().releaseUnusedMemoryAutoBound.ValueAtLine();
  s_bound_mirror.store(bound);
  return bound;
}

}  // namespace

bool TECORE_CHECK_RENDERER_STATUS_IMPL(const char* file, int line) {
  bool result = true;
  while (const std::optional<GL::Enum> error = GL::NextError()) {
    qor::Error{} << fmt::format("gl error: {}\nFILE:{}\nLINE:{}", GL::ErrorName(*error), file, line);
    qor::Debugger::BreakIfAttached();
    ReportFailedCheck("false", "src/Code/88.Managers/RenderMgr/RenderUtilities", __LINE__,
                      "TECORE_CHECK_RENDERER_STATUS_IMPL", std::string{});
    qor::Debugger::BreakIfAttached();
    if (GL::IsOutOfMemory(*error)) {
      LogOrConsole(kLogWarning, "Magnum::GL::Renderer::Error::OutOfMemory. attempting to release unused resources");
      Release_UnusedResources();
    }
    result = false;
  }
  return result;
}

bool TECORE_CHECK_RENDERER_STATUS(const char* file, int line) { return TECORE_CHECK_RENDERER_STATUS_IMPL(file, line); }

void TECORE_CHECK_RENDERER_STATUS_TESTMODE(const char* file, int line) {
  if (!CoreHelper::CoreExists() || CoreHelper::App()._run_mode != NConstants::kCheckRunMode) return;
  TECORE_CHECK_RENDERER_STATUS_IMPL(file, line);
}

void Release_UnusedResources() {
  if (!IsMainThread()) return;
  LogOrConsole(kLogInfo, "\nRelease_UnusedResources.\n");
  if (CBufferMgr::Exists()) CBufferMgr::GetInstance().ReleaseUnused();
  if (CTextureMgr::Exists()) CTextureMgr::GetInstance().ReleaseUnused();
  if (CFontMgr::Exists()) CFontMgr::GetInstance().ReleaseUnused();
  if (CAudioMgr::Exists()) CAudioMgr::GetInstance().ReleaseUnused();
  if (CTilemapBufferMgr::Exists()) CTilemapBufferMgr::GetInstance().ReleaseUnused();
  if (CStreamLoadMgr::Exists()) CStreamLoadMgr::GetInstance().ReleaseUnusedStreams();
  LogOrConsole(kLogInfo, "\n");
  RecalculateResourceMemory();
}

namespace {

// The bound's check: past it, everything unused is released and the recount is compared with it again.
void CheckAutoReleaseBound() {
  if (!CoreHelper::SysVars_Exists() || !AutoReleaseAllowed()) return;
  const uint64_t bound = CurrentBound();
  if (bound == 0 || s_tracked_memory.load() <= bound) return;
  LogOrConsole(kLogInfo, fmt::format("releaseUnusedMemoryAutoBound: {} mbs reached.", bound / kBytesPerMb));
  Release_UnusedResources();
  const uint64_t after = s_tracked_memory.load();
  if (after > bound) {
    LogOrConsole(kLogInfo,
                 fmt::format("releaseUnusedMemoryAutoBound: still over bound: {} mbs after release. (current: {} "
                             "mbs). can go wrong.",
                             bound / kBytesPerMb, after / kBytesPerMb));
  }
}

}  // namespace

void RegisterResourceMemory(uint64_t bytes) {
  s_tracked_memory.fetch_add(bytes);
  // The loading threads only count: the setting, the bound and the release are the main thread's, which may be
  // changing or closing the state they live in. The main thread checks at its next step.
  if (!IsMainThread()) {
    s_check_pending.store(true);
    return;
  }
  CheckAutoReleaseBound();
}

void CheckAutoReleaseBoundAfterLoads() {
  if (!IsMainThread() || !s_check_pending.exchange(false)) return;
  CheckAutoReleaseBound();
}

bool IsOverReleaseUnusedMemoryAutoBound() {
  if (!CoreHelper::CoreExists() || CoreHelper::App()._run_mode != NConstants::kPlayerRunMode) return false;
  if (!CoreHelper::SysVars_Exists() || !AutoReleaseAllowed()) return false;
  const uint64_t bound = CurrentBound();
  return bound != 0 && s_tracked_memory.load() > bound;
}

void RecalculateResourceMemory() {
  uint64_t total = 0;
  if (CTextureMgr::Exists()) total += CTextureMgr::GetInstance().GetPoolMemorySize();
  // Fonts count 0 bytes.
  if (CAudioMgr::Exists()) total += CAudioMgr::GetInstance().GetPoolMemorySize();
  if (CStreamLoadMgr::Exists()) total += CStreamLoadMgr::GetInstance().GetCachedStreamBytes();
  s_tracked_memory.store(total);
}

uint64_t GetTrackedResourceMemory() { return s_tracked_memory.load(); }
