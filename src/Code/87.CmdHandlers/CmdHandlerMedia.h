// CmdHandlerMedia: the commands that start and steer the background music (bgm, bgmAutoContinue, loopRegion),
// change the volume or play state of any playable object (volume, pause, play) and the amplitude log switch. Registered by the command table (CommandTable.inc).
#pragma once

#include "88.Managers/CommandMgr/CommandResult.h"
#include "88.Managers/CommandMgr/ParseInfo.h"

namespace NCommands {

// bgm file [repeat] (bgm0 starts silent): replaces the background music once the new one is built.
CommandResult Execute_bgm(const ParseInfo& info);
// bgmAutoContinue true|false: a bgm line keeps a music that already plays its file.
CommandResult Execute_bgmAutoContinue(const ParseInfo& info);
// loopRegion start end: the background music loops between the two times (ms).
CommandResult Execute_loopRegion(const ParseInfo& info);
// volume targets n% [duration] [aN] (volume2: n is added to the current volume): a volume tween per target.
CommandResult Execute_volume(const ParseInfo& info);
// pause targets / play targets: pauses or resumes every target that has a play state.
CommandResult Execute_pause(const ParseInfo& info);
CommandResult Execute_play(const ParseInfo& info);
// logAmplitude true|false: sound players log every amplitude they measure.
CommandResult Execute_logAmplitude(const ParseInfo& info);

}  // namespace NCommands
