// NObj's construction, run state, destruction, save targets and the tree-walking pass drivers.
#include "80.Obj/00/Obj.h"

#include <fmt/xchar.h>

#include <pugixml.hpp>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/StateObj.h"
#include "81.Components/Node.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjNameIndex.h"
#include "88.Managers/ObjMgr/ObjTypesSeen.h"
#include "88.Managers/ObjMgr/ObjectBytes.h"
#include "89.Misc/Helper.h"

namespace qor {

namespace {
// The pattern's full match of the name; an empty pattern matches nothing.
bool NameMatchesRange(const tstring& name, const tstring& pattern) {
  return !pattern.empty() && NHelper::regexMatch(name, pattern);
}
}  // namespace

// The byte count is kept in the object because SetNType() may change the type later, and the
// destructor has to take off the same amount that was added here.
NObj::NObj(NType ntype, const tstring& name) : _name(name), _ntype(ntype), _counted_bytes(ObjectBytes::Of(ntype)) {
  ObjectBytes::Count(_counted_bytes, true);
  ObjNameIndex::Add(*this, name);
  ObjTypesSeen::Note(ntype);
  // Pushed on top of the default `not_created`, so lines before the creation line read as not
  // existing. It comes before the early returns below, which leave the screen space at an empty
  // name and index -1.
  _runState.PushNewVal(NRunState::running);
  NoteNamingChanged();
  if (!CoreHelper::SysVars_Exists()) return;
  const SysVars::ScreenSpaceStack& spaces = CoreHelper::SysVars().screenSpaceStack.getCurVal();
  if (spaces.empty()) return;
  _screen_space_info.name = spaces.back().name;
  // The index is the position in the stack: with three spaces open, the top one gives 2.
  _screen_space_info.index = static_cast<int32_t>(spaces.size()) - 1;
}

// The copied shared-from-this base does not join the original's ownership, so the copy needs a
// shared pointer of its own. The byte count, index entries and naming stamp are made anew, as the
// destructor undoes the first two for each object.
NObj::NObj(const NObj& other)
    : CComponentContainerOwner(other),
      std::enable_shared_from_this<NObj>(other),
      _name(other._name),
      _ntype(other._ntype),
      _screen_space_info(other._screen_space_info),
      _runState(other._runState),
      _counted_bytes(other._counted_bytes) {
  ObjectBytes::Count(_counted_bytes, true);
  ObjNameIndex::Add(*this, _name.getDefaultVal());
  ObjTypesSeen::Note(_ntype);
  if (const tstring* newest = _name.NewestValueHint()) ObjNameIndex::Add(*this, *newest);
  NoteNamingChanged();
}

NObj::~NObj() {
  ObjNameIndex::Remove(*this);
  ObjectBytes::Count(_counted_bytes, false);
}

void NObj::SetName(const tstring& name) {
  _name.PushNewVal(name);
  // The earlier name is not taken out here: it still holds at lines before the rename.
  ObjNameIndex::Add(*this, name);
  NoteNamingChanged();
}

void NObj::SetScreenSpaceInfo(const ScreenSpaceInfo& info) {
  _screen_space_info = info;
  NoteNamingChanged();
}

void NObj::NoteNamingChanged() {
  // `fetch_add` returns the value before the addition, so a count of 41 becomes 42 and the stamp
  // is 42 too. Relaxed order is enough, as the stamp only has to be unique and orders no other
  // data.
  _naming_stamp = LineTrackHelper::ChangeCount().fetch_add(1, std::memory_order_relaxed) + 1;
}

void NObj::Update() { _runState.DiscardFutureEntries(); }

void NObj::SaveToData(pugi::xml_node obj_node) {
  pugi::xml_node properties = obj_node.append_child("obj_properties");
  properties.append_attribute("_screen_space_info.name").set_value(NHelper::ws2s(_screen_space_info.name).c_str());
  properties.append_attribute("_screen_space_info.index").set_value(_screen_space_info.index);
}

// The old state is read before the push because the hooks depend on it. OnEnable runs on every
// call with `running`, even from `running`; OnDisable runs only on leaving `running`, so going
// from `dying` to `killed` calls neither.
void NObj::setRunState(NRunState state) {
  const NRunState cur_state = _runState.getCurVal();
  TECORE_CHECK(!(cur_state == NRunState::killed && state != NRunState::killed));
  if (cur_state == NRunState::killed && state != NRunState::killed) return;
  _runState.PushNewVal(state);
  if (state == NRunState::running)
    OnEnable();
  else if (cur_state == NRunState::running)
    OnDisable();
}

void NObj::RefreshRunState() {
  if (_runState.DiscardFutureEntries()) setRunState(_runState.getCurVal(false));
}

void NObj::Destroy() {
  // Destroyed already (its removal from the tree destroys it again): nothing more to do or to report.
  if (GetRunState() == NRunState::killed) return;
  if (IsSystemObject() || GetAbstractState().HasComponent<CNonDestroyable>()) {
    LogOrConsole(kLogWarning, fmt::format(L"attempting to destroy un-destroyable entity: '{}'. skipping.", GetName()));
    return;
  }
  if (LineTrackHelper::IsGameplayMode()) {
    if (const CTweenCtrl* tweens = GetAbstractState().FindComponent<CTweenCtrl>())
      if (const std::optional<TweenInfo> sync = tweens->GetSyncTween())
        LogOrConsole(kLogWarning,
                     fmt::format(L"attempting to destroy obj:{} with sync tween. type: {}, source_line: {}. allowing",
                                 GetName(), static_cast<int>(sync->tweenType), sync->trigger_line));
    // Only this object is marked. Its children keep their own run states, but later tree passes
    // stop here and do not reach them.
    setRunState(NRunState::killed);
    return;
  }
  // The current line gets its own state before the object is marked dying, so the entry of an
  // earlier line stays as it was for stepping back.
  NState_Abstract& state = ChangeAbstractState(NStateGetMethod::PUSH);
  setRunState(NRunState::dying);
  // Held by value, so the loop does not run over the node's own list while the children's
  // Destroy() works on the tree. A child that refuses also keeps its subtree from being marked by
  // this call.
  const CNode::Children children = state.GetComponent<CNode>().GetChildren();
  for (const std::shared_ptr<NObj>& child : children)
    if (child) child->Destroy();
}

bool NObj::IsSaveTarget() {
  if (!CoreHelper::SysVars_Exists() || GetAbstractState().HasComponent<CNonDestroyable>()) return true;
  // The whole name has to match: `tmp_.*` leaves out `tmp_1` but not `my_tmp_1`.
  return !NameMatchesRange(GetName(), CoreHelper::SysVars().noSaveRange.ValueAtLine());
}

void NObj::PrepareFramePictures() {
  const CSpriteAnimationCtrl* ctrl = GetAbstractState().FindComponent<CSpriteAnimationCtrl>();
  // Decided on the read-only state first, because the changing access below drops later entries
  // while editing and should not happen without need.
  if (ctrl == nullptr || !ctrl->NextTransitionTextureWanted()) return;
  ChangeAbstractStateInPlace().GetComponent<CSpriteAnimationCtrl>().PrepareNextTransitionTexture();
}

bool NObj::IsScreenshotTarget() {
  if (!IsSaveTarget()) return false;
  // Needed although IsSaveTarget() has passed, since that also returns true when there are no
  // system variables. A CNonDestroyable object passes there too, but can still be left out by the
  // screenshot pattern.
  if (!CoreHelper::SysVars_Exists()) return true;
  return !NameMatchesRange(GetName(), CoreHelper::SysVars().noSaveScreenshotRange.ValueAtLine());
}

int32_t NObj::getCreatedLineNo() {
  TECORE_CHECK(!_runState.empty());
  return _runState.getFirstLine();
}

bool NObj::IsKilledOrPendingDestroy() {
  if (GetRunState() == NRunState::killed) return true;
  const NState_Abstract& state = GetAbstractState();
  // Destroy() refuses such an object, so a kill tween on it does not count as a pending end.
  if (state.HasComponent<CNonDestroyable>()) return false;
  const CTweenCtrl* tweens = state.FindComponent<CTweenCtrl>();
  return tweens != nullptr && tweens->HasKillEntityTween();
}

template <class Pass>
void NObj::DriveTree(Pass pass) {
  // When no later run state was dropped, nothing ran since and the newest entry is the current one.
  const NRunState state = _runState.DiscardFutureEntries()
                              ? (setRunState(_runState.getCurVal(false)), _runState.getCurVal())
                              : _runState.getCurVal(false);
  if (state != NRunState::running) return;
  pass(*this);
  // The state is read after the pass, so children the pass added take part. The walk is the object's own pass:
  // while editing it drops the state entries after the current line, as the pass dropped the run states.
  const ChildWalk children(ChangeAbstractStateInPlace().GetComponent<CNode>().GetChildren());
  // Children live apart in memory: a few steps ahead the object is fetched, then what it points to, then the
  // components its state points to.
  const size_t count = children.size();
  const auto child_at = [&children](size_t i) { return children[i]; };
  for (size_t i = 0; i < count; ++i) {
    PrefetchObjectsAhead(child_at, i, count);
    if (NObj* child = children[i]) child->DriveTree(pass);
  }
}

void NObj::PrefetchObject() const {
  const char* bytes = reinterpret_cast<const char*>(this);
  // Goes one 64-byte step past the size because the object may start in the middle of a cache
  // line: 200 bytes can touch five lines, and offsets 0 to 256 cover them.
  for (size_t offset = 0; offset < sizeof(NObj) + 64; offset += 64) __builtin_prefetch(bytes + offset);
}

void NObj::PrefetchEntries() const {
  // A prefetch is only a hint and does not fault on a bad address, so the pointer needs no check.
  // PrefetchState() is virtual and reads the object itself, which is why PrefetchObject() should
  // have run some steps earlier.
  __builtin_prefetch(_runState.NewestValueHint());
  PrefetchState();
}

void NObj::DoUpdate_First() {
  DriveTree([](NObj& obj) { obj.Update_First(); });
}
void NObj::DoUpdate() {
  DriveTree([](NObj& obj) { obj.Update(); });
}
void NObj::DoUpdate_Fixed() {
  DriveTree([](NObj& obj) { obj.Update_Fixed(); });
}
void NObj::DoUpdate_Last() {
  DriveTree([](NObj& obj) { obj.Update_Last(); });
}

void NObj::DoRender() {
  // Uses the read-only run state, so drawing drops no entries and calls no hooks.
  if (GetRunState() == NRunState::running) Render();
}

void PushAbstractStateDFS(NObj& obj) {
  // Pushes whatever the run state is, so dying objects and their subtrees are recorded as well,
  // unlike in the tree passes. The parent gets its entry before its children, and the child list
  // is taken from that new entry.
  NState_Abstract& state = obj.ChangeAbstractState(NStateGetMethod::PUSH);
  const CNode::Children children = state.GetComponent<CNode>().GetChildren();
  for (const std::shared_ptr<NObj>& child : children)
    if (child) PushAbstractStateDFS(*child);
}

}  // namespace qor
