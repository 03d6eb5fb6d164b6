// The system objects of the Entities record as plain objects.
#include "88.Managers/ObjMgr/SystemEntities.h"

#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/Obj.h"
#include "80.Obj/Camera/NCamera.h"
#include "80.Obj/System/Cursor/NCursor.h"
#include "80.Obj/Text/Backlog/Backlog.h"

namespace qor {

namespace SystemEntities {

std::shared_ptr<NObj> Camera(const Entities& entities) { return entities.pCamera; }

std::shared_ptr<NObj> MouseCursor(const Entities& entities) { return entities.pMouseCursor; }

std::shared_ptr<NObj> Backlog(const Entities& entities) { return entities.pBacklog; }

}  // namespace SystemEntities

}  // namespace qor
