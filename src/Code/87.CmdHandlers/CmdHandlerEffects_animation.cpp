// The frame-animation commands: animation, animationEx and animationSheet check their tokens and frame images and
// register the tokens under a name (objects build their frames from them whenever they load that name);
// animationPause and animationPlay stop and restart the animation of objects.
#include <fmt/xchar.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/StateObj.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "87.CmdHandlers/CmdHandlerEffects.h"
#include "87.CmdHandlers/CmdHandlerFetch.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/CommandMgr/ScriptPath.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/LinePlace.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "88.Managers/TweenMgr/TweenHelper.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"
#include "89.Misc/SafeFormat.h"

namespace NCommands {

using namespace qor;
using TweenHelper::Tokens;

namespace {

using CommandHelper::IntArg;

// The token after the loop type is a loop count ("x3"): the frame description then starts one later.
bool IsLoopCount(const tstring& token) {
  // The size test keeps a lone "x" from counting and leaves substr(1) at least one character to
  // check.
  return token.size() >= 2 && token[0] == L'x' && NHelper::checkStringIsNumber(token.substr(1));
}

// Loads and uploads a frame image; none when it cannot be loaded (the texture manager logs why).
std::shared_ptr<Texture> LoadFrameTexture(const tstring& path) {
  if (!CTextureMgr::Exists()) return nullptr;
  std::shared_ptr<Texture> texture = CTextureMgr::GetInstance().GetResource(path, StreamLifetime::temporary);
  // An image that loads but yields no texture to draw counts as failed too, so callers need only
  // test for null.
  if (texture && !texture->getTextureToRender()) return nullptr;
  return texture;
}

// The keys are looked up with a leading slash: "Images/a.png" is sought as "/Images/a.png", while
// a path that already begins with one is used as it stands.
bool IsCustomTexture(const tstring& path) {
  const tstring key = !path.empty() && path[0] == L'/' ? path : L"/" + path;
  return CoreHelper::SysVars().customTextures.getCurVal().contains(key);
}

// The type tells how the tokens are laid out: 0 a list of images and times, 1 a numbered pattern,
// 2 a sheet. In each, the loop type comes first, then the loop count if there is one. A definition
// already under the name is replaced.
void Register(const tstring& name, int32_t type, std::vector<tstring> tokens) {
  CoreHelper::SysVars().animationRes.getCurValToModify().el[name] = SysVars::AnimRes{type, std::move(tokens)};
}

// A start beyond the last token gives an empty list instead of an invalid iterator range.
std::vector<tstring> TokensFrom(const std::vector<tstring>& tokens, size_t first) {
  return first < tokens.size() ? std::vector<tstring>(tokens.begin() + static_cast<std::ptrdiff_t>(first), tokens.end())
                               : std::vector<tstring>();
}

// animationPause / animationPlay: the targets, then an optional frame index.
CommandResult SetAnimationPlaying(const ParseInfo& info, bool play) {
  Tokens view(info.tokens);
  const TweenHelper::TweenTargets targets = TweenHelper::getTargetObjs(view);
  const size_t index_at = static_cast<size_t>(targets.last_token_index) + 1;
  // The frame index is the token right after the last one the targets used; -1 stands for none
  // given.
  const int32_t index =
      index_at < view.size() && NHelper::checkStringIsNumber(view[index_at]) ? IntArg(view[index_at]) : -1;
  for (const std::shared_ptr<NObj>& obj : targets.objs) {
    // Looks at the present state first, so that an object without an animation gets no new state
    // pushed for this line.
    if (obj->GetAbstractState().FindComponent<CSpriteAnimationCtrl>() == nullptr) continue;
    // The component is looked up again in the state that is to be changed; the one found above may
    // belong to another state.
    CSpriteAnimationCtrl* anim = obj->ChangeAbstractState(NStateGetMethod::PUSH).FindComponent<CSpriteAnimationCtrl>();
    if (anim == nullptr) continue;
    if (play) {
      anim->GetData().play_animation = true;
      // Without an index only the flag is set, and no frame is chosen here.
      if (index >= 0) anim->UpdateAnimationToIdx(index);
    } else {
      anim->GetData().play_animation = false;
      // With -1 the animation stops at once; an index from 0 names the frame at which it is to
      // stop.
      anim->GetData().pause_animation_at_idx = index;
    }
  }
  return CommandResult::success;
}

}  // namespace

// name loop-type [x<N>] image time [image time]... [transition]
CommandResult Execute_animation(const ParseInfo& info) {
  // Image and time alternate from `first` on, so the distance from `first` tells what a token is:
  // even for an image, odd for a time. In "animation walk 0 x3 a 100 b 100 1", `first` is 4, a and
  // b are at distances 0 and 2, their times at 1 and 3, and the final 1 at distance 4 is the
  // transition.
  const std::vector<tstring>& tokens = info.tokens;
  if (tokens.size() < 4 || !NHelper::checkStringIsNumber(tokens[2])) return CommandResult::failure_invalid_tokens;
  std::vector<tstring> stored{tokens[2]};
  size_t first = 3;
  if (IsLoopCount(tokens[3])) {
    stored.push_back(tokens[3]);
    first = 4;
  }
  std::optional<glm::ivec2> size;
  for (size_t i = first; i < tokens.size(); ++i) {
    const tstring& token = tokens[i];
    if ((i - first) % 2 == 1) {
      // The time is evaluated only to see that it can be; what is stored is the token's text, not
      // the number.
      if (CVarParserMgr::GetInstance().EvalToNumber(token).second) return CommandResult::failure_error_handled;
      stored.push_back(token);
    } else if (i + 1 == tokens.size()) {
      if (!NHelper::checkStringIsNumber(token)) return CommandResult::failure_invalid_tokens;
      stored.push_back(token);
    } else {
      const tstring path = NHelper::GetFilepathFromQorTop(L"Images/", token);
      // Names found among the custom textures are stored without being loaded, and they neither
      // set nor have to match the common size.
      if (!IsCustomTexture(path)) {
        const std::shared_ptr<Texture> texture = LoadFrameTexture(path);
        if (!texture) return CommandResult::failure_error_handled;
        if (!size) {
          // The first image loaded from a file sets the size that the later ones are compared
          // with.
          size = texture->getSize();
        } else if (*size != texture->getSize()) {
          LogOrConsole(
              kLogError,
              fmt::format(L"animation textures are not of same size{}: the pictures of one animation must have "
                          L"one size: draw {} at {} x {} as the first",
                          ParseHandler::PlaceNoteOfCurLine(), token, size->x, size->y));
          return CommandResult::failure_error_handled;
        }
      }
      stored.push_back(path);
    }
  }
  // Reached only when all tokens have passed, so a refused line leaves an earlier animation of
  // that name as it was.
  Register(tokens[1], 0, std::move(stored));
  return CommandResult::success;
}

// name loop-type [x<N>] format first last start end step time [transition]
CommandResult Execute_animationEx(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  if (tokens.size() < 10 || !NHelper::checkStringIsNumber(tokens[2])) return CommandResult::failure_invalid_tokens;
  // A loop count moves all later tokens up by one; f is that shift, and the length is tested again
  // with it before the shifted places are read.
  const size_t f = IsLoopCount(tokens[3]) ? 1 : 0;
  if (tokens.size() < 10 + f) return CommandResult::failure_invalid_tokens;
  for (size_t i = 4 + f; i <= 9 + f; ++i)
    if (!NHelper::checkStringIsNumber(tokens[i])) return CommandResult::failure_invalid_tokens;
  // Held in 64 bits so that highest - lowest + 1 and k += step cannot overflow, even with bounds
  // at the ends of the 32-bit range.
  const int64_t lowest = IntArg(tokens[4 + f]), highest = IntArg(tokens[5 + f]), start = IntArg(tokens[6 + f]),
                end = IntArg(tokens[7 + f]), step = IntArg(tokens[8 + f]);
  // Start and end must lie within lowest..highest, and the step must be smaller than the number of
  // frames: 1 to 4 allows steps 1 to 3. A range of a single number is thus refused, as no step
  // fits it.
  if (!(step > 0 && step < highest - lowest + 1 && highest >= lowest && start >= lowest && end >= lowest &&
        highest >= start && highest >= end))
    return CommandResult::failure_invalid_tokens;

  // Walk the frame numbers; going on from the lowest number a second time would never end.
  // The pattern's brackets are replaced once, here; the definition keeps the value.
  const tstring pattern = CommandHelper::StringArg(tokens[3 + f]);
  // An end below the start means running past the highest number and on from the lowest. With
  // numbers 1 to 4, start 3 and end 2 at step 1, k takes 3 and 4, wraps from 5 to 1, takes 1 and
  // 2, and stops at 3.
  int64_t k = start;
  bool wrapped = false;
  for (;;) {
    if (k > highest) {
      // Happens when a step jumps from at or below the end to beyond the highest number: with 1 to
      // 4, start 4, end 3 and step 2, k takes 4, wraps to 1, takes 1 and 3, then reaches 5.
      if (wrapped) return CommandResult::failure_invalid_tokens;
      wrapped = true;
      k = lowest;
    }
    // Without a wrap in the plan, having wrapped is itself the end: 1 to 4 at step 2 takes 1 and
    // 3, and 5 sends k back to 1, which must not be loaded again.
    if (end >= start ? (wrapped || k > end) : (wrapped && k > end)) break;
    const tstring path = NHelper::GetFilepathFromValue(L"Images/", SafeFormatFrameNumber(pattern, k));
    if (!LoadFrameTexture(path)) return CommandResult::failure_error_handled;
    k += step;
  }
  std::vector<tstring> definition = TokensFrom(tokens, 2);
  // The definition begins at token 2, so the pattern, token 3 + f, sits at 1 + f.
  definition[1 + f] = pattern;
  Register(tokens[1], 1, std::move(definition));
  return CommandResult::success;
}

// name loop-type [x<N>] sheet frame-width frame-height column row direction count time [transition]
CommandResult Execute_animationSheet(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  if (tokens.size() < 11 || !NHelper::checkStringIsNumber(tokens[2])) return CommandResult::failure_invalid_tokens;
  const size_t f = IsLoopCount(tokens[3]) ? 1 : 0;
  if (tokens.size() < 11 + f) return CommandResult::failure_invalid_tokens;
  // Place 8 is left out because it holds the direction word, which is tested next.
  for (const size_t i : {4, 5, 6, 7, 9, 10})
    if (!NHelper::checkStringIsNumber(tokens[i + f])) return CommandResult::failure_invalid_tokens;
  if (!CommandHelper::IsCmdOptionAt(tokens, 8 + f, L"horizontal") &&
      !CommandHelper::IsCmdOptionAt(tokens, 8 + f, L"vertical"))
    return CommandResult::failure_invalid_tokens;
  if (tokens.size() > 11 + f && !NHelper::checkStringIsNumber(tokens[11 + f]))
    return CommandResult::failure_invalid_tokens;

  const tstring sheet = CommandHelper::StringArg(tokens[3 + f]);
  const tstring path = NHelper::GetFilepathFromValue(L"Images/", sheet);
  if (!CTextureMgr::Exists()) return CommandResult::failure_error_handled;
  // When this gives a result, the command ends with it, before the sheet is loaded or anything is
  // registered.
  if (const auto fetch = CmdHandlers::FetchTextureFirst(info, path)) return *fetch;
  const std::shared_ptr<Texture> texture = CTextureMgr::GetInstance().GetResource(path, StreamLifetime::temporary);
  if (!texture) {
    TECORE_REPORT_FAILED("resource");
    return CommandResult::failure_error_handled;
  }
  if (!texture->getTextureToRender()) return CommandResult::failure_error_handled;
  std::vector<tstring> definition = TokensFrom(tokens, 2);
  // Stores the evaluated sheet name in place of its token, at the same place as the pattern in
  // animationEx.
  definition[1 + f] = sheet;
  Register(tokens[1], 2, std::move(definition));
  return CommandResult::success;
}

CommandResult Execute_animationPause(const ParseInfo& info) { return SetAnimationPlaying(info, false); }
CommandResult Execute_animationPlay(const ParseInfo& info) { return SetAnimationPlaying(info, true); }

}  // namespace NCommands
