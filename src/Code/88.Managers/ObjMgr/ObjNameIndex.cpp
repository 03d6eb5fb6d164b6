// ObjNameIndex's tables: names to the objects that held them, and each object to its names and last slot.
#include "88.Managers/ObjMgr/ObjNameIndex.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "80.Obj/00/Obj.h"

namespace qor::ObjNameIndex {

namespace {

// The names an object is filed under, as the keys of `by_name` (which live as long as an object is filed under
// them): most objects hold one name, kept without a list of its own.
struct Filed {
  const tstring* name = nullptr;
  std::vector<const tstring*> more_names;
  uint32_t slot = 0;

  bool Holds(const tstring& wanted) const {
    if (name == nullptr) return false;
    if (*name == wanted) return true;
    return std::any_of(more_names.begin(), more_names.end(),
                       [&wanted](const tstring* held) { return *held == wanted; });
  }
  void Add(const tstring* key) {
    if (name == nullptr) {
      name = key;
    } else {
      more_names.push_back(key);
    }
  }
  template <class F>
  void ForEach(F&& f) const {
    if (name == nullptr) return;
    f(*name);
    for (const tstring* held : more_names) f(*held);
  }
};

struct Tables {
  std::mutex mutex;
  std::unordered_map<tstring, std::vector<NObj*>> by_name;
  std::unordered_map<const NObj*, Filed> by_obj;
  Tables() { Alive() = true; }
  ~Tables() { Alive() = false; }
  Tables(const Tables&) = delete;
  Tables& operator=(const Tables&) = delete;
  // Objects that outlive the tables at exit (held by other statics) leave without them.
  static bool& Alive() {
    static bool alive = false;
    return alive;
  }
};

Tables& GetTables() {
  static Tables tables;
  return tables;
}

}  // namespace

void Add(NObj& obj, const tstring& name) {
  if (name.empty()) return;
  Tables& tables = GetTables();
  const std::lock_guard lock(tables.mutex);
  Filed& filed = tables.by_obj[&obj];
  if (filed.Holds(name)) return;
  const auto holders = tables.by_name.try_emplace(name).first;
  holders->second.push_back(&obj);
  filed.Add(&holders->first);
}

void Remove(NObj& obj) {
  if (!Tables::Alive()) return;
  Tables& tables = GetTables();
  const std::lock_guard lock(tables.mutex);
  const auto filed = tables.by_obj.find(&obj);
  if (filed == tables.by_obj.end()) return;
  // Each name is looked up before its entry can go, so no name is read after its key is erased.
  filed->second.ForEach([&tables, &obj](const tstring& name) {
    const auto holders = tables.by_name.find(name);
    if (holders == tables.by_name.end()) return;
    std::erase(holders->second, &obj);
    if (holders->second.empty()) tables.by_name.erase(holders);
  });
  tables.by_obj.erase(filed);
}

void Candidates(const tstring& name, std::vector<Candidate>& out) {
  out.clear();
  Tables& tables = GetTables();
  const std::lock_guard lock(tables.mutex);
  const auto holders = tables.by_name.find(name);
  if (holders == tables.by_name.end()) return;
  for (NObj* obj : holders->second) {
    // Filed means not yet past its destructor's removal, which waits for the lock: the object's own weak
    // reference is still there to be asked whether a holder remains.
    std::shared_ptr<NObj> held = obj->weak_from_this().lock();
    if (!held) continue;
    const auto filed = tables.by_obj.find(obj);
    out.push_back({std::move(held), filed == tables.by_obj.end() ? 0 : filed->second.slot});
  }
}

uint32_t SlotOf(const NObj& obj) {
  Tables& tables = GetTables();
  const std::lock_guard lock(tables.mutex);
  const auto filed = tables.by_obj.find(&obj);
  return filed == tables.by_obj.end() ? 0 : filed->second.slot;
}

void RememberSlot(const NObj& obj, uint32_t slot) {
  Tables& tables = GetTables();
  const std::lock_guard lock(tables.mutex);
  if (const auto filed = tables.by_obj.find(&obj); filed != tables.by_obj.end()) filed->second.slot = slot;
}

size_t Size() {
  Tables& tables = GetTables();
  const std::lock_guard lock(tables.mutex);
  return tables.by_obj.size();
}

}  // namespace qor::ObjNameIndex
