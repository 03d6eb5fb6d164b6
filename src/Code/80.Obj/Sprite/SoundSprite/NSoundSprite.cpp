// NSoundSprite's state components, factory, image choice, judging and draw.
#include "80.Obj/Sprite/SoundSprite/NSoundSprite.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <iterator>
#include <limits>

#include "80.Obj/Media/SoundTarget.h"
#include "80.Obj/Sprite/PictureState.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBuffer.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Mask/Mask.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Shader/ShaderCtrl.h"
#include "81.Components/SoundPlayer/SoundPlayer.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/ResourceMgrs/AudioMgr/Sound.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

namespace {

// Drives an image from the amplitude of another object's sound. Create checks the name and the
// image list, shows a default image, takes the bounds from it and runs the first Update. From then
// on Update adds up frame times; once the interval is reached it makes sure a running object is
// held, measures its player and picks an image by threshold. Cuts and cross-fades both go to the
// state's CSpriteAnimationCtrl, so the default image must load before its size can be read.
void LogNotAudio(const tstring& name) { LogOrConsole(kLogError, fmt::format(L"{} is not an audio object", name)); }

// How far after the play position to measure, kept inside the int range for any interval and offset.
int32_t MeasureAt(int32_t a, int32_t b) {
  // The sum is formed in 64 bits because a signed 32-bit overflow is undefined: 2000000000 +
  // 2000000000 becomes 4000000000 here and is clamped to 2147483647.
  const int64_t sum = int64_t{a} + int64_t{b};
  return static_cast<int32_t>(
      std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

sSoundSprite::sSoundSprite() {
  AddPictureComponents(*this);
  AddComponent<CMask>();
  AddComponent<CShaderCtrl>();
}

NSoundSprite::NSoundSprite(const tstring& name) : StateObj<sSoundSprite>(NType::sound_cg, name) {}

NSoundSprite::~NSoundSprite() = default;

std::shared_ptr<NSoundSprite> NSoundSprite::Create(const tstring& name, const tstring& sound_obj_name,
                                                   int32_t judge_next_frame_time, int32_t judge_relative_offset_ms,
                                                   const std::vector<info>& infos, int32_t transition_type) {
  if (infos.empty()) return nullptr;
  // A valid search may still have found no object, so a sound that does not exist yet is accepted
  // here and looked up again by FindFollowed at the judgements.
  if (sound_obj_name.empty() || !SearchSoundTarget(sound_obj_name).is_valid_search) {
    LogNotAudio(sound_obj_name);
    return nullptr;
  }
  auto sprite = std::make_shared<NSoundSprite>(name);
  sprite->_states.DiscardFutureEntries();
  sprite->_sound_obj_name = sound_obj_name;
  sprite->_judge_next_frame_time = judge_next_frame_time;
  // The timer starts full, so the Update at the end of this method judges at once: with an
  // interval of 100 the test there is 100 > 100, which is false, and no waiting takes place.
  sprite->_time_passed_since_texture_change = static_cast<float>(judge_next_frame_time);
  sprite->_judge_relative_offset_ms = judge_relative_offset_ms;
  sprite->_transition_type = transition_type;
  if (infos.size() < 2) {
    TECORE_REPORT_FAILED("infos.size() >= 2");
    return nullptr;
  }
  // The map sorts the thresholds, which the bound searches below rely on. When two entries have
  // the same min_amplitude, the later filepath replaces the earlier one.
  for (const info& entry : infos) sprite->_image_thresholds[entry.min_amplitude] = entry.filepath;
  if (!sprite->LoadDefaultTexture()) return nullptr;
  const CoreMath::Vector2<int> size =
      sprite->GetState().GetComponent<CSpriteAnimationCtrl>().GetCurrentTextureInfo().render_size;
  sprite->ChangeStateInPlace().GetComponent<CTransform>().SetBoundsCentred(
      {static_cast<float>(size.x), static_cast<float>(size.y)});
  sprite->Update();
  return sprite;
}

// Avoids loading the same image again, which matters because Update comes here every frame while
// nothing is followed. A cross-fade in progress or a missing texture forces the load even when the
// name matches.
bool NSoundSprite::ShowImage(const tstring& image) {
  CSpriteAnimationCtrl& animation = ChangeStateInPlace().GetComponent<CSpriteAnimationCtrl>();
  if (!animation.IsImageTransition() && animation.GetData().anim_name == image &&
      animation.GetCurrentTextureInfo_Optional())
    return true;
  return animation.loadTextureFromFile(image);
}

bool NSoundSprite::LoadDefaultTexture() {
  // Negative thresholds are passed over: with -10, 5 and 20 the search stops at 5.
  const auto iter = _image_thresholds.lower_bound(0);
  if (iter == _image_thresholds.end()) {
    TECORE_REPORT_FAILED("iter != _image_thresholds.end()");
    return false;
  }
  return ShowImage(iter->second);
}

const tstring& NSoundSprite::ImageForAmplitude(int32_t amplitude) const {
  static const tstring kNone;
  if (_image_thresholds.empty()) return kNone;
  // upper_bound gives the first threshold above the amplitude, so the entry before it is the
  // match. With 0, 100 and 500, an amplitude of 250 finds 500 and steps back to 100; 500 finds the
  // end and steps back to 500; -5 finds the first entry, which has none before it and is used
  // itself.
  auto iter = _image_thresholds.upper_bound(amplitude);
  if (iter == _image_thresholds.begin()) return iter->second;
  return std::prev(iter)->second;
}

bool NSoundSprite::FindFollowed() {
  // The held pointer saves the name search for as long as the object runs. An object that has
  // stopped stays held until the next judgement reaches this line.
  if (_followed && _followed->GetRunState() == NRunState::running) return true;
  _followed.reset();
  if (_sound_obj_name.empty()) {
    LogNotAudio(_sound_obj_name);
    return false;
  }
  const ObjSearchResult search = SearchSoundTarget(_sound_obj_name);
  if (!search.is_valid_search) {
    LogNotAudio(_sound_obj_name);
    return false;
  }
  // Nothing of that name yet, or only one that is being destroyed: wait for the next judgement.
  if (!search.foundEntity || search.foundEntity->GetRunState() != NRunState::running) return false;
  const CSoundPlayer* holder = search.foundEntity->GetAbstractState().FindComponent<CSoundPlayer>();
  if (holder == nullptr) {
    TECORE_REPORT_FAILED("search.foundEntity->GetAbstractState().HasComponent<CSoundPlayer>()");
    return false;
  }
  if (holder->GetPlayer() == nullptr) {
    TECORE_REPORT_FAILED("search.foundEntity->GetAbstractState().GetComponent<CSoundPlayer>().GetPlayer()");
    return false;
  }
  _followed = search.foundEntity;
  return true;
}

void NSoundSprite::Update() {
  UpdateState();
  // Runs before the interval test, so once FindFollowed has dropped its object the default image
  // returns at the next frame, not at the next judgement.
  if (!_followed && !LoadDefaultTexture()) {
    TECORE_REPORT_FAILED("LoadDefaultTexture()");
    return;
  }
  // Time is added only in updates that do not judge. With an interval of 100 and frames of 16 ms,
  // seven updates bring the timer to 112, the eighth judges, and the surplus 12 is dropped. An
  // interval of 0 or less judges at every update.
  if (static_cast<float>(_judge_next_frame_time) > _time_passed_since_texture_change) {
    _time_passed_since_texture_change += static_cast<float>(CTimeMgr::GetInstance().GetDeltaUpdateMs());
    return;
  }
  // Reset before the lookup, so a failed search also waits a full interval before it is repeated.
  _time_passed_since_texture_change = 0;
  if (!FindFollowed()) return;
  SoundPlayer* player = CurrentPlayerOf(*_followed);
  if (player == nullptr) return;
  CSpriteAnimationCtrl& animation = ChangeStateInPlace().GetComponent<CSpriteAnimationCtrl>();
  // A cross-fade is complete one interval from now, so the sound is measured that much further on:
  // offset 50 and interval 100 measure at 150. Every other transition type cuts at once and
  // measures at the offset alone, here 50.
  if (_transition_type == 1) {
    const tstring& image =
        ImageForAmplitude(player->getAmplitude(MeasureAt(_judge_relative_offset_ms, _judge_next_frame_time)));
    // An interval below 0 (judged every frame) fades in no time rather than being refused at every frame.
    animation.StartImageTransition(image, L"", std::max(_judge_next_frame_time, 0), false);
  } else {
    ShowImage(ImageForAmplitude(player->getAmplitude(MeasureAt(_judge_relative_offset_ms, 0))));
  }
}

void NSoundSprite::Render() {
  if (!_sprite_buffer) _sprite_buffer = std::make_shared<CSpriteBuffer>();
  _sprite_buffer->Render(*this);
}

}  // namespace qor
