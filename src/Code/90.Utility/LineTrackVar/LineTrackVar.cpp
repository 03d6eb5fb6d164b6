// The one out-of-line piece of qor::LineTrackVar: its log line when a history runs empty.
#include "90.Utility/LineTrackVar/LineTrackVar.h"

#include "88.Managers/LogMgr/LogMgr.h"

namespace qor::LineTrackDetail {

void LogHistoryEmptied() { LogOrConsole(0, std::string("linetrackvar empty\n")); }

}  // namespace qor::LineTrackDetail
