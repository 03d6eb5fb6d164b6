// CObjHelper's look-ups over the current game state's objects, the name rules and ntype2str's label table.
#include "88.Managers/ObjMgr/ObjHelper.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <climits>
#include <string_view>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/Root.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjNameIndex.h"
#include "88.Managers/ObjMgr/ObjTypesSeen.h"
#include "88.Managers/ObjMgr/SystemEntities.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

namespace {

// One row per NType value, in value order.
constexpr std::array<std::wstring_view, 42> kNTypeLabels = {
    L"undefined",
    L"all",
    L"root",
    L"axes",
    L"empty",
    L"cg",
    L"bg",
    L"model",
    L"face",
    L"text",
    L"textbox",
    L"button",
    L"sound_effect",
    L"sound_voice",
    L"sound_bgvoice",
    L"sound_sync",
    L"sound_checker",
    L"movie",
    L"particle",
    L"particle_maker",
    L"trackbar",
    L"timer",
    L"var_checker",
    L"mask",
    L"nine_cg",
    L"flow_cg",
    L"sound_cg",
    L"light",
    L"tilemap",
    L"tilemap_layer",
    L"tilemap_cg",
    L"tilemap_char",
    L"collider_rect",
    L"terrain",
    L"state_loop",
    L"sysCamera",
    L"sysBacklog",
    L"sysBacklogTextbox",
    L"sysBackgroundMusic",
    L"sysMouseCursor",
    L"sysSkybox",
    L"variable",
};

// Objects of the backlog's entries keep their place while not running and are left out of type searches.
constexpr std::wstring_view kBacklogPrefix = L"~vn_backlog_";

// What a user variable's name answers: running at every line, never in a tree.
class NVariablePlaceholder : public NPlainStateObj {
 public:
  NVariablePlaceholder() : NPlainStateObj(NType::variable, tstring()) { MakeSystemObject(); }
};

const std::shared_ptr<NObj>& VariablePlaceholder() {
  static const std::shared_ptr<NObj> placeholder = std::make_shared<NVariablePlaceholder>();
  return placeholder;
}

// The current game state's record; nullptr while there is none.
Entities* CurrentEntities() {
  if (!CoreHelper::CoreExists() || CoreHelper::VNStateCount() == 0) return nullptr;
  return &CoreHelper::Entities();
}

bool IsUserVarName(const tstring& name) {
  return CoreHelper::SysVars_Exists() && CoreHelper::SysVars().user_vars.getCurVal().el.contains(name);
}

bool IsBacklogEntry(NObj& obj) { return obj.GetName().starts_with(kBacklogPrefix); }

const CNode::Children& ChildrenOf(NObj& obj) { return obj.GetAbstractState().GetComponent<CNode>().GetChildren(); }

// Pre-order over the running objects of the subtree; the first that satisfies the condition.
template <class Condition>
std::shared_ptr<NObj> FindFirstInTree(const std::shared_ptr<NObj>& obj, const Condition& condition) {
  if (obj->GetRunState() != NRunState::running) return nullptr;
  if (condition(*obj)) return obj;
  for (const std::shared_ptr<NObj>& child : ChildrenOf(*obj))
    if (child)
      if (std::shared_ptr<NObj> found = FindFirstInTree(child, condition)) return found;
  return nullptr;
}

template <class Condition>
std::shared_ptr<NObj> FindFirst(const Condition& condition) {
  Entities* entities = CurrentEntities();
  if (entities == nullptr) return nullptr;
  if (std::shared_ptr<NObj> camera = SystemEntities::Camera(*entities); camera && condition(*camera)) return camera;
  return entities->pRoot ? FindFirstInTree(std::shared_ptr<NObj>(entities->pRoot), condition) : nullptr;
}

// A list filled in order over what it held: an entry that holds the same object already is left alone, so that a
// list made again from nearly the same objects touches no object's use count.
class RefilledList {
 public:
  explicit RefilledList(ObjList& list) : _list(list) {}
  RefilledList(const RefilledList&) = delete;
  RefilledList& operator=(const RefilledList&) = delete;
  ~RefilledList() { _list.resize(_filled); }
  void push_back(const std::shared_ptr<NObj>& obj) {
    if (_filled == _list.size())
      _list.push_back(obj);
    else if (_list[_filled] != obj)
      _list[_filled] = obj;
    ++_filled;
  }

 private:
  ObjList& _list;
  size_t _filled = 0;
};

template <class Condition, class Found>
void CollectInTree(const std::shared_ptr<NObj>& obj, const Condition& condition, Found& found) {
  if (obj->GetRunState() != NRunState::running) return;
  if (condition(*obj)) found.push_back(obj);
  // Children live apart in memory: a few steps ahead the object is fetched, then what it points to, then the
  // components its state points to.
  const CNode::Children& children = ChildrenOf(*obj);
  const size_t count = children.size();
  for (size_t i = 0; i < count && i < 4; ++i)
    if (children[i]) children[i]->PrefetchObject();
  for (size_t i = 0; i < count; ++i) {
    if (i + 4 < count && children[i + 4]) children[i + 4]->PrefetchObject();
    if (i + 2 < count && children[i + 2]) children[i + 2]->PrefetchEntries();
    if (i + 1 < count && children[i + 1]) children[i + 1]->PrefetchComponents();
    if (children[i]) CollectInTree(children[i], condition, found);
  }
}

// Appends to `found` (an ObjList or a RefilledList).
template <class Condition, class Found>
void CollectAllInto(const Condition& condition, Found& found) {
  Entities* entities = CurrentEntities();
  if (entities == nullptr) return;
  for (const std::shared_ptr<NObj>& fixed : {SystemEntities::Camera(*entities), SystemEntities::MouseCursor(*entities)})
    if (fixed && condition(*fixed)) found.push_back(fixed);
  if (entities->pRoot) CollectInTree(std::shared_ptr<NObj>(entities->pRoot), condition, found);
}

template <class Condition>
ObjList CollectAll(const Condition& condition) {
  ObjList found;
  CollectAllInto(condition, found);
  return found;
}

// In gameplay mode a search by types that no object ever held finds nothing; outside it the walk also moves the
// objects' per-line values back to the current line, so it always runs there.
template <class Types>
bool NoObjectCanHaveTypes(const Types& types) {
  if (!LineTrackHelper::IsGameplayMode()) return false;
  return std::none_of(types.begin(), types.end(), [](NType type) { return ObjTypesSeen::Seen(type); });
}

// ---- Look-ups through the name index ----
// In gameplay mode names and links have one value each, so an object filed under a name answers a look-up
// exactly when the pre-order walk would reach it: it holds the name, it and its ancestors run, and each link up
// to the root is confirmed by the parent's own child list. Outside gameplay mode reads rewind histories as the
// walk visits them, so look-ups walk.

// A tree deeper than this is taken for a broken one.
constexpr int kMaxIndexedDepth = 100000;

// The object as the tree holds it when the walk from `root` reaches it, empty otherwise. Each link is looked up
// where it was last found among the parent's children.
// Each object on the way up is held while its state is read: a link to a parent that is gone ends the climb.
std::shared_ptr<NObj> ReachedFromRoot(const ObjNameIndex::Candidate& candidate, const std::shared_ptr<NRoot>& root) {
  std::shared_ptr<NObj> cur = candidate.obj;
  uint32_t slot = candidate.slot;
  for (int depth = 0; depth < kMaxIndexedDepth; ++depth) {
    if (cur->GetRunState() != NRunState::running) return nullptr;
    if (cur == root) return candidate.obj;
    const CNode* node = cur->GetAbstractState().FindComponent<CNode>();
    std::shared_ptr<NObj> parent = node ? node->LockStoredParent() : nullptr;
    if (parent == nullptr) return nullptr;
    const CNode::Children& siblings = ChildrenOf(*parent);
    if (slot >= siblings.size() || siblings[slot] != cur) {
      const auto it = std::find(siblings.begin(), siblings.end(), cur);
      if (it == siblings.end()) return nullptr;
      slot = static_cast<uint32_t>(it - siblings.begin());
      ObjNameIndex::RememberSlot(*cur, slot);
    }
    cur = std::move(parent);
    slot = ObjNameIndex::SlotOf(*cur);
  }
  return nullptr;
}

enum class IndexAnswer { answered, walk };

// The running objects of the tree named `name`, through the index: `walk` when the index cannot answer alone
// (not gameplay mode, or more than one object answers, whose order only the walk knows).
IndexAnswer CollectNamedInTree(const tstring& name, const std::shared_ptr<NRoot>& root, ObjList& found) {
  if (!LineTrackHelper::IsGameplayMode() || name.empty()) return IndexAnswer::walk;
  thread_local std::vector<ObjNameIndex::Candidate> candidates;
  ObjNameIndex::Candidates(name, candidates);
  std::shared_ptr<NObj> answer;
  bool more_than_one = false;
  for (const ObjNameIndex::Candidate& candidate : candidates) {
    if (candidate.obj->GetName() != name) continue;
    std::shared_ptr<NObj> reached = ReachedFromRoot(candidate, root);
    if (!reached) continue;
    if (answer) {
      more_than_one = true;
      break;
    }
    answer = std::move(reached);
  }
  // The candidates are let go here: the list is kept for its capacity only.
  candidates.clear();
  if (more_than_one) return IndexAnswer::walk;
  if (answer) found.push_back(std::move(answer));
  return IndexAnswer::answered;
}

// A pattern without any character that the expression syntax reads specially matches only the name it spells.
bool IsLiteralPattern(const tstring& pattern) { return pattern.find_first_of(L"\\^$.|?*+()[]{}") == tstring::npos; }

tstring JoinLabels(const NTypeSet& range) {
  tstring joined;
  for (const NType type : range) {
    if (!joined.empty()) joined += L", ";
    joined += ntype2str(type);
  }
  return joined;
}

// False while a named object below `node` still has a tween that ends by itself.
bool TweensFinishedBelow(NObj* node, const ObjNameSet& names) {
  if (node == nullptr || node->GetRunState() != NRunState::running) return true;
  // A copy: reading a child's state may record entries, never links.
  const CNode::Children children = ChildrenOf(*node);
  for (const std::shared_ptr<NObj>& child : children) {
    if (!child) continue;
    if (names.contains(child->GetName()))
      if (const CTweenCtrl* tweens = child->GetAbstractState().FindComponent<CTweenCtrl>())
        if (!tweens->HasOnlyEndlessTweens()) return false;
    if (!TweensFinishedBelow(child.get(), names)) return false;
  }
  return true;
}

}  // namespace

tstring ntype2str(NType type) {
  const auto value = static_cast<size_t>(type);
  if (value >= kNTypeLabels.size()) {
    ReportFailedCheck("false", __FILE__, __LINE__, "ntype2str", fmt::format(L"missing ntype: {}", value));
    return tstring(kNTypeLabels[0]);
  }
  return tstring(kNTypeLabels[value]);
}

namespace CObjHelper {

std::shared_ptr<NObj> getObjWithName(const tstring& name_text) {
  const tstring name = NHelper::RemoveQuotes(name_text);
  if (name.empty()) return nullptr;
  if (IsUserVarName(name)) return VariablePlaceholder();
  const auto holds_name = [&name](NObj& obj) { return obj.GetName() == name; };
  if (Entities* entities = CurrentEntities(); entities != nullptr && entities->pRoot) {
    if (std::shared_ptr<NObj> camera = SystemEntities::Camera(*entities); camera && holds_name(*camera)) return camera;
    ObjList found;
    if (CollectNamedInTree(name, entities->pRoot, found) == IndexAnswer::answered)
      return found.empty() ? nullptr : std::move(found.front());
  }
  return FindFirst(holds_name);
}

std::shared_ptr<NObj> getObjWithNType(NType type) {
  if (NoObjectCanHaveTypes(std::array<NType, 1>{type})) return nullptr;
  return FindFirst([type](NObj& obj) { return obj.GetNType() == type; });
}

ObjSearchResult searchObjWithName(const tstring& name_token, const NTypeSet& range, bool log) {
  const tstring name = CommandHelper::StringArg(name_token);
  if (range.empty() || name.empty()) return {nullptr, false};
  std::shared_ptr<NObj> found = getObjWithName(name);
  if (!found) return {nullptr, true};
  if (range.contains(found->GetNType())) return {std::move(found), true};
  if (log)
    LogOrConsole(kLogError, fmt::format(L"name:'{}' is being used by different ntype! (actual: {}) (search_range: {})",
                                        name, ntype2str(found->GetNType()), JoinLabels(range)));
  return {nullptr, false};
}

ObjList getObjsWithCondition(const std::function<bool(NObj&)>& condition) { return CollectAll(condition); }

ObjList getObjsWithNType(NType type) { return getObjsWithNTypes(NTypeSet{type}); }

ObjList getObjsWithNTypes(const NTypeSet& range) {
  const bool any_type = range.contains(NType::all);
  if (!any_type && NoObjectCanHaveTypes(range)) return {};
  return CollectAll([&](NObj& obj) {
    return obj.GetRunState() == NRunState::running && !IsBacklogEntry(obj) &&
           (any_type || range.contains(obj.GetNType()));
  });
}

void collectObjsWithNTypes(const NTypeSet& range, const std::function<bool(NObj&)>& keep, ObjList& found) {
  RefilledList refilled(found);
  const bool any_type = range.contains(NType::all);
  if (!any_type && NoObjectCanHaveTypes(range)) return;
  // The range as one bit per type value, so that no object's type is hashed.
  std::bitset<256> in_range;
  for (const NType type : range) in_range.set(static_cast<uint8_t>(type));
  CollectAllInto(
      [&](NObj& obj) {
        return obj.GetRunState() == NRunState::running && !IsBacklogEntry(obj) &&
               (any_type || in_range.test(static_cast<uint8_t>(obj.GetNType()))) && keep(obj);
      },
      refilled);
}

ObjList getObjsWithNameRegex(const tstring& pattern_token, bool log) {
  if (pattern_token.empty()) return {};
  const tstring pattern = CommandHelper::StringArg(pattern_token);
  // The matcher's own limits turn a runaway match into no match; a pattern that does not compile is refused here.
  if (!NHelper::regexCompiles(pattern)) {
    if (log) LogOrConsole(kLogError, fmt::format(L"[getObjsWithNameRegex] regex error: {}", pattern));
    return {};
  }
  const auto matches = [&pattern](NObj& obj) { return NHelper::regexMatch(obj.GetName(), pattern); };
  if (IsLiteralPattern(pattern)) {
    Entities* entities = CurrentEntities();
    if (entities == nullptr) return {};
    ObjList found;
    for (std::shared_ptr<NObj> fixed : {SystemEntities::Camera(*entities), SystemEntities::MouseCursor(*entities)})
      if (fixed && matches(*fixed)) found.push_back(std::move(fixed));
    if (!entities->pRoot || CollectNamedInTree(pattern, entities->pRoot, found) == IndexAnswer::answered) return found;
  }
  return CollectAll(matches);
}

ObjList getObjsWithNameRegexAndNTypes(const tstring& pattern_token, const NTypeSet& range) {
  ObjList found = getObjsWithNameRegex(pattern_token, false);
  std::erase_if(found, [&range](const std::shared_ptr<NObj>& obj) { return !range.contains(obj->GetNType()); });
  return found;
}

bool isValidObjNameFormat(const tstring& name) {
  if (name.empty()) return false;
  if (CommandHelper::GetTypeFromString(name) != NType::undefined) {
    // The commands read such a word as every object of its type, so no object may be called so.
    LogOrConsole(
        kLogWarning,
        fmt::format(L"(isValidObjNameFormat) name: '{}', is a type word (it names every object of a type).", name));
    return false;
  }
  if (NHelper::checkStringIsNumber(name.substr(0, 1))) return false;
  if (NHelper::checkTokenIsBool(name)) return false;
  if (name.find_first_of(L"./") != tstring::npos) return false;
  if (IsUserVarName(name)) {
    LogOrConsole(kLogWarning,
                 fmt::format(L"(isValidObjNameFormat) name: '{}', is an already existing user var name.", name));
    return false;
  }
  return true;
}

tstring getRandomObjName(const tstring& prefix_token) {
  const tstring prefix = CommandHelper::StringArg(prefix_token);
  // The prefix is matched as itself, whatever characters it holds.
  ObjNameSet taken;
  for (const std::shared_ptr<NObj>& obj : getObjsWithNameRegex(NHelper::regexEscape(prefix) + L".*", true))
    taken.insert(obj->GetName());
  for (int32_t i = 0; i < INT32_MAX; ++i) {
    tstring candidate = prefix + std::to_wstring(i);
    if (!taken.contains(candidate)) return candidate;
  }
  LogOrConsole(kLogError, L"reached maximum possibilities. cannot create random name");
  return {};
}

bool areObjTweensFinished(const ObjNameSet& names) {
  Entities* entities = CurrentEntities();
  return entities == nullptr || TweensFinishedBelow(entities->pRoot.get(), names);
}

bool RefreshObjRefByName(std::shared_ptr<NObj>& cached, const tstring& name) {
  if (name.empty()) {
    cached.reset();
    return false;
  }
  if (cached && cached->GetName() == name) return true;
  cached = getObjWithName(name);
  return cached != nullptr;
}

}  // namespace CObjHelper

}  // namespace qor
