// EventFunctionQueue: pushes merged through the key index, passes taken whole, the rest of a cut pass put back in
// front as it is, the clean-ups by type, and what the queued work counts in the script-values total.
#include "00.Core/EventFunctionQueue.h"

#include <algorithm>
#include <string>

#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "89.Misc/Helper.h"

namespace qor {

namespace {

constexpr DecodeBudget::Kind kTotal = DecodeBudget::Kind::script_values;
// About what an entry's places in the queue and in the index take.
constexpr uint64_t kPlaceBytes = sizeof(std::unique_ptr<EventFunctionEntry>) + 8 * sizeof(void*);
// The characters of a line a refusal names.
constexpr size_t kNamedCharacters = 80;

// A text that fits the string's own buffer takes no heap memory, and sizeof already covers it; an
// empty string's capacity gives that buffer's size. A longer text counts its capacity, not its
// length, plus the terminator.
uint64_t TextBytes(const tstring& text) {
  static const size_t in_place = tstring().capacity();
  return text.capacity() > in_place ? (text.capacity() + 1) * sizeof(wchar_t) : 0;
}

// An entry counts itself, its places, its texts and what its function keeps.
uint64_t BytesOf(const EventFunctionEntry& entry) {
  const EventFunction& e = entry.event_function;
  return sizeof(EventFunctionEntry) + kPlaceBytes + TextBytes(e.name) + TextBytes(e.line) + e.held_bytes;
}

// The script fills the upper 32 bits and the type the lower: script 2 with type 3 gives
// 0x0000000200000003. The casts through uint32_t keep a negative type from spreading its sign over
// the script's half.
size_t HashOf(int32_t type, int32_t script, std::wstring_view name) {
  const size_t kind = (static_cast<size_t>(static_cast<uint32_t>(script)) << 32) | static_cast<uint32_t>(type);
  return std::hash<std::wstring_view>{}(name) ^ (kind * 0x9E3779B97F4A7C15ull);
}

}  // namespace

// Gives back whatever is still counted, including entries of a taken pass that were never
// forgotten.
EventFunctionQueue::~EventFunctionQueue() { DecodeBudget::Count(kTotal, -static_cast<int64_t>(_counted_bytes)); }

// Plain entries are never merged; the others are unique by type, script and name. A duplicate
// leaves the queued entry where it stands and at most replaces its function. Entries of a taken
// pass stay indexed until Forget, so a push can still merge into one of them.
void EventFunctionQueue::Push(std::unique_ptr<EventFunctionEntry> entry, Merge merge) {
  EventFunction& e = entry->event_function;
  if (e.type != kEventPlain) {
    entry->key_hash = HashOf(e.type, e.script_unique_id, e.name);
    const auto found = _index.find(KeyOf(*entry));
    if (found != _index.end()) {
      if (merge == Merge::take_new_function) {
        EventFunctionEntry& queued = *found->second;
        queued.event_function.function = std::move(e.function);
        queued.event_function.held_bytes = e.held_bytes;
        Recount(queued);
      }
      return;
    }
    if (!Charge(*entry)) return;
    // The index holds the entry's raw address, which stays the same when the unique_ptr moves into
    // the queue below.
    _index.emplace(KeyOf(*entry), entry.get());
  } else if (!Charge(*entry)) {
    return;
  }
  Count(*entry, 1);
  _entries.push_back(std::move(entry));
}

// Only a script's callback lines are refused: a game can queue any number of distinct ones in a frame.
bool EventFunctionQueue::Charge(EventFunctionEntry& entry) {
  const uint64_t bytes = BytesOf(entry);
  if (entry.event_function.type == kEventCallbackLine && !DecodeBudget::WouldFit(kTotal, bytes)) {
    if (!_refusal_told) {
      const std::wstring_view line = entry.event_function.name;
      const std::string named =
          NHelper::ws2s(line.substr(0, kNamedCharacters)) + (line.size() > kNamedCharacters ? "..." : "");
      DecodeBudget::LogRefusal(kTotal, bytes,
                               "the queued command line '" + named +
                                   "' is refused, and so are the lines queued after it until the "
                                   "queued ones have run");
      _refusal_told = true;
    }
    return false;
  }
  DecodeBudget::Count(kTotal, static_cast<int64_t>(bytes));
  // Kept with the entry so that Uncharge subtracts exactly this amount, whatever its texts or held
  // bytes are by then.
  entry.counted_bytes = bytes;
  _counted_bytes += bytes;
  return true;
}

// Only the difference reaches the total, and it may be negative: an entry counted at 300 bytes
// that now takes 420 adds 120. Nothing is refused here.
void EventFunctionQueue::Recount(EventFunctionEntry& entry) {
  const uint64_t bytes = BytesOf(entry);
  DecodeBudget::Count(kTotal, static_cast<int64_t>(bytes) - static_cast<int64_t>(entry.counted_bytes));
  _counted_bytes = _counted_bytes - entry.counted_bytes + bytes;
  entry.counted_bytes = bytes;
}

void EventFunctionQueue::Uncharge(const EventFunctionEntry& entry) {
  DecodeBudget::Count(kTotal, -static_cast<int64_t>(entry.counted_bytes));
  _counted_bytes -= std::min(_counted_bytes, entry.counted_bytes);
  // Refusals are logged again only once everything counted has been given back.
  if (_counted_bytes == 0) _refusal_told = false;
}

// Pushes made while the pass runs land in the emptied queue. The index, type counts and charges
// still cover the taken entries until each is forgotten.
EventFunctionQueue::Pass EventFunctionQueue::TakePass() {
  Pass pass;
  pass.swap(_entries);
  return pass;
}

std::unique_ptr<EventFunctionEntry> EventFunctionQueue::TakeNext(Pass& pass) {
  if (pass.empty()) return nullptr;
  std::unique_ptr<EventFunctionEntry> entry = std::move(pass.front());
  pass.pop_front();
  return entry;
}

// Call this once per entry, while it is alive and its key unchanged: a second call would take its
// bytes off the total twice.
void EventFunctionQueue::Forget(const EventFunctionEntry& entry) {
  Unindex(entry);
  Count(entry, -1);
  Uncharge(entry);
}

// With B and C left of the pass and D pushed meanwhile, the queue becomes B, C, D. Nothing is
// charged or indexed again, since none of them was forgotten.
void EventFunctionQueue::Requeue(Pass& rest) {
  for (std::unique_ptr<EventFunctionEntry>& entry : _entries) rest.push_back(std::move(entry));
  _entries.swap(rest);
  rest.clear();
}

void EventFunctionQueue::Drop(Pass& rest) {
  for (const std::unique_ptr<EventFunctionEntry>& entry : rest) Forget(*entry);
  rest.clear();
}

void EventFunctionQueue::Unindex(const EventFunctionEntry& entry) {
  if (entry.event_function.type == kEventPlain) return;
  const auto found = _index.find(KeyOf(entry));
  // The address is compared so that an entry never removes another one's place under the same key.
  if (found != _index.end() && found->second == &entry) _index.erase(found);
}

void EventFunctionQueue::EraseTypes(const std::function<bool(int32_t type)>& erase_type) {
  std::erase_if(_entries, [&](const std::unique_ptr<EventFunctionEntry>& entry) {
    if (!erase_type(entry->event_function.type)) return false;
    // Must come before the entry is destroyed, or the index would keep a dangling pointer.
    Forget(*entry);
    return true;
  });
}

bool EventFunctionQueue::HasType(int32_t type) const {
  // Types within the counted range are answered without a search, and entries of a taken pass
  // count until forgotten.
  if (type >= 0 && static_cast<size_t>(type) < kCountedTypes) return _type_counts[static_cast<size_t>(type)] > 0;
  return std::any_of(_entries.begin(), _entries.end(), [type](const std::unique_ptr<EventFunctionEntry>& entry) {
    return entry->event_function.type == type;
  });
}

void EventFunctionQueue::Count(const EventFunctionEntry& entry, int delta) {
  const int32_t type = entry.event_function.type;
  if (type < 0 || static_cast<size_t>(type) >= kCountedTypes) return;
  size_t& count = _type_counts[static_cast<size_t>(type)];
  count = delta > 0 ? count + 1 : (count > 0 ? count - 1 : 0);
}

}  // namespace qor
