// CmdHandlerMedia: the commands that start and steer the background music (bgm, bgmAutoContinue, loopRegion)
// and the amplitude log switch. Registered by the command table (CommandTable.inc).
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
// logAmplitude true|false: sound players log every amplitude they measure.
CommandResult Execute_logAmplitude(const ParseInfo& info);

}  // namespace NCommands
