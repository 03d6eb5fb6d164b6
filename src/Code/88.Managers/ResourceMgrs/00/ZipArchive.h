// ZipArchive: the engine's small zip reader for the .vndat content archives. It opens an archive
// from a file or from memory and extracts whole, verified entries; the stream loader uses it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Common.h"

// What listing reports for one entry. Only the name is filled in; the rest keeps its defaults.
struct ZipEntryInfo {
  struct Date {
    int year = 1980;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
  };

  std::string name;  // UTF-8, as stored in the archive
  Date modified;
  std::string comment;
  std::string extra_field;
  uint16_t version_made_by = 0;
  uint16_t version_needed = 0;
  uint16_t flags = 0;
  uint16_t compression_method = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  uint32_t internal_attributes = 0;
  uint32_t external_attributes = 0;
};

class ZipArchive {
 public:
  using NameTransform = std::function<std::string(const std::string&)>;
  using EntryHook = std::function<bool(std::string&)>;

  // Null when the file is missing, unreadable or not a zip archive. The password may be empty.
  static std::unique_ptr<ZipArchive> OpenFile(const tstring& archive_path, const std::string& password);
  // Reads the archive from `bytes` without copying them: they must outlive the reader.
  static std::unique_ptr<ZipArchive> OpenBuffer(const std::string& bytes, const std::string& password);
  static std::unique_ptr<ZipArchive> OpenBuffer(std::string&& bytes, const std::string& password) = delete;

  struct Impl;
  struct PassKey {
    explicit PassKey() = default;
  };
  // Made only by OpenFile and OpenBuffer.
  ZipArchive(PassKey, std::unique_ptr<Impl> impl);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Called with every extracted entry's bytes; returning false rejects the entry.
  void SetEntryHook(EntryHook hook);
  // Applied to the name asked for before the look-up.
  void SetNameTransform(NameTransform transform);
  // Applied to every stored name that ListEntryNames reports.
  void SetListedNameTransform(NameTransform transform);

  // The entry's whole bytes, looked up by name without regard to case. No result when the entry
  // is missing, cannot be opened, does not deliver its full size with a correct checksum, or the
  // hook rejects it.
  std::optional<std::string> ExtractEntry(const std::string& utf8_name);
  // The size the entry declares, looked up as ExtractEntry looks it up, without reading it; none when it is missing.
  std::optional<uint64_t> DeclaredEntrySize(const std::string& utf8_name);
  std::vector<tstring> ListEntryNames();
  std::vector<ZipEntryInfo> ListEntries();

 private:
  static std::unique_ptr<ZipArchive> Adopt(void* zip_handle, const std::string& password, uint64_t archive_size);
  template <typename Visit>
  void ForEachEntryName(Visit&& visit);

  std::unique_ptr<Impl> _impl;
  NameTransform _name_transform;
  NameTransform _listed_name_transform;
  EntryHook _entry_hook;
};

// Name conversions for archive entries: names are UTF-8 inside archives, tstring in the engine.
namespace ZipNames {
tstring FromUtf8(std::string_view utf8_name);
std::string ToUtf8(std::wstring_view name);
std::string WithForwardSlashes(std::string path);
tstring WithForwardSlashes(tstring path);
}  // namespace ZipNames
