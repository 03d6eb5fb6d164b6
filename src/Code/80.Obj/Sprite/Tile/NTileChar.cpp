// NTileChar's factory and its per-frame choice of animation state, clock and sheet frame.
#include <fmt/xchar.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Sprite/Tile/NTileSprite.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBuffer.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/TileConfiguration/TileConfiguration.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"

namespace qor {

namespace {

// Plays a character's idle and walk cycles from the rows of one sprite sheet. Create loads the
// sheet, fills the table of animation states from kSheetRows and runs the first Update. Update
// derives the wanted state name from the tile move tweens or else the facing, moves the clock on
// within one cycle and calls ShowFrame, which turns name and clock into a region of the sheet.
// Name and facing belong to the object's state, while clock, texture and table sit outside it in
// obj_data.
struct SheetRow {
  const wchar_t* state;
  int32_t row_index;
  float tiles_per_cycle;
};

// One row of the sheet per animation state, top row first; a cycle lasts that many tiles of walking.
constexpr std::array<SheetRow, 8> kSheetRows = {{
    {L"down.idle", 0, 3.0f},
    {L"up.idle", 1, 3.0f},
    {L"left.idle", 2, 3.0f},
    {L"right.idle", 3, 3.0f},
    {L"down.walk", 4, 2.0f},
    {L"up.walk", 5, 2.0f},
    {L"left.walk", 6, 2.0f},
    {L"right.walk", 7, 2.0f},
}};

// Real string objects rather than literals, because IdleStateFor returns references to them and
// Update keeps a pointer to one; a temporary string would be gone by the time it is read.
const tstring kLeftIdle = L"left.idle", kRightIdle = L"right.idle", kUpIdle = L"up.idle", kDownIdle = L"down.idle";
const tstring kLeftWalk = L"left.walk", kRightWalk = L"right.walk", kUpWalk = L"up.walk", kDownWalk = L"down.walk";

const tstring& IdleStateFor(int32_t direction) {
  switch (direction) {
    case kTileDirectionLeft:
      return kLeftIdle;
    case kTileDirectionRight:
      return kRightIdle;
    case kTileDirectionUp:
      return kUpIdle;
    default:
      return kDownIdle;
  }
}

// Reads only the start of the name, so the idle and walk states of one side give the same facing.
// A name with none of the three prefixes, an empty one included, faces down.
int32_t DirectionOfState(const tstring& state) {
  if (state.starts_with(L"left")) return kTileDirectionLeft;
  if (state.starts_with(L"right")) return kTileDirectionRight;
  if (state.starts_with(L"up")) return kTileDirectionUp;
  return kTileDirectionDown;
}

// The length of one frame of a cycle, none when the cycle cannot be divided into frames.
std::optional<float> FrameLength(float total_ms, int32_t total_frames) {
  // Written as a negated comparison so that a total that is not a number is refused too. A total
  // of 600 ms over 4 frames gives 150 ms.
  if (!(total_ms > 0) || total_frames <= 0) return std::nullopt;
  return total_ms / static_cast<float>(total_frames);
}

}  // namespace

NTileChar::NTileChar(const tstring& name) : StateObj<sTileChar>(NType::tilemap_char, name) {}

NTileChar::~NTileChar() = default;

std::shared_ptr<NTileChar> NTileChar::Create(const tstring& name, const tstring& sheet,
                                             const CoreMath::Vector2<int>& frame_size,
                                             const CoreMath::Vector2<int>& offset, int32_t direction) {
  auto character = std::make_shared<NTileChar>(name);
  // Must come before the table is filled, which divides the sheet's width by the frame's;
  // ShowFrame divides by the frame's height as well.
  if (frame_size.x < 1 || frame_size.y < 1) return nullptr;
  ObjData& data = character->obj_data;
  data.frame_size_px = frame_size;

  const tstring path = NHelper::GetFilepathFromValue(L"Images/", sheet);
  data.texture = CTextureMgr::Exists() && !path.empty()
                     ? CTextureMgr::GetInstance().GetResource(path, StreamLifetime::temporary)
                     : nullptr;
  if (!data.texture) {
    LogOrConsole(kLogInfo, fmt::format(L"texture does not exist: {}", path));
    return nullptr;
  }
  const glm::ivec2 sheet_size = data.texture->getSize();
  // The frame count follows from the width: a sheet of 128 with frames of 32 gives 4 per row. A
  // sheet narrower than one frame gives 0, which FrameLength refuses, so the first index is shown.
  // The leading 1 makes the cycle length depend on walk speed.
  for (const SheetRow& row : kSheetRows)
    data.state_animation_infos[row.state] = {row.row_index, sheet_size.x / frame_size.x, {1, row.tiles_per_cycle}};

  sTileChar& state = character->ChangeState(NStateGetMethod::PUSH);
  const tstring& cur_state = direction == kTileDirectionDown   ? kDownIdle
                             : direction == kTileDirectionUp   ? kUpIdle
                             : direction == kTileDirectionLeft ? kLeftIdle
                                                               : kRightIdle;
  // Any facing other than left, up and down starts facing right, and keeps facing right: a standing character
  // shows the idle row of its facing, which would otherwise turn it down at its first update.
  state.GetComponent<CTileConfiguration>().direction = DirectionOfState(cur_state);
  state._state_name = cur_state;
  if (data.state_animation_infos.find(cur_state) == data.state_animation_infos.end()) {
    TECORE_REPORT_FAILED("obj_data.state_animation_infos.find(cur_state) != obj_data.state_animation_infos.end()");
    return nullptr;
  }
  // Gives the animation its texture region, without which there would be no render size to take
  // the bounds from below.
  character->ShowFrame();
  CSpriteAnimationCtrl& animation = state.GetComponent<CSpriteAnimationCtrl>();
  // This field holds the walk speed in milliseconds per tile; Update and ShowFrame read it back
  // from here to work out the cycle length.
  animation.GetData().frames_total_duration_ms_override = DefaultWalkSpeedMs();
  state.GetComponent<CTileConfiguration>().offset_from_tile_center = offset;
  const CoreMath::Vector2<int> size = animation.GetCurrentTextureInfo().render_size;
  state.GetComponent<CTransform>().SetBoundsCentred({static_cast<float>(size.x), static_cast<float>(size.y)});
  character->Update();
  return character;
}

// The type decides what the value is multiplied by. Type 0 is a fixed length in ms; type 1 counts
// tiles, so 300 ms per tile and 2 tiles give 600; type 2 is ms per frame, so 4 frames of 150 also
// give 600. Another type fails the check and yields 0, a cycle that stands still.
float NTileChar::animation_total_time_ms(const StateAnimationInfo& info, int32_t walk_speed_ms,
                                         const AnimationTime& time) {
  switch (time.type) {
    case 0:
      return time.value;
    case 1:
      return static_cast<float>(walk_speed_ms) * time.value;
    case 2:
      return static_cast<float>(info.total_frames) * time.value;
    default:
      TECORE_CHECK(false);
      return 0;
  }
}

void NTileChar::Update() {
  UpdateState();
  const sTileChar& state = GetState();
  // Points at the state's own name or at one of the constant names: nothing is copied per frame.
  const tstring* wanted = &state._state_name;

  // A tile move decides the state, a horizontal one before a vertical one; standing, the facing does.
  const CTweenCtrl& tweens = state.GetComponent<CTweenCtrl>();
  // The facing follows a walk in place, as the walk's tween moves the tile.
  CTileConfiguration& config = ChangeStateInPlace().GetComponent<CTileConfiguration>();
  // Sets facing and wanted state together from the first start and end values: 5 to 3 goes towards
  // the smaller side, 3 to 5 towards the greater. Equal or missing values count as greater. The
  // loop does not stop at a match, so the last tween of the type decides.
  auto walk_along = [&](TweenType type, int32_t towards_smaller, const tstring& smaller_state, int32_t towards_greater,
                        const tstring& greater_state) {
    bool found = false;
    for (const TweenInfo& tween : tweens.GetTweens()) {
      if (tween.tweenType != type) continue;
      found = true;
      const bool smaller = !tween.initVals.empty() && !tween.destVals.empty() && tween.initVals[0] > tween.destVals[0];
      config.direction = smaller ? towards_smaller : towards_greater;
      wanted = smaller ? &smaller_state : &greater_state;
    }
    return found;
  };
  if (!walk_along(TweenType::TileMoveX, kTileDirectionLeft, kLeftWalk, kTileDirectionRight, kRightWalk) &&
      !walk_along(TweenType::TileMoveY, kTileDirectionUp, kUpWalk, kTileDirectionDown, kDownWalk))
    wanted = &IdleStateFor(config.direction);

  const int32_t walk_speed = state.GetComponent<CSpriteAnimationCtrl>().GetData().frames_total_duration_ms_override;
  // Only a change of name pushes a state; the facing above and the region in ShowFrame are written
  // in place, so ordinary frames add no entries.
  if (*wanted != state._state_name) {
    sTileChar& line_state = ChangeState(NStateGetMethod::PUSH);
    line_state._state_name = *wanted;
    const StateAnimationInfo& info = obj_data.state_animation_infos[*wanted];
    // Only the part within the current frame is taken off the clock, so the frame number carries
    // over: with frames of 150 ms, 470 becomes 450, not 0.
    const float total = animation_total_time_ms(info, walk_speed, info.animation_time);
    // The new animation starts at the beginning of a frame.
    if (const std::optional<float> frame = FrameLength(total, info.total_frames))
      obj_data.frame_time_passed_ms -= std::fmod(obj_data.frame_time_passed_ms, *frame);
    line_state.GetComponent<CTileConfiguration>().direction = DirectionOfState(*wanted);
  }

  // Fetched again through GetState, since the branch above may have made another state the current
  // one.
  const tstring& shown = GetState()._state_name;
  const StateAnimationInfo& info = obj_data.state_animation_infos[shown];
  const float total = animation_total_time_ms(info, walk_speed, info.animation_time);
  // When the clock may not advance, ShowFrame repeats the held frame. Otherwise it wraps at the
  // cycle's end: 590 plus a frame time of 16 in a cycle of 600 leaves 6.
  if (ShouldAdvanceClock(shown)) {
    const double delta = CTimeMgr::Exists() ? CTimeMgr::GetInstance().GetDeltaUpdateMs() : 0.0;
    // A cycle without length holds the clock at its start.
    obj_data.frame_time_passed_ms =
        total > 0 ? std::fmod(obj_data.frame_time_passed_ms + static_cast<float>(delta), total) : 0.0f;
  }
  ShowFrame();
}

// Idle cycles run on in any screen space. A walk cycle runs only if the character belongs to the
// topmost screen space or has a tween in the current one; with an empty stack the tween alone
// decides.
bool NTileChar::ShouldAdvanceClock(const tstring& state_name) {
  if (state_name.find(L"idle") != tstring::npos) return true;
  const SysVars::ScreenSpaceStack& stack = CoreHelper::SysVars().screenSpaceStack.getCurVal();
  if (!stack.empty() && _screen_space_info.name == stack.back().name) return true;
  return GetState().GetComponent<CTweenCtrl>().HasTweenInCurScreenSpace();
}

void NTileChar::ShowFrame() {
  if (!obj_data.texture) return;
  const sTileChar& state = GetState();
  const StateAnimationInfo& info = obj_data.state_animation_infos[state._state_name];
  const int32_t walk_speed = state.GetComponent<CSpriteAnimationCtrl>().GetData().frames_total_duration_ms_override;
  const float total = animation_total_time_ms(info, walk_speed, info.animation_time);

  // A cycle that cannot be divided shows its first frame; the index never leaves the row.
  int32_t index = 0;
  // A clock of 470 in a cycle of 600 with 4 frames gives 3.13, so index 3. The clamp covers a
  // clock outside the cycle, such as a loaded one or one left from a longer cycle.
  if (FrameLength(total, info.total_frames)) {
    index =
        static_cast<int32_t>(std::floor(obj_data.frame_time_passed_ms / total * static_cast<float>(info.total_frames)));
    index = std::clamp(index, 0, info.total_frames - 1);
  }
  const glm::ivec2 sheet = obj_data.texture->getSize();
  // Both sizes are divisors in the region below.
  if (sheet.x <= 0 || sheet.y <= 0) return;
  const int32_t rows = sheet.y / obj_data.frame_size_px.y;
  const auto sw = static_cast<float>(sheet.x);
  const auto sh = static_cast<float>(sheet.y);
  const auto fw = static_cast<float>(obj_data.frame_size_px.x);
  const auto fh = static_cast<float>(obj_data.frame_size_px.y);
  // Rows are counted from the top but the region's vertical offset from the bottom, hence the
  // reversal. On a sheet of 128 by 256 with frames of 32, index 3 in row 0 gives 0.75 across and
  // (8 - 0 - 1) * 32 / 256 = 0.875 up, with a size of 0.25 by 0.125.
  const SubUV region{static_cast<float>(index) * fw / sw, static_cast<float>(rows - info.row_index - 1) * fh / sh,
                     fw / sw, fh / sh};
  ChangeStateInPlace().GetComponent<CSpriteAnimationCtrl>().SetTexture(obj_data.texture, region);
}

void NTileChar::Render() {
  if (!_sprite_buffer) _sprite_buffer = std::make_shared<CSpriteBuffer>();
  _sprite_buffer->Render(*this);
}

}  // namespace qor
