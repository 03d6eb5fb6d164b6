// qortests::MyTestApp: the host of the engine in every scenario fixture (run mode 3). It has no window:
// every operation does nothing, sizes are 0 x 0 and a render resolution is never taken.
#pragma once

#include "Utilities/NullHost.h"

namespace qortests {

class MyTestApp : public corvane_check::NullHost {
 public:
  MyTestApp() : NullHost(3) {}
  bool setAppResolution(Size) override { return false; }
};

}  // namespace qortests
