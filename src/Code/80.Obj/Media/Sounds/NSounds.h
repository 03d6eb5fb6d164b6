// The named sound objects: sound effects (NSound, type sound_effect), voices (NVoice, sound_voice) and background
// voices (NBGVoice, sound_bgvoice). Each plays one file through a sound player of its own, removes itself when a
// single play has served its purpose, and sets its gain every frame from its own volume, the system volume
// settings and, for voices, script variables; a background voice also falls silent under playing voices.
// Made by the sound and voice commands, steered by the volume, pause and play commands.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "80.Obj/00/StateObj.h"
#include "81.Components/Playable/PlayState.h"

enum class StreamLifetime : int32_t;

namespace qor {

class SoundPlayer;

// Writes the player's file and looping into a sound object's "properties"; false (a failed check) without a
// player. Shared by every object that saves a sound player of its own.
bool SaveSoundPlayerProperties(pugi::xml_node properties, SoundPlayer* player);

// The state of every sound object: a tween controller, its own volume (0 at construction), its play state
// and the holder of its player.
struct sSound : NState_Abstract {
  sSound();
};

class NSound : public StateObj<sSound> {
 public:
  // Stopped and without a player.
  NSound(const tstring& name, NType ntype);

  // A sound effect playing the script path (under "SFX/") at `volume` percent; null when the file cannot be
  // loaded. The caller registers it.
  static std::shared_ptr<NSound> Create(const tstring& name, const tstring& path, bool repeat, float volume);

  // Links the play state to the player (stopped without one) and sets it to stopped.
  void SetupPlayable();
  // Loads the file (a project path) and starts it silently; the next update gives it its gain. A file named
  // "none" loads nothing and succeeds: the object stays silent, without a player. Only a stopped object loads.
  bool loadSoundFromFile(const tstring& path, bool repeat, StreamLifetime lifetime);

  // Destroys a single play that ended (unless a tween runs), any single play outside play mode and one skipped
  // over; a sound effect then takes its gain.
  void Update() override;
  void Render() override {}
  void OnEnable() override;
  void OnDisable() override;

  // Gain from a volume in percent and the system's sound-effect (or voice) and master levels.
  void SetSfxVolume(float volume);
  void SetVoiceVolume(float volume);
  // The loudness (0 to 255) `relative_ms` after the play position; 0 without a player.
  int32_t GetCurAmplitude(int32_t relative_ms);
  // The player, or null while nothing is loaded.
  SoundPlayer* GetPlayer();

  // The common object part, then "properties" with the file and the repeat flag.
  void SaveToData(pugi::xml_node obj_node) override;
  // Only a looping sound effect is restored; a sound that was playing starts again from its beginning.
  static std::shared_ptr<NSound> CreateFromData(pugi::xml_node obj_node);

 protected:
  // The steps every sound object shares; false when the update goes no further (no player, or destroyed).
  bool UpdateSound();
  // Sets the play state at the current line.
  void SetPlayState(PlayState state);
  // Restores what every sound class saves into a freshly made object and loads its file: the saved play state,
  // or nothing when the object or its file cannot be restored.
  std::optional<PlayState> InitSoundFromData(pugi::xml_node obj_node, StreamLifetime lifetime);
  // The last loading step: links the player and restarts a sound that was saved playing.
  void RestartFromData(PlayState saved_state);

 private:
  void SetVolumeFromLevel(const wchar_t* level, float volume);
};

class NVoice : public NSound {
 public:
  explicit NVoice(const tstring& name);

  // A voice playing the script path (under "Voices/") once; its volume is set by the caller. Null when the file
  // cannot be loaded.
  static std::shared_ptr<NVoice> Create(const tstring& name, const tstring& path);

  // The shared steps, then the gain from the on/off and volume variables and the voice settings. A voice
  // without a player (the file "none") ends at its first update.
  void Update() override;

  static std::shared_ptr<NVoice> CreateFromData(pugi::xml_node obj_node);

  tstring GetVolumeVar() const { return _volume_var; }
  tstring GetVolumeOnVar() const { return _volume_on_var; }
  void SetVolumeVar(const tstring& name) { _volume_var = name; }
  void SetVolumeOnVar(const tstring& name) { _volume_on_var = name; }

 private:
  // A variable holding the voice's extra volume in percent; empty for none.
  tstring _volume_var;
  // A variable that must be true for the voice to be heard; empty for none.
  tstring _volume_on_var;
};

class NBGVoice : public NSound {
 public:
  explicit NBGVoice(const tstring& name);

  // A background voice looping the script path (under "Voices/"); its volume is set by the caller. Null when
  // the file cannot be loaded.
  static std::shared_ptr<NBGVoice> Create(const tstring& name, const tstring& path);

  // The shared steps, then silent under a playing voice that the taboo prefix names, else the voice gain.
  void Update() override;

  void SaveToData(pugi::xml_node obj_node) override;
  static std::shared_ptr<NBGVoice> CreateFromData(pugi::xml_node obj_node);

  tstring GetVolumeVar() const { return _volume_var; }
  tstring GetTabooVoicePrefix() const { return _taboo_voice_prefix; }
  void SetVolumeVar(const tstring& name) { _volume_var = name; }
  void SetTabooVoicePrefix(const tstring& prefix) { _taboo_voice_prefix = prefix; }

 private:
  // A variable holding the extra volume in percent; empty for none.
  tstring _volume_var;
  // Playing voices whose names begin with it silence this one; empty: every playing voice does.
  tstring _taboo_voice_prefix;
};

}  // namespace qor
