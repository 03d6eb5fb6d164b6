// The renderer status check placed after GL work, and the resource-memory tally behind the automatic
// release of unused resources, with the one operation that empties every resource pool of what nobody holds.
#pragma once

#include <cstdint>

// Drains the GL error queue: each error is reported with the caller's file and line, and an out-of-memory
// error releases the unused resources. True when the queue was empty.
bool TECORE_CHECK_RENDERER_STATUS_IMPL(const char* file, int line);
bool TECORE_CHECK_RENDERER_STATUS(const char* file, int line);
// The same, only while the engine runs in the check program; does nothing elsewhere.
void TECORE_CHECK_RENDERER_STATUS_TESTMODE(const char* file, int line);

// Main thread only (elsewhere it does nothing): frees every pooled buffer, texture, font, sound, tile map and
// cached stream that nothing else holds, then recounts the tracked memory.
void Release_UnusedResources();
// Adds the bytes of a loaded image, stream or sound buffer (any thread) and releases unused resources once the
// total passes the bound `releaseUnusedMemoryAutoBound`. On another thread it only counts; the main thread makes
// the check at its next step (CheckAutoReleaseBoundAfterLoads).
void RegisterResourceMemory(uint64_t bytes);
// The main thread's step: when a loading thread counted bytes since the last step, the bound's check and release
// run as they would have for the main thread's own registration.
void CheckAutoReleaseBoundAfterLoads();
// The player asks this after dead objects were removed: app mode, automatic release allowed, a bound set and
// the total above it.
bool IsOverReleaseUnusedMemoryAutoBound();
// The total becomes the pools' and the stream cache's byte sizes.
void RecalculateResourceMemory();
// The tracked total in bytes.
uint64_t GetTrackedResourceMemory();
