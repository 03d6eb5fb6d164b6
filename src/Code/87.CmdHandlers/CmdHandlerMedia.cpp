// The music commands, the volume, pause and play commands and the amplitude log switch.
#include "87.CmdHandlers/CmdHandlerMedia.h"

#include <fmt/xchar.h>

#include <cwchar>
#include <memory>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Media/Music/NMusic.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ResourceMgrs/00/ResourceMgrAbstract.h"
#include "88.Managers/ResourceMgrs/AudioMgr/AudioMgr.h"
#include "88.Managers/TweenMgr/TweenHelper.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"

namespace {

constexpr const wchar_t* kMusicName = L"vn_sysBGM";

// A file argument as a project path under the command's folder ("/..." from the project root).
tstring FilePath(const tstring& token, const wchar_t* folder) {
  tstring file = token;
  if (qor::CVarParserMgr::Exists()) file = qor::CVarParserMgr::GetInstance().GetStringFromToken(token);
  return NHelper::GetFilepathFromQorTop(folder, NHelper::RemoveQuotes(file));
}

std::shared_ptr<qor::NMusic> CurrentMusic() {
  return std::dynamic_pointer_cast<qor::NMusic>(qor::CObjHelper::getObjWithNType(qor::NType::sysBackgroundMusic));
}

// Stores a true/false token into a line-tracked switch of the system variables.
CommandResult SetSwitch(const ParseInfo& info, qor::LineTrackVar<bool> qor::SysVars::*member) {
  if (!NHelper::checkTokensAreBool(info.tokens, {1})) return CommandResult::failure_invalid_tokens;
  if (!qor::CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;
  (qor::CoreHelper::SysVars().*member).PushNewVal(NHelper::isTrueToken(info.tokens[1]));
  return CommandResult::success;
}

// Every playable target named by the tokens, its state taken for a change at the current line.
template <class Action>
CommandResult ForEachPlayable(const ParseInfo& info, Action action) {
  qor::TweenHelper::Tokens tokens(info.tokens);
  for (const std::shared_ptr<qor::NObj>& obj : qor::TweenHelper::getTargetObjs(tokens).objs) {
    if (qor::CPlayable* playable =
            obj->GetAbstractState(qor::NStateGetMethod::PUSH).FindComponent<qor::CPlayable>())
      action(*playable);
  }
  return CommandResult::success;
}

}  // namespace

namespace NCommands {

CommandResult Execute_bgm(const ParseInfo& info) {
  const std::shared_ptr<qor::NMusic> current = CurrentMusic();
  const tstring path = FilePath(info.tokens[1], L"BGM/");
  if (info.parse_type == 0) {
    if (const std::optional<CommandResult> fetch = qor::CAudioMgr::TriggerFetchAudio_IfNeeded(path)) return *fetch;
  }
  if (current && qor::CoreHelper::SysVars_Exists() && qor::CoreHelper::SysVars().bgmAutoContinue.getCurVal() &&
      qor::ResourcePool::MakeKey(current->GetState().GetPlayFilename()) == qor::ResourcePool::MakeKey(path)) {
    LogOrConsole(0, fmt::format(L"[Execute_bgm] bgmAutoWait. skipping command since same file: {}", info.tokens[1]));
    return CommandResult::success_unhandled_as_repeating;
  }
  const bool repeat = CommandHelper::IsCmdOptionAt(info.tokens, 2, L"repeat");
  const float volume = NHelper::endsWithZero(info.tokens[0]) ? 0.0f : 100.0f;
  const std::shared_ptr<qor::NMusic> music = qor::NMusic::Create(kMusicName, path, repeat, volume);
  if (!music) return CommandResult::failure_error_handled;
  if (current) current->Destroy();
  if (!qor::CObjMgr::Exists() || !qor::CObjMgr::GetInstance().AddToEntities(music))
    return CommandResult::failure_error_handled;
  return CommandResult::success;
}

CommandResult Execute_bgmAutoContinue(const ParseInfo& info) { return SetSwitch(info, &qor::SysVars::bgmAutoContinue); }

CommandResult Execute_logAmplitude(const ParseInfo& info) { return SetSwitch(info, &qor::SysVars::logAmplitude); }

CommandResult Execute_loopRegion(const ParseInfo& info) {
  if (!NHelper::checkTokensAreNumbers(info.tokens, {1, 2})) return CommandResult::failure_invalid_tokens;
  const std::shared_ptr<qor::NMusic> music = CurrentMusic();
  if (!music) {
    LogOrConsole(2, L"[Execute_loopRegion] no bgm currently playing");
    return CommandResult::failure_error_handled;
  }
  const auto start = static_cast<int32_t>(std::wcstol(info.tokens[1].c_str(), nullptr, 10));
  const auto end = static_cast<int32_t>(std::wcstol(info.tokens[2].c_str(), nullptr, 10));
  music->SetLoopRegion(start, end);
  return CommandResult::success;
}

CommandResult Execute_volume(const ParseInfo& info) {
  qor::TweenHelper::Tokens tokens(info.tokens);
  const qor::TweenHelper::TweenTargets targets = qor::TweenHelper::getTargetObjs(tokens);
  const size_t value_index = static_cast<size_t>(targets.last_token_index) + 1;
  if (tokens.empty() || value_index >= tokens.size() || !NHelper::checkStringIsScaleToken(tokens[value_index]))
    return CommandResult::failure_invalid_tokens;
  const qor::TweenMethod method = qor::TweenHelper::getTweenMethod(tokens.back()).second;
  const float value = NHelper::getScaleFromScaleToken(tokens[value_index]);
  // No duration (or an unreadable one) changes the volume at once.
  const qor::TweenInfo::Duration duration =
      qor::TweenHelper::getDuration(tokens, static_cast<int>(value_index) + 1).value_or(qor::TweenInfo::Duration{});
  const bool relative = !info.tokens.empty() && NHelper::endsWithTwo(info.tokens[0]);
  const bool sync = qor::TweenHelper::isSyncCmd();
  for (const std::shared_ptr<qor::NObj>& obj : targets.objs) {
    const std::vector<float> init = qor::TweenHelper::getInitVals(*obj, qor::TweenType::Volume);
    if (init.empty()) continue;
    std::vector<float> dest = qor::TweenHelper::setTweenDestVals(init, {value}, relative);
    qor::TweenInfo tween(obj.get(), qor::TweenType::Volume, method, duration, init, std::move(dest), sync, false);
    qor::TweenHelper::applyPendingLoopSettings(tween);
    obj->GetAbstractState(qor::NStateGetMethod::PUSH).GetComponent<qor::CTweenCtrl>().PushTween(std::move(tween));
  }
  return CommandResult::success;
}

CommandResult Execute_pause(const ParseInfo& info) {
  return ForEachPlayable(info, [](qor::CPlayable& playable) { playable.SetPlayState(qor::PlayState::paused); });
}

CommandResult Execute_play(const ParseInfo& info) {
  return ForEachPlayable(info, [](qor::CPlayable& playable) {
    if (playable.GetPlayState() != qor::PlayState::playing) playable.SetPlayState(qor::PlayState::playing);
  });
}

}  // namespace NCommands
