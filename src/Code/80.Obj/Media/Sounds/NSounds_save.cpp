// The sound objects' save elements and their loaders: only looping sounds come back.
#include <optional>
#include <pugixml.hpp>

#include "80.Obj/Media/Sounds/NSounds.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/SoundPlayer/SoundPlayer.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/AudioMgr/AudioData.h"
#include "88.Managers/ResourceMgrs/AudioMgr/Sound.h"
#include "89.Misc/Helper.h"

namespace qor {

namespace {

// Makes the object of a saved looping sound; null for a single play, which is not restored.
template <class T, class... Args>
std::shared_ptr<T> MakeLooping(pugi::xml_node obj_node, Args... args) {
  if (!obj_node.child("properties").attribute("repeat").as_bool(false)) return nullptr;
  return std::make_shared<T>(NHelper::s2ws(obj_node.attribute("name").as_string()), args...);
}

}  // namespace

bool SaveSoundPlayerProperties(pugi::xml_node properties, SoundPlayer* player) {
  if (player == nullptr) {
    TECORE_CHECK(player);
    return false;
  }
  const AudioData* data = player->getAudioData();
  properties.append_attribute("m_filepath_from_root")
      .set_value(data != nullptr ? NHelper::ws2s(data->getFilepath()).c_str() : "");
  properties.append_attribute("repeat").set_value(player->getLooping());
  return true;
}

void NSound::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  SaveSoundPlayerProperties(obj_node.append_child("properties"), GetPlayer());
}

void NBGVoice::SaveToData(pugi::xml_node obj_node) {
  NSound::SaveToData(obj_node);
  pugi::xml_node properties = obj_node.child("properties");
  properties.append_attribute("volume-var").set_value(NHelper::ws2s(_volume_var).c_str());
  properties.append_attribute("taboo-voice-prefix").set_value(NHelper::ws2s(_taboo_voice_prefix).c_str());
}

std::optional<PlayState> NSound::InitSoundFromData(pugi::xml_node obj_node, StreamLifetime lifetime) {
  if (!InitFromData(obj_node)) {
    TECORE_REPORT_FAILED("obj->InitFromData(obj_node)");
    return std::nullopt;
  }
  // The restored play state has no link to a player yet: it is only remembered.
  const PlayState saved_state = GetState().GetComponent<CPlayable>().GetPlayState();
  SetPlayState(PlayState::stopped);
  // The file name comes from a save file: the stream manager refuses anything outside the game's folders.
  const pugi::xml_node properties = obj_node.child("properties");
  if (!loadSoundFromFile(NHelper::s2ws(properties.attribute("m_filepath_from_root").as_string()),
                         properties.attribute("repeat").as_bool(false), lifetime)) {
    TECORE_REPORT_FAILED(
        "obj->loadSoundFromFile( properties_node.attribute(L\"m_filepath_from_root\").as_string(), "
        "properties_node.attribute(L\"repeat\").as_bool(), lifetime )");
    return std::nullopt;
  }
  return saved_state;
}

void NSound::RestartFromData(PlayState saved_state) {
  // Linking the player stops the source that loading started; a sound saved while playing starts over.
  SetupPlayable();
  if (saved_state == PlayState::playing) SetPlayState(PlayState::playing);
}

std::shared_ptr<NSound> NSound::CreateFromData(pugi::xml_node obj_node) {
  TECORE_CHECK(obj_node);
  if (!obj_node) return nullptr;
  std::shared_ptr<NSound> obj = MakeLooping<NSound>(obj_node, NType::sound_effect);
  if (!obj) return nullptr;
  const std::optional<PlayState> saved_state = obj->InitSoundFromData(obj_node, StreamLifetime::temporary);
  if (!saved_state) return nullptr;
  obj->RestartFromData(*saved_state);
  return obj;
}

std::shared_ptr<NVoice> NVoice::CreateFromData(pugi::xml_node obj_node) {
  std::shared_ptr<NVoice> obj = MakeLooping<NVoice>(obj_node);
  if (!obj) return nullptr;
  const std::optional<PlayState> saved_state = obj->InitSoundFromData(obj_node, StreamLifetime::dont_cache);
  if (!saved_state) return nullptr;
  obj->RestartFromData(*saved_state);
  return obj;
}

std::shared_ptr<NBGVoice> NBGVoice::CreateFromData(pugi::xml_node obj_node) {
  std::shared_ptr<NBGVoice> obj = MakeLooping<NBGVoice>(obj_node);
  if (!obj) return nullptr;
  const std::optional<PlayState> saved_state = obj->InitSoundFromData(obj_node, StreamLifetime::temporary);
  if (!saved_state) return nullptr;
  const pugi::xml_node properties = obj_node.child("properties");
  obj->_volume_var = NHelper::s2ws(properties.attribute("volume-var").as_string());
  obj->_taboo_voice_prefix = NHelper::s2ws(properties.attribute("taboo-voice-prefix").as_string());
  obj->RestartFromData(*saved_state);
  return obj;
}

}  // namespace qor
