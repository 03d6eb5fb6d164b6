// CTextureMgr: the texture pool, one shared Texture per project path; custom textures composed from several
// images as scripts declared them; background fetch of pictures before their commands run.
// Created by CoreMgr::InitManagers after the buffer manager.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "88.Managers/CommandMgr/CommandResult.h"
#include "88.Managers/ResourceMgrs/00/ResourceMgrAbstract.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class CTextureMgr : public CResourceMgrAbstract<CTextureMgr, Texture>, public CoreUtility::Singleton<CTextureMgr> {
 public:
  // Main thread, with the GL context current: learns the largest texture the GPU takes.
  CTextureMgr();
  // Logs the pool, then "[~CTextureMgr] DESTRUCTION COMPLETE"; background fetches no longer reach the pool.
  ~CTextureMgr() override;

  // The pooled texture of the path (made on first request; made again while editing when only the pool holds
  // it); a declared custom texture is composed. Lifetime 2 keeps the result out of the pool. Null on failure.
  std::shared_ptr<Texture> GetResource(const tstring& path, const StreamLifetime& lifetime) override;
  // Sum of the pooled textures' image sizes.
  uint64_t GetPoolMemorySize() const override;
  // A texture decoded afresh from the file, neither looked up nor pooled; null on failure, logged when
  // `report_failure` (the line that waits for the picture reports it, a background fetch does not).
  std::shared_ptr<Texture> getNewResource(const tstring& path, StreamLifetime lifetime, bool report_failure = true);
  // Composes and pools the custom texture: base image, then triples of image, x and y.
  std::shared_ptr<Texture> CreateQorCustomTexture(const tstring& key, const std::vector<tstring>& tokens,
                                                  StreamLifetime lifetime);
  // For image commands: starts loading the picture in the background. No value: the command may run; the
  // pending result while the fetch runs; failure_error_handled when the name is empty or the file cannot be had.
  std::optional<CommandResult> TriggerFetchTexture_IfNeeded(const tstring& name);
  // The same for a command whose own load reports a picture that cannot be read: a failed fetch gives no value
  // and no line, and the command goes on to its load.
  std::optional<CommandResult> TriggerFetchTexture_OwnFailure(const tstring& name);

  // The largest width or height a texture may have (any thread).
  static int MaxTextureSide();

 private:
  struct PrefetchGate;

  std::optional<CommandResult> TriggerFetchTexture(const tstring& name, bool report_failure);
  // Decodes and pools the key's picture; the fetch callback's step on a worker thread.
  void PoolFetched(const tstring& key);
  void Store(const tstring& key, const std::shared_ptr<Texture>& texture, StreamLifetime lifetime);

  std::shared_ptr<PrefetchGate> _prefetch_gate;
};

}  // namespace qor
