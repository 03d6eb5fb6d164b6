// CExternScriptMgr: the Lua bridge. This first form holds what the engine core's start-up and close need and
// takes the runs that the script commands hand over, without a Lua state yet; created by CoreMgr::InitManagers.
#pragma once

#include <vector>

#include "90.Utility/Singleton/Singleton.h"
#include "Common.h"

namespace qor {

class CExternScriptMgr : public CoreUtility::Singleton<CExternScriptMgr> {
 public:
  CExternScriptMgr() = default;
  virtual ~CExternScriptMgr() = default;

  // Runs Lua source (the name labels its messages); false: it did not run.
  bool Load(const tstring& source, const tstring& name);
  // Runs a Lua file of "Scripts/"; false: it did not run.
  bool LoadFile(const tstring& name);

  // Every run handed in, as text ("load: <source>", "file: <name>"), in order.
  std::vector<tstring> received;
};

}  // namespace qor
