// FrameLoop: the part of the core that the layers below it use (the two work queues, a frame drawn now, the
// message-box script check), so that they never include Core.h. CoreMgr is the one implementation;
// CoreHelper::GetFrameLoop finds it.
#pragma once

#include <cstdint>
#include <set>

#include "00.Core/EventFunctionQueue.h"

namespace qor {

class FrameLoop {
 public:
  // Work for the main thread, run after the update step: in the normal queue, or in the one served first. Either
  // may be pushed to from any thread. Work moved in is not copied.
  virtual void PushEventFunction(const EventFunction& e) = 0;
  virtual void PushEventFunction(EventFunction&& e) = 0;
  virtual void PushEventFunction_Immediate(const EventFunction& e) = 0;
  virtual void PushEventFunction_Immediate(EventFunction&& e) = 0;
  // Runs what both queues hold now (and the loops' passes left from an earlier frame); true when anything ran.
  virtual bool RunEventFunctions() = 0;
  // Drops from both queues every entry whose type is neither 1 nor in `types`.
  virtual void KeepEventFunctionsOfTypes(const std::set<int32_t>& types) = 0;
  // Work a waiting parser waits for is left: queued, or the passes of a loop.
  virtual bool HasEventFunctionOfType6() = 0;
  // Draws a frame when the render clock is due (always with `force`) and hands it to the host.
  virtual void Render(bool force) = 0;
  // Whether the current system variables name a message-box script that can be opened.
  virtual bool SysMsgboxScriptExists() = 0;

 protected:
  FrameLoop() = default;
  ~FrameLoop() = default;
};

namespace CoreHelper {
// The core's frame loop. Requires CoreMgr (CoreHelper::CoreExists).
FrameLoop& GetFrameLoop();
}  // namespace CoreHelper

}  // namespace qor
