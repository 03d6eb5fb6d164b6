// NSyncSound's save element and its loader. The target's name is saved beside the file, so that a loaded
// synchronised sound finds its target again; a save without it loads nothing.
#include <pugixml.hpp>

#include "80.Obj/Media/SoundTarget.h"
#include "80.Obj/Media/Sounds/NSounds.h"
#include "80.Obj/Media/SyncSound/NSyncSound.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/SoundPlayer/SoundPlayer.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/AudioData.h"
#include "88.Managers/ResourceMgrs/AudioMgr/Sound.h"
#include "89.Misc/Helper.h"

namespace qor {

void NSyncSound::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  pugi::xml_node properties = obj_node.append_child("properties");
  if (!SaveSoundPlayerProperties(properties, GetPlayer())) return;
  properties.append_attribute("_target_name").set_value(NHelper::ws2s(_target_name).c_str());
}

std::shared_ptr<NSyncSound> NSyncSound::CreateFromData(pugi::xml_node obj_node) {
  const pugi::xml_node properties = obj_node.child("properties");
  // Only a looping sound is restored.
  if (obj_node && !properties.attribute("repeat").as_bool(false)) return nullptr;
  std::shared_ptr<NSyncSound> obj = FollowerFromData<NSyncSound>(obj_node);
  if (!obj) return nullptr;
  // The restored play state has no link to a player yet: it is only remembered.
  const PlayState saved_state = obj->GetState().GetComponent<CPlayable>().GetPlayState();
  obj->SetPlayState(PlayState::stopped);
  // The file name comes from a save file: the stream manager refuses anything outside the game's folders.
  if (!obj->loadSoundFromFile(NHelper::s2ws(properties.attribute("m_filepath_from_root").as_string()), true)) {
    TECORE_REPORT_FAILED("obj->loadSoundFromFile(m_filepath_from_root, true)");
    return nullptr;
  }
  // Linking the player stops the source that loading started; a sound saved while playing starts over.
  obj->SetupPlayable();
  if (saved_state == PlayState::playing) obj->SetPlayState(PlayState::playing);
  return obj;
}

}  // namespace qor
