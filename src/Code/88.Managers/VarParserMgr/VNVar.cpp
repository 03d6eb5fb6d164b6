// qor::VNVar: construction with deep copies, equality, typed access, range texts and the variable-name rule.
// Used by every table of script variables.
#include "88.Managers/VarParserMgr/VNVar.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <string_view>

#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "89.Misc/Helper.h"

namespace qor {

namespace {

// Implements script variables and the bookkeeping of the table that holds them. A variable owns
// its token: copies clone it, and the setters put a new token in place of the old one. The table
// keeps three things in step with its entries: a stamp that changes when an entry comes or goes,
// the bytes its names add to the script-values total, and two lists of entry pointers, one of
// SYSTEM entries and one in name order. Changes to the table mark those lists stale or extend
// them, and the const getters rebuild them when next asked.
struct RangeName {
  VNVarRange range;
  std::wstring_view text;
};
// A new VNVarRange value needs a row here, and the array size raised with it; without one,
// GetVNVarRangeString ends in its failed check.
constexpr std::array<RangeName, 6> range_names = {{
    {VNVarRange::TEMP_LOCAL, L"TEMP_LOCAL"},
    {VNVarRange::TEMP_GLOBAL, L"TEMP_GLOBAL"},
    {VNVarRange::DATA, L"DATA"},
    {VNVarRange::GLOBAL, L"GLOBAL"},
    {VNVarRange::SYSTEM, L"SYSTEM"},
    {VNVarRange::SYSTEM_NON_MODIFABLE, L"SYSTEM_NON_MODIFABLE"},
}};

// Characters that the expression language reads as operators or paths inside a name.
// A NUL among them: no save file can keep a name that holds one.
constexpr std::wstring_view refused_name_chars(L"./*&\0", 5);

// A new token for each call, so two undefined variables do not share one.
std::shared_ptr<Calc::Token> UndefinedValue() { return std::make_shared<Calc::Token>(Calc::Token::UndefinedToken()); }

// Widening to double does not bring back digits the float has lost: 0.1f is stored as about
// 0.10000000149, and 16777217 has already become 16777216.
std::shared_ptr<Calc::Token> NumberValue(float value) {
  return std::make_shared<Calc::Token>(static_cast<double>(value));
}

// Object-type words come from the command manager's keyword table, its language file's words included.
bool IsObjectTypeWord(const tstring& name) { return static_cast<uint8_t>(CommandHelper::GetTypeFromString(name)) != 0; }

}  // namespace

tstring GetVNVarRangeString(const VNVarRange& range) {
  for (const RangeName& entry : range_names) {
    if (entry.range == range) return tstring(entry.text);
  }
  TECORE_CHECK(false);
  return L"undefined";
}

VNVar::VNVar() : value(UndefinedValue()) {}

VNVar::VNVar(bool b, const VNVarRange& r) : range(r), value(std::make_shared<Calc::Token>(b)) {}

VNVar::VNVar(float number, const VNVarRange& r) : range(r), value(NumberValue(number)) {}

VNVar::VNVar(const tstring& text, const VNVarRange& r) : range(r), value(std::make_shared<Calc::Token>(text)) {}

// A variable that was moved from has a null value. Copying one trips the check and then yields an
// undefined token, so the copy has a token either way.
VNVar::VNVar(const VNVar& other) : range(other.range) {
  TECORE_CHECK(other.value);
  value = other.value ? std::shared_ptr<Calc::Token>(other.value->Clone()) : UndefinedValue();
}

VNVar& VNVar::operator=(const VNVar& other) {
  if (this == &other) return *this;
  range = other.range;
  TECORE_CHECK(other.value);
  // Unlike the copy constructor, assignment has an earlier value to fall back on: with a null
  // source the old token stays, while the range has already been taken over.
  if (other.value) value = other.value->Clone();
  return *this;
}

bool VNVar::operator==(const VNVar& other) const {
  TECORE_CHECK(value && other.value);
  // A variable with a null value equals nothing, itself included.
  if (!value || !other.value) return false;
  return range == other.range && value->IsEqual(*other.value);
}

void VNVar::CheckIsBool() const {
  TECORE_CHECK(value && (value->type == Calc::TokenType::BTRUE || value->type == Calc::TokenType::BFALSE));
}

double VNVar::GetNumber() const {
  TECORE_CHECK(value && value->IsNumber());
  return value && value->IsNumber() ? value->number : 0.0;
}

tstring VNVar::GetString() const {
  TECORE_CHECK(value);
  return value ? value->ToString() : tstring();
}

bool VNVar::SetFromBool(bool b) {
  const bool is_bool = value && (value->type == Calc::TokenType::BTRUE || value->type == Calc::TokenType::BFALSE);
  TECORE_CHECK(value && (value->type == Calc::TokenType::BTRUE || value->type == Calc::TokenType::BFALSE));
  if (!is_bool) return false;
  // The token is replaced, not edited, so a holder of the old shared pointer still sees the old
  // value. The range is left alone.
  value = std::make_shared<Calc::Token>(b);
  return true;
}

bool VNVar::SetFromNum(float number) {
  TECORE_CHECK(value && value->IsNumber());
  // Either number type is accepted, so a set can change the type: an INTEGER 3 set to 2.5f becomes
  // a FLOAT.
  if (!value || !value->IsNumber()) return false;
  value = NumberValue(number);
  return true;
}

bool VNVar::SetFromString(const tstring& text) {
  TECORE_CHECK(value && value->type == Calc::TokenType::STRING);
  if (!value || value->type != Calc::TokenType::STRING) return false;
  value = std::make_shared<Calc::Token>(text);
  return true;
}

tstring VNVar::GetRangeString() const { return GetVNVarRangeString(range); }

bool VNVar::IsValidVarName(const tstring& name) {
  if (name.empty()) return false;
  if (IsObjectTypeWord(name)) return false;
  // Only the first character is tested: "1x" is refused, "x1" passes.
  if (NHelper::checkStringIsNumber(name.substr(0, 1))) return false;
  if (NHelper::checkTokenIsBool(name)) return false;
  return name.find_first_of(refused_name_chars) == tstring::npos;
}

uint64_t VNVarTable::NameBytes(const tstring& name) {
  // The map's node with its key and value beside the name's characters.
  constexpr uint64_t kEntryBytes = 64;
  // Built on the length, not the string's capacity, so adding and removing the same name count the
  // same bytes. With a two-byte wchar_t, "score" counts 64 + 5 * 2 = 74.
  return kEntryBytes + name.size() * sizeof(wchar_t);
}

void VNVarTable::CountNames(uint64_t bytes) {
  if (bytes == 0) return;
  _name_bytes += bytes;
  DecodeBudget::Count(DecodeBudget::Kind::script_values, static_cast<int64_t>(bytes));
}

void VNVarTable::UncountNames(uint64_t bytes) {
  // Capped at what this table still counts. After DischargeBeforeRelease that is 0, so a later
  // erase or the destructor takes nothing off a second time, and the unsigned count cannot wrap.
  bytes = std::min(bytes, _name_bytes);
  if (bytes == 0) return;
  _name_bytes -= bytes;
  DecodeBudget::Count(DecodeBudget::Kind::script_values, -static_cast<int64_t>(bytes));
}

// Walks all entries and books just the difference from the present count, upwards or downwards. It
// serves tables whose entries did not come through Inserted: one built from an initializer list,
// or one whose map was moved away.
void VNVarTable::CountAllNames() {
  uint64_t bytes = 0;
  for (const value_type& entry : static_cast<const Map&>(*this)) bytes += NameBytes(entry.first);
  if (bytes >= _name_bytes) {
    CountNames(bytes - _name_bytes);
  } else {
    UncountNames(_name_bytes - bytes);
  }
}

uint64_t VNVarTable::DischargeBeforeRelease() {
  uint64_t bytes = 0;
  for (value_type& entry : static_cast<Map&>(*this)) bytes += Calc::DischargeHeldOnlyHere(entry.second.value);
  if (bytes != 0) DecodeBudget::Count(DecodeBudget::Kind::script_values, -static_cast<int64_t>(bytes));
  // Saved first, because UncountNames sets _name_bytes to zero and the sum is still needed for the
  // result.
  const uint64_t names = _name_bytes;
  UncountNames(names);
  return bytes + names;
}

// Name bytes are not taken off here, since DischargeBeforeRelease has done that already. On a
// table still being counted, the bytes of the extracted name would stay in its count.
VNVarTable::node_type VNVarTable::TakeNode(const tstring& name) {
  node_type node = Map::extract(name);
  if (!node.empty()) {
    Touch();
    ForgetSystemEntries();
  }
  return node;
}

VNVarTable::node_type VNVarTable::TakeAnyNode() {
  if (Map::empty()) return {};
  Touch();
  ForgetSystemEntries();
  return Map::extract(Map::begin());
}

void VNVarTable::InsertOrAssignNode(node_type node) {
  if (node.empty()) return;
  // One look-up: a name the table holds gives the node back.
  insert_return_type result = Map::insert(std::move(node));
  if (!result.inserted) {
    // No entry is made, so the stamp and the name bytes stay as they are. Moving the variable
    // still runs VNVarRangeField's assignment, so a switch to or from SYSTEM is counted and
    // outdates the kept SYSTEM lists.
    result.position->second = std::move(result.node.mapped());
    return;
  }
  Inserted({result.position, true});
}

// The pointers lead to the map's nodes, which stay put when the table grows or rehashes, so each
// holds until its entry is taken out.
std::vector<const VNVarTable::value_type*> VNVarTable::WalkSystemEntries() const {
  std::vector<const value_type*> found;
  for (const value_type& entry : static_cast<const Map&>(*this))
    if (entry.second.range == VNVarRange::SYSTEM) found.push_back(&entry);
  return found;
}

const std::vector<const VNVarTable::value_type*>& VNVarTable::SystemEntries() const {
  // Read before the walk: a change counted while walking leaves the older number stored, and the
  // next call walks again. The counter is shared by all tables, so a change in one makes the
  // others walk too.
  const uint64_t changes = VNVarRangeField::SystemChanges();
  // A rehash can reorder the entries without changing which are SYSTEM, hence the bucket count;
  // with fewer than two entries there is no order to lose.
  const bool kept = _system.known && _system.changes == changes &&
                    (_system.buckets == Map::bucket_count() || _system.entries.size() < 2);
  if (kept && !CRenderMgr::check_unchanged_frames) return _system.entries;
  std::vector<const value_type*> walked = WalkSystemEntries();
  if (kept && walked != _system.entries) {
    const auto names = [](const std::vector<const value_type*>& entries) {
      std::string text;
      // Builds a quoted list for the report, such as 'a', 'b'.
      for (const value_type* entry : entries) text += (text.empty() ? "'" : ", '") + NHelper::ws2s(entry->first) + "'";
      return text;
    };
    CRenderMgr::ReportFrameCheck(fmt::format(
        "system variables check: the SYSTEM entries kept for a table of {} variables ({}) differ from what a walk "
        "over it finds ({})",
        Map::size(), names(_system.entries), names(walked)));
  }
  // The caller gets a reference to this member, so a later call that walks again replaces the list
  // under it.
  _system = {std::move(walked), changes, Map::bucket_count(), true};
  return _system.entries;
}

std::vector<const VNVarTable::value_type*> VNVarTable::SortByName() const {
  // Sorted by views of the names, so no comparison has to reach a name through the table's node first.
  std::vector<std::pair<std::wstring_view, const value_type*>> named;
  named.reserve(Map::size());
  for (const value_type& entry : static_cast<const Map&>(*this)) named.emplace_back(entry.first, &entry);
  // Names are unique keys, so there are no ties and an unstable sort has just one possible result;
  // the checking mode can therefore compare two lists directly.
  std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<const value_type*> sorted;
  sorted.reserve(named.size());
  for (const auto& item : named) sorted.push_back(item.second);
  return sorted;
}

void VNVarTable::FollowNameOrder(const value_type& entry) {
  // Must be read before Touch, which gives the table a new stamp and would make the order look
  // unknown.
  const bool known = _by_name.stamp == _stamp;
  Touch();
  if (!known) return;
  // With a and c in the list, adding b puts it in the added list, and a following d goes there
  // too. The next EntriesByName merges a, c with b, d into a, b, c, d.
  if (_by_name.added.empty() &&
      (_by_name.entries.empty() || std::wstring_view(_by_name.entries.back()->first) < std::wstring_view(entry.first)))
    _by_name.entries.push_back(&entry);
  else
    _by_name.added.push_back(&entry);
  // Carries the order over to the new stamp; without this, each insertion would force a full sort.
  _by_name.stamp = _stamp;
}

namespace {

// Has to order names just as SortByName does, or the merge would give a different list from the
// sort.
bool NameBefore(const VNVarTable::value_type* a, const VNVarTable::value_type* b) {
  return std::wstring_view(a->first) < std::wstring_view(b->first);
}

}  // namespace

const std::vector<const VNVarTable::value_type*>& VNVarTable::EntriesByName() const {
  // Under an outdated stamp the lists may point to erased entries, so they are not read, only
  // replaced by a new sort.
  const bool known = _by_name.stamp == _stamp;
  if (known && !_by_name.added.empty()) {
    std::vector<const value_type*>& added = _by_name.added;
    if (!std::is_sorted(added.begin(), added.end(), NameBefore)) std::sort(added.begin(), added.end(), NameBefore);
    std::vector<const value_type*> merged;
    merged.reserve(_by_name.entries.size() + added.size());
    std::merge(_by_name.entries.begin(), _by_name.entries.end(), added.begin(), added.end(), std::back_inserter(merged),
               NameBefore);
    _by_name.entries = std::move(merged);
    added.clear();
  }
  const bool kept = known;
  if (kept && !CRenderMgr::check_unchanged_frames) return _by_name.entries;
  std::vector<const value_type*> sorted = SortByName();
  if (kept && sorted != _by_name.entries)
    CRenderMgr::ReportFrameCheck(
        fmt::format("variable order check: the name order kept for a table of {} variables differs from a sort of "
                    "its names",
                    Map::size()));
  _by_name = {std::move(sorted), {}, _stamp};
  return _by_name.entries;
}

namespace {
// Changes of a variable's range to or from SYSTEM; variables change on any thread.
std::atomic<uint64_t> system_range_changes{0};
}  // namespace

// Relaxed order is enough because only the number itself is compared; no other data is handed
// between threads through it.
uint64_t VNVarRangeField::SystemChanges() noexcept { return system_range_changes.load(std::memory_order_relaxed); }

void VNVarRangeField::CountSystemChange() noexcept { system_range_changes.fetch_add(1, std::memory_order_relaxed); }

uint64_t VNVarTable::NewStamp() {
  // Tables may be made on any thread.
  static std::atomic<uint64_t> last{0};
  // fetch_add returns the previous number, so the first stamp is 1 and 0 stays free to mean that
  // nothing is known yet.
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace qor
