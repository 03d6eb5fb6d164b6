// NMusic's loading, play-state hooks, per-frame gain, loop region and self-removal.
#include "80.Obj/Media/Music/NMusic.h"

#include "80.Obj/Media/PlayableBinding.h"
#include "80.Obj/Media/SystemVolume.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/SoundPlayer/SoundPlayer.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "81.Components/Volume/Volume.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/AudioMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/Sound.h"

namespace qor {

// Plays one audio file through a sound player held in the state, and keeps that player in step
// with the play state, the system volumes and the script line. The constructor binds the play
// state before anything is loaded, so the player is looked up at each use. Loading starts the
// player at gain 0, and Update then raises the gain, so a load must be followed by an update to be
// heard.
sMusic::sMusic() {
  AddComponent<CTweenCtrl>();
  AddComponent<CVolume>(0.0f);
  AddComponent<CPlayable>(PlayState::not_started);
  AddComponent<CSoundPlayer>();
}

tstring sMusic::GetPlayFilename() const { return _audio_data ? _audio_data->getFilepath() : tstring{}; }

NMusic::NMusic(const tstring& name) : StateObj<sMusic>(NType::sysBackgroundMusic, name) { InitPlayable(); }

NMusic::~NMusic() {
  if (FindPlayer() != nullptr) ChangeStateInPlace().GetComponent<CPlayable>().SetPlayState(PlayState::paused);
}

std::shared_ptr<NMusic> NMusic::Create(const tstring& name, const tstring& path, bool repeat, float volume) {
  auto music = std::make_shared<NMusic>(name);
  if (!music->loadBgmStreamFromFile(path, repeat)) return nullptr;
  // The volume has to be in the state before DoUpdate, which works out the first gain from it; the
  // component starts at 0.
  music->ChangeState(NStateGetMethod::PUSH).GetComponent<CVolume>().val = volume;
  music->DoUpdate();
  return music;
}

bool NMusic::loadBgmStreamFromFile(const tstring& path, bool repeat) {
  sMusic& state = ChangeState(NStateGetMethod::PUSH);
  CSoundPlayer& holder = state.GetComponent<CSoundPlayer>();
  // A player already in the holder makes the load fail before anything is replaced, so the music
  // that is playing goes on.
  if (const std::shared_ptr<SoundPlayer>& player = holder._player) {
    TECORE_CHECK(!player);
    return false;
  }
  if (!CAudioMgr::Exists()) return false;
  std::shared_ptr<AudioData> data = CAudioMgr::GetInstance().GetResource(path, StreamLifetime::temporary);
  if (!data) return false;
  // The state takes its copy of the pointer first, because the player's constructor is given the
  // moved one; GetPlayFilename depends on this copy.
  state._audio_data = data;
  holder._player = std::make_shared<SoundPlayer>(std::move(data));
  holder._player->setVolume(0);
  holder._player->play(repeat);
  state.GetComponent<CPlayable>().SetPlayState(PlayState::playing);
  return true;
}

// Gives null without a failed check both for a missing component and for an empty holder, so
// Update and the play-state hooks can ask before a load.
SoundPlayer* NMusic::FindPlayer() {
  const CSoundPlayer* holder = GetState().FindComponent<CSoundPlayer>();
  return holder != nullptr ? holder->GetPlayer() : nullptr;
}

SoundPlayer* NMusic::GetMusic() {
  SoundPlayer* player = FindPlayer();
  TECORE_CHECK(player);
  return player;
}

void NMusic::SetPlayState(PlayState state) {
  ChangeState(NStateGetMethod::PUSH).GetComponent<CPlayable>().SetPlayState(state);
}

bool NMusic::InitPlayable() {
  BindPlayableToPlayer(
      ChangeStateInPlace().GetComponent<CPlayable>(), *this, [this] { return FindPlayer(); }, PlayState::not_started);
  return true;
}

void NMusic::Update() {
  // The player is shared by the per-line state copies, so after a step back it still has the loop
  // points of the line that was left; the restored state's region is applied again.
  if (UpdateState()) SetLoopRegion(GetState()._loop_region.x, GetState()._loop_region.y);
  const sMusic& state = GetState();
  SoundPlayer* player = FindPlayer();
  // A music that never loaded has no player to steer.
  if (player == nullptr) return;
  if (state.GetComponent<CPlayable>().GetPlayState() == PlayState::playing) {
    const bool audible = SystemVolume::ModeIsAudible() && SystemVolume::IsOn(L"vn_sysMasterVolumeOn") &&
                         SystemVolume::IsOn(L"vn_sysBgmVolumeOn");
    // Percentages are multiplied and divided back: master 80, music 50 and own volume 50 give 80 x
    // 50 / 100 x 50 / 100 = 20. A music that is not playing keeps its last gain.
    player->setVolume(audible ? SystemVolume::Level(L"vn_sysMasterVolume") * SystemVolume::Level(L"vn_sysBgmVolume") /
                                    100.0f * state.GetComponent<CVolume>().val / 100.0f
                              : 0.0f);
  }
  // A tween still running on the music puts off the removal to a later update.
  if (player->getPlayState() == PlayState::finished && !state.GetComponent<CTweenCtrl>().IsTweening()) Destroy();
}

void NMusic::SetLoopRegion(int32_t start_ms, int32_t end_ms) {
  ChangeState(NStateGetMethod::PUSH)._loop_region = {start_ms, end_ms};
  // Returning here also keeps a music without a player away from the failed check in GetMusic.
  // Only the full pair means none: (-1, 5000) still goes to the player.
  if (start_ms == -1 && end_ms == -1) return;
  if (SoundPlayer* player = GetMusic()) player->setLoopPoints(start_ms, end_ms);
}

void NMusic::OnEnable() { SetPlayState(PlayState::playing); }

void NMusic::OnDisable() { SetPlayState(PlayState::paused); }

}  // namespace qor
