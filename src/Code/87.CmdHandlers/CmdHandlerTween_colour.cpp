// The colour tween commands: alpha, rgb and hsl; fading objects in and out (their alpha, the volume of sound
// objects, and the wipe through an alpha texture), fading the whole screen, and opening and closing the backlog by
// fading it.
#include <fmt/xchar.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/StateObj.h"
#include "80.Obj/Text/Backlog/Backlog.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Shader/ShaderCtrl.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "81.Components/Volume/Volume.h"
#include "87.CmdHandlers/CmdHandlerFetch.h"
#include "87.CmdHandlers/CmdHandlerTween.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/FadeAlphaTex/Shader_FadeAlphaTex.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "88.Managers/TweenMgr/TweenHelper.h"
#include "89.Misc/Helper.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace NCommands {

using namespace qor;
using TweenHelper::Tokens;

namespace {

// Both markers stand in for a number in the four-slot start and end lists, where slots 0 to 2 are
// the colour channels (r, g, b or h, s, l) and slot 3 is alpha. A command marks the slots it must
// not change as untouched, and uses current where the tween should start from the object's present
// value.
constexpr float kUntouched = TweenValueMarker::untouched;
constexpr float kCurrent = TweenValueMarker::current;

// One tween of the type from the start values to the end values (markers resolved against the object).
void PushValueTween(NObj& obj, NState_Abstract& state, TweenType type, TweenMethod method, std::vector<float> init,
                    std::vector<float> dest, bool relative, const TweenInfo::Duration& duration, bool sync,
                    bool kill_when_done, int skip_condition) {
  // The object's present values are read first because both the markers and a relative end value
  // are worked out from them; the lists are moved into the tween only after that.
  const std::vector<float> current = TweenHelper::getInitVals(obj, type);
  TweenHelper::setTweenInitDestVals(init, dest, relative, current);
  TweenInfo tween(&obj, type, method, duration, std::move(init), std::move(dest), sync, kill_when_done);
  tween.skip_condition = skip_condition;
  // The settings of a surrounding `loop` command have to be on the tween before it is pushed,
  // since the push moves it into the controller.
  TweenHelper::applyPendingLoopSettings(tween);
  state.GetComponent<CTweenCtrl>().PushTween(std::move(tween));
}

// The fade's tokens after the targets: duration, optional easing, then the alpha texture and its soft band.
struct FadeArguments {
  TweenInfo::Duration duration;
  // Linear and the 0.1 below are the values for a line that gives nothing else;
  // alpha_texture_token holds the raw token, which the fade commands expand themselves.
  TweenMethod method = TweenMethod::Linear;
  bool has_alpha_texture = false;
  tstring alpha_texture_token;
  float vague = 0.1f;
};

// Reads by fixed distance from the last target token: duration at +1, easing at +2, texture at +2
// or, after an easing, +3. For "fadein a 500 mask 0.2" the last target is token 1, so 500 is token
// 2, no easing is found at token 3, and the texture is token 1 + 2 = 3 with its band at token 4.
FadeArguments ReadFadeArguments(Tokens view, int last_target) {
  FadeArguments args;
  if (std::optional<TweenInfo::Duration> duration = TweenHelper::getDuration(view, last_target + 1)) {
    args.duration = *duration;
  } else {
    // Reached when no duration can be read in its slot; the option is looked for in the last
    // token, wherever that stands.
    args.duration.one_frame_only = !view.empty() && CommandHelper::IsCmdOption(view.back(), L"oneFrameOnly");
  }
  const auto [has_method, method] = TweenHelper::getTweenMethodAt(view, last_target + 2);
  args.method = method;
  // The duration slot is counted even when no duration was read there, so a texture is not found
  // directly after the targets.
  const size_t texture_index = static_cast<size_t>(last_target) + (has_method ? 3 : 2);
  if (texture_index < view.size()) {
    args.has_alpha_texture = true;
    args.alpha_texture_token = view[texture_index];
    // A token after the texture that is not a number is passed over, and the band stays at 0.1.
    if (texture_index + 1 < view.size() && NHelper::checkStringIsNumber(view[texture_index + 1]))
      args.vague = CommandHelper::FloatArg(view[texture_index + 1]);
  }
  return args;
}

// Starts loading the alpha texture for a line the parser read; a result means the command stops with it.
std::optional<CommandResult> PreloadAlphaTexture(const ParseInfo& info, const tstring& name) {
  // An empty name means there is nothing to load, so the caller carries on as it does after a
  // fetch that gives no result.
  if (name.empty()) return std::nullopt;
  return CmdHandlers::FetchTextureFirst(info, name);
}

// The wipe shaders are given a whole number, so any fraction of the time is cut off.
int32_t DurationMs(const TweenInfo::Duration& duration) { return static_cast<int32_t>(duration.time); }

// Cannot fail: a missing or unreadable duration gives a default Duration, with one_frame_only set
// if the last token is that option. The duration stays optional for alpha, rgb and hsl this way.
TweenInfo::Duration DurationAt(Tokens tokens, int index) {
  if (std::optional<TweenInfo::Duration> duration = TweenHelper::getDuration(tokens, index)) return *duration;
  TweenInfo::Duration none;
  none.one_frame_only = !tokens.empty() && CommandHelper::IsCmdOption(tokens.back(), L"oneFrameOnly");
  return none;
}

// Judged by the command word alone, so `alpha2`, `rgb2` and `hsl2` share the handlers of the plain
// commands. The empty check guards the access to token 0.
bool IsRelative(const ParseInfo& info) { return !info.tokens.empty() && NHelper::endsWithTwo(info.tokens[0]); }

// The kinds whose drawing shows the object's own colour, so that `rgb` and `hsl` tint them: every kind that draws a
// picture of its own, and a light, whose colour is the colour it lights with. Text takes the colours of its text,
// particles those of their maker's ranges, and a parent's tint reaches no child. The game's pointer keeps no colour:
// its picture is drawn as it is.
constexpr NType kTintedKinds[] = {
    NType::bg,       NType::cg,    NType::button,        NType::nine_cg,    NType::flow_cg,
    NType::sound_cg, NType::mask,  NType::tilemap_layer, NType::tilemap_cg, NType::tilemap_char,
    NType::model,    NType::movie, NType::light,         NType::particle,   NType::sysSkybox,
};

// Affects the warning alone; HandleColour does not ask it, so a kind absent from the table still
// gets its tween.
bool ShowsTint(NType type) {
  return std::find(std::begin(kTintedKinds), std::end(kTintedKinds), type) != std::end(kTintedKinds);
}

// One line for each target the tint of `rgb` or `hsl` cannot show on; the tint is kept all the same.
void ReportUntinted(Tokens view, const std::vector<std::shared_ptr<NObj>>& targets) {
  // Empty entries are skipped here because the list comes straight from the target lookup and is
  // not filtered first.
  for (const std::shared_ptr<NObj>& obj : targets) {
    if (!obj || ShowsTint(obj->GetNType())) continue;
    LogOrConsole(kLogWarning,
                 fmt::format(L"{}: '{}' is not tinted: only objects that draw a picture of their own show a tint",
                             view.empty() ? tstring(L"rgb") : view[0], obj->GetName()));
  }
}

// Looks at the first target token alone, so the backlog keyword later in a target list does not
// open or close the backlog. The size check keeps a bare command word from reading past the end.
bool NamesBacklog(Tokens view) {
  return view.size() > 1 && CommandHelper::GetTypeFromString(view[1]) == NType::sysBacklog;
}

}  // namespace

// Works through the targets in order and pushes up to two tweens for each, one for colour and one
// for volume. Which of them an object gets depends on its components, so one call can serve a
// mixed list of pictures and sounds. Nothing is rolled back when the list ends early: targets
// already handled keep their tweens.
void HandleColour(ColourMode mode, TweenMethod method, std::span<const tstring> tokens, bool relative,
                  const std::vector<std::shared_ptr<NObj>>& targets, const std::vector<float>& initVal,
                  const std::vector<float>& destVal, const TweenInfo::Duration& duration, bool isSyncCmd,
                  int skip_condition) {
  // Slot 3 of the start list is read directly for the volume tween below, so a shorter list must
  // be turned away before the loop.
  if (initVal.size() != 4 || destVal.size() != 4) {
    TECORE_REPORT_FAILED("initVal.size() == 4 && destVal.size() == 4");
    return;
  }
  // The type comes from the command word in tokens[0], so callers have to pass their own token
  // list on; the fades and `alpha` thereby get the plain colour type.
  const TweenType colour_type = !tokens.empty() && tokens[0].starts_with(L"hsl") ? TweenType::HSL : TweenType::Colour;
  const bool fade_out = mode == ColourMode::fade_out;

  // Set once this call has itself destroyed a target. It tells a child that died with its parent,
  // which is skipped, from a target that was already dying when the call began, which is an error.
  bool destroyed_any = false;
  for (const std::shared_ptr<NObj>& obj : targets) {
    // A child listed after its parent went down with the parent here: nothing is left to fade.
    if (obj && obj->IsKilledOrPendingDestroy() && destroyed_any) continue;
    if (!obj || obj->IsKilledOrPendingDestroy()) {
      TECORE_REPORT_FAILED("obj && !obj->getWillEntityDie()");
      return;
    }
    NState_Abstract& state = obj->ChangeAbstractState(NStateGetMethod::PUSH);
    CTweenCtrl* tweens = state.FindComponent<CTweenCtrl>();
    // Comes before the fade-out branch, so an object without a tween controller is neither faded
    // nor destroyed here.
    if (tweens == nullptr) continue;
    const bool has_colour = state.HasComponent<CColour>();
    const bool has_volume = state.HasComponent<CVolume>();

    if (fade_out) {
      // This is a warning and no more: the fade-out goes on even though the object or one of its
      // children still has a tween that a script is waiting for.
      if (tweens->HasSyncTweenRecursive() && tweens->CanInterruptSyncTween()) {
        LogOrConsole(kLogWarning,
                     fmt::format(L"attempting to fadeout obj: '{}' (or it's children) with sync tween. allowing",
                                 obj->GetName()));
      }
      // Destruction normally rides on the tweens pushed below. With neither colour nor volume
      // there would be no tween to carry it, so the object goes at once, unless it is marked as
      // non-destroyable.
      if (!state.HasComponent<CNonDestroyable>() && !has_colour && !has_volume) {
        obj->Destroy();
        destroyed_any = true;
        continue;
      }
    }
    if (has_colour) {
      // The fade_out argument is the kill-when-done flag: a plain colour tween or a fade-in leaves
      // the object alive at its end.
      PushValueTween(*obj, state, colour_type, method, initVal, destVal, relative, duration, isSyncCmd, fade_out,
                     skip_condition);
    }
    // Volume has a scale of its own, ending at 100 where alpha ends at 255, so the end value is
    // not taken from destVal. The start shares slot 3: in a plain fade-out that slot is the
    // current marker, and a sound falls from its present volume to 0.
    if (mode != ColourMode::colour && has_volume) {
      PushValueTween(*obj, state, TweenType::Volume, method, {initVal[3]}, {fade_out ? 0.0f : 100.0f}, relative,
                     duration, isSyncCmd, fade_out, skip_condition);
    }
  }
}

CommandResult Execute_alpha(const ParseInfo& info) {
  Tokens view(info.tokens);
  // Must run before the targets and values are read: it takes a trailing "skipNone" off the view,
  // and the later reads count on the last token being a real argument.
  const int skip_condition = TweenHelper::getSkipCondition(view);
  TweenHelper::TweenTargets targets = TweenHelper::getTargetObjs(view);
  // Sounds and the camera have no alpha of their own.
  CmdHandlers::RemoveObjsOfTypes(
      targets.objs, {NType::sysBackgroundMusic, NType::sound_effect, NType::sound_voice, NType::sysCamera});
  const int last_target = targets.last_token_index;
  // The value is required, and the check comes before any tween is built, so a bad line changes
  // nothing. In "alpha a 128 500 a3" the last target is token 1, which puts the value at 2, the
  // duration at 3 and the easing at 4.
  if (!CommandHelper::IsNumberAt(view, last_target + 1)) return CommandResult::failure_invalid_tokens;
  const auto alpha = static_cast<float>(CommandHelper::LeadingIntArg(view[last_target + 1]));
  const TweenInfo::Duration duration = DurationAt(view, last_target + 2);
  const TweenMethod method = TweenHelper::getTweenMethodAt(view, last_target + 3).second;
  // The three colour slots are untouched on both sides, which lets an `rgb` tint survive an alpha
  // change. With `alpha2` the value is an offset: 50 on an object at 100 ends at 150.
  HandleColour(ColourMode::colour, method, view, IsRelative(info), targets.objs,
               {kUntouched, kUntouched, kUntouched, kCurrent}, {kUntouched, kUntouched, kUntouched, alpha}, duration,
               TweenHelper::isSyncCmd(), skip_condition);
  return CommandResult::success;
}

CommandResult Execute_rgb(const ParseInfo& info) {
  Tokens view(info.tokens);
  const int skip_condition = TweenHelper::getSkipCondition(view);
  const TweenHelper::TweenTargets targets = TweenHelper::getTargetObjs(view);
  const int last_target = targets.last_token_index;
  // At least one token has to follow the last target before the colour parser is given that
  // position.
  if (view.size() < static_cast<size_t>(last_target) + 2) return CommandResult::failure_invalid_tokens;
  const NHelper::ColourFromTokens colour =
      NHelper::getColourFromTokens(std::vector<tstring>(view.begin(), view.end()), last_target + 1);
  if (colour.parseFailed) return CommandResult::failure_invalid_tokens;
  // A hex colour takes one token and r g b takes three. With the last target at token 1, "rgb a
  // #FF0000 500" has its duration at 1 + 2 = 3, and "rgb a 255 0 0 500" at 1 + 4 = 5.
  const int duration_index = last_target + (colour.fromHex ? 2 : 4);
  const TweenInfo::Duration duration = DurationAt(view, duration_index);
  const TweenMethod method = TweenHelper::getTweenMethodAt(view, duration_index + 1).second;
  const CoreMath::Colour& c = colour.parsedColour;
  // The parsed alpha is not passed on, so the AA part of a hex colour has no effect here.
  HandleColour(ColourMode::colour, method, view, IsRelative(info), targets.objs,
               {kCurrent, kCurrent, kCurrent, kUntouched}, {c.r, c.g, c.b, kUntouched}, duration,
               TweenHelper::isSyncCmd(), skip_condition);
  // Comes after the tweens are pushed and does not alter the result: the command still succeeds
  // when some targets cannot show the tint.
  ReportUntinted(view, targets.objs);
  return CommandResult::success;
}

CommandResult Execute_hsl(const ParseInfo& info) {
  Tokens view(info.tokens);
  const int skip_condition = TweenHelper::getSkipCondition(view);
  const TweenHelper::TweenTargets targets = TweenHelper::getTargetObjs(view);
  const int last_target = targets.last_token_index;
  float hsl[3] = {};
  for (int i = 0; i < 3; ++i) {
    // All three numbers are required, and the command fails before any tween is pushed if one is
    // missing. They are not limited to a range here.
    if (!CommandHelper::IsNumberAt(view, last_target + 1 + i)) return CommandResult::failure_invalid_tokens;
    hsl[i] = CommandHelper::FloatArg(view[last_target + 1 + i]);
  }
  const TweenInfo::Duration duration = DurationAt(view, last_target + 4);
  const TweenMethod method = TweenHelper::getTweenMethodAt(view, last_target + 5).second;
  // The values go in as h, s and l without conversion; HandleColour picks the HSL tween type from
  // the command word in view.
  HandleColour(ColourMode::colour, method, view, IsRelative(info), targets.objs,
               {kCurrent, kCurrent, kCurrent, kUntouched}, {hsl[0], hsl[1], hsl[2], kUntouched}, duration,
               TweenHelper::isSyncCmd(), skip_condition);
  ReportUntinted(view, targets.objs);
  return CommandResult::success;
}

CommandResult Execute_fadein(const ParseInfo& info) {
  Tokens view(info.tokens);
  // Checked before anything else is parsed, so the backlog form ignores any duration, easing or
  // texture that follows.
  if (NamesBacklog(view)) {
    LogOrConsole(kLogInfo, L"display backlog");
    // The reference may hold no backlog; the command then does nothing and still counts as a
    // success.
    if (const std::shared_ptr<NBacklog>& backlog = CoreHelper::Entities().pBacklog) backlog->scrollBacklog(-1, true);
    return CommandResult::success;
  }
  const int skip_condition = TweenHelper::getSkipCondition(view);
  const TweenHelper::TweenTargets targets = TweenHelper::getTargetObjs(view);
  const int last_target = targets.last_token_index;
  if (view.size() < static_cast<size_t>(last_target) + 1) return CommandResult::failure_invalid_tokens;
  const FadeArguments args = ReadFadeArguments(view, last_target);
  const bool sync = TweenHelper::isSyncCmd();

  if (args.has_alpha_texture) {
    const tstring name = CommandHelper::StringArg(args.alpha_texture_token);
    if (!name.empty()) {
      // Returning here leaves the targets as they were, since no shader has been set and no tween
      // pushed yet.
      if (const std::optional<CommandResult> fetch = PreloadAlphaTexture(info, name)) return *fetch;
      for (const std::shared_ptr<NObj>& obj : targets.objs) {
        NState_Abstract& state = obj->ChangeAbstractState(NStateGetMethod::PUSH);
        // Objects without a sprite are passed over for the wipe but stay in the target list, so
        // the colour and volume tweens at the end still reach them.
        if (!state.HasComponent<CSpriteAnimationCtrl>()) continue;
        CShaderCtrl* shaders = state.FindComponent<CShaderCtrl>();
        if (shaders == nullptr) {
          LogOrConsole(kLogError, fmt::format(L"obj: '{}' does not have shader component.", obj->GetName()));
          continue;
        }
        // A refused shader ends the command before HandleColour, so none of the targets gets a
        // tween, though earlier ones keep the shader they were given.
        if (!shaders->SetShader(
                NShader_FadeAlphaTex::CreateFadein(obj.get(), name, args.vague, DurationMs(args.duration), sync)))
          return CommandResult::failure_no_error;
      }
    }
  }
  // Under a wipe the texture does the revealing, so the picture has to be practically opaque from
  // the start and alpha merely steps from 254 to 255. Without a texture the fade starts at the
  // alpha the object has now.
  const float alpha_start = args.has_alpha_texture ? 254.0f : kCurrent;
  HandleColour(ColourMode::fade_in, args.method, view, false, targets.objs,
               {kUntouched, kUntouched, kUntouched, alpha_start}, {kUntouched, kUntouched, kUntouched, 255.0f},
               args.duration, sync, skip_condition);
  return CommandResult::success;
}

CommandResult Execute_fadeout(const ParseInfo& info) {
  Tokens view(info.tokens);
  if (NamesBacklog(view)) {
    LogOrConsole(kLogInfo, L"dismiss backlog");
    // Closing works by pushing false to the tracked backlogShowing value; without system variables
    // there is nothing to close, and the command still succeeds.
    if (CoreHelper::SysVars_Exists()) CoreHelper::SysVars().backlogShowing.PushNewVal(false);
    return CommandResult::success;
  }
  const int skip_condition = TweenHelper::getSkipCondition(view);
  // Takes destroyable targets alone, unlike `fadein`, because the fade ends by destroying what it
  // is given.
  const TweenHelper::TweenTargets targets = TweenHelper::getDestroyableTargetObjs(view);
  const int last_target = targets.last_token_index;
  if (view.size() < static_cast<size_t>(last_target) + 1) return CommandResult::failure_invalid_tokens;
  const FadeArguments args = ReadFadeArguments(view, last_target);
  const bool sync = TweenHelper::isSyncCmd();

  // Holds the targets that fade by alpha or volume. Without a texture that is all of them; with
  // one, sprites get the shader instead, and the rest, such as sounds, are collected here.
  std::vector<std::shared_ptr<NObj>> fade_list;
  if (!args.has_alpha_texture) {
    fade_list = targets.objs;
  } else if (const tstring name = CommandHelper::StringArg(args.alpha_texture_token); !name.empty()) {
    if (const std::optional<CommandResult> fetch = PreloadAlphaTexture(info, name)) return *fetch;
    for (const std::shared_ptr<NObj>& obj : targets.objs) {
      NState_Abstract& state = obj->ChangeAbstractState(NStateGetMethod::PUSH);
      if (!state.HasComponent<CSpriteAnimationCtrl>()) {
        fade_list.push_back(obj);
        continue;
      }
      CShaderCtrl* shaders = state.FindComponent<CShaderCtrl>();
      if (shaders == nullptr) {
        LogOrConsole(kLogError, fmt::format(L"obj: '{}' does not have shader component.", obj->GetName()));
        continue;
      }
      // The shader gets the name as expanded, like the preload, so that a quoted or variable name works too.
      if (!shaders->SetShader(
              NShader_FadeAlphaTex::CreateFadeout(obj.get(), name, args.vague, DurationMs(args.duration), sync)))
        return CommandResult::failure_error_handled;
    }
  }
  // A wipe over sprites alone leaves the list empty, and no tween is needed then.
  if (!fade_list.empty()) {
    HandleColour(ColourMode::fade_out, args.method, view, false, fade_list,
                 {kUntouched, kUntouched, kUntouched, kCurrent}, {kUntouched, kUntouched, kUntouched, 0.0f},
                 args.duration, sync, skip_condition);
  }
  return CommandResult::success;
}

namespace {

// What a screen-wide wipe does when it ends: a fade-in nothing more; when a fade-out has hidden the frame, the
// scene is cleared as `clear` clears it.
std::function<void()> ScreenFadeEnd(bool fade_in) {
  // An empty callable is returned, not an unset std::function, so it can be called like the other
  // one.
  if (fade_in) return [] {};
  // The lambda captures nothing, so it stays valid however long the wipe runs. The blank ParseInfo
  // has no tokens, which runs `clear` without a scope word.
  return [] { Execute_clear(ParseInfo{}); };
}

}  // namespace

CommandResult HandleScreenFade(const ParseInfo& info, bool fade_in) {
  Tokens view(info.tokens);
  // Taken off first, so that a trailing "skipNone" is never read as an alpha texture.
  const int skip_condition = TweenHelper::getSkipCondition(view);
  // Stays 0 outside play mode or when token 1 is not a number, which makes the fade take no time.
  int32_t time_ms = 0;
  if (LineTrackHelper::IsGameplayMode() && CommandHelper::IsNumberAt(view, 1))
    time_ms = CommandHelper::LeadingIntArg(view[1]);
  tstring alpha_texture;
  // With fewer than three tokens this index lies past the end, so the number check below fails and
  // vague stays 0.1. In "screenOut 1000 mask 0.2" the texture is token 2 and the band token 3;
  // there is no easing slot here.
  size_t vague_index = 2;
  if (view.size() >= 3) {
    alpha_texture = CommandHelper::StringArg(view[2]);
    vague_index = 3;
  }
  const float vague = CommandHelper::IsNumberAt(view, static_cast<int>(vague_index))
                          ? CommandHelper::FloatArg(view[vague_index])
                          : 0.1f;

  // Every object: the language's word for "all", or the built-in word when the command file gives none.
  tstring all = CommandHelper::GetTypeKeyword(L"all");
  if (all.empty()) all = L"all";
  // A made-up `fadein` line lets the ordinary target lookup do the work: token 0 is the command
  // word, token 1 the keyword for every object, and the time ends the target list.
  const std::vector<tstring> all_tokens = {L"fadein", all, std::to_wstring(time_ms)};
  Tokens all_view(all_tokens);
  const TweenHelper::TweenTargets targets = TweenHelper::getTargetObjs(all_view);
  // Puts the parser into its wait for the command to finish before any tween or shader is started;
  // both branches below then start something marked as waited for.
  if (CParserMgr::Exists()) CParserMgr::GetInstance().CurParser().setParserState(ParserState::TRY_WAIT_CMDFIN);
  const ColourMode mode = fade_in ? ColourMode::fade_in : ColourMode::fade_out;

  TweenInfo::Duration duration;
  duration.type = TweenInfo::DurationType::total_time_ms;
  duration.one_frame_only = false;
  if (alpha_texture.empty()) {
    duration.time = time_ms;
    // Passed as a sync tween because the script waits for it. For screenOut the end value is 0 and
    // the mode is fade_out, so the objects are destroyed by their own tweens.
    HandleColour(mode, TweenMethod::Linear, view, false, targets.objs, {kUntouched, kUntouched, kUntouched, kCurrent},
                 {kUntouched, kUntouched, kUntouched, fade_in ? 255.0f : 0.0f}, duration, true, skip_condition);
    return CommandResult::success;
  }
  if (const std::optional<CommandResult> fetch = PreloadAlphaTexture(info, alpha_texture)) return *fetch;
  if (!CRenderMgr::Exists()) return CommandResult::success;
  if (fade_in) {
    // The objects are made opaque in 0 ms, since the wipe over the frame does the revealing. That
    // tween is not a sync one: the post shader, created with the sync flag, is what the script
    // waits for.
    duration.time = 0;
    HandleColour(ColourMode::fade_in, TweenMethod::Linear, view, false, targets.objs,
                 {kUntouched, kUntouched, kUntouched, 254.0f}, {kUntouched, kUntouched, kUntouched, 255.0f}, duration,
                 false, skip_condition);
    // No object is named, as the shader covers the finished frame and not a single sprite.
    CRenderMgr::GetInstance().AddPostShader(
        NShader_FadeAlphaTex::CreateFadein(nullptr, alpha_texture, vague, time_ms, true), ScreenFadeEnd(true));
  } else {
    // The objects are left alone while the frame is wiped away; they go when the end callback
    // clears the scene, by which time the frame is hidden.
    CRenderMgr::GetInstance().AddPostShader(
        NShader_FadeAlphaTex::CreateFadeout(nullptr, alpha_texture, vague, time_ms, true), ScreenFadeEnd(false));
  }
  return CommandResult::success;
}

// Puts a wipe back on the frame and builds its end callback anew from the shader's direction, so a
// resumed fade-out still clears the scene. No shader or no render manager means nothing to do.
void ResumeScreenFade(const std::shared_ptr<NShader>& fade) {
  if (!fade || !CRenderMgr::Exists()) return;
  const auto* wipe = dynamic_cast<const NShader_FadeAlphaTex*>(fade.get());
  // A shader of another kind counts as a fade-in, so its end does nothing and the scene is not
  // cleared by mistake.
  CRenderMgr::GetInstance().AddPostShader(fade, ScreenFadeEnd(wipe == nullptr || !wipe->IsFadeOut()));
}

CommandResult Execute_screenIn(const ParseInfo& info) { return HandleScreenFade(info, true); }
CommandResult Execute_screenOut(const ParseInfo& info) { return HandleScreenFade(info, false); }

}  // namespace NCommands
