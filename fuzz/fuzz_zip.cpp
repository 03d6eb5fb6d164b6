// Fuzzes the content-archive reader: an archive from memory is listed and every entry extracted, plain and with
// the archive entries' unscrambling hook.
#include <cstddef>
#include <cstdint>
#include <string>

#include "88.Managers/ResourceMgrs/00/EntryScramble.h"
#include "88.Managers/ResourceMgrs/00/ZipArchive.h"
#include "FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvane_fuzz::InstallBaseManagers();
  const std::string bytes(corvane_fuzz::ToBytes(data, size));
  for (const bool hooked : {false, true}) {
    std::unique_ptr<ZipArchive> archive = ZipArchive::OpenBuffer(bytes, hooked ? "fuzz" : "");
    if (!archive) return 0;
    if (hooked) archive->SetEntryHook(ScrambleArchiveEntry);
    archive->ListEntryNames();
    size_t extracted = 0;
    for (const ZipEntryInfo& entry : archive->ListEntries()) {
      if (++extracted > 64) break;
      archive->ExtractEntry(entry.name);
    }
    archive->ExtractEntry("missing/entry.txt");
  }
  return 0;
}
