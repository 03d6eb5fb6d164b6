// CmdHandlerFetch: the background fetches of the command handlers, each through the manager that loads its kind
// of file.
#include "87.CmdHandlers/CmdHandlerFetch.h"

#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/AudioMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "89.Misc/Helper_path.h"

namespace CmdHandlers {

// Without a texture manager there is nothing to fetch with, so the result is none and the command
// goes on.
std::optional<CommandResult> FetchTextureFirst(const ParseInfo& info, const tstring& image) {
  return FetchFirst(info, [&]() -> std::optional<CommandResult> {
    if (!qor::CTextureMgr::Exists()) return std::nullopt;
    return qor::CTextureMgr::GetInstance().TriggerFetchTexture_IfNeeded(image);
  });
}

std::optional<CommandResult> FetchTexturesFirst(const ParseInfo& info, std::span<const tstring* const> images) {
  return FetchFirst(info, [&]() -> std::optional<CommandResult> {
    if (!qor::CTextureMgr::Exists()) return std::nullopt;
    // The loop stops at the first image that gives a result, so later images wait their turn. When
    // the parser runs the line again, images that need no fetch any more give none and the loop
    // reaches the next one; two unloaded images can thus make the line wait twice.
    for (const tstring* image : images) {
      if (image->empty()) continue;
      if (std::optional<CommandResult> fetch = qor::CTextureMgr::GetInstance().TriggerFetchTexture_IfNeeded(*image))
        return fetch;
    }
    return std::nullopt;
  });
}

std::optional<CommandResult> FetchFontFirst(const ParseInfo& info, const tstring& font) {
  return FetchFirst(info, [&] {
    return CStreamLoadMgr::TriggerFetchResources_CommandResult({NHelper::GetFilepathFromValue(L"Fonts/", font)});
  });
}

std::optional<CommandResult> FetchAudioFirst(const ParseInfo& info, const tstring& path) {
  return FetchFirst(info, [&] { return qor::CAudioMgr::TriggerFetchAudio_IfNeeded(path); });
}

std::optional<CommandResult> FetchFileFirst(const ParseInfo& info, const tstring& path) {
  // The path goes to the stream manager as given; unlike FetchFontFirst, no folder is put before
  // it.
  return FetchFirst(info, [&] { return CStreamLoadMgr::TriggerFetchResource_CommandResult(path); });
}

}  // namespace CmdHandlers
