// The decode budgets and the shutdown stop: process-wide values that worker threads read while decoding.
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"

#include <algorithm>
#include <atomic>
#include <pugixml.hpp>

#include "89.Misc/Helper_xml.h"

namespace qor::DecodeBudget {

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
// No budget is taken beyond this, whatever the settings say.
constexpr int64_t kLargestMiB = 1 << 20;

struct Row {
  Kind kind;
  const char* setting;
  int64_t default_mib;
};

// 256 MiB of pixels is a 8192 x 8192 picture; 512 MiB of samples is about 50 minutes of 16-bit stereo at 44.1 kHz.
constexpr Row kRows[] = {
    {Kind::archive_entry, "sysMaxArchiveEntryMB", 512},
    {Kind::image, "sysMaxImageMB", 256},
    {Kind::sound, "sysMaxSoundMB", 512},
};

std::atomic<uint64_t> g_bytes[] = {kRows[0].default_mib * kMiB, kRows[1].default_mib * kMiB,
                                   kRows[2].default_mib * kMiB};
std::atomic<bool> g_stop{false};

size_t IndexOf(Kind kind) { return static_cast<size_t>(kind); }

}  // namespace

uint64_t Bytes(Kind kind) { return g_bytes[IndexOf(kind)].load(std::memory_order_relaxed); }

void SetBytes(Kind kind, uint64_t bytes) { g_bytes[IndexOf(kind)].store(bytes, std::memory_order_relaxed); }

const char* SettingName(Kind kind) { return kRows[IndexOf(kind)].setting; }

void ReadSettings(pugi::xml_node settings) {
  for (const Row& row : kRows) {
    const int64_t mib = NHelperXML::getOrAddAttribute(settings, row.setting).first.as_llong(row.default_mib);
    SetBytes(row.kind, static_cast<uint64_t>(mib < 1 ? row.default_mib : std::min(mib, kLargestMiB)) * kMiB);
  }
}

void RequestStop() { g_stop.store(true, std::memory_order_relaxed); }
bool StopRequested() { return g_stop.load(std::memory_order_relaxed); }
void ClearStop() { g_stop.store(false, std::memory_order_relaxed); }

}  // namespace qor::DecodeBudget
