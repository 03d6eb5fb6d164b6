// Entry scrambling: the position-dependent XOR that hides the ends of archive entries and the text
// of save files. Used by the archive loader, the XML save-file helpers and content tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Common.h"

// XORs both ends of `data` with the scramble key, `count` bytes deep at the front and count - 1
// at the back; a negative count means the whole data. Running it twice restores the data.
bool ScrambleData(std::string& data, int32_t count);
// ScrambleData on `length` bytes in place.
bool ScrambleBytes(char* data, size_t length, int32_t count);
// Writes `length` bytes from `from` to `to` scrambled whole (as ScrambleData with a negative count), in one pass.
// The two ranges must not overlap.
void ScrambleCopy(const char* from, char* to, size_t length);
// ScrambleData with the depth every archived entry uses; the archive reader's entry hook.
bool ScrambleArchiveEntry(std::string& data);
// The whole file at a full path, unscrambled; none when it is missing, unreadable or empty.
std::optional<std::string> LoadScrambledFile(const tstring& path);
// Scrambles the file at a full path in place. On any failure the original file stays as it was.
bool ScrambleFileInPlace(const tstring& path);
