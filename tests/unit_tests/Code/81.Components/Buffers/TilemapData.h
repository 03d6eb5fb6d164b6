// Shared by the tile-map checks: the editor-made map of the check data group, copied where the pool keeps maps.
#pragma once

#include <memory>

#include "00.Core/CoreHelper.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"

namespace tilemap_checks {

// Files under "/test_data/" are read afresh on every request, so the pool would load a map again for every holder.
// town.json and its pictures are copied to "/Maps/town/" and gameplay mode is set, where one buffer is shared as in
// a game. Returns the map's path.
inline tstring PooledTown(qortests::CStreamLoadMgr& streams) {
  qor::CoreHelper::CoreVars().gameplaymode = true;
  for (const tstring name : {L"town.json", L"tiles.png", L"sub/items.png"}) {
    const std::shared_ptr<NStream> stream = ::CStreamLoadMgr::GetInstance().get_stream(
        L"/test_data/tilemaps/" + name, StreamLifetime::temporary, ::CStreamLoadMgr::GetPath::read_data_dir);
    if (stream) streams.AddVirtualBinaryFile(L"/Maps/town/" + name, stream->getData());
  }
  return L"/Maps/town/town.json";
}

}  // namespace tilemap_checks
