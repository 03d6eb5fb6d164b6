// NSyncSound: a looping sound (type sound_sync) that plays in step with another audio object, its target (the
// background music, a sound effect, a voice or a background voice): it mirrors the target's play state, starts
// at the target's position and is as loud as the target times its own volume; it ends when the target ends.
// Made by the syncSound command; restored by the object loader, which finds the target again by name.
#pragma once

#include <memory>

#include "80.Obj/Media/Sounds/NSounds.h"

namespace qor {

// The same components as every sound object's state, nothing of its own.
struct sSyncSound : sSound {};

class NSyncSound : public StateObj<sSyncSound> {
 public:
  // Stopped, without a player; it follows the sound named `target_name`, found at the first update when no
  // sound is held yet.
  NSyncSound(const tstring& name, const tstring& target_name);

  // A synchronised sound playing the project path (no folder is put in front) and following the object named
  // `target_name`. Null, after the error "could not find proper target: {}", when no music or sound object holds
  // that name, and null when the file cannot be loaded. The caller registers it.
  static std::shared_ptr<NSyncSound> Create(const tstring& name, const tstring& path, const tstring& target_name,
                                            float volume);

  // Links the play state to the player (stopped without one) and sets it to stopped.
  void SetupPlayable();
  // Loads the file and starts it looping, silently. Only a stopped object loads.
  bool loadSoundFromFile(const tstring& path, bool repeat);

  // Mirrors the target's play state, position (once per playing run) and gain; ends when the target ends.
  void Update() override;
  void Render() override {}
  void OnEnable() override;
  void OnDisable() override;

  // The common object part, then "properties" with the file, the repeat flag and the target's name.
  void SaveToData(pugi::xml_node obj_node) override;
  // A saved synchronised sound: its file starts again from the beginning when it was saved playing; its target
  // is looked up by name at its first update, and without one it ends there.
  static std::shared_ptr<NSyncSound> CreateFromData(pugi::xml_node obj_node);

  // The player, or null while nothing is loaded.
  SoundPlayer* GetPlayer();
  const tstring& GetTargetName() const { return _target_name; }
  const std::shared_ptr<NObj>& GetTarget() const { return _target; }

 private:
  // Finds the target by name when it is not held yet (after a load); false (a failed check) when it cannot be
  // found.
  bool FindTarget();
  void SetPlayState(PlayState state);

  tstring _target_name;
  // Held for as long as this object lives.
  std::shared_ptr<NObj> _target;
  // The position was copied from the target during the target's current playing run.
  bool _offset_synced = false;
};

}  // namespace qor
