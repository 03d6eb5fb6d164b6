// CFontMgr: the font pool's close.
#include "88.Managers/ResourceMgrs/FontMgr/FontMgr.h"

#include "88.Managers/LogMgr/LogMgr.h"

namespace qor {

CFontMgr::~CFontMgr() {
  printPool();
  LogOrConsole(kLogInfo, L"[~CFontMgr] DESTRUCTION COMPLETE");
}

}  // namespace qor
