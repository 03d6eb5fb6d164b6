// The core version text as the check program reports it at start ("core version: {}").
#pragma once

#include <string>

#include "89.Misc/Helper_xml.h"

namespace corvane_check {
inline std::string CoreVersionText() { return NHelperXML::GetCoreVersion(); }
}  // namespace corvane_check
