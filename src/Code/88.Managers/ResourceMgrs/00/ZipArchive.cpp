// ZipArchive on libzip: opening archives, verified extraction of entries and listing.
#include "88.Managers/ResourceMgrs/00/ZipArchive.h"

#include <fmt/format.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Platform/LateLibrary.h"

namespace {

#define CORVANE_LIBZIP_FUNCTIONS(X)  \
  X(zip_discard)                     \
  X(zip_encryption_method_supported) \
  X(zip_error_fini)                  \
  X(zip_error_init)                  \
  X(zip_fclose)                      \
  X(zip_fopen_index)                 \
  X(zip_fread)                       \
  X(zip_get_num_entries)             \
  X(zip_name_locate)                 \
  X(zip_open)                        \
  X(zip_open_from_source)            \
  X(zip_set_default_password)        \
  X(zip_source_buffer_create)        \
  X(zip_source_free)                 \
  X(zip_stat_index)                  \
  X(zip_stat_init)

// libzip (and the compression and crypto libraries it needs) is opened at the first archive rather than linked:
// most games have none.
CORVANE_LATE_FUNCTION_TABLE(ZipFunctions, CORVANE_LIBZIP_FUNCTIONS)

// Opened once (any thread); without it no archive opens, which is logged once.
const ZipFunctions& Zip() {
  return qor::LateFunctions<ZipFunctions>(CORVANE_LIBZIP_SONAME, "archives cannot be opened");
}

// Entries larger than this are refused, as reads are counted in signed 32-bit sizes.
constexpr zip_uint64_t kMaxEntrySize = std::numeric_limits<int32_t>::max();

// Closes an open entry whatever way extraction ends.
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { Zip().zip_fclose(file); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

// The buffer grows as data arrives, in steps of at most this much beyond what has been read.
constexpr size_t kReadChunk = 1 << 20;

// Reads the entry to its end: the bytes must be exactly the claimed size, and the end-of-data read is
// where libzip compares the checksum, so a short, long or corrupt entry is caught here. The claim is only
// believed as far as data really arrives, so a header that claims gigabytes costs nothing. Shutdown stops it
// between chunks.
bool ReadWholeEntry(zip_file_t* file, zip_uint64_t claimed, size_t first_reserve, std::string& bytes) {
  bytes.clear();
  bytes.reserve(first_reserve);
  while (bytes.size() < claimed) {
    if (qor::DecodeBudget::StopRequested()) return false;
    const size_t chunk = static_cast<size_t>(std::min<zip_uint64_t>(claimed - bytes.size(), kReadChunk));
    const size_t old_size = bytes.size();
    bytes.resize(old_size + chunk);
    const zip_int64_t read = Zip().zip_fread(file, bytes.data() + old_size, chunk);
    if (read <= 0) return false;
    bytes.resize(old_size + static_cast<size_t>(read));
  }
  char probe = 0;
  return Zip().zip_fread(file, &probe, 1) == 0;
}

// What an entry's header may claim: nothing whose compressed data would not fit in the archive, and for a
// stored entry no more than its compressed data.
bool ClaimIsPossible(const zip_stat_t& stat, uint64_t archive_size) {
  if (!(stat.valid & ZIP_STAT_COMP_SIZE)) return true;
  if (stat.comp_size > archive_size) return false;
  const bool stored = (stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method == ZIP_CM_STORE;
  return !stored || stat.size <= stat.comp_size;
}

// The entry a name finds in the archive (either case) with what its header declares; nothing when no entry has the
// name, its header cannot be read or declares no size.
std::optional<std::pair<zip_uint64_t, zip_stat_t>> LocateEntry(zip_t* archive, const std::string& name) {
  const zip_int64_t index = Zip().zip_name_locate(archive, name.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_RAW);
  if (index < 0) return std::nullopt;
  zip_stat_t stat;
  Zip().zip_stat_init(&stat);
  if (Zip().zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0) return std::nullopt;
  if (!(stat.valid & ZIP_STAT_SIZE)) return std::nullopt;
  return std::make_pair(static_cast<zip_uint64_t>(index), stat);
}

}  // namespace

struct ZipArchive::Impl {
  zip_t* archive = nullptr;
  std::string password;
  uint64_t archive_size = 0;  // bytes of the archive file or buffer

  ~Impl() {
    if (archive) Zip().zip_discard(archive);
  }
};

ZipArchive::ZipArchive(PassKey, std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
ZipArchive::~ZipArchive() = default;

std::unique_ptr<ZipArchive> ZipArchive::Adopt(void* zip_handle, const std::string& password, uint64_t archive_size) {
  auto impl = std::make_unique<Impl>();
  impl->archive = static_cast<zip_t*>(zip_handle);
  impl->archive_size = archive_size;
  impl->password = password;
  if (!password.empty()) Zip().zip_set_default_password(impl->archive, impl->password.c_str());
  return std::make_unique<ZipArchive>(PassKey{}, std::move(impl));
}

std::unique_ptr<ZipArchive> ZipArchive::OpenFile(const tstring& archive_path, const std::string& password) {
  if (!Zip().loaded) return nullptr;
  const std::string path = NHelper::ws2s(archive_path);
  std::error_code size_error;
  const uintmax_t size = std::filesystem::file_size(path, size_error);
  if (size_error) return nullptr;
  int error = 0;
  zip_t* archive = Zip().zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) return nullptr;
  return Adopt(archive, password, size);
}

std::unique_ptr<ZipArchive> ZipArchive::OpenBuffer(const std::string& bytes, const std::string& password) {
  if (!Zip().loaded) return nullptr;
  zip_error_t error;
  Zip().zip_error_init(&error);
  zip_source_t* source = Zip().zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  Zip().zip_error_fini(&error);
  if (!source) return nullptr;

  Zip().zip_error_init(&error);
  zip_t* archive = Zip().zip_open_from_source(source, ZIP_RDONLY, &error);
  Zip().zip_error_fini(&error);
  if (!archive) {
    Zip().zip_source_free(source);
    return nullptr;
  }
  return Adopt(archive, password, bytes.size());
}

void ZipArchive::SetEntryHook(EntryHook hook) { _entry_hook = std::move(hook); }
void ZipArchive::SetNameTransform(NameTransform transform) { _name_transform = std::move(transform); }
void ZipArchive::SetListedNameTransform(NameTransform transform) { _listed_name_transform = std::move(transform); }

std::optional<uint64_t> ZipArchive::DeclaredEntrySize(const std::string& utf8_name) {
  const auto entry = LocateEntry(_impl->archive, _name_transform ? _name_transform(utf8_name) : utf8_name);
  if (!entry) return std::nullopt;
  return entry->second.size;
}

std::optional<std::string> ZipArchive::ExtractEntry(const std::string& utf8_name) {
  const auto entry = LocateEntry(_impl->archive, _name_transform ? _name_transform(utf8_name) : utf8_name);
  if (!entry) return std::nullopt;
  const auto& [index, stat] = *entry;
  if (stat.size > kMaxEntrySize) return std::nullopt;
  if (!ClaimIsPossible(stat, _impl->archive_size)) return std::nullopt;
  // Deflate inflates up to about a thousand times, so a small archive can hold gigabytes: an entry is inflated
  // only as far as its declared size, and that is held to the budget.
  const uint64_t budget = qor::DecodeBudget::Bytes(qor::DecodeBudget::Kind::archive_entry);
  if (stat.size > budget) {
    LogOrConsole(kLogError,
                 fmt::format("archive entry '{}' inflates to {} bytes, {}; it is not read", utf8_name, stat.size,
                             qor::DecodeBudget::MoreThanAllowed(qor::DecodeBudget::Kind::archive_entry)));
    return std::nullopt;
  }
  if (!qor::DecodeBudget::Fits(qor::DecodeBudget::Kind::media_total, stat.size, "archive entry '" + utf8_name + "'"))
    return std::nullopt;
  // An entry whose encryption libzip cannot undo is not opened at all: the library leaks memory when it fails there.
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE &&
      !Zip().zip_encryption_method_supported(stat.encryption_method, 0))
    return std::nullopt;

  ZipFilePtr file(Zip().zip_fopen_index(_impl->archive, index, 0));
  if (!file) return std::nullopt;

  std::string bytes;
  const zip_uint64_t compressed = (stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0;
  const size_t first_reserve =
      static_cast<size_t>(std::min<zip_uint64_t>(stat.size, std::max<zip_uint64_t>(compressed, kReadChunk)));
  try {
    if (!ReadWholeEntry(file.get(), stat.size, first_reserve, bytes)) return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  if (Zip().zip_fclose(file.release()) != 0) return std::nullopt;

  if (_entry_hook && !_entry_hook(bytes)) return std::nullopt;
  return bytes;
}

template <typename Visit>
void ZipArchive::ForEachEntryName(Visit&& visit) {
  const zip_int64_t count = Zip().zip_get_num_entries(_impl->archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    Zip().zip_stat_init(&stat);
    if (Zip().zip_stat_index(_impl->archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_NAME)) {
      std::printf("Unable to get zip entry info\n");
      return;
    }
    visit(std::string(stat.name));
  }
}

std::vector<tstring> ZipArchive::ListEntryNames() {
  std::vector<tstring> names;
  ForEachEntryName([&](const std::string& stored) {
    names.push_back(ZipNames::FromUtf8(_listed_name_transform ? _listed_name_transform(stored) : stored));
  });
  return names;
}

std::vector<ZipEntryInfo> ZipArchive::ListEntries() {
  std::vector<ZipEntryInfo> entries;
  ForEachEntryName([&](const std::string& stored) {
    ZipEntryInfo info;
    info.name = stored;
    entries.push_back(std::move(info));
  });
  return entries;
}

namespace ZipNames {

tstring FromUtf8(std::string_view utf8_name) { return NHelper::s2ws(utf8_name); }
std::string ToUtf8(std::wstring_view name) { return NHelper::ws2s(name); }

std::string WithForwardSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

tstring WithForwardSlashes(tstring path) {
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return path;
}

}  // namespace ZipNames
