// NMovie's save element and its loader: the movie comes back from its first frame with its settings.
#include <pugixml.hpp>

#include "80.Obj/00/ObjFromData.h"
#include "80.Obj/Media/Movie/NMovie.h"
#include "81.Components/Playable/Playable.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

void NMovie::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  const sMovie& state = GetState();
  pugi::xml_node properties = obj_node.append_child("properties");
  properties.append_attribute("playFilename").set_value(NHelper::ws2s(GetStateFilepath()).c_str());
  properties.append_attribute("repeat").set_value(_repeat);
  properties.append_attribute("chromakey_use").set_value(state.chromakey_use);
  properties.append_attribute("chromakey_debug").set_value(state.chromakey_debug);
  state.chromakey.SaveToData(properties.append_child("chromakey"));
  properties.append_attribute("similarity").set_value(state.similarity);
  properties.append_attribute("smoothness").set_value(state.smoothness);
  properties.append_attribute("spill").set_value(state.spill);
  properties.append_attribute("on_finish_display_type").set_value(state.on_finish_display_type);
}

std::shared_ptr<NMovie> NMovie::CreateFromData(pugi::xml_node obj_node) {
  std::shared_ptr<NMovie> obj =
      ObjFromData(obj_node, [](const tstring& name) { return std::make_shared<NMovie>(name); });
  if (!obj) return nullptr;
  // The restored play state is only remembered; the restored playable is linked to the new buffer first.
  const PlayState saved_state = obj->GetState().GetComponent<CPlayable>().GetPlayState();
  obj->SetupPlayable();
  const pugi::xml_node properties = obj_node.child("properties");
  // The file name comes from a save file: the stream manager refuses anything outside the game's folders. A
  // file that cannot be played leaves a movie that shows nothing.
  const bool loaded = obj->loadMovieFromFile(NHelper::s2ws(properties.attribute("playFilename").as_string()),
                                             properties.attribute("repeat").as_bool(false));
  sMovie& state = obj->ChangeState(NStateGetMethod::PUSH);
  state.chromakey_use = properties.attribute("chromakey_use").as_bool(false);
  state.chromakey_debug = properties.attribute("chromakey_debug").as_bool(false);
  if (const pugi::xml_node key = properties.child("chromakey")) state.chromakey.LoadFromData(key);
  state.similarity = properties.attribute("similarity").as_float(0);
  state.smoothness = properties.attribute("smoothness").as_float(0);
  state.spill = properties.attribute("spill").as_float(0);
  state.on_finish_display_type = properties.attribute("on_finish_display_type").as_int(0);
  // A paused movie comes back paused, a stopped one stopped; a playing one plays from its start.
  if (loaded) state.GetComponent<CPlayable>().SetPlayState(saved_state);
  return obj;
}

}  // namespace qor
