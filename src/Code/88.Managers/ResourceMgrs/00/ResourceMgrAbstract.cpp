// The resource pools' steps that need no knowledge of the resource: keys, stream fetch and log lines.
#include "88.Managers/ResourceMgrs/00/ResourceMgrAbstract.h"

#include <fmt/xchar.h>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/LinePlace.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"

namespace qor::ResourcePool {

tstring MakeKey(const tstring& path) {
  // The leading "/" is tested before the conversion: "\a" becomes "//a".
  return NHelper::ConvertToForwardSlashes(path.starts_with(L'/') ? path : L"/" + path);
}

bool BypassesCache(const tstring& key) { return CStreamLoadMgr::BypassesCache(key); }

std::shared_ptr<NStream> FetchStream(const tstring& key, StreamLifetime lifetime) {
  if (!CStreamLoadMgr::Exists()) return nullptr;
  return CStreamLoadMgr::GetInstance().get_stream(key, lifetime, CStreamLoadMgr::GetPath::read_data_dir);
}

void LogLoadFailed(const tstring& key, bool had_bytes) {
  const tstring note = had_bytes ? ParseHandler::UnreadableFileNote(key) : ParseHandler::MissingFileNote(key);
  LogOrConsole(kLogError, fmt::format(L"\n[GetResource] loadFromStream FAILED. filepath: '{}'{} \n\n", key, note));
}

void LogPoolEmpty() { LogOrConsole(kLogInfo, L"[ResourcePool::printPool] pool empty"); }

void LogPoolEntry(const tstring& key, long use_count) {
  LogOrConsole(kLogInfo,
               fmt::format(L"[ResourcePool::printPool] pool contents. name:'{}' use_count:{}", key, use_count));
}

}  // namespace qor::ResourcePool
