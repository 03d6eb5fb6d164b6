// VorbisDescriptions: counts the Vorbis stream descriptions (vorbis_info) that libvorbis sets up and clears in this
// program, for checks that a sound load leaves none behind. The check program takes libvorbis's two calls itself
// (VorbisDescriptions.cpp) and hands each on to the library.
#pragma once

#include <cstddef>

namespace corvane_test::VorbisDescriptions {

// Descriptions set up since the program started.
size_t Started();
// Descriptions set up and not cleared since.
size_t Open();

}  // namespace corvane_test::VorbisDescriptions
