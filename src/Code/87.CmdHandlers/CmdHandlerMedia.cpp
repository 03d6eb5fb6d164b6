// The music commands and the amplitude log switch.
#include "87.CmdHandlers/CmdHandlerMedia.h"

#include <fmt/xchar.h>

#include <cwchar>
#include <memory>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Media/Music/NMusic.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ResourceMgrs/00/ResourceMgrAbstract.h"
#include "88.Managers/ResourceMgrs/AudioMgr/AudioMgr.h"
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

}  // namespace NCommands
