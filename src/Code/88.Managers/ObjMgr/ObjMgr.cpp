// CObjMgr's location lock, registration of new objects, update passes and removals.
#include "88.Managers/ObjMgr/ObjMgr.h"

#include <fmt/xchar.h>

#include <atomic>
#include <string_view>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/Root.h"
#include "81.Components/FixedStepWork.h"
#include "81.Components/Mask/Mask.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjTypesSeen.h"
#include "88.Managers/ObjMgr/ObjectBytes.h"
#include "88.Managers/ObjMgr/SystemEntities.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

namespace {

// The lock's process-wide state: whether an entry point holds it, and where.
std::atomic<bool>& LockHeld() {
  static std::atomic<bool> held{false};
  return held;
}
tstring& LockHolder() {
  static tstring holder;
  return holder;
}

// Objects of the backlog's entries keep their place even when they are not running.
constexpr std::wstring_view kBacklogPrefix = L"~vn_backlog_";

// The current game state's record; nullptr while there is none.
Entities* CurrentEntities() {
  if (!CoreHelper::CoreExists() || CoreHelper::VNStateCount() == 0) return nullptr;
  return &CoreHelper::Entities();
}

// Runs one pass driver on the root and then on the system objects given.
template <class Driver>
void RunPass(std::wstring_view location, Driver driver, bool with_backlog_and_cursor) {
  const LocationLock lock = LocationLock::Create(location);
  if (!lock.owns_lock()) return;
  Entities* entities = CurrentEntities();
  if (entities == nullptr) return;
  if (entities->pRoot) driver(*entities->pRoot);
  if (const std::shared_ptr<NObj> camera = SystemEntities::Camera(*entities)) driver(*camera);
  if (!with_backlog_and_cursor) return;
  if (const std::shared_ptr<NObj> backlog = SystemEntities::Backlog(*entities)) driver(*backlog);
  if (const std::shared_ptr<NObj> cursor = SystemEntities::MouseCursor(*entities)) driver(*cursor);
}

bool IsToBeBuried(NObj& child) {
  return child.GetRunState() != NRunState::running &&
         !NHelper::strContainsStrAtStart(child.GetName(), tstring(kBacklogPrefix));
}

// Removes the children below `node` that no longer exist at this line and, in gameplay mode, those no longer
// running; true when any went. A list is rebuilt (and cached look-ups told that links changed) only when some
// child is to go.
bool RemoveDeadBelow(NObj& node) {
  CNode& tree = node.ChangeAbstractStateInPlace().GetComponent<CNode>();
  if (tree.GetChildren().empty()) return false;
  bool removed = tree.RemoveChildrenIf(
      [](const std::shared_ptr<NObj>& child) { return child->GetRunState() == NRunState::not_created; });

  // A removal below may touch this list: the walk then keeps its own copy (no copy per frame otherwise).
  const ChildWalk children(tree.GetChildren());
  for (size_t i = 0; i < children.size(); ++i)
    if (NObj* child = children[i]; child != nullptr && RemoveDeadBelow(*child)) removed = true;

  if (LineTrackHelper::IsGameplayMode()) {
    removed |= tree.RemoveChildrenIf([](const std::shared_ptr<NObj>& child) {
      if (!IsToBeBuried(*child)) return false;
      if (child->GetRunState() == NRunState::killed && child->GetNType() != NType::particle)
        LogOrConsole(kLogInfo, fmt::format(L"burying: {} (type: {})", child->GetName(), ntype2str(child->GetNType())));
      return true;
    });
  }
  return removed;
}

// The automatic mask of the system variables, applied to the new object when both mask and CMask exist; false
// when the mask refused.
bool ApplyAutoMask(const std::shared_ptr<NObj>& add_entity) {
  if (!CoreHelper::SysVars_Exists()) return true;
  const SysVars::AutoApplyMask auto_mask = CoreHelper::SysVars().autoApplyMask.getCurVal();
  if (!auto_mask.use) return true;
  const ObjSearchResult search = CObjHelper::searchObjWithName(auto_mask.mask_name, NTypeSet{NType::mask}, true);
  if (!search.is_valid_search || !search.foundEntity) return true;
  CMask* mask = add_entity->ChangeAbstractState(NStateGetMethod::PUSH).FindComponent<CMask>();
  if (mask == nullptr) return true;
  return mask->SetMaskObj(search.foundEntity, auto_mask.mask_inverse ? CMask::kApplyInverted : CMask::kApplyNormal);
}

}  // namespace

LocationLock LocationLock::Create(std::wstring_view location) {
  bool expected = false;
  if (!LockHeld().compare_exchange_strong(expected, true)) {
    ReportFailedCheck("lock.owns_lock() && message.c_str()", __FILE__, __LINE__, "Create",
                      fmt::format(L"Could not acquire lock for location: '{}'. possbly already locked at : '{}'",
                                  location, LockHolder()));
    DebugBreakIfFailed(false);
    return LocationLock(false);
  }
  LockHolder().assign(location);
  return LocationLock(true);
}

LocationLock::~LocationLock() {
  if (!_owns) return;
  LockHolder().clear();
  LockHeld().store(false);
}

const tstring& LocationLock::HolderLocation() { return LockHolder(); }

bool CObjMgr::IsLockFree() { return !LockHeld().load(); }

bool CObjMgr::AddToEntities(const std::shared_ptr<NObj>& add_entity) {
  TECORE_CHECK(add_entity);
  if (!add_entity) return false;
  const LocationLock lock =
      LocationLock::Create(fmt::format(L"CObjMgr::AddToEntities. obj name: {}", add_entity->GetName()));
  if (!lock.owns_lock()) return false;

  const tstring name = add_entity->GetName();
  TECORE_CHECK(!name.empty());
  if (name.empty()) return false;
  if (!CObjHelper::isValidObjNameFormat(name)) {
    LogOrConsole(kLogError, fmt::format(L"(AddToEntities) name:{} is not a valid object name", name));
    return false;
  }
  if (const std::shared_ptr<NObj> holder = CObjHelper::getObjWithName(name)) {
    LogOrConsole(kLogError,
                 fmt::format(L"(AddToEntities) name:{} already exists at line:{}", name, holder->getCreatedLineNo()));
    return false;
  }
  // The object counts in the objects' total since it was built: past the total it is not added, and goes.
  if (!ObjectBytes::MayAdd(name)) return false;
  if (!ApplyAutoMask(add_entity)) {
    LogOrConsole(kLogError, fmt::format(L"ApplyMask failed for obj: '{}'", name));
    return false;
  }

  add_entity->DoUpdate();

  Entities* entities = CurrentEntities();
  const bool attached =
      entities != nullptr && entities->pRoot &&
      entities->pRoot->ChangeAbstractState(NStateGetMethod::PUSH).GetComponent<CNode>().AddChild(add_entity);
  if (!attached) {
    TECORE_REPORT_FAILED(
        "root->ChangeAbstractState(NStateGetMethod::PUSH).GetComponent<CNode>(). AddChild(add_entity)");
    return false;
  }
  return true;
}

void CObjMgr::Update_First() {
  RunPass(
      L"CObjMgr::Update_First", [](NObj& obj) { obj.DoUpdate_First(); }, false);
}

void CObjMgr::Update() {
  ++_update_calls;
  RunPass(
      L"CObjMgr::Update", [](NObj& obj) { obj.DoUpdate(); }, true);
}

void CObjMgr::Update_Fixed() {
  ++_update_fixed_calls;
  // In gameplay mode the walk changes nothing for an object without fixed-step work: skip it while no tween list
  // holds a fixed-step tween and no component or object with a fixed-step hook of its own was ever made (a list of
  // per-frame tweens only is passed over by the walk).
  const bool nothing_to_step = LineTrackHelper::IsGameplayMode() && !FixedStepWork::MayExist() &&
                               !ObjTypesSeen::Seen(NType::var_checker) && !ObjTypesSeen::Seen(NType::state_loop);
  // The frame checking mode walks all the same: a walk that steps a tween is a fault.
  if (nothing_to_step && !CRenderMgr::check_unchanged_frames) return;
  const uint64_t stepped_before = FixedStepWork::FixedStepTweensStepped();
  RunPass(
      L"CObjMgr::Update_Fixed", [](NObj& obj) { obj.DoUpdate_Fixed(); }, false);
  if (const uint64_t stepped = FixedStepWork::FixedStepTweensStepped() - stepped_before; nothing_to_step && stepped)
    CRenderMgr::ReportFrameCheck(
        fmt::format("frame check: the fixed-step walk was left out as no tween list held a fixed-step tween, but "
                    "walked it stepped tweens: {}",
                    stepped));
}

void CObjMgr::Update_Last() {
  ++_update_last_calls;
  RunPass(
      L"CObjMgr::Update_Last", [](NObj& obj) { obj.DoUpdate_Last(); }, false);
}

CObjMgr::DeadWalkKey CObjMgr::CurrentDeadWalkKey(const NObj& root) {
  const bool gameplay = LineTrackHelper::IsGameplayMode();
  return {LineTrackHelper::GetChangeCount(), gameplay, gameplay ? 0 : LineTrackHelper::GetMainParserLine(), &root};
}

// A still scene changes nothing that decides what goes: the walk over every object is left out until it does.
bool CObjMgr::RemoveDead() {
  const LocationLock lock = LocationLock::Create(L"CObjMgr::RemoveDead");
  if (!lock.owns_lock()) return false;
  Entities* entities = CurrentEntities();
  if (entities == nullptr || !entities->pRoot) return false;
  NObj& root = *entities->pRoot;
  const bool still = _dead_walk_key.changes != 0 && _dead_walk_key == CurrentDeadWalkKey(root);
  // The frame checking mode walks a still tree all the same: a walk that finds something to remove is a fault.
  if (still && !CRenderMgr::check_unchanged_frames) return false;
  const bool removed = RemoveDeadBelow(root);
  if (still && removed)
    CRenderMgr::ReportFrameCheck(
        "frame check: the scene tree was left unwalked as unchanged, but walked it had objects to remove");
  // The key after the walk: the walk's own removals move the count, and what they left has nothing more to remove.
  _dead_walk_key = CurrentDeadWalkKey(root);
  return removed;
}

void CObjMgr::RemoveEntities() {
  const LocationLock lock = LocationLock::Create(L"CObjMgr::RemoveEntities");
  if (!lock.owns_lock()) return;
  if (Entities* entities = CurrentEntities(); entities != nullptr && entities->pRoot)
    entities->pRoot->ChangeAbstractStateInPlace().GetComponent<CNode>().RemoveAllChildren();
  LogOrConsole(kLogInfo, L"[RemoveEntities] COMPLETE");
}

void CObjMgr::RemoveEntitiesFromLine(int32_t line) {
  TECORE_CHECK(CoreHelper::CoreVars().engineState == EngineState::normal);
  if (CoreHelper::CoreVars().engineState != EngineState::normal) return;
  // The objects are evaluated as of the line before: those created from `line` on fall back to not_created.
  const bool has_parser = CParserMgr::Exists() && CParserMgr::GetInstance().HasMainParser();
  int32_t saved_line = 0;
  if (has_parser) {
    int32_t& readlineno = CParserMgr::GetInstance().MainParser().GetData().readlineno;
    saved_line = readlineno;
    readlineno = line - 1;
  }
  Update();
  if (has_parser) CParserMgr::GetInstance().MainParser().GetData().readlineno = saved_line;
  LogOrConsole(kLogInfo, fmt::format(L"(Core::RemoveEntitiesFromLine) complete. line: {}", line));
}

}  // namespace qor
