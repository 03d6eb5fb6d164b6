// CmdHandlerPhysics: the script commands of collision. They make collider objects (free, as a sprite's child, on
// the walk area's tiles), put tile colliders on tile objects, register, remove and clear the collider manager's
// collision checks, and switch the collision passes and the immovable colliders' allowance. Registered by the
// command table (CommandTable.inc).
#pragma once

#include "88.Managers/CommandMgr/CommandResult.h"
#include "88.Managers/CommandMgr/ParseInfo.h"

namespace NCommands {

// "true" or "false": whether the collision passes run.
CommandResult Execute_runPhysics(const ParseInfo& info);
// number: how many pixels a mover may sink into an immovable collider (negative: the gap it keeps).
CommandResult Execute_intersectAllowance(const ParseInfo& info);
// name [group] x y w h ["preventEntry"]: a free rectangle collider object.
CommandResult Execute_colliderRect(const ParseInfo& info);
// parent [[collider-name] group] x y w h ["preventEntry"]: a rectangle collider as the parent's child.
CommandResult Execute_addColliderRect(const ParseInfo& info);
// parent [[collider-name] group] x y layer radius ["preventEntry"]: a sphere collider as the parent's child.
CommandResult Execute_addColliderSphere(const ParseInfo& info);
// name [group] tile-x tile-y: a tile collider object on the walk area.
CommandResult Execute_colliderTile(const ParseInfo& info);
// tile-object [group]: a tile collider on a tile sprite or tile character.
CommandResult Execute_addColliderTile(const ParseInfo& info);
// tile-layer prefix: one tile collider per filled tile of the layer.
CommandResult Execute_addColliderTileLayer(const ParseInfo& info);
// group group command: the command runs when two colliders of the groups start touching, keep touching (each
// fixed step) or stop touching; "{}" places take the two colliders' quoted names, then positions and overlap.
CommandResult Execute_onCollisionStart(const ParseInfo& info);
CommandResult Execute_onCollisionCont(const ParseInfo& info);
CommandResult Execute_onCollisionExit(const ParseInfo& info);
// group group left|right|up|down... ["condition"] command: runs while a tile object of the second group faces one
// of the first from the next tile on one of the sides.
CommandResult Execute_onFaceCollision(const ParseInfo& info);
// target: removes the target's collider children and switches its own collider off.
CommandResult Execute_clearChildColliders(const ParseInfo& info);
// No checks and no collision states from here on.
CommandResult Execute_clearCollisionChecks(const ParseInfo& info);
// group group (as written): removes the checks of that ordered pair.
CommandResult Execute_removeCollisionChecks(const ParseInfo& info);

}  // namespace NCommands
