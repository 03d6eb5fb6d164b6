// CSpriteAnimationCtrl: loading a name, either a registered animation definition (frame list, numbered files or
// sprite sheet) or a plain image from "Images/", and the render-size check against the picture shown before.
#include <fmt/xchar.h>

#include <cwchar>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "81.Components/SpriteAnimation/PictureNotes.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/LinePlace.h"
#include "88.Managers/ResourceMgrs/00/ResourceMgrAbstract.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"
#include "89.Misc/SafeFormat.h"

namespace qor {

using namespace SpriteAnimationDetail;

namespace {

// The token's integer value (truncated); none when it is not a number.
std::optional<int32_t> IntOf(const tstring& token) {
  // The test has to come first: wcstod gives 0 for text that is no number, which could not be told
  // from a real 0.
  if (!NHelper::checkStringIsNumber(token)) return std::nullopt;
  return static_cast<int32_t>(std::wcstod(token.c_str(), nullptr));
}

// The argument at i, or none (logged) when the definition is too short.
const tstring* ArgAt(const std::vector<tstring>& a, size_t i) {
  // The pointer leads into the vector, so it holds only while the vector is left unchanged.
  if (i < a.size()) return &a[i];
  LogOrConsole(kLogError, fmt::format(L"animation definition has too few arguments: {}", a.size()));
  return nullptr;
}

// Each failure is logged once: a missing argument by ArgAt, a token that is no number here.
std::optional<int32_t> IntArgAt(const std::vector<tstring>& a, size_t i) {
  const tstring* arg = ArgAt(a, i);
  if (arg == nullptr) return std::nullopt;
  std::optional<int32_t> value = IntOf(*arg);
  if (!value) LogOrConsole(kLogError, fmt::format(L"animation definition: '{}' is not a number", *arg));
  return value;
}

// The builders stop at the first null from here, so a list they complete holds a texture in each
// frame.
std::shared_ptr<Texture> LoadAnimationTexture(const tstring& path) {
  std::shared_ptr<Texture> texture = LoadImageTexture(path);
  if (!texture)
    LogOrConsole(kLogError, fmt::format(L"animation texture does not exist: {}{}", path, MissingPictureNote(path)));
  return texture;
}

// The result points into the map of definitions and must be used before that map changes. Without
// the system variables there are no definitions, and the name is then tried as an image.
const SysVars::AnimRes* FindAnimationDefinition(const tstring& name) {
  if (!CoreHelper::SysVars_Exists()) return nullptr;
  const auto& definitions = CoreHelper::SysVars().animationRes.getCurVal().el;
  const auto found = definitions.find(name);
  return found == definitions.end() ? nullptr : &found->second;
}

}  // namespace

tstring SpriteAnimationDetail::MissingPictureNote(const tstring& path) { return ParseHandler::MissingFileNote(path); }

tstring SpriteAnimationDetail::SizeRuleNote(const tstring& name, CoreMath::Vector2<int> shown) {
  return fmt::format(
      L"{}: the pictures of one character must have one size: draw {} at {} x {} as the one shown, "
      L"or show it as a picture of its own (cg)",
      ParseHandler::PlaceNoteOfCurLine(), NHelper::RemoveQuotes(name), shown.x, shown.y);
}

bool CSpriteAnimationCtrl::loadTextureFromFile(const tstring& name) {
  if (name.empty()) return false;
  if (!_data.texture_smooth)
    _data.texture_smooth = !CoreHelper::SysVars_Exists() || CoreHelper::SysVars().imageDefaultQuality.getCurVal() != 0;
  // Measured now because the load below replaces both _texture and _sub_uv. It is (0, 0) when
  // nothing was shown.
  const CoreMath::Vector2<int> old_size = RenderSizeOf(_texture.get(), _sub_uv);

  // Stays empty when a new picture has been put in place and its size is still to be compared; a
  // failure or a picture already loaded fills it and skips the check.
  std::optional<bool> answered;
  if (const SysVars::AnimRes* definition = FindAnimationDefinition(name))
    answered = LoadAnimationDefinition(name, definition->type, definition->tokens);
  else
    answered = LoadPlainImage(name);
  if (answered) return *answered;

  // Size check: a picture may only be replaced by one of the same render size.
  if (!_texture) {
    TECORE_REPORT_FAILED("_texture");
    return false;
  }
  // With nothing shown before there is no size to keep to, so the first picture may have any.
  if (old_size.x == 0 || old_size.y == 0) return true;
  const CoreMath::Vector2<int> new_size = RenderSizeOf(_texture.get(), _sub_uv);
  // Render sizes are compared, not texture sizes: a 400 x 600 image may give way to an 800 x 600
  // sheet whose cell has a sub width of 0.5.
  if (new_size == old_size) return true;
  LogOrConsole(kLogError,
               fmt::format(L"CSpriteAnimationCtrl::loadTextureFromFile. texture sizes not equal. current:({},{}), "
                           L"new:({},{}){}",
                           old_size.x, old_size.y, new_size.x, new_size.y, SizeRuleNote(name, old_size)));
  // By now the new name, texture and rectangle are set, and they stay set although the answer is
  // false.
  return false;
}

std::optional<bool> CSpriteAnimationCtrl::LoadAnimationDefinition(const tstring& name, int32_t kind,
                                                                  const std::vector<tstring>& a) {
  // Asking again for the animation already loaded leaves it running where it is instead of
  // starting it over.
  if (_data.anim_name == name) return true;
  _data.anim_name = name;
  // Token 0 is the loop type; when it is absent or no number, ONCE is used.
  _data.anim_type = static_cast<AnimLoopType>(a.empty() ? 0 : IntOf(a[0]).value_or(0));
  // Index of the first token meant for the builder: 1, or 2 when token 1 is a repeat count.
  size_t s = 1;
  _data.repeat_count = -1;
  _data.repeat_done = -1;
  if (a.size() > 1 && !a[1].empty() && a[1][0] == L'x') {
    // "x3" asks for 3 passes. A file name such as "xray.png" also begins with x, but "ray.png" is
    // no number, so it stays the builder's first token.
    if (const std::optional<int32_t> repeats = IntOf(a[1].substr(1))) {
      _data.repeat_count = *repeats;
      // Counting starts at 0, and IsFinished compares it with repeat_count; "x0" is therefore
      // finished from the start.
      _data.repeat_done = 0;
      s = 2;
    }
  }
  _data.reverse = false;

  _data.anim_vec.clear();
  bool built = true;
  switch (kind) {
    case 0:
      built = BuildFrameList(a, s);
      break;
    case 1:
      built = BuildNumberedFiles(a, s);
      break;
    case 2:
      built = BuildSheet(a, s);
      break;
    default:
      break;
  }
  if (!built) return false;
  // A builder can succeed without frames, for example BuildSheet with a count of 0 or
  // BuildFrameList given only a transition type. An unknown kind ends here as well.
  if (_data.anim_vec.empty()) {
    TECORE_REPORT_FAILED("data.anim_vec.size() > 0");
    return false;
  }

  const AnimFrame& first = _data.anim_vec.front();
  // The builders evaluate times only to refuse bad ones, so the first frame's duration is worked
  // out here.
  const std::optional<int32_t> duration = FrameDurationMs(first.time, first.time_multiplier);
  if (!duration) return false;
  _data.elapsed_ms = 0;
  _data.frame_idx = 0;
  _data.frame_duration_ms = *duration;
  _texture = first.texture_cached;
  _sub_uv = first.sub_uv;
  return std::nullopt;
}

std::optional<bool> CSpriteAnimationCtrl::LoadPlainImage(const tstring& name) {
  const tstring path = NHelper::GetFilepathFromValue(L"Images/", name);
  // The image shown already, loaded by this name from this file, is not loaded again.
  if (_data.anim_name == name && _data.anim_vec.empty() && _texture &&
      _texture->getFilepathFromQorRoot() == ResourcePool::MakeKey(path))
    return true;
  // Done before the load, so a missing image ends the old animation too, while _texture and
  // anim_name change only once the load has succeeded.
  _data.anim_vec.clear();
  _data.frame_idx = -1;
  std::shared_ptr<Texture> texture = LoadImageTexture(path);
  if (!texture) {
    LogOrConsole(kLogError, fmt::format(L"texture does not exist:{}{}", name, MissingPictureNote(path)));
    return false;
  }
  _data.anim_name = name;
  _texture = std::move(texture);
  // The rectangle may still be that of a sheet cell from an earlier animation.
  _sub_uv = kWholeTexture;
  return std::nullopt;
}

// file, time, file, time ... [transition type]
bool CSpriteAnimationCtrl::BuildFrameList(const std::vector<tstring>& a, size_t s) {
  _data.anim_vec.clear();
  // Frames blend by default; a last token of 0 turns this off.
  _data.transition_type = 1;
  for (size_t i = s; i < a.size(); ++i) {
    // The place after s gives each token its role. In "a.png 100 b.png 200 0", places 0 to 3 make
    // two frames and place 4, even and last, is the transition type.
    const size_t distance = i - s;
    if (distance % 2 == 1) {
      if (!EvalFrameTime(a[i])) return false;
      // back() has a frame to return: the token before was at an even place and not the last, so
      // it added one.
      _data.anim_vec.back().time = a[i];
    } else if (i + 1 == a.size()) {
      // A file name left without its time also lands here and is refused as not being a number.
      const std::optional<int32_t> transition = IntOf(a[i]);
      if (!transition) {
        LogOrConsole(kLogError, fmt::format(L"animation definition: '{}' is not a number", a[i]));
        return false;
      }
      _data.transition_type = *transition;
    } else {
      const tstring path = NHelper::GetFilepathFromValue(L"Images/", a[i]);
      std::shared_ptr<Texture> texture = LoadAnimationTexture(path);
      if (!texture) return false;
      // The time stays empty until the next token, which is sure to exist here, fills it in.
      _data.anim_vec.push_back({a[i], std::move(texture), kWholeTexture, L"", 1});
    }
  }
  return true;
}

// pattern, lowest, highest, first, last, step, time [transition type]
bool CSpriteAnimationCtrl::BuildNumberedFiles(const std::vector<tstring>& a, size_t s) {
  _data.anim_vec.clear();
  _data.transition_type = 1;
  const tstring* pattern = ArgAt(a, s);
  const std::optional<int32_t> lowest = IntArgAt(a, s + 1), highest = IntArgAt(a, s + 2), first = IntArgAt(a, s + 3),
                               last = IntArgAt(a, s + 4), step = IntArgAt(a, s + 5);
  const tstring* time = ArgAt(a, s + 6);
  // All arguments are read before this test, so one attempt logs each one that is missing or no
  // number.
  if (!pattern || !lowest || !highest || !first || !last || !step || !time) return false;
  // Unlike in BuildFrameList, a transition token that is no number is passed over and the default
  // of 1 stays.
  if (s + 7 < a.size())
    if (const std::optional<int32_t> transition = IntOf(a[s + 7])) _data.transition_type = *transition;
  if (!EvalFrameTime(*time)) return false;
  // First and last must lie within the range, but first may be above last: the sequence then runs
  // over the highest number and on from the lowest.
  if (!(*lowest <= *highest && *lowest <= *first && *first <= *highest && *lowest <= *last && *last <= *highest)) {
    LogOrConsole(kLogError, fmt::format(L"animation definition: numbers out of order: {} {} {} {}", *lowest, *highest,
                                        *first, *last));
    return false;
  }
  // A step that does not move forward would never end the sequence.
  if (*step <= 0) {
    LogOrConsole(kLogError, fmt::format(L"animation definition: step must be above 0: {}", *step));
    return false;
  }

  // Each number comes at most once, so a full lap bounds the sequence.
  const int64_t most_frames = static_cast<int64_t>(*highest) - *lowest + 1;
  // Kept in 64 bits so that adding the step near the 32-bit limit does not overflow.
  int64_t k = *first;
  int64_t previous = k;
  bool wrapped = false;
  while (static_cast<int64_t>(_data.anim_vec.size()) < most_frames) {
    if (k > *highest) k = *lowest;
    if (k < previous) wrapped = true;
    // With range 1 to 5, first 4, last 2 and step 1, the numbers are 4, 5, 1, 2, and 3 stops it,
    // being past last after the wrap. With first 2, last 5 and step 2 they are 2 and 4; the wrap
    // to 1 stops it.
    if (*first <= *last ? (wrapped || k > *last) : (wrapped && k > *last)) break;
    // A pattern that cannot be formatted is logged and used as the file name.
    const tstring file = SafeFormatFrameNumber(*pattern, k);
    const tstring path = NHelper::GetFilepathFromValue(L"Images/", file);
    std::shared_ptr<Texture> texture = LoadAnimationTexture(path);
    if (!texture) return false;
    // The step doubles as the time multiplier, so leaving out numbers does not speed the animation
    // up: at 40 ms and step 2, each frame lasts 80 ms.
    _data.anim_vec.push_back({path, std::move(texture), kWholeTexture, *time, *step});
    previous = k;
    k += *step;
  }
  return true;
}

// sheet, cell width, cell height, column, row, direction, count, time [transition type]
bool CSpriteAnimationCtrl::BuildSheet(const std::vector<tstring>& a, size_t s) {
  _data.anim_vec.clear();
  _data.transition_type = 1;
  if (s + 8 < a.size())
    if (const std::optional<int32_t> transition = IntOf(a[s + 8])) _data.transition_type = *transition;
  const tstring* sheet = ArgAt(a, s);
  const std::optional<int32_t> cell_w = IntArgAt(a, s + 1), cell_h = IntArgAt(a, s + 2), column = IntArgAt(a, s + 3),
                               row = IntArgAt(a, s + 4), count = IntArgAt(a, s + 6);
  const tstring* time = ArgAt(a, s + 7);
  if (!sheet || !cell_w || !cell_h || !column || !row || !count || !time) return false;
  // Any direction other than horizontal is taken as vertical, without a message.
  const bool horizontal = CommandHelper::IsCmdOptionAt(a, s + 5, L"horizontal");
  // Has to come before the divisions below, which use both sizes as divisors.
  if (*cell_w <= 0 || *cell_h <= 0) {
    LogOrConsole(kLogError, fmt::format(L"animation definition: cell size must be above 0: {}x{}", *cell_w, *cell_h));
    return false;
  }

  const tstring path = NHelper::GetFilepathFromValue(L"Images/", *sheet);
  std::shared_ptr<Texture> texture = LoadAnimationTexture(path);
  if (!texture) return false;
  const glm::ivec2 size = texture->getSize();
  // The cell's share of the sheet: 400 wide with cells of 100 gives 0.25, so column 2 starts at x
  // 0.5.
  const float u = 1.0f / (static_cast<float>(size.x) / static_cast<float>(*cell_w));
  const float v = 1.0f / (static_cast<float>(size.y) / static_cast<float>(*cell_h));
  float x = static_cast<float>(*column) * u;
  float y = static_cast<float>(*row) * v;
  for (int32_t i = 0; i < *count; ++i) {
    if (!EvalFrameTime(*time)) return false;
    // The frames share one texture and differ only in their rectangle.
    _data.anim_vec.push_back({path, texture, {x, y, u, v}, *time, 1});
    // Vertical steps go toward smaller y: starting at 0.75 with v 0.25, the cells are at 0.75, 0.5
    // and 0.25.
    if (horizontal)
      x += u;
    else
      y -= v;
  }
  return true;
}

}  // namespace qor
