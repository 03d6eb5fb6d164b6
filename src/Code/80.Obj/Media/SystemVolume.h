// SystemVolume: what the audio objects read of the player's volume settings (the system variables
// "vn_sys...Volume" and their "...On" switches) and of the modes that silence sound.
#pragma once

namespace qor::SystemVolume {

// A volume switch at the current line (a number counts as on unless 0); a missing switch reads as off, and one
// that is neither boolean nor number fails the variable's own check and reads as off.
bool IsOn(const wchar_t* name);
// A volume level in percent at the current line; a missing level, or one that is no number, reads as 0.
float Level(const wchar_t* name);
// Sound may be heard in the engine's present mode (play mode).
bool ModeIsAudible();
// Text is being skipped while the current parser is in none of its reading states (reading on, finished, script
// finished): sounds of passing lines are not heard then.
bool SkippingTextOutsideReadingStates();

}  // namespace qor::SystemVolume
