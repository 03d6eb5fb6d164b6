// Process-wide set-up that both programs run in main: first thing, before any thread starts, and (the GL driver
// kept loaded) once the window is made.
#pragma once

#include <cstdint>

namespace qor::Process {

// Bounds the memory allocator's arenas (unless MALLOC_ARENA_MAX says how many): glibc gives each thread that meets
// another in the allocator an arena of its own, up to eight per processor, and each arena reserves 64 MiB of address
// space. The GL driver and the sound library start threads by the processor, so a many-core machine had the player
// reserve gigabytes it never touched, more than an address-space limit (ulimit -v) leaves it.
void BoundAllocatorArenas();

// Whether `bytes` of address space can still be had: they are reserved without taking memory, and given back at once.
// Asked before a library starts that does not survive a failed allocation of its own (the GL driver, the sound
// library), so that a start under an address-space limit ends with a line instead of a crash inside it.
bool AddressSpaceAvailable(uint64_t bytes);
// What a thread made with the default settings reserves for its stack.
uint64_t DefaultThreadStackBytes();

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
