// SysVars: the running game's system variables, held per game-state snapshot and copied with their
// per-line histories when a snapshot is copied. Read through CoreHelper::SysVars.
#pragma once

#include "90.Utility/LineTrackVar/LineTrackVar.h"
#include "Common.h"

namespace qor {

class SysVars {
 public:
  // Per frame: forgets what was recorded after the current line (outside gameplay mode).
  void SyncSystemVars() {
    sysMsgboxScript.DiscardFutureEntries();
    title_suffix.DiscardFutureEntries();
  }

  // The script the system message box runs, by name below "Scripts/"; empty: none.
  LineTrackVar<tstring> sysMsgboxScript;
  // Follows the novel title in the window title; set by `setTitleSuffix`.
  LineTrackVar<tstring> title_suffix;
};

}  // namespace qor
