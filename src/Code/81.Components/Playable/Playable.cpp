// CPlayable's inherited play state, its changes and its save node "CPlayable".
#include "81.Components/Playable/Playable.h"

#include <pugixml.hpp>

#include "80.Obj/00/StateObj.h"
#include "81.Components/ComponentTree.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

// The call repeats on the parent's component, so the topmost CPlayable of an unbroken chain
// answers and the _state of those below it is not read.
PlayState CPlayable::GetPlayState() const {
  if (const CPlayable* parent = ParentComponent<CPlayable>(*this)) return parent->GetPlayState();
  return _state;
}

void CPlayable::SetPlayState(PlayState state) {
  // The getter's answer replaces _state first, so the test below compares with the real player,
  // not the last stored value. Only playing on playing ends early; a repeated stopped still
  // reaches the listener.
  if (play_state_getter) _state = play_state_getter();
  if (state == PlayState::playing && _state == PlayState::playing) return;
  _state = state;
  if (on_play_state_change) on_play_state_change(state);
}

void CPlayable::Update() {
  if (!play_state_getter) return;
  const PlayState real = play_state_getter();
  if (GetPlayState() != real) SetPlayState(real);
}

void CPlayable::SaveToData(pugi::xml_node components) const {
  // The getter and the listener are not written; a loaded component has neither until they are set
  // again.
  components.append_child("CPlayable").append_attribute("_state").set_value(static_cast<int>(_state));
}

std::unique_ptr<CPlayable> CPlayable::CreateFromData(pugi::xml_node component_node) {
  if (!IsComponentNode(component_node, "CPlayable", __FILE__, __LINE__)) return nullptr;
  auto playable = std::make_unique<CPlayable>(PlayState::not_started);
  playable->_state = static_cast<PlayState>(NHelperXML::SavedInt(component_node.attribute("_state"), 0));
  return playable;
}

}  // namespace qor
