// FixedStepWork: whether any component may have work in the fixed-step pass. Tween lists count while they hold
// a tween; any other component with a fixed-step hook of its own marks itself when placed and is never
// forgotten. The object manager skips the fixed-step walk over the scene while nothing has work there. Any
// thread.
#pragma once

namespace qor::FixedStepWork {

// A tween list started (+1) or stopped (-1) holding tweens.
void AddTweenList(int delta);
// A component whose class steps itself in the fixed-step pass (other than a tween list) was placed.
void NoteComponentHook();
// How many tween lists hold tweens now.
long TweenListsHolding();
// True while a tween list holds tweens or since such a component was placed.
bool MayExist();

}  // namespace qor::FixedStepWork
