// NMusic's save element and its loader.
#include <pugixml.hpp>

#include "80.Obj/00/ObjFromData.h"
#include "80.Obj/Media/Music/NMusic.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/SoundPlayer/SoundPlayer.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/Sound.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

// Saves the file path, repeat flag and loop region below the common object part, and rebuilds a
// music from them. The loader restores the common part, loads the file, sets the loop region,
// rebinds the play state and finally resumes if the save was playing. Without a player, repeat is
// saved as false.
void NMusic::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  const sMusic& state = GetState();
  const SoundPlayer* player = FindPlayer();
  pugi::xml_node properties = obj_node.append_child("properties");
  properties.append_attribute("playFilename").set_value(NHelper::ws2s(state.GetPlayFilename()).c_str());
  properties.append_attribute("repeat").set_value(player != nullptr && player->getLooping());
  pugi::xml_node loop_region = properties.append_child("_loop_region");
  loop_region.append_attribute("x").set_value(state._loop_region.x);
  loop_region.append_attribute("y").set_value(state._loop_region.y);
}

std::shared_ptr<NMusic> NMusic::CreateFromData(pugi::xml_node obj_node) {
  std::shared_ptr<NMusic> obj =
      ObjFromData(obj_node, [](const tstring& name) { return std::make_shared<NMusic>(name); });
  if (!obj) return nullptr;
  // Read before the load, which sets the play state to playing and would hide the saved one.
  const PlayState saved_state = obj->GetState().GetComponent<CPlayable>().GetPlayState();

  // The file name comes from a save file: the stream manager refuses anything outside the game's folders.
  const pugi::xml_node properties = obj_node.child("properties");
  if (!obj->loadBgmStreamFromFile(NHelper::s2ws(properties.attribute("playFilename").as_string()),
                                  properties.attribute("repeat").as_bool(false))) {
    TECORE_REPORT_FAILED(
        "obj->loadBgmStreamFromFile( properties_node.attribute(L\"playFilename\").as_string(), "
        "properties_node.attribute(L\"repeat\").as_bool() )");
    return nullptr;
  }
  // An absent region falls back to (-1, -1), so the player's loop points are left alone.
  const pugi::xml_node loop_region = properties.child("_loop_region");
  obj->SetLoopRegion(NHelperXML::SavedInt(loop_region.attribute("x"), -1),
                     NHelperXML::SavedInt(loop_region.attribute("y"), -1));

  // Binding ends by setting the play state to stopped, so it must come before the resume below;
  // after it, the binding would undo the resume.
  obj->InitPlayable();
  if (saved_state == PlayState::playing) obj->SetPlayState(PlayState::playing);
  // The load left the gain at 0, and this update sets it for a music that is playing.
  obj->DoUpdate();
  return obj;
}

}  // namespace qor
