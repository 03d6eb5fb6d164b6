// NMusic: the game's background music ("vn_sysBGM", one object of type sysBackgroundMusic). It plays one file
// of the project through its own sound player, follows the system volume settings every frame, can loop a
// region of the file, pauses and resumes with its play state and removes itself when a single play has ended.
// Made by the music command; faded by volume tweens on its CVolume.
#pragma once

#include <memory>

#include "80.Obj/00/StateObj.h"
#include "81.Components/Playable/PlayState.h"
#include "90.Utility/Math/Vector.h"

namespace qor {

class AudioData;
class SoundPlayer;

struct sMusic : NState_Abstract {
  sMusic();
  // The file's project path, empty while nothing is loaded.
  tstring GetPlayFilename() const;

  // Shared by every per-line copy of the state, as the player is.
  std::shared_ptr<AudioData> _audio_data;
  // Loop start and end in ms; (-1, -1) for none.
  CoreMath::Vector2<int> _loop_region{-1, -1};
};

class NMusic : public StateObj<sMusic> {
 public:
  // Made stopped, with nothing loaded.
  explicit NMusic(const tstring& name);
  // Pauses the player the object holds.
  ~NMusic() override;

  // A music playing the file at `volume` percent, its gain already set; null when the file cannot be loaded.
  // The caller registers it.
  static std::shared_ptr<NMusic> Create(const tstring& name, const tstring& path, bool repeat, float volume);

  // Loads the file and starts it silently (the next update gives it its gain). An object plays one file for its
  // whole life: a second load fails.
  bool loadBgmStreamFromFile(const tstring& path, bool repeat);
  // The player; null (a failed check) while nothing is loaded.
  SoundPlayer* GetMusic();
  // Records the loop region at the current line and, unless it is (-1, -1), moves the player's loop points
  // (which restarts a playing music from its start).
  void SetLoopRegion(int32_t start_ms, int32_t end_ms);
  // The play state follows the player, and a changed play state pauses, stops or resumes the player.
  bool InitPlayable();

  // Gain = master x music x own volume while playing; removes itself when a single play has ended.
  void Update() override;
  void Render() override {}
  void OnEnable() override;
  void OnDisable() override;

  // The common object part, then "properties": the file, the repeat flag and the loop region.
  void SaveToData(pugi::xml_node obj_node) override;
  // Rebuilds a saved music: a music saved while playing starts again from its beginning, any other comes back
  // stopped. Null when the node is empty or the file cannot be loaded.
  static std::shared_ptr<NMusic> CreateFromData(pugi::xml_node obj_node);

 private:
  SoundPlayer* FindPlayer();
  void SetPlayState(PlayState state);
};

}  // namespace qor
