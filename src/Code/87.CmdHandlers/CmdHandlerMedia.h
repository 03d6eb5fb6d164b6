// CmdHandlerMedia: the commands that start and steer the background music (bgm, bgmAutoContinue, loopRegion),
// play sound effects, synchronised sounds, voices (numbered automatically too) and background voices, watch a
// sound's position (soundChecker), change the volume or play state of any playable object (volume, pause, play)
// and the amplitude log switch; and create, switch and key movies (movie, setMovie, movieFinishType,
// movieChromakey). Registered by the command table (CommandTable.inc); the backlog's voice buttons replay through
// Handle_voice, declared in CmdHandlerEntryPoints.h.
#pragma once

#include "87.CmdHandlers/CmdHandlerEntryPoints.h"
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

// soundEffect name file [repeat] (soundEffect0 starts silent): a sound effect from "SFX/", replacing its namesake.
CommandResult Execute_soundEffect(const ParseInfo& info);
// syncSound name file follow (syncSound0 starts silent): a looping sound that plays in step with the music or
// sound object named `follow`; the file is a project path.
CommandResult Execute_syncSound(const ParseInfo& info);
// voice name [*]file [volume-var] [on-var] [noBacklogAddition] (voice0 starts silent): Handle_voice, adding the
// voice to the backlog unless the last token is the option.
CommandResult Execute_voice(const ParseInfo& info);
// Handle_voice, the voice commands' shared body: CmdHandlerEntryPoints.h.
// voiceReplay: the last backlog voice again on "vn_replay_voice"; failure_no_error before any.
CommandResult Execute_voiceReplay(const ParseInfo& info);
// bgvoice name file [volume-var|none] [taboo-voice-prefix] (bgvoice0 starts silent): a looping background voice.
CommandResult Execute_bgvoice(const ParseInfo& info);
// setAutoVoice type format next-number [volume-var]: a numbered voice series for autoVoice, per script line.
CommandResult Execute_setAutoVoice(const ParseInfo& info);
// autoVoice any type (autoVoice0 silent): the series' next file as the voice named after the type; the counter
// moves on unless the file is still being fetched.
CommandResult Execute_autoVoice(const ParseInfo& info);
// soundChecker name watched ms command...: runs the command line once when the watched sound reaches ms.
CommandResult Execute_soundChecker(const ParseInfo& info);

// movie name file x y layer [repeat] [camera-relationship] (movie0: transparent and silent): a movie from
// "Movies/" replacing its namesake; a movie without repeat is passed over while text is skipped.
CommandResult Execute_movie(const ParseInfo& info);
// movieFinishType name n: after its end the movie shows nothing (0) or keeps its last picture.
CommandResult Execute_movieFinishType(const ParseInfo& info);
// movieChromakey name true|false, or movieChromakey name colour similarity smoothness spill [debug]: the movie's
// key colour made transparent.
CommandResult Execute_movieChromakey(const ParseInfo& info);
// setMovie targets file: each target movie plays the file (of the same picture size) from its start.
CommandResult Execute_setMovie(const ParseInfo& info);

}  // namespace NCommands
