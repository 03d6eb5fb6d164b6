// qortests::CTimeMgr: the check program's time manager; scenarios fix the update delta with
// SetDeltaUpdateMs. Installed by ObjCreationFixture.
#pragma once

#include "88.Managers/TimeMgr/TimeMgr.h"

namespace qortests {

class CTimeMgr : public qor::CTimeMgr {
 public:
  CTimeMgr() = default;
  explicit CTimeMgr(ClockSource clock) : qor::CTimeMgr(std::move(clock)) {}
  ~CTimeMgr() override = default;

  // The following update, tween and collision steps see exactly this frame time.
  void SetDeltaUpdateMs(float ms) { _delta_update_ms = ms; }
  // The time since the previous drawn frame, as the render step would see it.
  void SetDeltaRenderMs(double ms) { _delta_render_ms = ms; }
};

}  // namespace qortests
