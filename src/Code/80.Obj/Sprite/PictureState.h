// AddPictureComponents: the first components of every state that shows a picture (sprites, sound sprites, CGs,
// masks, buttons), in one place so that they keep one pass and save order.
#pragma once

namespace qor {

class NState_Abstract;

// What draws the picture, its animation, its place, its colour, its play state (playing) and its tweens, in that
// order; each state adds its own after them.
void AddPictureComponents(NState_Abstract& state);

}  // namespace qor
