// The message, log, title and memory commands. Script text reaches the log and the pop-ups only as text,
// never as a format pattern, so braces in it print as written.
#include "87.CmdHandlers/CmdHandlerEtc.h"

#include <fmt/xchar.h>

#include "00.Core/App/MyAppAbstract.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/FrameLoop.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace NCommands {

namespace {

// Decimal megabytes: a bound of 256 is stored as 256,000,000 bytes, not as 268,435,456.
constexpr uint64_t kBytesPerMegabyte = 1'000'000;
// sysMemoryManagementType 1: resources are never released on request.
constexpr uint8_t kKeepAllResources = 1;

using CommandHelper::StringArg;

using qor::LineTrackHelper::IsGameplayMode;

// The parser stack's listing, when a parser exists.
tstring StackListing() {
  // Existence is asked before GetInstance, and a main parser before the stack is read. Without
  // either the listing is empty, and the callers' text then ends in the two line breaks they add.
  if (!qor::CParserMgr::Exists() || !qor::CParserMgr::GetInstance().HasMainParser()) return {};
  return qor::CParserMgr::GetInstance().GetStackString();
}

}  // namespace

CommandResult Execute_setTitleSuffix(const ParseInfo& info) {
  if (!qor::CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;
  qor::CoreHelper::SysVars().title_suffix.PushNewVal(StringArg(info.tokens.at(1)));
  return CommandResult::success;
}

CommandResult Execute_SystemDialog(const ParseInfo& info) {
  if (!IsGameplayMode()) return CommandResult::failure_play_mode_only;
  const tstring text = StringArg(info.tokens.at(1));
  tstring title;
  // Token 2 counts as a title only when it is a quoted string; otherwise the title stays empty and
  // the pop-up still appears. The size is tested first because the title may be left out.
  if (info.tokens.size() > 2 && NHelper::checkTokensAreQuotes(info.tokens, {2})) title = StringArg(info.tokens[2]);
  qor::CoreHelper::App().ShowSystemMessage(NHelper::ws2s(text), NHelper::ws2s(title));
  return CommandResult::success;
}

CommandResult Execute_SystemMessage(const ParseInfo& info) {
  if (!IsGameplayMode()) return CommandResult::failure_play_mode_only;
  const tstring message = StringArg(info.tokens.at(1)) + L"\n\n" + StackListing();
  qor::CoreHelper::App().ShowSystemMessage(NHelper::ws2s(message), {});
  return CommandResult::success;
}

CommandResult Execute_SystemError(const ParseInfo& info) {
  if (!IsGameplayMode()) return CommandResult::failure_play_mode_only;
  LogOrConsole(kLogError, StringArg(info.tokens.at(1)));
  return CommandResult::success;
}

CommandResult Execute_SystemLog(const ParseInfo& info) {
  // Unlike the pop-ups and SystemError, this has no play-mode check, so the line is written
  // outside play mode too.
  LogOrConsole(kLogInfo, StringArg(info.tokens.at(1)) + L"\n\n" + StackListing());
  return CommandResult::success;
}

CommandResult Execute_releaseUnusedMemory(const ParseInfo&) {
  // Under this setting the command counts as done without queuing anything, so a script that asks
  // for a release simply runs on.
  if (qor::CoreHelper::CoreVars().sysMemoryManagementType == kKeepAllResources) return CommandResult::success;
  if (!qor::CoreHelper::CoreExists()) return CommandResult::failure_error_handled;
  // The release is handed to the frame loop instead of being called here, so it runs with the
  // loop's event functions and not in the middle of this command.
  qor::EventFunction release;
  release.type = qor::kEventPlain;
  release.function = [] { Release_UnusedResources(); };
  qor::CoreHelper::GetFrameLoop().PushEventFunction_Immediate(std::move(release));
  return CommandResult::success;
}

// A negative bound would wrap to a huge byte count and so switch the release off unnoticed: it is refused.
CommandResult Execute_releaseUnusedMemoryAutoBound(const ParseInfo& info) {
  // The count is tested before token 1 is read, so a line without a bound fails as invalid tokens.
  if (info.tokens.size() < 2 || !NHelper::checkStringIsNumber(info.tokens[1]))
    return CommandResult::failure_invalid_tokens;
  const int32_t megabytes = CommandHelper::LeadingIntArg(info.tokens[1]);
  if (megabytes < 0) return CommandResult::failure_invalid_tokens;
  LogOrConsole(kLogInfo, fmt::format(L"setting releaseUnusedMemoryAutoBound: {} mbs", megabytes));
  if (!qor::CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;
  // The product is made in 64 bits: 3000 megabytes become 3,000,000,000 bytes, more than a signed
  // 32-bit number holds. The refusal of negative values must stay ahead of this cast.
  qor::CoreHelper::SysVars().releaseUnusedMemoryAutoBound.PushNewVal(static_cast<uint64_t>(megabytes) *
                                                                     kBytesPerMegabyte);
  return CommandResult::success;
}

CommandResult Execute_createDummyCG(const ParseInfo&) { return CommandResult::success; }

}  // namespace NCommands
