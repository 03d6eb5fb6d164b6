// qortests::CLogMgr: error reports are recorded, never shown.
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"

namespace qortests {

CLogMgr::~CLogMgr() { _error_logs.clear(); }

void CLogMgr::ReportError(const tstring& text) { _error_logs.push_back(text); }

}  // namespace qortests
