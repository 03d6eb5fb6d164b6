// OpenAL's functions, from the library opened by the first use of sound (the thread that opens the sound device
// while the window is made) rather than linked, so that the GL driver's symbol lookups at the window's creation do
// not pass through it and the libraries it brings.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include "90.Utility/Platform/LateLibrary.h"

namespace qor {

#define CORVANE_OPENAL_FUNCTIONS(X) \
  X(alBufferData)                   \
  X(alBufferiv)                     \
  X(alDeleteBuffers)                \
  X(alDeleteSources)                \
  X(alGenBuffers)                   \
  X(alGenSources)                   \
  X(alGetBufferi)                   \
  X(alGetError)                     \
  X(alGetSourcef)                   \
  X(alGetSourcei)                   \
  X(alIsExtensionPresent)           \
  X(alSourcePause)                  \
  X(alSourcePlay)                   \
  X(alSourceQueueBuffers)           \
  X(alSourceStop)                   \
  X(alSourceUnqueueBuffers)         \
  X(alSourcef)                      \
  X(alSourcei)                      \
  X(alcCloseDevice)                 \
  X(alcCreateContext)               \
  X(alcDestroyContext)              \
  X(alcGetCurrentContext)           \
  X(alcMakeContextCurrent)          \
  X(alcOpenDevice)

CORVANE_LATE_FUNCTION_TABLE(OpenAlFunctions, CORVANE_OPENAL_FUNCTIONS)

// Opened once (any thread). When the library did not open or lacks a function (logged once), every function does
// nothing and returns zero: no device opens, so the game plays without sound as on a machine without a device.
const OpenAlFunctions& OpenAl();

}  // namespace qor
