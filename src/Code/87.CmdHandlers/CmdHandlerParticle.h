// CmdHandlerParticle: the script commands of particle makers: particleMaker makes (or replaces) a maker, and the ten
// range commands change the ranges its particles are drawn from, on one or more makers, for the current script
// line. Registered by the command table (CommandTable.inc).
#pragma once

#include "88.Managers/CommandMgr/CommandResult.h"
#include "88.Managers/CommandMgr/ParseInfo.h"

namespace NCommands {

// name image x y r lifetime-min-ms lifetime-max-ms count-max (particleMaker0: starts transparent, spawning
// nothing until its alpha is raised): makes a maker; an existing maker of that name is replaced.
CommandResult Execute_particleMaker(const ParseInfo& info);
// targets min max: the pause between two spawns, milliseconds.
CommandResult Execute_spawnDelayRange(const ParseInfo& info);
// targets min-x min-y min-r max-x max-y max-r: a new particle's offset from its maker.
CommandResult Execute_positionRange(const ParseInfo& info);
// targets min max: the start rotation in degrees (the end rotation follows it).
CommandResult Execute_rotationRange(const ParseInfo& info);
// targets, then 2, 4 or 6 scale tokens ("50%"): the start zoom (the end zoom follows it).
CommandResult Execute_zoomRange(const ParseInfo& info);
// targets min-x min-y min-z max-x max-y max-z: the start velocity, units per second.
CommandResult Execute_velocityRange(const ParseInfo& info);
// targets x y z: the acceleration of every new particle, units per second per second.
CommandResult Execute_acceleration(const ParseInfo& info);
// targets min-r min-g min-b min-a max-r max-g max-b max-a (integers): the start colour (the end colour follows).
CommandResult Execute_RGBARange(const ParseInfo& info);
// targets min max: the end rotation in degrees.
CommandResult Execute_endRotationRange(const ParseInfo& info);
// targets, then 2, 4 or 6 scale tokens: the end zoom.
CommandResult Execute_endZoomRange(const ParseInfo& info);
// targets min-r min-g min-b min-a max-r max-g max-b max-a (integers): the end colour.
CommandResult Execute_endRGBARange(const ParseInfo& info);

}  // namespace NCommands
