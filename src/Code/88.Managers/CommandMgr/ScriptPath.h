// NHelper::GetFilepathFromQorTop: a script's file argument, as its raw token, turned into a project path. The
// token's variables are expanded first (CVarParserMgr::StringOfToken), which needs the variable manager, so the step
// sits here above the path rule of 89.Misc (NHelper::ProjectPathOfValue) that it hands the value to. Called only by
// the command handlers, each with the raw token it reads; what they hand down is the value or the finished path.
#pragma once

#include "Common.h"

namespace NHelper {

// "/" + content folder + path for a script's file argument (quotes removed, variables expanded, "\" -> "/").
// A path the script roots with "/" must name a content folder; otherwise it is logged and returned as given.
// A path that would climb above the project's top is refused: logged, and the empty text is returned. An empty
// token is logged ("empty path") and gives the empty text.
tstring GetFilepathFromQorTop(const tstring& default_folder, const tstring& raw);

}  // namespace NHelper
