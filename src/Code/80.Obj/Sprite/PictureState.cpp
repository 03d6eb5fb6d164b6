// The components every picture-showing state starts with.
#include "80.Obj/Sprite/PictureState.h"

#include "80.Obj/00/StateObj.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"

namespace qor {

// Appends the shared picture components to the state it is given; sSoundSprite's constructor runs
// it first and then adds its own, so a component inserted here shifts the position of every
// component a caller adds afterwards.
void AddPictureComponents(NState_Abstract& state) {
  state.AddComponent<CRenderable>();
  state.AddComponent<CSpriteAnimationCtrl>();
  state.AddComponent<CTransform>();
  state.AddComponent<CColour>();
  state.AddComponent<CPlayable>(PlayState::playing);
  state.AddComponent<CTweenCtrl>();
}

}  // namespace qor
