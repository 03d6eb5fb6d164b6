// CObjMgr: how scene objects enter the current game state (AddToEntities: name rules, duplicates, the automatic
// mask, attachment under the root), the four update passes over the state's entities, the removal of dead
// objects and the scene clears, all behind one location lock. Created by CoreMgr::InitManagers; driven by the
// core's frame and the creating commands.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "90.Utility/Singleton/Singleton.h"
#include "Common.h"

namespace pugi {
class xml_node;
}
class XmlTextGauge;

namespace qor {

class NObj;

// The object manager's one lock, process-wide. It is taken without waiting and remembers the location of its
// holder, so that an entry point reached from inside another (an object's pass that adds an object) fails at
// once instead of deadlocking. Main thread only.
class LocationLock {
 public:
  // The held lock, or an empty handle (reported as a failed check) when another location holds it. The location
  // is copied into the holder's own buffer, which keeps its room: taking the lock every frame allocates nothing.
  static LocationLock Create(std::wstring_view location);

  LocationLock(LocationLock&& other) noexcept : _owns(other._owns) { other._owns = false; }
  LocationLock& operator=(LocationLock&&) = delete;
  LocationLock(const LocationLock&) = delete;
  LocationLock& operator=(const LocationLock&) = delete;
  // Releases a held lock: the holder's location is cleared first.
  ~LocationLock();

  bool owns_lock() const { return _owns; }
  // The location of the holder; empty while the lock is free.
  static const tstring& HolderLocation();

 private:
  explicit LocationLock(bool owns) : _owns(owns) {}
  bool _owns = false;
};

class CObjMgr : public CoreUtility::Singleton<CObjMgr> {
 public:
  CObjMgr() = default;
  virtual ~CObjMgr() = default;

  // True when no entry point holds the lock now. Code that may run inside a pass asks before adding an object.
  static bool IsLockFree();

  // Registers a newly built object under the scene root: its name must be valid and not used by a running
  // object; the automatic mask is applied and the object runs one update pass before it is attached. False
  // (logged) when it is refused; the caller still holds it.
  bool AddToEntities(const std::shared_ptr<NObj>& add_entity);

  // The objects' passes of one frame over the root's tree and the system objects.
  void Update_First();
  void Update();
  void Update_Fixed();
  void Update_Last();
  // Removes objects that do not exist at the current line and, in gameplay mode, buries those no longer
  // running. True when any was removed.
  bool RemoveDead();
  // Removes every object of the scene tree.
  void RemoveEntities();
  // For the editor leaving play mode: objects created from `line` on are switched off, for RemoveDead.
  void RemoveEntitiesFromLine(int32_t line);

  // Writes "Entities" with the scene tree under the node. False (a failed check) for an empty node. With a gauge,
  // each object's text is counted as it is written, and the objects after the one that passed its limit are not
  // written (the caller sees the gauge over).
  bool SaveToData(pugi::xml_node parent_node, XmlTextGauge* gauge = nullptr);
  // Writes one "obj" element for the object and its subtree, when it runs and is to be saved.
  void SaveObjToDataDFS(NObj& obj, pugi::xml_node parent_node, XmlTextGauge* gauge = nullptr);
  // Replaces the scene tree with the one saved under "Entities". Objects of types without a loader, and
  // trees deeper than the engine builds, are skipped with their subtrees.
  void CreateFromData(pugi::xml_node parent_node);
  // Rebuilds one saved object under the parent and then its children; `depth` counts the levels below the root.
  void CreateFromData_DFS(NObj& parent, pugi::xml_node obj_node, int depth = 1);

  // How often each pass was asked for (whether or not it could run), for diagnostics and the checks.
  uint32_t UpdateCalls() const { return _update_calls; }
  uint32_t UpdateFixedCalls() const { return _update_fixed_calls; }
  uint32_t UpdateLastCalls() const { return _update_last_calls; }

  // The particles of the game that still live (counted by the particles themselves), and the most there may be
  // at once (the setting "sysMaxParticles"): makers spawn none while the count is there.
  static constexpr int64_t kDefaultMaxLiveParticles = 20000;
  int64_t live_particles = 0;
  int64_t max_live_particles = kDefaultMaxLiveParticles;

 private:
  // What decides which objects RemoveDead removes, besides the objects' line-tracked state (run states, names,
  // child lists), whose every change moves the change count: the gameplay mode, the main parser's line and the
  // tree. While the key is the one after the last walk, another walk would find nothing to remove.
  struct DeadWalkKey {
    uint64_t changes = 0;
    bool gameplay = false;
    int32_t main_line = 0;
    const NObj* root = nullptr;
    bool operator==(const DeadWalkKey&) const = default;
  };
  static DeadWalkKey CurrentDeadWalkKey(const NObj& root);

  uint32_t _update_calls = 0;
  uint32_t _update_fixed_calls = 0;
  uint32_t _update_last_calls = 0;
  DeadWalkKey _dead_walk_key;
};

}  // namespace qor
