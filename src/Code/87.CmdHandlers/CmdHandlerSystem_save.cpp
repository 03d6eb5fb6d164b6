// The save-slot commands (save, quickSave, savedelete, load, quickLoad), the save filters of the system variables
// (noSaveRange, noSaveSSRange, saveTextMethod) and the screenshot command.
#include <fmt/xchar.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "00.Core/CoreHelper.h"
#include "00.Core/FrameLoop.h"
#include "00.Core/VNState/SysVars.h"
#include "87.CmdHandlers/CmdHandlerSystem.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/GameStateMgr/GameStateMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace NCommands {

namespace {

using qor::CGameStateMgr;

using qor::LineTrackHelper::IsGameplayMode;

using CommandHelper::LeadingIntArg;

// A slot is a whole number: "1.5" names no slot (its integer part would save into, load or delete another one);
// "2.0" is slot 2.
bool IsWholeNumber(const tstring& number_token) {
  const size_t point = number_token.find(L'.');
  return point == tstring::npos || number_token.find_first_not_of(L'0', point + 1) == tstring::npos;
}

// The slot named by token 1, which must be a number; none when it is not, or not a whole one.
std::optional<int64_t> SlotToken(const ParseInfo& info) {
  if (info.tokens.size() < 2 || !IsWholeNumber(info.tokens[1])) return std::nullopt;
  return LeadingIntArg(info.tokens[1]);
}

CommandResult SaveInto(const std::string& stem, const tstring& width, const tstring& height) {
  if (!CGameStateMgr::Exists()) return CommandResult::failure_error_handled;
  const bool saved = CGameStateMgr::GetInstance().saveSaveData(stem, LeadingIntArg(width), LeadingIntArg(height));
  return saved ? CommandResult::success : CommandResult::failure_error_handled;
}

CommandResult LoadFrom(const std::string& stem) {
  if (!CGameStateMgr::Exists()) return CommandResult::failure_error_handled;
  return CGameStateMgr::GetInstance().loadSaveData(stem) ? CommandResult::success
                                                         : CommandResult::failure_error_handled;
}

// A name pattern of the system variables, which must be a valid regular expression.
CommandResult SetSavePattern(const ParseInfo& info, qor::LineTrackVar<tstring> qor::SysVars::*member) {
  if (info.tokens.size() < 2) return CommandResult::failure_invalid_tokens;
  const tstring pattern = NHelper::RemoveQuotes(info.tokens[1]);
  if (!NHelper::isValidRegex(pattern)) return CommandResult::failure_invalid_tokens;
  if (!qor::CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;
  (qor::CoreHelper::SysVars().*member).PushNewVal(pattern);
  return CommandResult::success;
}

// A file, or anything else, already stands at the write-directory path.
bool IsTaken(const tstring& path) {
  if (!CStreamLoadMgr::Exists()) return false;
  const std::optional<std::string> full =
      CStreamLoadMgr::GetInstance().get_full_path(path, CStreamLoadMgr::GetPath::write_dir);
  if (!full) return false;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(*full, error);
  return std::filesystem::status_known(status) && status.type() != std::filesystem::file_type::not_found;
}

// "Screenshots/ss<local time>.png"; when a screenshot of the same second has the name, the first free of
// "..._2.png", "..._3.png" and on, so that no screenshot replaces another. None (logged) when all are taken.
std::optional<tstring> FreeScreenshotPath() {
  constexpr int kMostPerSecond = 1000;
  const tstring stem = L"Screenshots/ss" + NHelper::getTime(L"%y%m%d_%H%M%S");
  tstring path = stem + L".png";
  for (int number = 2; IsTaken(path); ++number) {
    if (number > kMostPerSecond) {
      LogOrConsole(kLogError, fmt::format(L"screenshot not taken: every name of '{}' is taken", stem));
      return std::nullopt;
    }
    path = fmt::format(L"{}_{}.png", stem, number);
  }
  return path;
}

}  // namespace

CommandResult Execute_save(const ParseInfo& info) {
  if (!IsGameplayMode()) return CommandResult::failure_play_mode_only;
  if (!NHelper::checkTokensAreNumbers(info.tokens, {1, 2, 3})) return CommandResult::failure_invalid_tokens;
  const std::optional<int64_t> slot = SlotToken(info);
  if (!slot || *slot < 0) return CommandResult::failure_invalid_tokens;
  return SaveInto(CGameStateMgr::SlotStem(*slot), info.tokens[2], info.tokens[3]);
}

CommandResult Execute_quickSave(const ParseInfo& info) {
  if (!IsGameplayMode()) return CommandResult::failure_play_mode_only;
  if (!NHelper::checkTokensAreNumbers(info.tokens, {1, 2})) return CommandResult::failure_invalid_tokens;
  LogOrConsole(kLogInfo, L"[Execute] TRIGGER_QUICKSAVE");
  return SaveInto(CGameStateMgr::SlotStem(0), info.tokens[1], info.tokens[2]);
}

CommandResult Execute_savedelete(const ParseInfo& info) {
  if (!IsGameplayMode()) return CommandResult::failure_play_mode_only;
  if (!NHelper::checkTokensAreNumbers(info.tokens, {1}) || !SlotToken(info))
    return CommandResult::failure_invalid_tokens;
  const int64_t slot = *SlotToken(info);
  if (slot < 0 || !CGameStateMgr::Exists() || !CGameStateMgr::GetInstance().SaveSlotExists(slot))
    return CommandResult::failure_no_error;
  const tstring stem = NHelper::s2ws(CGameStateMgr::SlotStem(slot));
  CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
  const bool png_removed = streams.remove(stem + L".png", CStreamLoadMgr::GetPath::write_dir);
  const bool xml_removed =
      streams.remove(NHelperXML::GetSaveFilepath(stem + L".xml"), CStreamLoadMgr::GetPath::write_dir);
  if (!png_removed || !xml_removed) {
    LogOrConsole(kLogError, fmt::format(L"could not remove file: '{}'(.xml/.png)", stem));
    return CommandResult::failure_error_handled;
  }
  return CommandResult::success;
}

CommandResult Execute_load(const ParseInfo& info) {
  if (!IsGameplayMode()) return CommandResult::failure_play_mode_only;
  if (!NHelper::checkTokensAreNumbers(info.tokens, {1}) || !SlotToken(info))
    return CommandResult::failure_invalid_tokens;
  const int64_t slot = *SlotToken(info);
  if (slot < 0) {
    LogOrConsole(kLogWarning, fmt::format(L"load: {} is no save slot", slot));
    return CommandResult::failure_no_error;
  }
  if (!CGameStateMgr::Exists() || !CGameStateMgr::GetInstance().SaveSlotExists(slot)) {
    LogOrConsole(kLogWarning, fmt::format(L"load: save slot {} is empty", slot));
    return CommandResult::failure_no_error;
  }
  return LoadFrom(CGameStateMgr::SlotStem(slot));
}

// A missing quick-save slot is found by the load itself, which then leaves the game as it is.
CommandResult Execute_quickLoad(const ParseInfo& info) {
  (void)info;
  if (!IsGameplayMode()) return CommandResult::failure_play_mode_only;
  LogOrConsole(kLogInfo, L"[Execute] TRIGGER_QUICKLOAD");
  return LoadFrom(CGameStateMgr::SlotStem(0));
}

CommandResult Execute_noSaveRange(const ParseInfo& info) { return SetSavePattern(info, &qor::SysVars::noSaveRange); }

CommandResult Execute_noSaveSSRange(const ParseInfo& info) {
  return SetSavePattern(info, &qor::SysVars::noSaveScreenshotRange);
}

CommandResult Execute_saveTextMethod(const ParseInfo& info) {
  if (!NHelper::checkTokensAreNumbers(info.tokens, {1})) return CommandResult::failure_invalid_tokens;
  if (!qor::CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;
  const int64_t method = LeadingIntArg(info.tokens[1]);
  // Only 0 changes the text; a number past the stored byte must not wrap to it.
  const int64_t stored = method == 0 ? 0 : (method > 0 && method <= 255 ? method : 1);
  qor::CoreHelper::SysVars().save_text_method.PushNewVal(static_cast<qor::SaveTextMethod>(stored));
  return CommandResult::success;
}

// The frame as it is drawn now, every object included, at the render size. It is drawn for the picture: the last
// frame drawn may be older than the lines run since (a line pushed while the game was held, no frame drawn since),
// and the picture shows what the next frame shows. Its pixels count in the decoded-media total until they are
// written; the picture is encoded on the writer thread (seconds for a large frame), after the writes queued before it.
CommandResult Execute_screenshot(const ParseInfo& info) {
  (void)info;
  if (!IsGameplayMode()) return CommandResult::failure_play_mode_only;
  if (!qor::CRenderMgr::Exists() || !CStreamLoadMgr::Exists()) return CommandResult::success;
  const std::shared_ptr<qor::GL::Framebuffer>& target = qor::CRenderMgr::GetInstance().GetFrameBuffer();
  if (!target) return CommandResult::success;
  const glm::ivec2 size = target->viewport().size;
  const uint64_t bytes = uint64_t(size.x) * uint64_t(size.y) * 4;
  if (!qor::DecodeBudget::Fits(qor::DecodeBudget::Kind::media_total, bytes,
                               fmt::format("a screenshot of {} x {}", size.x, size.y)))
    return CommandResult::failure_error_handled;
  if (qor::CoreHelper::CoreExists()) qor::CoreHelper::GetFrameLoop().Render(true);
  // The pixels stay counted until the job that writes them is gone.
  auto charge = std::make_shared<qor::DecodeBudget::Charge>();
  charge->Set(bytes);
  auto picture = std::make_shared<qor::GL::Image>(target->read(target->viewport()));
  const std::optional<tstring> path = FreeScreenshotPath();
  if (!path || picture->bytes.empty()) return CommandResult::success;
  CStreamLoadMgr::GetInstance().write_in_background(
      [picture, charge, path = *path] { qor::Texture::WritePng(*picture, path); });
  return CommandResult::success;
}

}  // namespace NCommands
