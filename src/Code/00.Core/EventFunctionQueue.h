// EventFunctionQueue: one of the core's two queues of deferred work, in push order, with an index of the queued
// work by its key (type, name and script), so that pushing and merging take constant time however long the queue is,
// and the rest of a pass cut by the frame budget goes back without being walked. CoreMgr owns two and guards them with
// its mutex; the class itself takes no lock. What the queued work holds counts in the script-values total.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "Common.h"

namespace qor {

// The kinds of queued work, by the type numbers the queues and their callers use.
enum EventKind : int32_t {
  kEventPlain = 0,         // no particular kind, never merged
  kEventAlwaysKept = 1,    // survives every clean-up (a queued slot load)
  kEventKeyState = 2,      // a key state handed on by the input manager
  kEventButton = 4,        // a button's work; with requires_object, dropped when its object is gone
  kEventCallbackLine = 5,  // an object callback's command line
  kEventWaitedFor = 6,     // work a waiting parser waits for
  kEventKeyTrigger = 7,    // key triggers and mouse handling; the immediate queue's, dropped when a pop-up closes
};

// One item of queued work. Entries of the same non-zero type, name and script merge.
struct EventFunction {
  // An EventKind; a plain number in the queues' sets and in saved events.
  int32_t type = kEventPlain;
  tstring name;
  std::function<void()> function;
  bool requires_object = false;
  // The command line the work runs when its name is not that line (the passes of a `forRun` run its template): the
  // close tells by it whether the work saves the game, and names it when it is dropped.
  tstring line{};
  // What the function keeps beyond itself (the texts of its captures), counted with the entry.
  size_t held_bytes = 0;
  // The unique id of the script a command line runs for (-1: no script's own): the same line handed on by two
  // scripts is two pieces of work.
  int32_t script_unique_id = -1;
};

struct EventFunctionEntry {
  // The main parser's line when the entry was queued.
  int32_t line = 0;
  EventFunction event_function;
  // Set by the queue: the hash of the entry's key, and the bytes it counts for the entry.
  size_t key_hash = 0;
  uint64_t counted_bytes = 0;
};

class EventFunctionQueue {
 public:
  // What a push of work whose key is already queued does.
  enum class Merge {
    take_new_function,  // the queued entry keeps its place and takes the new function
    keep_first,         // the new work is dropped
  };

  EventFunctionQueue() = default;
  ~EventFunctionQueue();
  EventFunctionQueue(const EventFunctionQueue&) = delete;
  EventFunctionQueue& operator=(const EventFunctionQueue&) = delete;

  // A script's callback line that would pass the script-values total is refused; debug.txt says so once, and again
  // only after the queue has emptied. Other work is always queued: it merges by its key, so the input and the
  // engine's own work cannot grow the queue without end.
  void Push(std::unique_ptr<EventFunctionEntry> entry, Merge merge);

  // A pass takes every entry queued now; work pushed meanwhile is queued for the next pass, or merges into an entry
  // of the pass that has not run yet. Passes may nest (a load run from a pass serves the queues again).
  using Pass = std::deque<std::unique_ptr<EventFunctionEntry>>;
  Pass TakePass();
  // The next entry of the pass to run (null when none is left); Forget it before it runs.
  static std::unique_ptr<EventFunctionEntry> TakeNext(Pass& pass);
  // Called for an entry taken from a pass (to run or to drop): work of its key no longer merges into it.
  void Forget(const EventFunctionEntry& entry);
  // What is left of a pass goes back in front of the queue, in its order. Its entries stay indexed and counted
  // while they wait, so putting them back costs nothing per entry.
  void Requeue(Pass& rest);
  // What is left of a pass is dropped.
  void Drop(Pass& rest);

  // Erases every queued entry whose type the predicate accepts (entries of a pass in progress are not queued).
  void EraseTypes(const std::function<bool(int32_t type)>& erase_type);
  // Whether an entry of the type is queued or waits in a pass.
  bool HasType(int32_t type) const;
  // Drops every queued entry (entries of a pass in progress are not queued).
  void Clear() {
    EraseTypes([](int32_t) { return true; });
  }
  size_t Size() const { return _entries.size(); }

 private:
  // A key carries its hash, made once when its entry is pushed. Keys compare their hashes first, so that a lookup
  // reads no other entry's text unless the hashes are equal.
  struct Key {
    int32_t type;
    int32_t script;
    std::wstring_view name;
    size_t hash;
    bool operator==(const Key& other) const {
      return hash == other.hash && type == other.type && script == other.script && name == other.name;
    }
  };
  struct KeyHash {
    size_t operator()(const Key& key) const noexcept { return key.hash; }
  };
  static Key KeyOf(const EventFunctionEntry& entry) {
    const EventFunction& e = entry.event_function;
    return {e.type, e.script_unique_id, e.name, entry.key_hash};
  }
  void Unindex(const EventFunctionEntry& entry);
  void Count(const EventFunctionEntry& entry, int delta);
  bool Charge(EventFunctionEntry& entry);
  void Recount(EventFunctionEntry& entry);
  void Uncharge(const EventFunctionEntry& entry);

  std::deque<std::unique_ptr<EventFunctionEntry>> _entries;
  // Every merging entry that is queued or waits in a pass, by key (the key's text is the entry's own name).
  std::unordered_map<Key, EventFunctionEntry*, KeyHash> _index;
  // Entries per type, queued or waiting in a pass, for the types the engine uses; others are counted by a scan.
  static constexpr size_t kCountedTypes = 8;
  std::array<size_t, kCountedTypes> _type_counts{};
  uint64_t _counted_bytes = 0;
  // A refusal has been written since the queue last emptied.
  bool _refusal_told = false;
};

}  // namespace qor
