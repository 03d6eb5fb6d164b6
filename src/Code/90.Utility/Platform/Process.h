// Process-wide set-up that both programs run in main: first thing, before any thread starts, and (the GL driver
// kept loaded) once the window is made.
#pragma once

namespace qor::Process {

// Pins the local time zone once, so that time conversions (the dates of every archive entry among them)
// do not look the zone file up again on each call.
void PinLocalTimeZone();

// Address-sanitized builds only (elsewhere it does nothing); called once the GL context exists: the GL driver stays
// loaded until the process ends. It keeps a few blocks of its own from the first draw, which it no longer points to
// once it is unloaded at shutdown; the leak check runs after that and would report them with nothing to name the
// driver by. Kept loaded, its data still holds them.
void KeepGLDriverLoaded();

// Marks the calling thread as background work (the job queues' workers: the log, the writer, the fetches): its
// share of the processor stays the same, but waking it never takes the processor from the thread that woke it, so
// a frame that logs a line or queues a write is not put aside for it. A system that refuses leaves it as it was.
void RunAsBackgroundThread();

}  // namespace qor::Process
