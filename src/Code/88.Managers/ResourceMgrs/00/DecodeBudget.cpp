// The decode budgets, the running totals and the shutdown stop: process-wide values that worker threads read and
// count while decoding.
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <iterator>
#include <mutex>
#include <pugixml.hpp>
#include <thread>
#include <utility>

#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper_xml.h"
#include "89.Misc/SettingNames.h"
#include "89.Misc/SettingSizes.h"

namespace qor::DecodeBudget {

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

// One budget: its kind and the settings.xml attribute that sets it. The default is looked up by
// that name in SettingSizes, so it is not repeated here.
struct Row {
  Kind kind;
  const char* setting;
  constexpr int64_t DefaultMiB() const { return SettingSizes::MiBSettingOf(setting).default_mib; }
};

// IndexOf uses a kind's numeric value as the index into this table and the arrays below, so the
// rows must stand in the order of the enumerators.
constexpr Row kRows[] = {
    {Kind::archive_entry, qor::SettingName::kMaxArchiveEntryMB},
    {Kind::image, qor::SettingName::kMaxImageMB},
    {Kind::sound, qor::SettingName::kMaxSoundMB},
    {Kind::media_total, qor::SettingName::kMaxMediaTotalMB},
    {Kind::script_values, qor::SettingName::kMaxScriptValuesMB},
    {Kind::save_file, qor::SettingName::kMaxSaveFileMB},
    {Kind::objects, qor::SettingName::kMaxObjectsMB},
};

// One budget in bytes for each row, starting at the row's default, so the limits hold before
// ReadSettings has run. The array takes its size from this list, so a new row needs its own entry
// here.
std::atomic<uint64_t> g_bytes[] = {kRows[0].DefaultMiB() * kMiB, kRows[1].DefaultMiB() * kMiB,
                                   kRows[2].DefaultMiB() * kMiB, kRows[3].DefaultMiB() * kMiB,
                                   kRows[4].DefaultMiB() * kMiB, kRows[5].DefaultMiB() * kMiB,
                                   kRows[6].DefaultMiB() * kMiB};
// What is counted against each total, indexed as the kinds (only the totals' entries are used).
std::atomic<int64_t> g_in_use[std::size(kRows)] = {};
std::atomic<bool> g_stop{false};

// The givable room of each total and its holder (see SetRoomHolder).
struct RoomHolder {
  // Guards the three fields below. The callback itself runs without it, because a check made
  // inside the callback comes back to MakeRoom and would lock the same mutex again.
  std::mutex mutex;
  std::function<void()> give_up;
  std::thread::id thread;
  // True while the callback runs: a check that needs room in the meantime gets none instead of
  // starting the callback a second time.
  bool giving_up = false;
};
RoomHolder g_holders[std::size(kRows)];
// The part of each in-use total that its holder could free. MakeRoom subtracts it from that total,
// so these bytes must be counted with Count as well.
std::atomic<int64_t> g_givable[std::size(kRows)] = {};
std::atomic<bool> g_give_up_asked[std::size(kRows)] = {};

size_t IndexOf(Kind kind) { return static_cast<size_t>(kind); }

// The setting's text without the blanks around it.
std::string_view TrimmedSettingText(std::string_view text) {
  constexpr std::string_view kBlanks = " \t";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  // For "  12 " the first kept character is at 2 and the last at 3, so the length is 3 - 2 + 1 =
  // 2.
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

const char* TotalName(Kind total) {
  if (total == Kind::objects) return "the scene's objects";
  return total == Kind::script_values ? "script values" : "decoded media";
}

}  // namespace

// Relaxed order is enough here and for the counters: each value stands alone, and no other data is
// published through it.
uint64_t Bytes(Kind kind) { return g_bytes[IndexOf(kind)].load(std::memory_order_relaxed); }

void SetBytes(Kind kind, uint64_t bytes) { g_bytes[IndexOf(kind)].store(bytes, std::memory_order_relaxed); }

const char* SettingName(Kind kind) { return kRows[IndexOf(kind)].setting; }

// Sets every budget in the table from its attribute; a check that is already running on a worker
// may still use the old value.
void ReadSettings(pugi::xml_node settings) {
  for (const Row& row : kRows) {
    const char* written = NHelperXML::getOrAddAttribute(settings, row.setting).first.value();
    const SettingSizes::MiBSetting& size = SettingSizes::MiBSettingOf(row.setting);
    SetBytes(row.kind, LimitFromSetting(row.setting, written, size.default_mib, size.largest_mib));
  }
}

uint64_t LimitFromSetting(std::string_view setting, std::string_view written, int64_t default_mib,
                          int64_t largest_mib) {
  // The setting is handed on as a C string, which a string_view need not end with a zero; this
  // copy has to outlive the ReadMiB call.
  const std::string name(setting);
  const SettingSizes::MiBRead read = SettingSizes::ReadMiB({name.c_str(), default_mib, largest_mib}, written);
  if (!read.problem.empty()) LogOrConsole(kLogWarning, read.problem);
  return read.bytes;
}

// Gives nothing both for an empty text, silently, and for an unusable one, with a warning; the
// caller then applies the default, which is passed in only for the message.
std::optional<int64_t> CountFromSetting(std::string_view setting, std::string_view written, int64_t default_count) {
  const std::string_view text = TrimmedSettingText(written);
  if (text.empty()) return std::nullopt;
  int64_t count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  // The whole text must be the number: "12x" stops before the end, a number too large for int64_t
  // sets the error, and "0" or "-3" fails the lower bound.
  if (error == std::errc() && end == text.data() + text.size() && count >= 1) return count;
  LogOrConsole(kLogWarning, fmt::format("settings.xml: {}=\"{}\" is not a count (a whole number above 0); the "
                                        "default, {}, is used",
                                        setting, written, default_count));
  return std::nullopt;
}

uint64_t InUse(Kind total) {
  // The counter is signed and changed by differences; a sum below zero reads as 0 instead of
  // wrapping to a huge unsigned number.
  return static_cast<uint64_t>(std::max<int64_t>(g_in_use[IndexOf(total)].load(std::memory_order_relaxed), 0));
}

void Count(Kind total, int64_t bytes) { g_in_use[IndexOf(total)].fetch_add(bytes, std::memory_order_relaxed); }

namespace {

// The held bytes are part of the total but do not count against the request. With a budget of 100,
// 90 in use and 30 held, the others take 60, so 40 fits and 41 does not. Testing bytes against the
// budget first keeps the subtraction from wrapping, and no sum can overflow.
bool FitsBeside(uint64_t in_use, uint64_t bytes, uint64_t held, uint64_t budget) {
  const uint64_t others = in_use > held ? in_use - held : 0;
  return bytes <= budget && others <= budget - bytes;
}

enum class Room { none, given_up, counted_free };

// A check that would be refused: the holder's room given up (its thread) or counted as free (another thread, when
// that is enough; the holder is asked to give it up).
Room MakeRoom(Kind total, uint64_t bytes, uint64_t held) {
  const size_t index = IndexOf(total);
  // Without givable room the answer comes without taking the mutex.
  const int64_t givable = g_givable[index].load(std::memory_order_relaxed);
  if (givable <= 0) return Room::none;
  RoomHolder& holder = g_holders[index];
  std::function<void()> give_up;
  {
    std::lock_guard lock(holder.mutex);
    if (!holder.give_up || holder.giving_up) return Room::none;
    if (holder.thread != std::this_thread::get_id()) {
      const uint64_t in_use = InUse(total);
      const uint64_t without = in_use > uint64_t(givable) ? in_use - uint64_t(givable) : 0;
      // With a budget of 100, 95 in use and 30 givable, a request for 20 sees 65 and passes. The
      // real total can then stand above the budget until the holder's thread reaches
      // GiveUpRoomIfAsked.
      if (!FitsBeside(without, bytes, held, Bytes(total))) return Room::none;
      g_give_up_asked[index].store(true, std::memory_order_relaxed);
      return Room::counted_free;
    }
    holder.giving_up = true;
    // A copy, so that the callback can run after the lock is released even if SetRoomHolder
    // replaces the stored one.
    give_up = holder.give_up;
  }
  give_up();
  std::lock_guard lock(holder.mutex);
  holder.giving_up = false;
  return Room::given_up;
}

}  // namespace

// The calling thread becomes the holder, the one thread on which the callback is run. An empty
// function leaves the total without a holder.
void SetRoomHolder(Kind total, std::function<void()> give_up) {
  RoomHolder& holder = g_holders[IndexOf(total)];
  std::lock_guard lock(holder.mutex);
  holder.give_up = std::move(give_up);
  holder.thread = std::this_thread::get_id();
}

void CountGivable(Kind total, int64_t bytes) { g_givable[IndexOf(total)].fetch_add(bytes, std::memory_order_relaxed); }

uint64_t Givable(Kind total) {
  return static_cast<uint64_t>(std::max<int64_t>(g_givable[IndexOf(total)].load(std::memory_order_relaxed), 0));
}

// To be called on the holder's thread: the request is cleared before the threads are compared, so
// a call from elsewhere would use it up.
void GiveUpRoomIfAsked(Kind total) {
  if (!g_give_up_asked[IndexOf(total)].exchange(false, std::memory_order_relaxed)) return;
  RoomHolder& holder = g_holders[IndexOf(total)];
  std::function<void()> give_up;
  {
    std::lock_guard lock(holder.mutex);
    if (!holder.give_up || holder.giving_up || holder.thread != std::this_thread::get_id()) return;
    holder.giving_up = true;
    give_up = holder.give_up;
  }
  give_up();
  std::lock_guard lock(holder.mutex);
  holder.giving_up = false;
}

// Only answers and reserves nothing: another thread may count bytes before the caller does.
// Charge::TryGrow checks and counts in one step.
bool WouldFit(Kind total, uint64_t bytes, uint64_t held) {
  if (FitsBeside(InUse(total), bytes, held, Bytes(total))) return true;
  switch (MakeRoom(total, bytes, held)) {
    case Room::none:
      return false;
    case Room::counted_free:
      return true;
    case Room::given_up:
      // Checked again, as the callback may have freed less than the request needs.
      return FitsBeside(InUse(total), bytes, held, Bytes(total));
  }
  return false;
}

std::string MoreThanAllowed(Kind kind) {
  return fmt::format("more than the {} bytes allowed ({})", Bytes(kind), SettingName(kind));
}

void LogRefusal(Kind total, uint64_t bytes, std::string_view what, uint64_t held) {
  // Read anew for the message, so the figure can differ from the one the check saw.
  const uint64_t in_use = InUse(total);
  LogOrConsole(kLogError, fmt::format("{} would take {} more bytes with {} in use, {}: {}", TotalName(total), bytes,
                                      in_use > held ? in_use - held : 0, MoreThanAllowed(total), what));
}

bool Fits(Kind total, uint64_t bytes, std::string_view what, uint64_t held) {
  if (WouldFit(total, bytes, held)) return true;
  LogRefusal(total, bytes, what, held);
  return false;
}

// The source is left with 0 bytes, so the same bytes are not taken off the total twice.
Charge::Charge(Charge&& other) noexcept : _total(other._total), _bytes(std::exchange(other._bytes, 0)) {}

Charge& Charge::operator=(Charge&& other) noexcept {
  if (this != &other) {
    // Gives back this charge's own bytes while _total still names the total they were counted in.
    Set(0);
    _total = other._total;
    _bytes = std::exchange(other._bytes, 0);
  }
  return *this;
}

// Counts only the difference, without asking the budget: going from 30 to 10 adds -20.
void Charge::Set(uint64_t bytes) {
  if (bytes == _bytes) return;
  Count(_total, static_cast<int64_t>(bytes) - static_cast<int64_t>(_bytes));
  _bytes = bytes;
}

bool Charge::TryGrow(uint64_t more, std::string_view what, uint64_t held) {
  std::atomic<int64_t>& in_use = g_in_use[IndexOf(_total)];
  const uint64_t budget = Bytes(_total);
  int64_t now = in_use.load(std::memory_order_relaxed);
  // MakeRoom is asked at most once in a call, so a callback that frees too little ends in a
  // refusal, not in an endless loop.
  bool made_room = false;
  for (;;) {
    const uint64_t used = now > 0 ? static_cast<uint64_t>(now) : 0;
    const uint64_t others = used > held ? used - held : 0;
    if (more > budget || others > budget - more) {
      const Room room = made_room ? Room::none : MakeRoom(_total, more, held);
      made_room = true;
      if (room == Room::given_up) {
        // The callback has changed the total, so the check starts again from a fresh value.
        now = in_use.load(std::memory_order_relaxed);
        continue;
      }
      if (room == Room::none) {
        LogRefusal(_total, more, what, held);
        return false;
      }
    }
    // Adds the bytes only if the total is still the one checked; otherwise `now` receives the
    // current value and the check is repeated. With a budget of 100 and 50 in use, two threads
    // that each want 30 cannot both pass on the old 50: the second sees 80.
    if (in_use.compare_exchange_weak(now, now + static_cast<int64_t>(more), std::memory_order_relaxed)) break;
  }
  _bytes += more;
  return true;
}

// Only raises a flag: decoding code has to ask StopRequested itself, and the flag stays up until
// ClearStop.
void RequestStop() { g_stop.store(true, std::memory_order_relaxed); }
bool StopRequested() { return g_stop.load(std::memory_order_relaxed); }
void ClearStop() { g_stop.store(false, std::memory_order_relaxed); }

}  // namespace qor::DecodeBudget
