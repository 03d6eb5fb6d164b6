// qortests::CLogMgr: the check program's log manager. Records every error report instead of showing it,
// so that scenarios can expect an engine step to have reported nothing. Installed by the runner.
#pragma once

#include <vector>

#include "88.Managers/LogMgr/LogMgr.h"
#include "Common.h"

namespace qortests {

class CLogMgr : public ::CLogMgr {
 public:
  CLogMgr() = default;
  ~CLogMgr() override;
  void ReportError(const tstring& text) override;

  // The reports in arrival order; emptied by every scenario fixture's set-up.
  std::vector<tstring> _error_logs;
};

}  // namespace qortests
