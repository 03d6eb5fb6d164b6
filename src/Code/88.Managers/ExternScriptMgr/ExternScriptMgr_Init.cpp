// CExternScriptMgr's first form: runs handed in are recorded and reported as not run, since no Lua state exists.
#include <fmt/xchar.h>

#include "88.Managers/ExternScriptMgr/ExternScriptMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"

namespace qor {

bool CExternScriptMgr::Load(const tstring& source, const tstring& name) {
  received.push_back(L"load: " + source);
  LogOrConsole(1, fmt::format(L"(CExternScriptMgr::Load) no Lua state: '{}' not run", name.empty() ? source : name));
  return false;
}

bool CExternScriptMgr::LoadFile(const tstring& name) {
  received.push_back(L"file: " + name);
  LogOrConsole(1, fmt::format(L"(CExternScriptMgr::LoadFile) no Lua state: '{}' not run", name));
  return false;
}

}  // namespace qor
