// CPlayable: an object's play state (sounds, music, movies, the camera), taken over from a playing or paused
// parent, with a getter for the real player behind the object and a listener for changes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "81.Components/Component.h"
#include "81.Components/Playable/PlayState.h"

namespace qor {

class CPlayable final : public CComponent {
 public:
  uint8_t UsedPasses() const override { return PassesOverriddenBy<CPlayable>(); }
  explicit CPlayable(PlayState state = PlayState::not_started) : _state(state) {}

  std::unique_ptr<CComponent> Clone() const override { return std::make_unique<CPlayable>(*this); }
  void SaveToData(pugi::xml_node components) const override;
  static std::unique_ptr<CPlayable> CreateFromData(pugi::xml_node component_node);
  // Follows the real player when a getter is set.
  void Update() override;

  void SetPlayStateGetter(std::function<PlayState()> getter) { play_state_getter = std::move(getter); }
  // The state follows a real player (a sound, a movie), which moves on by itself.
  bool FollowsAPlayer() const { return static_cast<bool>(play_state_getter); }
  void SetOnPlayStateChange(std::function<void(PlayState)> listener) { on_play_state_change = std::move(listener); }
  // The parent's play state when the running owner has a parent holding one; otherwise its own.
  PlayState GetPlayState() const;
  // Stores the state (after taking the getter's answer) and tells the listener, unless playing stays playing.
  void SetPlayState(PlayState state);

  bool operator==(const CPlayable& other) const { return _state == other._state; }

 private:
  PlayState _state;
  std::function<void(PlayState)> on_play_state_change;
  std::function<PlayState()> play_state_getter;
};

}  // namespace qor
