// NHelper::GetFilepathFromQorTop: a script's path token expanded, then placed by the project-path rule.
#include "88.Managers/CommandMgr/ScriptPath.h"

#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper_path.h"
#include "90.Utility/Log/Log.h"

namespace NHelper {

tstring GetFilepathFromQorTop(const tstring& default_folder, const tstring& raw) {
  if (raw.empty()) {
    LogOrConsole(kLogError, L"empty path");
    return {};
  }
  return ProjectPathOfValue(default_folder, qor::CVarParserMgr::StringOfToken(raw));
}

}  // namespace NHelper
