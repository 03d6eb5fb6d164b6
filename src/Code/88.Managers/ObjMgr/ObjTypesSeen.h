// ObjTypesSeen: the object types any scene object has held since the process started, so that a search by type
// that no object can answer (no collider, no sky box, no light yet) skips the walk over the scene tree. Objects
// note their type when built, copied and loaded, and whoever changes an object's type notes the new one. Never
// forgets a type: a noted type only means "may be present". Any thread.
#pragma once

#include "80.Obj/00/Obj.h"

namespace qor::ObjTypesSeen {

void Note(NType type);
// True once any object held the type.
bool Seen(NType type);
// For the checks: sets whether the type was seen, giving back what it was, so that a check can start as a process
// that never made such an object (the objects of earlier checks are gone) and put it back after.
bool ExchangeSeenForCheck(NType type, bool seen);

}  // namespace qor::ObjTypesSeen
