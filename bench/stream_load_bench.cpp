// Benchmark of the stream loader: 2,000 small files and 20 files of 5 MB, read from .vndat archives
// and from loose folders, first through the loader (cold) and then from the stream cache (cached).
// Builds its own project in a temporary folder; prints files/s and MB/s per case.
#include <stdlib.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "88.Managers/ResourceMgrs/00/EntryScramble.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Platform/Process.h"

namespace {

namespace fs = std::filesystem;

// The two sets weigh the loader differently. 2,000 files of 4 KB come to about 7.8 MB, so the cost
// per file rules their time; 20 files of 5 MB come to 100 MB, so the cost per byte does.
constexpr int kSmallCount = 2000;
constexpr size_t kSmallSize = 4 * 1024;
constexpr int kLargeCount = 20;
constexpr size_t kLargeSize = 5 * 1024 * 1024;

struct BenchFile {
  std::string path;  // project path below "Data/"
  std::string bytes;
  // Set from the text flag of MakeFiles and read by WriteArchive alone; loose files are written
  // the same way whatever it holds.
  bool deflate;
};

// Small files are script-like text (deflated in the archive); large ones are noise, stored as movies are.
std::vector<BenchFile> MakeFiles(const char* top_folder, int count, size_t size, bool text) {
  // Seeding with the count gives the same bytes on every run, so runs can be compared.
  std::mt19937 random(count);
  std::vector<BenchFile> files;
  for (int i = 0; i < count; ++i) {
    std::string bytes(size, ' ');
    // A letter out of 26 carries about 4.7 bits of its 8, which leaves a compressor something to
    // gain; the noise keeps the low 8 bits of each random number and leaves nothing.
    for (char& c : bytes) c = text ? static_cast<char>('a' + random() % 26) : static_cast<char>(random());
    // The numbering starts at 0 in each set, so the top folder is what keeps paths apart:
    // "Scripts/bench/0.bin" and "Movies/bench/0.bin".
    files.push_back({std::string(top_folder) + "bench/" + std::to_string(i) + ".bin", std::move(bytes), text});
  }
  return files;
}

void WriteLoose(const fs::path& data_dir, const std::vector<BenchFile>& files) {
  for (const BenchFile& file : files) {
    const fs::path path = data_dir / file.path;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
  }
}

// Packs the files scrambled, as content tools do. The scrambled copies must live until zip_close.
bool WriteArchive(const fs::path& archive_path, const std::vector<BenchFile>& files) {
  int error = 0;
  zip_t* archive = zip_open(archive_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return false;
  std::vector<std::string> scrambled;
  // The sources added below point into these strings. Without the reserve, a growing vector would
  // move them, and the bytes of a short string, held inside the object itself, would move too.
  scrambled.reserve(files.size());
  for (const BenchFile& file : files) {
    scrambled.push_back(file.bytes);
    ScrambleArchiveEntry(scrambled.back());
    // The last argument, 0, leaves the buffer ours: libzip reads it but does not free it.
    zip_source_t* source = zip_source_buffer(archive, scrambled.back().data(), scrambled.back().size(), 0);
    const zip_int64_t index = source ? zip_file_add(archive, file.path.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      // zip_file_add takes over the source only when it succeeds, so after a failure it is freed
      // here. zip_discard then drops the archive without writing it.
      if (source) zip_source_free(source);
      zip_discard(archive);
      return false;
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), file.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                             0);
  }
  // libzip reads, compresses and writes the entries here, not when they are added, so the result
  // of this call decides whether the archive exists.
  return zip_close(archive) == 0;
}

// Loads every file through the manager's cache; false when one is missing or differs.
bool LoadAll(CStreamLoadMgr& mgr, const std::vector<BenchFile>& files, double& seconds) {
  const auto start = std::chrono::steady_clock::now();
  bool ok = true;
  for (const BenchFile& file : files) {
    // The load stands outside the && chain, so each file is requested and timed even after an
    // earlier one has failed. The stream is let go at the end of the turn; a cached pass depends
    // on the manager keeping it.
    const std::shared_ptr<NStream> stream = mgr.get_stream(NHelper::s2ws(file.path));
    // Lengths alone are compared, which keeps a walk over the bytes out of the measured time.
    ok = ok && stream && stream->getData().size() == file.bytes.size();
  }
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return ok;
}

void Report(const char* layout, const char* set, const char* pass, const std::vector<BenchFile>& files,
            double seconds) {
  // A megabyte is 1024 x 1024 bytes here: the 20 large files in 0.5 s print as 500.0 ms, 40
  // files/s and 200.0 MB/s.
  double bytes = 0;
  for (const BenchFile& file : files) bytes += static_cast<double>(file.bytes.size());
  std::printf("%-8s %-12s %-7s %5zu files %9.1f ms %12.0f files/s %10.1f MB/s\n", layout, set, pass, files.size(),
              seconds * 1000.0, static_cast<double>(files.size()) / seconds, bytes / (1024.0 * 1024.0) / seconds);
}

bool RunLayout(const char* layout, const fs::path& read_dir, const fs::path& write_dir,
               const std::vector<std::pair<const char*, const std::vector<BenchFile>*>>& sets) {
  // Each layout has its own manager, shared by both sets and both passes.
  CStreamLoadMgr mgr(0);
  if (!mgr.Init(NHelper::s2ws(read_dir.string() + "/"), NHelper::s2ws(write_dir.string() + "/"))) return false;
  for (const auto& [set_name, files] : sets) {
    // The order matters: the first pass fills the cache that the second one reads. Swapping the
    // names would only mislabel the figures.
    for (const char* pass : {"cold", "cached"}) {
      double seconds = 0;
      if (!LoadAll(mgr, *files, seconds)) {
        std::fprintf(stderr, "%s %s %s: a file did not load\n", layout, set_name, pass);
        return false;
      }
      Report(layout, set_name, pass, *files, seconds);
    }
  }
  return true;
}

}  // namespace

int main() {
  qor::Process::PinLocalTimeZone();
  std::string pattern = (fs::temp_directory_path() / "corvane_bench_XXXXXX").string();
  // mkdtemp writes the chosen name over the six X's in place, so the pattern must be a writable
  // string and the root is taken from it afterwards.
  if (!mkdtemp(pattern.data())) return 1;
  const fs::path root = pattern;

  const std::vector<BenchFile> small = MakeFiles("Scripts/", kSmallCount, kSmallSize, true);
  const std::vector<BenchFile> large = MakeFiles("Movies/", kLargeCount, kLargeSize, false);
  // The sets hold pointers, so both vectors must outlive the RunLayout calls. Both layouts load
  // the same contents.
  const std::vector<std::pair<const char*, const std::vector<BenchFile>*>> sets = {{"small 4 KB", &small},
                                                                                   {"large 5 MB", &large}};

  const fs::path loose = root / "loose";
  const fs::path packed = root / "packed";
  fs::create_directories(loose / "Data");
  fs::create_directories(packed / "Data");
  fs::create_directories(root / "write");
  WriteLoose(loose / "Data", small);
  WriteLoose(loose / "Data", large);
  // "data001.vndat" in "Data/" is what tells the loader that the content is packed.
  const std::vector<BenchFile> marker = {{"BGM/theme.ogg", "music", false}};
  // The chain stops at the first archive that fails, and neither layout is then measured.
  const bool archives_written = WriteArchive(packed / "Data" / "data005.vndat", small) &&
                                WriteArchive(packed / "Data" / "data004.vndat", large) &&
                                WriteArchive(packed / "Data" / "data001.vndat", marker);

  std::printf("cold: first load through the loader (the OS file cache is warm); cached: from the stream cache\n");
  const bool ok = archives_written && RunLayout("folder", loose, root / "write", sets) &&
                  RunLayout("archive", packed, root / "write", sets);
  // Reached after failed runs too. With an error code, remove_all reports a failure there instead
  // of throwing, and the exit code still tells only of the benchmark.
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return ok ? 0 : 1;
}
