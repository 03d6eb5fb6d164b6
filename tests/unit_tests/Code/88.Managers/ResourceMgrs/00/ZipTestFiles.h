// Test helpers for the archive tests: a temporary folder that removes itself and a small zip
// writer (libzip) that makes archives with stored, deflated and encrypted entries.
#pragma once

#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace ziptest {

struct Entry {
  Entry(std::string entry_name, std::string entry_bytes, bool deflated = true, std::string entry_password = {})
      : name(std::move(entry_name)),
        bytes(std::move(entry_bytes)),
        deflate(deflated),
        password(std::move(entry_password)) {}

  std::string name;  // UTF-8
  std::string bytes;
  bool deflate;
  std::string password;  // not empty: the entry is AES-256 encrypted with it
};

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    _path = std::filesystem::temp_directory_path() /
            ("corvane_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(_path);
    std::filesystem::create_directories(_path);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return _path; }

 private:
  std::filesystem::path _path;
};

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes a zip archive holding `entries` at `path`; false when libzip refuses any step.
inline bool WriteZip(const std::filesystem::path& path, const std::vector<Entry>& entries) {
  std::filesystem::create_directories(path.parent_path());
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return false;
  for (const Entry& entry : entries) {
    zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
    const zip_int64_t index = source ? zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      if (source) zip_source_free(source);
      zip_discard(archive);
      return false;
    }
    const auto at = static_cast<zip_uint64_t>(index);
    zip_set_file_compression(archive, at, entry.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    if (!entry.password.empty()) zip_file_set_encryption(archive, at, ZIP_EM_AES_256, entry.password.c_str());
  }
  return zip_close(archive) == 0;
}

// The archive's bytes, for reading from memory.
inline std::string MakeZip(const std::vector<Entry>& entries) {
  TempDir dir;
  const auto path = dir.path() / "archive.zip";
  return WriteZip(path, entries) ? ReadFile(path) : std::string();
}

// Flips one byte of the first entry's data (after its local header, name and extra field), so
// that a stored entry fails its checksum and a deflated one fails to inflate or its checksum.
inline void DamageFirstEntry(std::string& zip, size_t data_offset = 10) {
  auto read16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<uint8_t>(zip[at]) | static_cast<uint8_t>(zip[at + 1]) << 8);
  };
  zip[30 + read16(26) + read16(28) + data_offset] ^= 0x5A;
}

}  // namespace ziptest
