// NObj: the base of every scene object (name and run state per script line, the passes the object manager
// and the render pass drive, destruction, save targets) and the object types. Used by every object family.
#pragma once

#include <cstdint>
#include <memory>

#include "81.Components/Container.h"
#include "90.Utility/LineTrackVar/LineTrackVar.h"
#include "Common.h"

namespace pugi {
class xml_node;
}

namespace qor {

class NState_Abstract;

// Object types, stored as one byte in saves.
enum class NType : uint8_t {
  undefined = 0,
  all = 1,
  root = 2,
  axes = 3,
  empty = 4,
  cg = 5,
  bg = 6,
  model = 7,
  face = 8,
  text = 9,
  textbox = 10,
  button = 11,
  sound_effect = 12,
  sound_voice = 13,
  sound_bgvoice = 14,
  sound_sync = 15,
  sound_checker = 16,
  movie = 17,
  particle = 18,
  particle_maker = 19,
  trackbar = 20,
  timer = 21,
  var_checker = 22,
  mask = 23,
  nine_cg = 24,
  flow_cg = 25,
  sound_cg = 26,
  light = 27,
  tilemap = 28,
  tilemap_layer = 29,
  tilemap_cg = 30,
  tilemap_char = 31,
  collider_rect = 32,
  terrain = 33,
  state_loop = 34,
  sysCamera = 35,
  sysBacklog = 36,
  sysBacklogTextbox = 37,
  sysBackgroundMusic = 38,
  sysMouseCursor = 39,
  sysSkybox = 40,
  variable = 41,
};

enum class NRunState : int32_t {
  running = 0,
  dying = 1,        // destroyed while editing; stepping back before that line revives it
  killed = 2,       // destroyed in gameplay mode; final
  not_created = 3,  // the object does not exist at this line
};

enum class NStateGetMethod : uint8_t {
  CURRENT = 0,  // the state valid now; no entry is made
  PUSH = 1,     // first give the current line its own copy, for changes
};

// The screen space an object was created in.
struct ScreenSpaceInfo {
  tstring name;
  int32_t index = -1;
};

// The tree's child lists and the managers hold objects through shared pointers; a child refers to its parent
// through a weak one, so a link to a parent that is gone reads as no link.
class NObj : public CComponentContainerOwner, public std::enable_shared_from_this<NObj> {
 public:
  // Records `running` at the current line (the creation line) and the screen space on top now.
  NObj(NType ntype, const tstring& name);
  // A copy is filed under the names of the original.
  NObj(const NObj& other);
  NObj& operator=(const NObj&) = delete;
  virtual ~NObj();

  virtual void Update_First() {}
  // Ask the memory system early for the object's current state, then for its components (a walk over many
  // objects calls them ahead, each once the previous one's data arrived).
  virtual void PrefetchState() const {}
  virtual void PrefetchComponents() const {}
  // Ask the memory system early for what a walk reads first: the object itself, then what it points to (its run
  // state and state).
  void PrefetchObject() const;
  void PrefetchEntries() const;
  // Outside gameplay mode, forgets the run states recorded after the current line.
  virtual void Update();
  virtual void Update_Last() {}
  virtual void Update_Fixed() {}
  // Once per drawn frame, before anything of it is drawn, for the objects the frame will draw: what moves on with
  // the frames drawn (a movie's pictures) moves on here, so every drawing of the frame (Render) only reads it.
  virtual void Update_Render() {}
  // In the frame's update too, for a drawn object whose animation cross-fades into a frame that let its picture
  // go: that frame gets it again, so the draws only read it. The object's own step: it changes the state valid now
  // in place (while editing, the entries after the current line go, as in its other passes); nothing without such
  // a frame.
  void PrepareFramePictures();
  virtual void Render() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual bool IsScreenshotTarget();
  // Writes the object's `obj_properties` node.
  virtual void SaveToData(pugi::xml_node obj_node);
  // The common part of every object loader: the type, the screen space and the saved components of an "obj"
  // element. False (a failed check) for another element or a component that refuses.
  bool InitFromData(pugi::xml_node obj_node);
  // The object's own state (its components with its node) valid at the main parser's line, to read: never changes
  // what is kept per line, so reading it while editing keeps the entries recorded after that line.
  virtual const NState_Abstract& GetAbstractState() const = 0;
  // The object's own state to change. PUSH (a script's change) gives the current line its own copy first where the
  // state is kept per line; CURRENT (a frame pass keeping the state in step with what plays) changes the state
  // valid now where it is kept, dropping the entries after the main parser's line while editing.
  virtual NState_Abstract& ChangeAbstractState(NStateGetMethod method) = 0;
  NState_Abstract& ChangeAbstractStateInPlace() { return ChangeAbstractState(NStateGetMethod::CURRENT); }

  // The name and the run state valid at the main parser's line, read only: while editing the entries recorded after
  // that line stay (the object's own update drops them).
  const tstring& GetName() const { return _name.ValueAtLine(); }
  // Renames the object from the current line on.
  void SetName(const tstring& name);
  NType GetNType() const { return _ntype; }
  // For an object that changes role, such as a text box that becomes the backlog's formatting box.
  void SetNType(NType type) { _ntype = type; }
  NRunState GetRunState() const { return _runState.ValueAtLine(); }
  const ScreenSpaceInfo& GetScreenSpaceInfo() const { return _screen_space_info; }
  void SetScreenSpaceInfo(const ScreenSpaceInfo& info);
  // A number that changes whenever SetName, SetScreenSpaceInfo or a load gives the object a name or a screen space,
  // and that no other object ever had: while it and the name's address hold, the name's and the screen space's texts
  // are those seen with it (gameplay mode drops no name entries; outside it a dropped entry moves the address).
  uint64_t GetNamingStamp() const { return _naming_stamp; }

  // Stores the state at the current line and calls OnEnable / OnDisable; nothing may follow `killed`.
  void setRunState(NRunState state);
  // After the main script moved back, records the run state valid there (with its hook).
  void RefreshRunState();
  // Kills the object in gameplay mode; outside it, marks it and its subtree dying. System objects and those
  // holding CNonDestroyable refuse with a warning.
  void Destroy();
  // False when the name fully matches the `noSaveRange` pattern (CNonDestroyable objects always save).
  bool IsSaveTarget();
  // The line of the earliest run-state entry; -1 (a failed check) for a system object.
  int32_t getCreatedLineNo();
  // Killed, or about to be destroyed by a tween.
  bool IsKilledOrPendingDestroy();
  // The run state never changed after creation.
  bool IsRunStateUnchanged() const { return _runState.getNumEntries() < 2; }
  // Running at every line and never destroyed by scripts.
  bool IsSystemObject() const { return _runState.getDefaultVal() == NRunState::running; }

  // Each runs the pass on this object and then, in order, on its children; a non-running object and its
  // subtree sit the pass out.
  void DoUpdate_First();
  void DoUpdate();
  void DoUpdate_Fixed();
  void DoUpdate_Last();
  // Draws the object when it runs; no recursion.
  void DoRender();

 protected:
  // For system objects, right after construction: running at every line.
  void MakeSystemObject() { _runState = LineTrackVar<NRunState>(NRunState::running); }

  LineTrackVar<tstring> _name;
  NType _ntype;
  ScreenSpaceInfo _screen_space_info;
  LineTrackVar<NRunState> _runState{NRunState::not_created};

 private:
  // A new naming stamp: the next of the per-line change count, which only grows.
  void NoteNamingChanged();
  uint64_t _naming_stamp = 0;
  // What the object is counted at in the objects' total, from its building to its end.
  uint64_t _counted_bytes = 0;
  template <class Pass>
  void DriveTree(Pass pass);
};

// For a walk over many objects in any order (`obj_at(i)` gives the i-th of `count`, or nullptr), called at each
// step i before the i-th object is worked on: it asks ahead for the object eight steps on, for what the one four
// steps on points to and for the components of the one two steps on (at the first step also for the first objects
// themselves), so that each level has arrived by the time the next is asked for, even in a walk that does little
// with each object.
template <class ObjAt>
void PrefetchObjectsAhead(const ObjAt& obj_at, size_t i, size_t count) {
  constexpr size_t kObject = 8;
  constexpr size_t kEntries = 4;
  constexpr size_t kComponents = 2;
  if (i == 0) {
    for (size_t j = 0; j < count && j < kObject; ++j)
      if (const NObj* obj = obj_at(j)) obj->PrefetchObject();
    for (size_t j = 0; j < count && j < kEntries; ++j)
      if (const NObj* obj = obj_at(j)) obj->PrefetchEntries();
    for (size_t j = 0; j < count && j < kComponents; ++j)
      if (const NObj* obj = obj_at(j)) obj->PrefetchComponents();
  }
  if (i + kObject < count)
    if (const NObj* obj = obj_at(i + kObject)) obj->PrefetchObject();
  if (i + kEntries < count)
    if (const NObj* obj = obj_at(i + kEntries)) obj->PrefetchEntries();
  if (i + kComponents < count)
    if (const NObj* obj = obj_at(i + kComponents)) obj->PrefetchComponents();
}

// Gives the object and, depth first in child order, every object under it an entry at the current line.
void PushAbstractStateDFS(NObj& obj);

}  // namespace qor
