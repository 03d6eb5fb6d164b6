// CTextureMgr: look-up rules of the pool, custom textures and the background fetch of pictures.
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <functional>
#include <mutex>
#include <string_view>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/LinePlace.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/ResourceMgrs/00/FetchCommandResult.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"
#include "90.Utility/GL/GLState.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace qor {
namespace {

// What GL ES 3.0 guarantees at least; replaced by the context's own value when the manager is made.
constexpr int kGuaranteedTextureSide = 2048;
std::atomic<int> s_max_texture_side{16384};

// Files of the player's own (below "SaveData/" at the top) are read from the write directory.
CStreamLoadMgr::GetPath DirectoryOf(const tstring& key) {
  return key.starts_with(L"/") && std::wstring_view(key).substr(1).starts_with(NHelper::save_data_folder)
             ? CStreamLoadMgr::GetPath::write_dir
             : CStreamLoadMgr::GetPath::read_data_dir;
}

const std::vector<tstring>* FindCustomDeclaration(const tstring& key) {
  if (!CoreHelper::SysVars_Exists()) return nullptr;
  const SysVars::CustomTextures& declared = CoreHelper::SysVars().customTextures.getCurVal();
  const auto found = declared.find(key);
  return found == declared.end() ? nullptr : &found->second;
}

// The pixel bytes (four a pixel) of the picture a project path names, read from its header alone; 0 for a file
// that cannot be read or is no picture (its fetch then fails as it would have).
uint64_t DeclaredPictureBytes(const tstring& key) {
  if (!CStreamLoadMgr::Exists()) return 0;
  const std::shared_ptr<NStream> stream =
      CStreamLoadMgr::GetInstance().get_stream(key, StreamLifetime::temporary, DirectoryOf(key));
  if (!stream) return 0;
  const std::string& bytes = stream->getData();
  const std::optional<glm::ivec2> size =
      Texture::DeclaredSize(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  if (!size || size->x <= 0 || size->y <= 0) return 0;
  return uint64_t(size->x) * uint64_t(size->y) * 4;
}

// Whether composing the texture stays within the media total, decided from the pictures' headers before any of them
// is decoded: every picture not in the pool yet stays in memory while the texture is composed (the largest twice,
// as it is decoded beside its upload), and the composed picture is held three times at once (the canvas it is drawn
// on, its pixels read back, and their upload). One line names what would pass the total.
bool ComposingFits(const tstring& key, const std::vector<Texture::OverlayEntry>& entries,
                   const std::function<std::shared_ptr<Texture>(const tstring&)>& find_pooled) {
  uint64_t pictures = 0;
  uint64_t largest = 0;
  uint64_t canvas = 0;
  std::vector<tstring> counted;
  for (const Texture::OverlayEntry& entry : entries) {
    const tstring path = NHelper::GetFilepathFromValue(L"Images/", entry.name);
    if (path.empty()) continue;
    const tstring part = ResourcePool::MakeKey(path);
    const std::shared_ptr<Texture> pooled = find_pooled(part);
    const glm::ivec2 pooled_size = pooled ? pooled->getSize() : glm::ivec2{0, 0};
    const uint64_t bytes = pooled                        ? uint64_t(pooled_size.x) * uint64_t(pooled_size.y) * 4
                           : FindCustomDeclaration(part) ? 0
                                                         : DeclaredPictureBytes(part);
    if (canvas == 0 && &entry == &entries.front()) canvas = bytes;
    if (pooled || std::find(counted.begin(), counted.end(), part) != counted.end()) continue;
    counted.push_back(part);
    pictures += bytes;
    largest = std::max(largest, bytes);
  }
  const std::shared_ptr<Texture> before = find_pooled(key);
  const uint64_t held = before ? before->GetMemorySize() : 0;
  return DecodeBudget::Fits(DecodeBudget::Kind::media_total, pictures + largest + 3 * canvas,
                            fmt::format("textureCreate '{}' ({} pictures and the picture composed of them)",
                                        NHelper::ws2s(key), entries.size()),
                            held);
}

}  // namespace

// Lets background fetches reach the manager only while it lives; the destructor closes it and waits for a
// fetch that is pooling its picture at that moment.
struct CTextureMgr::PrefetchGate {
  std::mutex mutex;
  CTextureMgr* manager = nullptr;
};

CTextureMgr::CTextureMgr() : _prefetch_gate(std::make_shared<PrefetchGate>()) {
  _prefetch_gate->manager = this;
  const int side = GL::MaxTextureSize();
  s_max_texture_side.store(side >= kGuaranteedTextureSide ? side : kGuaranteedTextureSide);
}

CTextureMgr::~CTextureMgr() {
  {
    std::lock_guard lock(_prefetch_gate->mutex);
    _prefetch_gate->manager = nullptr;
  }
  printPool();
  LogOrConsole(kLogInfo, L"[~CTextureMgr] DESTRUCTION COMPLETE");
}

int CTextureMgr::MaxTextureSide() { return s_max_texture_side.load(); }

std::shared_ptr<Texture> CTextureMgr::GetResource(const tstring& path, const StreamLifetime& lifetime) {
  const tstring key = ResourcePool::MakeKey(path);
  if (!ResourcePool::BypassesCache(key)) {
    std::lock_guard lock(_pool_mutex);
    const auto found = _pool.find(key);
    if (found != _pool.end() && (qor::LineTrackHelper::IsGameplayMode() || found->second.resource.use_count() != 1)) {
      // A picture fetched in the background for a line that keeps it for good is kept for good from then on.
      if (lifetime == StreamLifetime::permanent) found->second.lifetime = StreamLifetime::permanent;
      return found->second.resource;
    }
  }

  std::shared_ptr<Texture> texture;
  if (const std::vector<tstring>* declaration = FindCustomDeclaration(key)) {
    // Composing pools the texture itself.
    texture = CreateQorCustomTexture(key, *declaration, StreamLifetime::temporary);
    if (texture) {
      if (lifetime != StreamLifetime::dont_cache) Store(key, texture, lifetime);
      return texture;
    }
  }
  texture = getNewResource(key, StreamLifetime::temporary);
  if (!texture) return nullptr;
  if (lifetime != StreamLifetime::dont_cache) Store(key, texture, lifetime);
  return texture;
}

void CTextureMgr::Store(const tstring& key, const std::shared_ptr<Texture>& texture, StreamLifetime lifetime) {
  std::lock_guard lock(_pool_mutex);
  _pool[key] = PoolEntry{texture, lifetime};
}

uint64_t CTextureMgr::GetPoolMemorySize() const {
  std::lock_guard lock(_pool_mutex);
  uint64_t bytes = 0;
  for (const auto& [key, entry] : _pool) bytes += entry.resource->GetMemorySize();
  return bytes;
}

std::shared_ptr<Texture> CTextureMgr::getNewResource(const tstring& path, StreamLifetime lifetime,
                                                     bool report_failure) {
  auto texture = std::make_shared<Texture>();
  const tstring key = ResourcePool::MakeKey(path);
  std::shared_ptr<NStream> stream;
  if (CStreamLoadMgr::Exists())
    stream = CStreamLoadMgr::GetInstance().get_stream_overwriteIfExists(key, lifetime, DirectoryOf(key));
  const bool had_bytes = stream != nullptr;
  if (stream && texture->loadFromStream(std::move(stream))) return texture;
  // A refusal has said why in its own line.
  if (report_failure && !texture->wasRefused())
    LogOrConsole(kLogError,
                 fmt::format(L"[CTextureMgr::getNewResource] loadFromStream FAILED. filepath:{}{}", key,
                             had_bytes ? ParseHandler::UnreadableFileNote(key) : ParseHandler::MissingFileNote(key)));
  return nullptr;
}

std::shared_ptr<Texture> CTextureMgr::CreateQorCustomTexture(const tstring& key, const std::vector<tstring>& tokens,
                                                             StreamLifetime lifetime) {
  {
    std::lock_guard lock(_pool_mutex);
    const auto found = _pool.find(key);
    if (found != _pool.end() && found->second.resource.use_count() != 1) {
      LogOrConsole(kLogError,
                   fmt::format(L"cannot create custom texture: '{}'. previous creation still in use. usages: {}", key,
                               found->second.resource.use_count()));
      return nullptr;
    }
  }
  if (tokens.empty()) return nullptr;
  std::vector<Texture::OverlayEntry> entries{{tokens[0], {0, 0}}};
  for (std::size_t i = 1; i < tokens.size(); i += 3) {
    if (i + 2 >= tokens.size() || !NHelper::checkStringIsNumber(tokens[i + 1]) ||
        !NHelper::checkStringIsNumber(tokens[i + 2])) {
      LogOrConsole(kLogError,
                   fmt::format(L"[CreateQorCustomTexture] no valid offset for indices: {} {}", i + 1, i + 2));
      return nullptr;
    }
    const auto x = static_cast<int>(std::wcstol(tokens[i + 1].c_str(), nullptr, 10));
    const auto y = static_cast<int>(std::wcstol(tokens[i + 2].c_str(), nullptr, 10));
    entries.push_back({tokens[i], {x, y}});
  }
  if (!ComposingFits(key, entries, [this](const tstring& part) { return FindPooled(part); })) return nullptr;
  const std::shared_ptr<Texture> base =
      GetResource(NHelper::GetFilepathFromValue(L"Images/", tokens[0]), StreamLifetime::temporary);
  if (!base) return nullptr;

  auto texture = std::make_shared<Texture>();
  if (!texture->overlayTexture(entries)) return nullptr;
  texture->getTextureToRender();
  Store(key, texture, lifetime);
  return texture;
}

std::optional<CommandResult> CTextureMgr::TriggerFetchTexture_IfNeeded(const tstring& name) {
  return TriggerFetchTexture(name, true);
}

std::optional<CommandResult> CTextureMgr::TriggerFetchTexture_OwnFailure(const tstring& name) {
  return TriggerFetchTexture(name, false);
}

std::optional<CommandResult> CTextureMgr::TriggerFetchTexture(const tstring& name, bool report_failure) {
  // A name that gives no file fails here, or (for a command that reports it itself) goes on to the command's load.
  const std::optional<CommandResult> no_file =
      report_failure ? std::optional(CommandResult::failure_error_handled) : std::nullopt;
  const tstring unquoted = NHelper::RemoveQuotes(name);
  if (unquoted.empty()) return no_file;
  const tstring path = NHelper::GetFilepathFromValue(L"Images/", unquoted);
  if (path.empty()) return no_file;
  const tstring key = ResourcePool::MakeKey(path);

  if (CoreHelper::SysVars_Exists() && CoreHelper::SysVars().animationRes.getCurVal().el.contains(unquoted))
    return std::nullopt;
  // Decided here, on the main thread: the fetch below never composes, so it reads no per-line value.
  if (FindCustomDeclaration(key)) return std::nullopt;
  if (!ResourcePool::BypassesCache(key) && FindPooled(key)) return std::nullopt;
  if (!CStreamLoadMgr::Exists()) return std::nullopt;

  std::shared_ptr<PrefetchGate> gate = _prefetch_gate;
  auto pool_when_fetched = [gate, key] {
    std::lock_guard lock(gate->mutex);
    if (gate->manager) gate->manager->PoolFetched(key);
  };
  CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
  if (!report_failure)
    return FetchCommandResultOwnFailure(
        streams.TriggerFetchResource_OwnFailure(key, pool_when_fetched, StreamLifetime::temporary, DirectoryOf(key)));
  return FetchCommandResult(
      streams.TriggerFetchResource_IfNeeded(key, pool_when_fetched, StreamLifetime::temporary, DirectoryOf(key)));
}

void CTextureMgr::PoolFetched(const tstring& key) {
  if (FindPooled(key)) return;
  // A failed fetch calls back too; the line waiting for it reports the failure.
  if (!CStreamLoadMgr::Exists()) return;
  const std::shared_ptr<NStream> stream = CStreamLoadMgr::GetInstance().find_cached_stream(key);
  if (!stream) return;
  // So does the command for a picture it will refuse, in the one line of that refusal.
  if (Texture::WouldBeRefused(stream->getData())) return;
  // A picture that cannot be decoded is reported by the line waiting for it, which names that line.
  if (std::shared_ptr<Texture> texture = getNewResource(key, StreamLifetime::temporary, false))
    Store(key, texture, StreamLifetime::temporary);
}

}  // namespace qor
