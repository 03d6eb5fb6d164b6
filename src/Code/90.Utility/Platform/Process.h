// Process-wide set-up that both programs run first thing in main, before any thread starts.
#pragma once

namespace qor::Process {

// Pins the local time zone once, so that time conversions (the dates of every archive entry among them)
// do not look the zone file up again on each call.
void PinLocalTimeZone();

}  // namespace qor::Process
