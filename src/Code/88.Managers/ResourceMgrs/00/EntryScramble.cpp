// The scramble routine, its key (a build setting) and the file operations built on it.
#include "88.Managers/ResourceMgrs/00/EntryScramble.h"

#include <fmt/xchar.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "89.Misc/Helper.h"
#include "90.Utility/Log/Log.h"

#ifndef CORVANE_SCRAMBLE_KEY
#error "CORVANE_SCRAMBLE_KEY (the 25-character scramble key) must be defined by the build"
#endif

namespace {

constexpr size_t kKeyLength = 25;
constexpr int32_t kArchiveEntryDepth = 100;

// The one place the key is read. It must never be logged or shown.
std::string_view GetScrambleKey() {
  static_assert(sizeof(CORVANE_SCRAMBLE_KEY) == kKeyLength + 1, "the scramble key must hold 25 characters");
  return std::string_view(CORVANE_SCRAMBLE_KEY, kKeyLength);
}

// The key laid out many times over, forwards (key[j % 25] at j) and backwards (key[(25 - j % 25) % 25] at j), so
// whole blocks of a buffer are XORed in one straight loop that the compiler vectorises.
constexpr size_t kTileRepeats = 64;
constexpr size_t kTileLength = kKeyLength * (kTileRepeats + 1);
struct KeyTiles {
  std::array<char, kTileLength> forward{};
  std::array<char, kTileLength> backward{};
};

const KeyTiles& Tiles() {
  static const KeyTiles tiles = [] {
    const std::string_view key = GetScrambleKey();
    KeyTiles made;
    for (size_t j = 0; j < kTileLength; ++j) {
      made.forward[j] = key[j % kKeyLength];
      made.backward[j] = key[(kKeyLength - j % kKeyLength) % kKeyLength];
    }
    return made;
  }();
  return tiles;
}

// XORs `size` bytes with the tile from position `phase` (below 25) on, the tile's pattern continuing across blocks.
void XorWithTile(char* bytes, size_t size, size_t phase, const char* tile) {
  constexpr size_t block = kKeyLength * kTileRepeats;
  while (size > 0) {
    const size_t n = std::min(size, block);
    const char* mask = tile + phase;
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(bytes[i] ^ mask[i]);
    bytes += n;
    size -= n;
    // A block is a whole number of keys long, so the phase is the same at the next block.
  }
}

// File errors go to the log when there is one and are dropped otherwise.
void LogFileError(std::wstring_view message, const tstring& path) {
  LogToSink(kLogError, fmt::format(L"{}{}", message, path));
}

std::filesystem::path ToFsPath(const tstring& path) { return std::filesystem::path(NHelper::ws2s(path)); }

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || bytes.empty()) return std::nullopt;
  return bytes;
}

// Writes the bytes to a new file of a name no other file has, beside the target; its path, or none.
std::optional<std::filesystem::path> WriteNewFileBeside(const std::filesystem::path& target, std::string_view bytes) {
  std::string name = target.string() + ".tmpXXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return std::nullopt;
  bool ok = true;
  while (ok && !bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    ok = written > 0;
    if (ok) bytes.remove_prefix(static_cast<size_t>(written));
  }
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    std::error_code ignored;
    std::filesystem::remove(name, ignored);
    return std::nullopt;
  }
  return std::filesystem::path(name);
}

}  // namespace

bool ScrambleData(std::string& data, int32_t count) { return ScrambleBytes(data.data(), data.size(), count); }

bool ScrambleBytes(char* data, size_t length, int32_t count) {
  const size_t depth = count < 0 ? length : std::min(static_cast<size_t>(count), length);
  const KeyTiles& tiles = Tiles();
  // The front range takes key[p % 25] at byte p.
  if (depth > 0) XorWithTile(data, depth, 0, tiles.forward.data());
  // The back range is one byte shorter than the front: it starts after position length - depth and takes
  // key[(length - p) % 25] at byte p.
  const size_t back = length - depth + 1;
  if (back < length) {
    const size_t phase = (back + kKeyLength - length % kKeyLength) % kKeyLength;
    XorWithTile(data + back, length - back, phase, tiles.backward.data());
  }
  return true;
}

void ScrambleCopy(const char* from, char* to, size_t length) {
  if (length == 0) return;
  // Scrambled whole, byte p takes key[p % 25] from the front range and, from p = 1 on, key[(length - p) % 25] from
  // the back one: both repeat every 25 bytes, so one tile of their XOR covers every byte but the first.
  const std::string_view key = GetScrambleKey();
  constexpr size_t block = kKeyLength * kTileRepeats;
  const size_t used = std::min(block, length);
  const size_t shift = length % kKeyLength;
  std::array<char, block> tile;
  for (size_t j = 0; j < used; ++j) {
    const size_t position = j % kKeyLength;
    tile[j] = static_cast<char>(key[position] ^ key[(shift + kKeyLength - position) % kKeyLength]);
  }
  for (size_t done = 0; done < length; done += block) {
    const size_t n = std::min(length - done, block);
    const char* source = from + done;
    char* target = to + done;
    for (size_t i = 0; i < n; ++i) target[i] = static_cast<char>(source[i] ^ tile[i]);
  }
  to[0] = static_cast<char>(from[0] ^ key[0]);
}

bool ScrambleArchiveEntry(std::string& data) { return ScrambleData(data, kArchiveEntryDepth); }

std::optional<std::string> LoadScrambledFile(const tstring& path) {
  std::optional<std::string> bytes = ReadWholeFile(ToFsPath(path));
  if (!bytes) {
    LogFileError(L"could not load file: ", path);
    return std::nullopt;
  }
  ScrambleArchiveEntry(*bytes);
  return bytes;
}

bool ScrambleFileInPlace(const tstring& path) {
  const std::filesystem::path target = ToFsPath(path);
  std::optional<std::string> bytes = ReadWholeFile(target);
  if (!bytes) {
    LogFileError(L"could not load file: ", path);
    return false;
  }
  ScrambleArchiveEntry(*bytes);

  // Written beside the original under a name of its own and renamed over it, so a failed write never loses
  // the file and no other file is touched.
  const std::optional<std::filesystem::path> written = WriteNewFileBeside(target, *bytes);
  if (!written) {
    LogFileError(L"could not open output file: ", path);
    return false;
  }
  const std::filesystem::path& temporary = *written;
  std::error_code error;
  const std::filesystem::file_status original = std::filesystem::status(target, error);
  if (!error) std::filesystem::permissions(temporary, original.permissions(), error);
  std::filesystem::rename(temporary, target, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    LogFileError(L"could not replace file: ", path);
    return false;
  }
  return true;
}
