// CGameStateMgr: saving and loading whole games into save slots; its start-up makes the save and
// screenshot folders. Created by CoreMgr::InitManagers.
#pragma once

#include <string>

#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class CGameStateMgr : public CoreUtility::Singleton<CGameStateMgr> {
 public:
  CGameStateMgr() = default;
  virtual ~CGameStateMgr() = default;

  // Makes "SaveData/" and "Screenshots/" in the write directory; false when either cannot be made.
  bool Init();
};

// True when the folder exists or could be made with its parents.
bool create_directory_if_no_exist(const std::string& path_utf8);

}  // namespace qor
