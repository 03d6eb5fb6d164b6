// FixedStepWork: whether any component may have work in the fixed-step pass. Tween lists count while they hold
// a tween that steps in that pass; any other component with a fixed-step hook of its own marks itself when placed
// and is never forgotten. The object manager skips the fixed-step walk over the scene while nothing has work
// there. Any thread.
#pragma once

#include <cstdint>

namespace qor::FixedStepWork {

// A tween list started (+1) or stopped (-1) holding tweens.
void AddTweenList(int delta);
// A tween list started (+1) or stopped (-1) holding a tween that steps in the fixed-step pass.
void AddFixedStepTweenList(int delta);
// A component whose class steps itself in the fixed-step pass (other than a tween list) was placed.
void NoteComponentHook();
// How many tween lists hold tweens now, and how many of them hold a fixed-step tween.
long TweenListsHolding();
long FixedStepTweenListsHolding();
// True while a tween list holds a fixed-step tween or since such a component was placed.
bool MayExist();
// For the checks: sets whether such a component was placed, giving back what it was, so that a check can start as
// a process that never placed one (the objects of earlier checks are gone) and put it back after.
bool ExchangeComponentHookSeenForCheck(bool seen);
// Counts the tweens stepped by the fixed-step pass, so that a check can tell whether a walk stepped any.
void NoteFixedStepTweenStepped();
uint64_t FixedStepTweensStepped();

}  // namespace qor::FixedStepWork
