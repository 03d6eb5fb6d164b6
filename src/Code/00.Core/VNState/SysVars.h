// SysVars: the running game's system variables, held per game-state snapshot and copied with their
// per-line histories when a snapshot is copied. Read through CoreHelper::SysVars.
#pragma once

#include <cstdint>

#include "88.Managers/VarParserMgr/VNVar.h"
#include "90.Utility/LineTrackVar/LineTrackVar.h"
#include "Common.h"

namespace qor {

// 0: voices stop when a waiting parser is let read on; any other value lets them play on.
using VoicePlayMethod = int32_t;

class SysVars {
 public:
  // The game's named script variables; each carries its own range.
  struct UserVars {
    VNVarTable el;
  };

  // Per frame: forgets what was recorded after the current line (outside gameplay mode).
  void SyncSystemVars() {
    sysVoicePlayType.DiscardFutureEntries();
    title_suffix.DiscardFutureEntries();
    sysMsgboxScript.DiscardFutureEntries();
    user_vars.DiscardFutureEntries();
  }

  // 0 lets skipping run on through unread lines; any other value stops it at the first unread line.
  int8_t sysTextSkipMethod = 1;
  LineTrackVar<VoicePlayMethod> sysVoicePlayType;
  // Follows the novel title in the window title; set by `setTitleSuffix`.
  LineTrackVar<tstring> title_suffix;
  // The script the system message box runs, by name below "Scripts/"; empty: none.
  LineTrackVar<tstring> sysMsgboxScript;
  LineTrackVar<UserVars> user_vars;
};

}  // namespace qor
