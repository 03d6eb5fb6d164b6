// SoundTarget: the objects that synchronised sounds and sound checkers follow (the background music, sound
// effects, voices and background voices), found by name, and the player they hold.
#pragma once

#include <memory>

#include "80.Obj/00/ObjFromData.h"
#include "88.Managers/ObjMgr/ObjHelper.h"

namespace qor {

class SoundPlayer;

// Searches the name among the four followed types; a name held by another type is reported.
ObjSearchResult SearchSoundTarget(const tstring& name);
// Keeps `target` on the sound object of that name (found once, then kept): false, with a failed check, when the
// name is empty or names no sound object.
bool FindSoundTarget(std::shared_ptr<NObj>& target, const tstring& name);
// The player in the object's current state; null when it holds none (a sound made from the file "none").
SoundPlayer* CurrentPlayerOf(NObj& obj);

// The name of the sound a saved follower (a sound checker or a synchronised sound) follows, from its
// "properties"; empty, after a failed check, when the save names none.
tstring SavedTargetName(pugi::xml_node obj_node);

// The steps a saved follower's loader starts with: the object made from its saved name and the saved name of its
// sound (`Follower(name, target_name)`), then the common object part. Null, after a failed check, for a missing
// element, a save that names no sound or a common part that is refused.
template <class Follower>
std::shared_ptr<Follower> FollowerFromData(pugi::xml_node obj_node) {
  return ObjFromData(obj_node, [obj_node](const tstring& name) -> std::shared_ptr<Follower> {
    const tstring target_name = SavedTargetName(obj_node);
    if (target_name.empty()) return nullptr;
    return std::make_shared<Follower>(name, target_name);
  });
}

}  // namespace qor
