// CmdHandlerFetch: the background fetch a command runs before it makes its object, shared by the command
// handlers that load images, fonts, sounds, movies, models, maps and scripts.
#pragma once

#include <optional>
#include <span>

#include "88.Managers/CommandMgr/CommandResult.h"
#include "88.Managers/CommandMgr/ParseInfo.h"
#include "Common.h"

namespace CmdHandlers {

// Each fetch runs only for a command read from a script line (ParseInfo::kFetchFirst); one run at once loads its
// files when it needs them. A result is the command's result, returned at once: pending_resource_fetch while the
// file is still being read (the parser waits and runs the line again), failure_error_handled when it cannot be
// had. None: the command goes on.
//   if (const auto fetch = CmdHandlers::FetchTextureFirst(info, image)) return *fetch;

// The fetch that `fetch()` asks for, when the command fetches first.
template <class Fetch>
std::optional<CommandResult> FetchFirst(const ParseInfo& info, Fetch&& fetch) {
  if (info.parse_type != ParseInfo::kFetchFirst) return std::nullopt;
  return fetch();
}

// An image, through the texture manager (none without one).
std::optional<CommandResult> FetchTextureFirst(const ParseInfo& info, const tstring& image);
// Images in order, through the texture manager: the first result; empty names are passed over.
std::optional<CommandResult> FetchTexturesFirst(const ParseInfo& info, std::span<const tstring* const> images);
// A font file named as a script names it ("Fonts/" is its folder).
std::optional<CommandResult> FetchFontFirst(const ParseInfo& info, const tstring& font);
// A sound file by its project path, through the audio manager.
std::optional<CommandResult> FetchAudioFirst(const ParseInfo& info, const tstring& path);
// Any file by its project path, through the stream manager.
std::optional<CommandResult> FetchFileFirst(const ParseInfo& info, const tstring& path);

}  // namespace CmdHandlers
