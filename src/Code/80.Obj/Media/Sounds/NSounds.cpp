// The sound objects' loading, play-state link, life rules and gain.
#include "80.Obj/Media/Sounds/NSounds.h"

#include "00.Core/CoreHelper.h"
#include "80.Obj/Media/PlayableBinding.h"
#include "80.Obj/Media/SystemVolume.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/SoundPlayer/SoundPlayer.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "81.Components/Volume/Volume.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ResourceMgrs/AudioMgr/AudioMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/Sound.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace qor {

namespace {

// The file's base name: after the last "/", up to the last "." after it.
tstring BaseName(const tstring& path) {
  // The slash is cut first so that a dot in a folder name is not taken for the extension:
  // "SFX/v1.2/rain" gives "rain" and "SFX/rain.v2.ogg" gives "rain.v2". Without a dot, rfind gives
  // npos and substr keeps the whole name.
  const size_t slash = path.rfind(L'/');
  const tstring name = slash == tstring::npos ? path : path.substr(slash + 1);
  return name.substr(0, name.rfind(L'.'));
}

// A script variable's value; null when the variable manager is not there.
std::shared_ptr<Calc::Token> VariableValue(const tstring& name) {
  if (!CVarParserMgr::Exists()) return nullptr;
  return CVarParserMgr::GetInstance().getVariableValue(name, false);
}

// Silent outside play mode and with the master or the given switch off.
bool Muted(const wchar_t* volume_switch) {
  return !SystemVolume::ModeIsAudible() || !SystemVolume::IsOn(L"vn_sysMasterVolumeOn") ||
         !SystemVolume::IsOn(volume_switch);
}

// The new sound with the script path, placed under `folder`, loaded into it; null when it cannot be loaded.
template <class Sound>
std::shared_ptr<Sound> Loaded(std::shared_ptr<Sound> sound, const wchar_t* folder, const tstring& path, bool repeat,
                              StreamLifetime lifetime) {
  const tstring project_path = NHelper::GetFilepathFromValue(folder, NHelper::RemoveQuotes(path));
  // The callers pass a newly made object that nothing else owns, so returning null here also frees
  // it.
  if (!sound->loadSoundFromFile(project_path, repeat, lifetime)) return nullptr;
  return sound;
}

PlayState PlayStateOf(NObj& obj) {
  const CPlayable* playable = obj.GetAbstractState().FindComponent<CPlayable>();
  // An object without a playable gives unknown, which the background voice's search for playing
  // voices passes over.
  return playable != nullptr ? playable->GetPlayState() : PlayState::unknown;
}

}  // namespace

// The volume starts at 0, so a sound whose volume nobody sets stays silent. The play state given
// here is replaced by stopped when NSound's constructor links the playable.
sSound::sSound() {
  AddComponent<CTweenCtrl>();
  AddComponent<CVolume>(0.0f);
  AddComponent<CPlayable>(PlayState::not_started);
  AddComponent<CSoundPlayer>();
}

// ---- NSound ----

NSound::NSound(const tstring& name, NType ntype) : StateObj<sSound>(ntype, name) { SetupPlayable(); }

std::shared_ptr<NSound> NSound::Create(const tstring& name, const tstring& path, bool repeat, float volume) {
  std::shared_ptr<NSound> sound =
      Loaded(std::make_shared<NSound>(name, NType::sound_effect), L"SFX/", path, repeat, StreamLifetime::temporary);
  if (!sound) return nullptr;
  // The volume goes in before DoUpdate because the component still holds 0 from construction and
  // the gain is worked out from it.
  sound->ChangeState(NStateGetMethod::PUSH).GetComponent<CVolume>().val = volume;
  sound->DoUpdate();
  return sound;
}

SoundPlayer* NSound::GetPlayer() {
  const CSoundPlayer* holder = GetState().FindComponent<CSoundPlayer>();
  return holder != nullptr ? holder->GetPlayer() : nullptr;
}

void NSound::SetPlayState(PlayState state) {
  // The playable was linked by SetupPlayable, so setting its state here also stops, pauses or
  // plays the player.
  ChangeState(NStateGetMethod::PUSH).GetComponent<CPlayable>().SetPlayState(state);
}

void NSound::SetupPlayable() {
  // The callback looks the player up when it is called, not now, so the link can be made in the
  // constructor before any file is loaded. Calling this again puts the playable back to stopped,
  // which RestartFromData relies on.
  BindPlayableToPlayer(
      ChangeStateInPlace().GetComponent<CPlayable>(), *this, [this] { return GetPlayer(); }, PlayState::stopped);
}

bool NSound::loadSoundFromFile(const tstring& raw_path, bool repeat, StreamLifetime lifetime) {
  // BaseName splits at "/" only, so the slashes are converted first; otherwise "SFX\none.ogg"
  // would not be recognised as "none".
  const tstring path = NHelper::ConvertToForwardSlashes(raw_path);
  sSound& state = ChangeState(NStateGetMethod::PUSH);
  // Tested before the "none" case, so even that file is refused while the object has not stopped.
  if (!StoppedForLoad(state)) return false;
  if (BaseName(path) == L"none") return true;
  return StartSilentFromFile(state, path, repeat, lifetime);
}

bool NSound::UpdateSound() {
  UpdateState();
  SoundPlayer* player = GetPlayer();
  if (player == nullptr) {
    TECORE_CHECK(player);
    return false;
  }
  const sSound& state = GetState();
  const PlayState play_state = state.GetComponent<CPlayable>().GetPlayState();
  const bool looping = player->getLooping();
  const bool single_play_outside_play_mode = !qor::LineTrackHelper::IsGameplayMode() && !looping;
  // A finished sound stays alive while its tween still runs and is destroyed in the first update
  // after both have ended.
  const bool ended = play_state == PlayState::finished && !state.GetComponent<CTweenCtrl>().IsTweening();
  // Skipping text ends single plays only; a looping sound lives on and, if it is a sound effect,
  // is merely silenced in Update.
  const bool skipped_over = SystemVolume::SkippingTextOutsideReadingStates() && !looping;
  if (single_play_outside_play_mode || ended || skipped_over) {
    Destroy();
    return false;
  }
  return true;
}

void NSound::Update() {
  // Voices and background voices run this method first and then set their own gain, so the type
  // test keeps the sound-effect gain away from them. Past this line the player is not null,
  // because UpdateSound returned true.
  if (!UpdateSound() || GetNType() != NType::sound_effect) return;
  if (SystemVolume::SkippingTextOutsideReadingStates() || Muted(L"vn_sysSfxVolumeOn")) {
    GetPlayer()->setVolume(0);
    return;
  }
  const sSound& state = GetState();
  if (state.GetComponent<CPlayable>().GetPlayState() == PlayState::playing)
    SetSfxVolume(state.GetComponent<CVolume>().val);
}

void NSound::OnEnable() { SetPlayState(PlayState::playing); }

void NSound::OnDisable() { SetPlayState(PlayState::paused); }

void NSound::SetVolumeFromLevel(const wchar_t* level, float volume) {
  SoundPlayer* player = GetPlayer();
  if (player == nullptr) {
    TECORE_CHECK(player);
    return;
  }
  // Both levels and the volume are percentages: a level of 80, a master level of 50 and a volume
  // of 50 give 80 * 50 / 100 = 40, then 40 * 50 / 100 = 20.
  player->setVolume(SystemVolume::Level(level) * SystemVolume::Level(L"vn_sysMasterVolume") / 100.0f * volume / 100.0f);
}

void NSound::SetSfxVolume(float volume) { SetVolumeFromLevel(L"vn_sysSfxVolume", volume); }

void NSound::SetVoiceVolume(float volume) { SetVolumeFromLevel(L"vn_sysVoiceVolume", volume); }

int32_t NSound::GetCurAmplitude(int32_t relative_ms) {
  SoundPlayer* player = GetPlayer();
  if (player == nullptr) {
    TECORE_CHECK(player);
    return 0;
  }
  return player->getAmplitude(relative_ms);
}

// ---- NVoice ----

NVoice::NVoice(const tstring& name) : NSound(name, NType::sound_voice) {}

std::shared_ptr<NVoice> NVoice::Create(const tstring& name, const tstring& path) {
  return Loaded(std::make_shared<NVoice>(name), L"Voices/", path, false, StreamLifetime::dont_cache);
}

void NVoice::Update() {
  // A voice made from the file "none" has nothing to play: it ends at once, so nothing waits for it.
  if (GetPlayer() == nullptr) {
    // Handled before NSound::Update, whose shared steps would report a failed check for the
    // missing player. Those steps are not reached, so the state is updated here.
    UpdateState();
    Destroy();
    return;
  }
  // For a voice this runs only the shared steps; the gain is set below.
  NSound::Update();
  if (!_volume_on_var.empty()) {
    const std::shared_ptr<Calc::Token> on = VariableValue(_volume_on_var);
    // A missing variable, or no variable manager, is reported and leaves the player's gain as it
    // was; a newly loaded voice therefore stays silent.
    if (!on) {
      TECORE_REPORT_FAILED("var_on_val");
      return;
    }
    // Only the true token lets the voice be heard: a number, even 1, silences it.
    if (on->type != Calc::TokenType::BTRUE) {
      SetVoiceVolume(0);
      return;
    }
  }
  if (SystemVolume::SkippingTextOutsideReadingStates() || Muted(L"vn_sysVoiceVolumeOn")) {
    SetVoiceVolume(0);
    return;
  }
  const sSound& state = GetState();
  if (state.GetComponent<CPlayable>().GetPlayState() != PlayState::playing) return;
  float extra = 1.0f;
  if (!_volume_var.empty()) {
    const std::shared_ptr<Calc::Token> value = VariableValue(_volume_var);
    if (!value) {
      TECORE_REPORT_FAILED("var_val");
      return;
    }
    // A value of 50 gives 0.5, so a voice whose own volume is 80 is passed on at 40. A value that
    // is not a number leaves the factor at 1.
    if (value->IsNumber()) extra = static_cast<float>(value->GetNumber()) / 100.0f;
  }
  SetVoiceVolume(extra * state.GetComponent<CVolume>().val);
}

// ---- NBGVoice ----

NBGVoice::NBGVoice(const tstring& name) : NSound(name, NType::sound_bgvoice) {}

std::shared_ptr<NBGVoice> NBGVoice::Create(const tstring& name, const tstring& path) {
  return Loaded(std::make_shared<NBGVoice>(name), L"Voices/", path, true, StreamLifetime::temporary);
}

void NBGVoice::Update() {
  NSound::Update();
  SoundPlayer* player = GetPlayer();
  if (player == nullptr) {
    TECORE_CHECK(player);
    return;
  }
  // A background voice plays on at its volume while text is skipped.
  if (Muted(L"vn_sysBgmVolumeOn")) {
    player->setVolume(0);
    return;
  }
  const sSound& state = GetState();
  if (state.GetComponent<CPlayable>().GetPlayState() != PlayState::playing) return;
  // Checked anew in each update, so the gain comes back in the first update that finds no matching
  // voice playing. With the prefix "a_", a playing "a_01" silences this sound and "b_01" does not.
  for (const std::shared_ptr<NObj>& voice : CObjHelper::getObjsWithNType(NType::sound_voice)) {
    if (PlayStateOf(*voice) != PlayState::playing) continue;
    if (_taboo_voice_prefix.empty() || voice->GetName().starts_with(_taboo_voice_prefix)) {
      player->setVolume(0);
      return;
    }
  }
  float extra = 1.0f;
  if (!_volume_var.empty()) {
    const std::shared_ptr<Calc::Token> value = VariableValue(_volume_var);
    // As for voices, a missing variable is reported and the gain stays at its last value.
    if (!value) {
      TECORE_REPORT_FAILED("var_val");
      return;
    }
    if (value->IsNumber()) extra = static_cast<float>(value->GetNumber()) / 100.0f;
  }
  SetVoiceVolume(extra * state.GetComponent<CVolume>().val);
}

}  // namespace qor
