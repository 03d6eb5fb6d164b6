// The system objects of the Entities record as plain objects.
#include "88.Managers/ObjMgr/SystemEntities.h"

#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/Obj.h"

namespace qor {

namespace SystemEntities {

// TODO(camera object): answer entities.pCamera once NCamera exists.
std::shared_ptr<NObj> Camera(const Entities&) { return nullptr; }

// TODO(mouse cursor): answer entities.pMouseCursor once NCursor exists.
std::shared_ptr<NObj> MouseCursor(const Entities&) { return nullptr; }

// TODO(backlog): answer entities.pBacklog once NBacklog exists.
std::shared_ptr<NObj> Backlog(const Entities&) { return nullptr; }

}  // namespace SystemEntities

}  // namespace qor
