// The objects' sizes by kind and the objects' total, counted in the decode budget's table of totals.
#include "88.Managers/ObjMgr/ObjectBytes.h"

#include <fmt/xchar.h>

#include <array>
#include <atomic>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "89.Misc/Helper.h"

namespace qor::ObjectBytes {

namespace {

constexpr uint64_t kKiB = 1024;

struct Row {
  NType type;
  uint64_t kib;
};

// What 2,000 to 20,000 objects of each kind made by the player took, one object's share, rounded up with a quarter
// to spare. The pictures, sounds, glyphs and movie frames they show count in the media total besides. A kind that is
// not listed counts as kDefaultKiB. The characters text lays out (faces) count in the media total instead, at what
// their layout takes. A background fills the game area and a free text is drawn on its own, not in a batch: they
// count at more than they take, so that as many as the total holds still draw within a frame (256 backgrounds or
// 4,096 texts draw in about half a second on a software renderer).
constexpr uint64_t kDefaultKiB = 8;
constexpr Row kRows[] = {
    {NType::empty, 5},          {NType::cg, 9},
    {NType::bg, 1024},          {NType::model, 80},
    {NType::face, 0},           {NType::text, 64},
    {NType::textbox, 9},        {NType::button, 16},
    {NType::sound_effect, 6},   {NType::sound_voice, 6},
    {NType::sound_bgvoice, 6},  {NType::sound_sync, 6},
    {NType::sound_checker, 4},  {NType::movie, 64},
    {NType::particle, 4},       {NType::particle_maker, 28},
    {NType::trackbar, 16},      {NType::timer, 4},
    {NType::var_checker, 4},    {NType::mask, 7},
    {NType::nine_cg, 720},      {NType::flow_cg, 400},
    {NType::sound_cg, 16},      {NType::light, 4},
    {NType::tilemap, 260},      {NType::tilemap_layer, 16},
    {NType::tilemap_cg, 9},     {NType::tilemap_char, 9},
    {NType::collider_rect, 16}, {NType::terrain, 16},
    {NType::state_loop, 4},
};

constexpr size_t kTypes = 256;
constexpr std::array<uint64_t, kTypes> BytesByType() {
  std::array<uint64_t, kTypes> bytes{};
  for (uint64_t& entry : bytes) entry = kDefaultKiB * kKiB;
  for (const Row& row : kRows) bytes[static_cast<uint8_t>(row.type)] = row.kib * kKiB;
  return bytes;
}
constexpr std::array<uint64_t, kTypes> kBytes = BytesByType();

// Whether the last refusal was said and the total has not fallen to three quarters since.
std::atomic<bool> g_refusal_said{false};

}  // namespace

uint64_t Of(NType type) { return kBytes[static_cast<uint8_t>(type)]; }

void Count(uint64_t bytes, bool built) {
  if (bytes == 0) return;
  DecodeBudget::Count(DecodeBudget::Kind::objects, built ? static_cast<int64_t>(bytes) : -static_cast<int64_t>(bytes));
}

bool MayAdd(const tstring& name) {
  constexpr DecodeBudget::Kind kTotal = DecodeBudget::Kind::objects;
  const uint64_t in_use = DecodeBudget::InUse(kTotal);
  const uint64_t budget = DecodeBudget::Bytes(kTotal);
  if (in_use <= budget) {
    if (in_use <= budget / 4 * 3) g_refusal_said.store(false, std::memory_order_relaxed);
    return true;
  }
  if (!g_refusal_said.exchange(true, std::memory_order_relaxed)) {
    LogOrConsole(kLogError,
                 fmt::format(L"(AddToEntities) name:{} is refused: the scene's objects take {} bytes, {}; objects are "
                             L"refused until they fall to three quarters of it (said once until then)",
                             name, in_use, NHelper::s2ws(DecodeBudget::MoreThanAllowed(kTotal))));
  }
  return false;
}

}  // namespace qor::ObjectBytes
