// NEmpty's starting components and its factory.
#include "80.Obj/Empty/Empty.h"

#include "81.Components/Colour/Colour.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"

namespace qor {

// Gives a grouping object its components, already in the playing state, and builds one by name,
// reading its state once before handing it out; nothing is loaded, so no null result is produced
// here.
sEmpty::sEmpty() {
  AddComponent<CPlayable>(PlayState::playing);
  AddComponent<CTweenCtrl>();
  AddComponent<CRenderable>();
  AddComponent<CColour>();
  AddComponent<CTransform>();
}

std::shared_ptr<NEmpty> NEmpty::Create(const tstring& name) {
  auto empty = std::make_shared<NEmpty>(name);
  empty->GetState();  // drops later entries
  return empty;
}

}  // namespace qor
