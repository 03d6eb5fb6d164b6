// CStreamLoadMgr's stream cache (shared streams keyed by project path) and the background fetch that
// fills it on the worker threads ahead of use.
#include <fmt/xchar.h>

#include "00.Core/CoreHelper.h"
#include "88.Managers/ParserMgr/LinePlace.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/ResourceMgrs/00/FetchCommandResult.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/ConcurrentJobQueue/ConcurrentJobQueue.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"
#include "90.Utility/Log/Log.h"

namespace {

// Works on its own copy and changes only the separators. Letter case and doubled slashes stay, so
// "Images/A.png" and "images/a.png" remain two different keys.
tstring WithForwardSlashes(tstring path) {
  for (wchar_t& c : path) {
    if (c == L'\\') c = L'/';
  }
  return path;
}

// The cache key: "/" in front and "/" between folders.
tstring NormalisePath(const tstring& path) {
  // "Images\a.png", "Images/a.png" and "/Images/a.png" all become "/Images/a.png". A second pass
  // changes nothing, so callers may hand on a path that is already normalised. An empty path
  // becomes "/", which is why the loading methods turn empty paths away first.
  tstring normalised = WithForwardSlashes(path);
  if (!normalised.starts_with(L'/')) normalised.insert(0, 1, L'/');
  return normalised;
}

// The key of the fetch sets: "/" between folders, no leading "/".
tstring FetchKey(const tstring& path) {
  tstring key = WithForwardSlashes(path);
  // Only one leading "/" goes. NormalisePath puts it back, so "Images/a.png" in the fetch sets and
  // "/Images/a.png" in the cache name the same file.
  if (key.starts_with(L'/')) key.erase(0, 1);
  return key;
}

using qor::LineTrackHelper::IsGameplayMode;

// The renderer's resource-memory tally learns of every stored stream here (never under the cache lock).
void RegisterResourceMemoryHook(size_t bytes) { RegisterResourceMemory(bytes); }

// The lines of the cache go to the log manager only.
void LogIfLogger(int level, const tstring& text) { LogToSink(level, text); }

// A file that cannot be had, in one line: the line that asked for it and what its author can do.
tstring FailedToLoad(const tstring& key) {
  return fmt::format(L"failed to load: {}{}", key, ParseHandler::MissingFileNote(key));
}

}  // namespace

// Both fetch_available and fetch_not_handled give no result: the command goes on, and its own load
// either finds the stream in the cache or reads the file itself.
std::optional<CommandResult> FetchCommandResult(CStreamLoadMgr::FetchResult result) {
  if (result == CStreamLoadMgr::fetch_pending) return CommandResult::pending_resource_fetch;
  if (result == CStreamLoadMgr::fetch_failed) return CommandResult::failure_error_handled;
  return std::nullopt;
}

// Unlike FetchCommandResult, a failed fetch also lets the command go on, so that its own load
// meets the missing file and reports it.
std::optional<CommandResult> FetchCommandResultOwnFailure(CStreamLoadMgr::FetchResult result) {
  if (result == CStreamLoadMgr::fetch_pending) return CommandResult::pending_resource_fetch;
  return std::nullopt;
}

// The pointer is copied while the lock is held, so the caller's stream stays alive even if the
// entry is released or replaced right afterwards.
std::shared_ptr<NStream> CStreamLoadMgr::find_cached_stream(const tstring& filepath) {
  const tstring path = NormalisePath(filepath);
  std::lock_guard lock(_stream_mutex);
  const auto it = _streams.find(path);
  return it == _streams.end() ? nullptr : it->second.stream;
}

bool CStreamLoadMgr::IsHeldOnlyByCache(const tstring& filepath) {
  const tstring path = NormalisePath(filepath);
  std::lock_guard lock(_stream_mutex);
  const auto it = _streams.find(path);
  // A count of 1 is the map's own pointer; one holder outside makes it 2. A path that is not
  // cached gives false. The answer holds only for the moment of the lock, since another thread may
  // take a copy just after it.
  return it != _streams.end() && it->second.stream.use_count() == 1;
}

bool CStreamLoadMgr::BypassesCache(const tstring& filepath) {
  if (Exists()) return GetInstance().bypasses_cache(filepath);
  // Without a manager there is no cache to ask, so the folder rule alone decides.
  return GetArchiveFilename(filepath, false).empty();
}

bool CStreamLoadMgr::bypasses_cache(const tstring& filepath) {
  if (GetArchiveFilename(filepath, false).empty()) return true;
  const qor::CoreVariables& vars = qor::CoreHelper::CoreVars();
  // While editing, a file that the game has let go of is read again, so changes on disk show.
  if (vars.run_mode != NConstants::kPlayerRunMode && !qor::LineTrackHelper::IsGameplayMode())
    return IsHeldOnlyByCache(filepath);
  return false;
}

// The lock is not held during load_stream, so a slow read does not block other users of the cache.
// Two threads may therefore load the same path at once; cache_stream_immediate settles which
// stream is kept. With dont_cache a stream already cached is still returned, but a freshly loaded
// one is not stored.
std::shared_ptr<NStream> CStreamLoadMgr::get_stream(const tstring& filepath, StreamLifetime lifetime,
                                                    GetPath path_type) {
  if (filepath.empty()) return nullptr;
  const tstring path = NormalisePath(filepath);
  const bool bypassed = bypasses_cache(path);
  if (!bypassed) {
    if (std::shared_ptr<NStream> cached = find_cached_stream(path)) return cached;
  }
  std::shared_ptr<NStream> stream = load_stream(path, path_type);
  if (!stream || lifetime == StreamLifetime::dont_cache) return stream;
  // The bypass flag doubles as the overwrite flag. A bypassed path was read again on purpose, so
  // the new stream must replace the old entry; without the overwrite the caller would get the old
  // bytes back.
  return cache_stream_immediate(lifetime, std::move(stream), path, bypassed);
}

std::shared_ptr<NStream> CStreamLoadMgr::get_stream_overwriteIfExists(const tstring& filepath, StreamLifetime lifetime,
                                                                      GetPath path_type) {
  if (filepath.empty()) return nullptr;
  const tstring path = NormalisePath(filepath);
  // The cache is not consulted before the load, and a failed load returns before anything is
  // stored, so an earlier entry for the path survives the failure.
  std::shared_ptr<NStream> stream = load_stream(path, path_type);
  if (!stream) {
    LogIfLogger(0, fmt::format(L"[CStreamLoadMgr::get_stream_overwriteIfExists] FAILED. filepath:{}", path));
    return nullptr;
  }
  return cache_stream_immediate(lifetime, std::move(stream), path, true);
}

std::shared_ptr<NStream> CStreamLoadMgr::cache_stream_immediate(StreamLifetime lifetime,
                                                                std::shared_ptr<NStream> stream,
                                                                const tstring& filepath, bool overwrite) {
  const tstring path = NormalisePath(filepath);
  // A null stream is never stored here, which lets the code that walks the cache use each entry's
  // stream without a check. The caller gets whatever the cache already holds, possibly null.
  if (!stream) return find_cached_stream(path);
  {
    std::lock_guard lock(_stream_mutex);
    if (overwrite) {
      // Whoever still holds the replaced stream keeps it through their own pointer; only later
      // lookups see the new one.
      _streams[path] = CacheEntry{stream, lifetime};
    } else {
      const auto it = _streams.find(path);
      // The first stream stored for a path wins when two loads race.
      if (it != _streams.end()) return it->second.stream;
      const auto res = _streams.emplace(path, CacheEntry{stream, lifetime});
      TECORE_CHECK(res.second);
    }
  }
  // Reached only when this stream was stored: the loser of a race has already returned above and
  // is not counted. The entry took a copy of the pointer, so it is still valid here.
  RegisterResourceMemoryHook(stream->getData().size());
  return stream;
}

void CStreamLoadMgr::ReleaseUnusedStreams() {
  // The fetch lock comes before the stream lock, the same order as in FetchInGameplay, which looks
  // into the cache while holding the fetch lock. Taking them the other way round could deadlock.
  std::lock_guard fetch_lock(_fetch_mutex);
  std::lock_guard stream_lock(_stream_mutex);
  // Forgetting the failures lets the next request try those files again; during gameplay a
  // recorded failure otherwise answers fetch_failed at once.
  _failed_fetches.clear();
  std::erase_if(_streams, [](const auto& item) {
    const CacheEntry& entry = item.second;
    // A temporary stream with one user outside has a count of 2 and stays; at 1 only the cache
    // holds it and it goes. Permanent streams stay at any count.
    return entry.lifetime != StreamLifetime::permanent && entry.stream.use_count() <= 1;
  });
}

uint64_t CStreamLoadMgr::GetCachedStreamBytes() {
  std::lock_guard lock(_stream_mutex);
  uint64_t bytes = 0;
  for (const auto& [path, entry] : _streams) bytes += entry.stream->getData().size();
  return bytes;
}

void CStreamLoadMgr::LogCacheContent() {
  std::lock_guard lock(_stream_mutex);
  if (_streams.empty()) LogIfLogger(0, L"[NStream::content] empty");
  for (const auto& [path, entry] : _streams) {
    // The count includes the cache's own pointer, so 1 means nobody else uses the stream.
    LogIfLogger(0, fmt::format(L"[NStream::content] name:'{}' use_count:{}", path, entry.stream.use_count()));
  }
}

CStreamLoadMgr::FetchResult CStreamLoadMgr::TriggerFetchResource_IfNeeded(const tstring& filepath,
                                                                          std::function<void()> on_complete,
                                                                          StreamLifetime lifetime, GetPath path_type) {
  return TriggerFetch(filepath, std::move(on_complete), lifetime, path_type, true);
}

CStreamLoadMgr::FetchResult CStreamLoadMgr::TriggerFetchResource_OwnFailure(const tstring& filepath,
                                                                            std::function<void()> on_complete,
                                                                            StreamLifetime lifetime,
                                                                            GetPath path_type) {
  return TriggerFetch(filepath, std::move(on_complete), lifetime, path_type, false);
}

CStreamLoadMgr::FetchResult CStreamLoadMgr::TriggerFetch(const tstring& filepath, std::function<void()> on_complete,
                                                         StreamLifetime lifetime, GetPath path_type,
                                                         bool report_failure) {
  if (!qor::CoreHelper::SysVars_Exists()) return fetch_failed;
  // An empty path names no file, so there is nothing to wait for and the command is not held up.
  if (filepath.empty()) return fetch_available;
  const tstring key = FetchKey(filepath);
  if (bypasses_cache(key)) return fetch_not_handled;
  if (IsGameplayMode()) return FetchInGameplay(key, std::move(on_complete), lifetime, path_type, report_failure);
  // Outside gameplay the load runs on the calling thread and has ended when this returns, so no
  // callback is handed on.
  return FetchAtOnce(key, lifetime, path_type, report_failure);
}

CStreamLoadMgr::FetchResult CStreamLoadMgr::FetchInGameplay(const tstring& key, std::function<void()> on_complete,
                                                            StreamLifetime lifetime, GetPath path_type,
                                                            bool report_failure) {
  {
    // The checks and the insert share one lock, so two threads asking for the same file cannot
    // both queue it. Failures are looked at first because a job records its failure before it
    // gives up its pending key. A request that finds the key already pending adds no second job,
    // and its callback is not kept.
    std::lock_guard lock(_fetch_mutex);
    if (_failed_fetches.contains(key)) {
      if (report_failure) LogIfLogger(2, FailedToLoad(key));
      return fetch_failed;
    }
    if (_pending_fetches.contains(key)) return fetch_pending;
    if (find_cached_stream(key)) return fetch_available;
    _pending_fetches.insert(key);
  }
  // The job owns copies of the key and the callback, because it may run after the caller's strings
  // are gone. It holds the manager by plain pointer, which is why the destructor stops the workers
  // before the members go.
  const auto job = [this, key, lifetime, path_type, on_complete = std::move(on_complete)] {
    RunFetchJob(key, lifetime, path_type, on_complete);
  };
  if (_job_queue->PushJob(job)) return fetch_pending;
  // The queue took no job, so nothing would ever remove the key; left in place, each later request
  // would answer fetch_pending for good.
  std::lock_guard lock(_fetch_mutex);
  _pending_fetches.erase(key);
  return fetch_not_handled;
}

void CStreamLoadMgr::RunFetchJob(const tstring& key, StreamLifetime lifetime, GetPath path_type,
                                 const std::function<void()>& on_complete) {
  // Nothing may escape a worker's job, and the key must never stay pending: a waiting script would hang.
  try {
    // Another caller may have loaded the file through get_stream while this job waited in the
    // queue; then nothing is read again.
    if (find_cached_stream(key)) {
      std::lock_guard lock(_fetch_mutex);
      _pending_fetches.erase(key);
    } else if (std::shared_ptr<NStream> stream = load_stream(NormalisePath(key), path_type)) {
      LogIfLogger(0, fmt::format(L"[TriggerFetchResource_IfNeeded] success. filepath: '{}'", key));
      // Without overwrite, a stream stored by someone else during the load stays, and this one is
      // dropped.
      cache_stream_immediate(lifetime, std::move(stream), key, false);
    } else {
      {
        std::lock_guard lock(_fetch_mutex);
        _failed_fetches.insert(key);
      }
      // The line that waits for this file reads it again and reports the failure with its script line; raised
      // here too, the player would get a second message that names no line.
      LogUnraisedToSink(kLogError, fmt::format(L"\n[TriggerFetchResource_IfNeeded] FAILED. filepath:'{}' \n\n", key));
    }
    // The fetch lock is not held here, so the callback may ask the manager for further files; the
    // mutex is not recursive and would otherwise block its own thread.
    if (on_complete) on_complete();
  } catch (const std::exception& error) {
    std::lock_guard lock(_fetch_mutex);
    _failed_fetches.insert(key);
    LogIfLogger(2, fmt::format(L"[TriggerFetchResource_IfNeeded] FAILED. filepath:'{}' ({})", key,
                               NHelper::s2ws(error.what())));
  }
  // Each lock above ended with its own block, so taking it again is possible. Where the key is
  // already gone, the erase does nothing.
  std::lock_guard lock(_fetch_mutex);
  _pending_fetches.erase(key);
}

CStreamLoadMgr::FetchResult CStreamLoadMgr::FetchAtOnce(const tstring& key, StreamLifetime lifetime, GetPath path_type,
                                                        bool report_failure) {
  {
    std::lock_guard lock(_fetch_mutex);
    // Outside gameplay no failure is remembered from one request to the next, so a file added in
    // the meantime is found on the next try.
    _pending_fetches.clear();
    _failed_fetches.clear();
  }
  std::shared_ptr<NStream> stream = load_stream(NormalisePath(key), path_type);
  if (!stream) {
    if (report_failure) LogIfLogger(2, FailedToLoad(key));
    return fetch_failed;
  }
  // If the path is already cached, the existing entry stays and the stream just read is dropped.
  cache_stream_immediate(lifetime, std::move(stream), key, false);
  return fetch_available;
}

std::optional<CommandResult> CStreamLoadMgr::TriggerFetchResource_CommandResult(const tstring& filepath,
                                                                                StreamLifetime lifetime,
                                                                                GetPath path_type) {
  if (!Exists()) return std::nullopt;
  return FetchCommandResult(GetInstance().TriggerFetchResource_IfNeeded(filepath, {}, lifetime, path_type));
}

std::optional<CommandResult> CStreamLoadMgr::TriggerFetchResources_CommandResult(const std::vector<tstring>& filepaths,
                                                                                 StreamLifetime lifetime,
                                                                                 GetPath path_type) {
  if (!Exists()) return std::nullopt;
  CStreamLoadMgr& manager = GetInstance();
  bool any_pending = false;
  // A pending file does not end the loop, so the remaining files are queued in the same call and
  // can load side by side. A failed or unhandled file ends it at once, even after pending ones:
  // pending then failed gives failure_error_handled, while pending then available gives
  // pending_resource_fetch. An empty list lets the command go on.
  for (const tstring& filepath : filepaths) {
    const FetchResult result = manager.TriggerFetchResource_IfNeeded(filepath, {}, lifetime, path_type);
    if (result == fetch_not_handled) return std::nullopt;
    if (result == fetch_failed) return CommandResult::failure_error_handled;
    any_pending = any_pending || result == fetch_pending;
  }
  if (any_pending) return CommandResult::pending_resource_fetch;
  return std::nullopt;
}

void CStreamLoadMgr::ClearFetchRecords() {
  // During gameplay jobs may be queued or running. Clearing their keys would make IsIdle answer
  // true too early and let the same file be queued twice.
  if (IsGameplayMode()) return;
  std::lock_guard lock(_fetch_mutex);
  _pending_fetches.clear();
  _failed_fetches.clear();
}

bool CStreamLoadMgr::IsIdle() {
  // Every queued or running fetch job keeps its key pending until it ends.
  std::lock_guard lock(_fetch_mutex);
  return _pending_fetches.empty();
}

void CStreamLoadMgr::StopWorkers() {
  // A running fetch that is inflating a large entry gives up at its next block instead of holding the shutdown.
  qor::DecodeBudget::RequestStop();
  // The fetch lock must not be held here, since a running job needs it to finish.
  _job_queue->Stop_Immediate();
  // The stop request is withdrawn once the queue has stopped, because the manager stays usable and
  // later loads must not give up halfway.
  qor::DecodeBudget::ClearStop();
  // Dropped jobs never ran, so their keys would stay pending; nothing is fetched any more.
  std::lock_guard lock(_fetch_mutex);
  _pending_fetches.clear();
}
