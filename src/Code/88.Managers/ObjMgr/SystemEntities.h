// The fixed system objects of a game state's Entities record (camera, mouse cursor, backlog) seen as plain
// objects, for the object manager's passes and the look-ups. Empty when the record holds none.
#pragma once

#include <memory>

namespace qor {

class NObj;
struct Entities;

namespace SystemEntities {
std::shared_ptr<NObj> Camera(const Entities& entities);
std::shared_ptr<NObj> MouseCursor(const Entities& entities);
std::shared_ptr<NObj> Backlog(const Entities& entities);
}  // namespace SystemEntities

}  // namespace qor
