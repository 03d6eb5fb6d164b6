// EventFunctionQueue: pushes merged through the key index, passes taken whole, the rest of a cut pass put back in
// front as it is, and the clean-ups by type.
#include "00.Core/EventFunctionQueue.h"

#include <algorithm>

namespace qor {

namespace {

size_t HashOf(int32_t type, std::wstring_view name) {
  return std::hash<std::wstring_view>{}(name) ^ (static_cast<size_t>(type) * 0x9E3779B97F4A7C15ull);
}

}  // namespace

void EventFunctionQueue::Push(std::unique_ptr<EventFunctionEntry> entry, Merge merge) {
  EventFunction& e = entry->event_function;
  if (e.type != kEventPlain) {
    entry->key_hash = HashOf(e.type, e.name);
    const auto found = _index.find(KeyOf(*entry));
    if (found != _index.end()) {
      if (merge == Merge::take_new_function) found->second->event_function.function = std::move(e.function);
      return;
    }
    _index.emplace(KeyOf(*entry), entry.get());
  }
  Count(*entry, 1);
  _entries.push_back(std::move(entry));
}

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

void EventFunctionQueue::Forget(const EventFunctionEntry& entry) {
  Unindex(entry);
  Count(entry, -1);
}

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
  if (found != _index.end() && found->second == &entry) _index.erase(found);
}

void EventFunctionQueue::EraseTypes(const std::function<bool(int32_t type)>& erase_type) {
  std::erase_if(_entries, [&](const std::unique_ptr<EventFunctionEntry>& entry) {
    if (!erase_type(entry->event_function.type)) return false;
    Forget(*entry);
    return true;
  });
}

bool EventFunctionQueue::HasType(int32_t type) const {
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
