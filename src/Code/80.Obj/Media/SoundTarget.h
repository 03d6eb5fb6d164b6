// SoundTarget: the objects that synchronised sounds and sound checkers follow (the background music, sound
// effects, voices and background voices), found by name, and the player they hold.
#pragma once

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

}  // namespace qor
