// CResourceMgrAbstract: the pool of shared resources keyed by project path behind the texture, font,
// audio and tile-map managers: lookup-or-load through the stream manager, memory report, dump, release.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "90.Utility/Time/LogClock.h"
#include "Common.h"

namespace qor {

// The non-template steps of the pool, kept out of this header so that it stays light.
namespace ResourcePool {
// "/" in front unless the path already begins with one, then every "\" turned into "/".
tstring MakeKey(const tstring& path);
// True when the stream manager serves the key from disk on every request.
bool BypassesCache(const tstring& key);
// The file from the stream manager's data directory, kept in its cache as the lifetime says.
std::shared_ptr<NStream> FetchStream(const tstring& key, StreamLifetime lifetime);
// The file could not be had (`had_bytes` false) or its bytes were not read as the resource; the line names the script
// line that asked for it and what to do.
void LogLoadFailed(const tstring& key, bool had_bytes);
void LogPoolEmpty();
void LogPoolEntry(const tstring& key, long use_count);
}  // namespace ResourcePool

// `Mgr` is the manager deriving from this pool; `Resource` is default-constructible and has
// `bool loadFromStream(std::shared_ptr<NStream>)`; one that may refuse a file for a budget also has
// `bool wasRefused() const`, and its refusal's line is then the only one.
template <class Mgr, class Resource>
class CResourceMgrAbstract {
 public:
  CResourceMgrAbstract() = default;
  // Plain member destruction: nothing is logged and no lock is taken.
  virtual ~CResourceMgrAbstract() = default;
  CResourceMgrAbstract(const CResourceMgrAbstract&) = delete;
  CResourceMgrAbstract& operator=(const CResourceMgrAbstract&) = delete;

  // The pooled resource for the path, loaded on first request; null for an empty path or a failed load.
  virtual std::shared_ptr<Resource> GetResource(const tstring& path, const StreamLifetime& lifetime) {
    return LoadResource(path, lifetime, true);
  }
  // Bytes held by the pooled resources; 0 unless the manager counts them.
  virtual uint64_t GetPoolMemorySize() const { return 0; }

  // Writes every entry with its use count (the pool's own reference included) to the log.
  void printPool() const;
  // Drops the entries that only the pool still holds, except permanent ones.
  void ReleaseUnused();

 protected:
  struct PoolEntry {
    std::shared_ptr<Resource> resource;
    StreamLifetime lifetime = StreamLifetime::temporary;
  };

  std::shared_ptr<Resource> FindPooled(const tstring& key) const;
  // GetResource, whose failure is logged only when `report_failure` (a load on a worker leaves the report to the
  // line that waits for it, which names that line).
  std::shared_ptr<Resource> LoadResource(const tstring& path, const StreamLifetime& lifetime, bool report_failure);

  std::unordered_map<tstring, PoolEntry> _pool;
  // Guards every read and change of the pool; never held while a file is read or a resource loads.
  mutable std::mutex _pool_mutex;
};

template <class Mgr, class Resource>
std::shared_ptr<Resource> CResourceMgrAbstract<Mgr, Resource>::LoadResource(const tstring& path,
                                                                            const StreamLifetime& lifetime,
                                                                            bool report_failure) {
  if (path.empty()) return nullptr;
  LogClock clock(std::string("[GetResource]"), 0.0f);

  const tstring key = ResourcePool::MakeKey(path);
  if (!ResourcePool::BypassesCache(key)) {
    if (std::shared_ptr<Resource> pooled = FindPooled(key)) return pooled;
  }

  auto resource = std::make_shared<Resource>();
  std::shared_ptr<NStream> stream = ResourcePool::FetchStream(key, lifetime);
  if (!stream || !resource->loadFromStream(stream)) {
    // A resource refused for a budget has said so in its own line.
    bool refused = false;
    if constexpr (requires { resource->wasRefused(); }) refused = stream && resource->wasRefused();
    if (!refused && report_failure) ResourcePool::LogLoadFailed(key, stream != nullptr);
    return nullptr;
  }
  stream.reset();

  if (lifetime != StreamLifetime::dont_cache) {
    std::lock_guard lock(_pool_mutex);
    _pool[key] = PoolEntry{resource, lifetime};
  }
  return resource;
}

template <class Mgr, class Resource>
void CResourceMgrAbstract<Mgr, Resource>::printPool() const {
  std::lock_guard lock(_pool_mutex);
  if (_pool.empty()) {
    ResourcePool::LogPoolEmpty();
    return;
  }
  for (const auto& [key, entry] : _pool) ResourcePool::LogPoolEntry(key, entry.resource.use_count());
}

template <class Mgr, class Resource>
void CResourceMgrAbstract<Mgr, Resource>::ReleaseUnused() {
  std::lock_guard lock(_pool_mutex);
  std::erase_if(_pool, [](const auto& item) {
    const PoolEntry& entry = item.second;
    return entry.lifetime != StreamLifetime::permanent && entry.resource.use_count() <= 1;
  });
}

template <class Mgr, class Resource>
std::shared_ptr<Resource> CResourceMgrAbstract<Mgr, Resource>::FindPooled(const tstring& key) const {
  std::lock_guard lock(_pool_mutex);
  const auto found = _pool.find(key);
  return found == _pool.end() ? nullptr : found->second.resource;
}

}  // namespace qor
