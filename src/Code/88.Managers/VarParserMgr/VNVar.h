// qor::VNVar, a script variable (its scope and its value token), the scope enumeration and the name-to-variable
// table that parsers and the system variables keep. Used by the variable commands, the expression manager and saves.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "88.Managers/VarParserMgr/VarParser/VarParser_token.h"
#include "Common.h"

namespace pugi {
class xml_node;
}

namespace qor {

// The numbers are written into save data and must never change.
enum class VNVarRange : uint8_t {
  TEMP_LOCAL = 0,
  TEMP_GLOBAL = 1,
  DATA = 2,
  GLOBAL = 3,
  SYSTEM = 4,
  SYSTEM_NON_MODIFABLE = 5,
};

// "TEMP_LOCAL" ... "SYSTEM_NON_MODIFABLE"; "undefined" (after a failed check) for any other value.
tstring GetVNVarRangeString(const VNVarRange& range);

// A variable's range, read as a VNVarRange. Every change that makes a variable SYSTEM or stops it being one is
// counted, so that a table can keep the list of its SYSTEM entries for as long as no such change is made
// (VNVarTable::SystemEntries). A variable made with its range is no change.
class VNVarRangeField {
 public:
  constexpr VNVarRangeField(VNVarRange range = VNVarRange::TEMP_LOCAL) noexcept : _range(range) {}
  constexpr VNVarRangeField(const VNVarRangeField&) noexcept = default;
  VNVarRangeField& operator=(VNVarRange range) noexcept {
    if ((range == VNVarRange::SYSTEM) != (_range == VNVarRange::SYSTEM)) CountSystemChange();
    _range = range;
    return *this;
  }
  VNVarRangeField& operator=(const VNVarRangeField& other) noexcept { return *this = other._range; }
  constexpr operator VNVarRange() const noexcept { return _range; }
  // The number it is saved as.
  explicit constexpr operator int() const noexcept { return static_cast<int>(_range); }

  // How many such changes were made so far, on any thread.
  static uint64_t SystemChanges() noexcept;

 private:
  static void CountSystemChange() noexcept;

  VNVarRange _range;
};

class VNVar {
 public:
  // TEMP_LOCAL, the undefined token.
  VNVar();
  VNVar(bool value, const VNVarRange& range);
  // Passes through single precision: INTEGER when whole, otherwise FLOAT.
  VNVar(float value, const VNVarRange& range);
  // A STRING: the text inside added double quotes.
  VNVar(const tstring& value, const VNVarRange& range);
  VNVar(const VNVarRange& range, std::shared_ptr<Calc::Token> value) : range(range), value(std::move(value)) {}
  // Copies clone the value deeply: two variables never share a token.
  VNVar(const VNVar& other);
  VNVar& operator=(const VNVar& other);
  VNVar(VNVar&&) noexcept = default;
  VNVar& operator=(VNVar&&) noexcept = default;
  ~VNVar() = default;

  // Equal ranges and deeply equal values of the same type.
  bool operator==(const VNVar& other) const;

  // False, after a failed check, when the value is not a boolean. Read for every script line (the read switches),
  // so the usual case takes no call.
  bool GetBool() const {
    if (value && value->type == Calc::TokenType::BTRUE) return true;
    if (!value || value->type != Calc::TokenType::BFALSE) CheckIsBool();
    return false;
  }
  // 0 when the value is not a number (after a failed check).
  double GetNumber() const;
  // The check GetBool makes of a value that is no boolean.
  void CheckIsBool() const;
  // The display text: a STRING without its quotes, numbers in decimal, any other value its literal.
  tstring GetString() const;
  // Each setter replaces the token when the current value has the setter's kind; false otherwise.
  bool SetFromBool(bool value);
  bool SetFromNum(float value);
  bool SetFromString(const tstring& value);
  tstring GetRangeString() const;

  // Refuses empty names, object-type words, a leading digit, "true"/"false" and the characters . / * &
  static bool IsValidVarName(const tstring& name);

  // Appends one "vnvar" element (name, range, value tree) to the parent; false when a value could not be written.
  bool SaveObjToData(pugi::xml_node parent, const tstring& name) const;
  // The same element, each text encoded in `scratch` on its way in: a writer of many variables passes one string
  // for them all, and no text is allocated for once it has the room.
  bool SaveObjToData(pugi::xml_node parent, const tstring& name, std::string& scratch) const;
  // The same element as XML text appended to `out`, which parsed with pugi::parse_minimal | pugi::parse_escapes
  // (AppendVariablesText) gives just the element SaveObjToData appends, with the same failed checks: a writer of
  // many variables has them all parsed in one go instead of appending each node, attribute and text.
  bool AppendXmlText(std::string& out, const tstring& name) const;
  // The variable of a "vnvar" element; a default variable (undefined value) when the element is damaged.
  static VNVar CreateFromData(pugi::xml_node vnvar_node);

  VNVarRangeField range = VNVarRange::TEMP_LOCAL;
  std::shared_ptr<Calc::Token> value;
};

// Variables by name (exact, case-sensitive). Copying a table copies every value deeply. A table carries a stamp
// that no other table has had and that changes whenever an entry is made or removed, so a place that found a name
// once may find it again without a search while the stamp stays (VNVarSlot). Values change in place without it.
// The names count against the script-values total, as the values do, for as long as the table holds them.
class VNVarTable : private std::unordered_map<tstring, VNVar> {
  using Map = std::unordered_map<tstring, VNVar>;

 public:
  // What a name counts against the script-values total: its characters and the entry that holds it.
  static uint64_t NameBytes(const tstring& name);
  using Map::const_iterator;
  using Map::iterator;
  using Map::key_type;
  using Map::mapped_type;
  using Map::size_type;
  using Map::value_type;

  // An empty table's name order is known (it has no entries), so one filled in the order of the names (a load of
  // saved variables) has its order without a sort.
  VNVarTable() : _stamp(NewStamp()) { _by_name.stamp = _stamp; }
  VNVarTable(std::initializer_list<value_type> entries) : Map(entries), _stamp(NewStamp()) { CountAllNames(); }
  VNVarTable(const VNVarTable& other) : Map(other), _stamp(NewStamp()) {
    CountNames(other._name_bytes);
    if (Map::empty()) _by_name.stamp = _stamp;
  }
  // A move takes the map part only (the cast says so): the name count is taken from `other` after it, and the
  // moved-from map, valid but unspecified, is counted again.
  VNVarTable(VNVarTable&& other) noexcept
      : Map(std::move(static_cast<Map&>(other))), _stamp(NewStamp()), _name_bytes(std::exchange(other._name_bytes, 0)) {
    TakeNameOrder(other);
    other.AfterMovedFrom();
  }
  VNVarTable& operator=(const VNVarTable& other) {
    if (this == &other) return *this;
    Map::operator=(other);
    UncountNames(_name_bytes);
    CountNames(other._name_bytes);
    Touch();
    ForgetSystemEntries();
    return *this;
  }
  VNVarTable& operator=(VNVarTable&& other) noexcept {
    if (this == &other) return *this;
    Map::operator=(std::move(static_cast<Map&>(other)));
    UncountNames(_name_bytes);
    _name_bytes = std::exchange(other._name_bytes, 0);
    Touch();
    TakeNameOrder(other);
    other.AfterMovedFrom();
    ForgetSystemEntries();
    return *this;
  }
  ~VNVarTable() { UncountNames(_name_bytes); }

  using Map::at;
  using Map::begin;
  using Map::cbegin;
  using Map::cend;
  using Map::contains;
  using Map::count;
  using Map::empty;
  using Map::end;
  using Map::find;
  using Map::reserve;
  using Map::size;

  VNVar& operator[](const tstring& name) { return Inserted(Map::try_emplace(name)).first->second; }
  VNVar& operator[](tstring&& name) { return Inserted(Map::try_emplace(std::move(name))).first->second; }
  template <class... Args>
  std::pair<iterator, bool> emplace(Args&&... args) {
    return Inserted(Map::emplace(std::forward<Args>(args)...));
  }
  template <class... Args>
  std::pair<iterator, bool> try_emplace(const tstring& name, Args&&... args) {
    return Inserted(Map::try_emplace(name, std::forward<Args>(args)...));
  }
  template <class... Args>
  std::pair<iterator, bool> try_emplace(tstring&& name, Args&&... args) {
    return Inserted(Map::try_emplace(std::move(name), std::forward<Args>(args)...));
  }
  template <class Value>
  std::pair<iterator, bool> insert_or_assign(const tstring& name, Value&& value) {
    return Inserted(Map::insert_or_assign(name, std::forward<Value>(value)));
  }
  template <class Value>
  std::pair<iterator, bool> insert_or_assign(tstring&& name, Value&& value) {
    return Inserted(Map::insert_or_assign(std::move(name), std::forward<Value>(value)));
  }
  std::pair<iterator, bool> insert(const value_type& entry) { return Inserted(Map::insert(entry)); }
  std::pair<iterator, bool> insert(value_type&& entry) { return Inserted(Map::insert(std::move(entry))); }
  iterator erase(const_iterator entry) {
    Touch();
    ForgetSystemEntries();
    UncountNames(NameBytes(entry->first));
    return Map::erase(entry);
  }
  iterator erase(iterator entry) {
    Touch();
    ForgetSystemEntries();
    UncountNames(NameBytes(entry->first));
    return Map::erase(entry);
  }
  size_type erase(const tstring& name) {
    const size_type erased = Map::erase(name);
    if (erased != 0) {
      Touch();
      ForgetSystemEntries();
      UncountNames(NameBytes(name));
    }
    return erased;
  }
  void clear() noexcept {
    Map::clear();
    UncountNames(_name_bytes);
    Touch();
    ForgetSystemEntries();
  }

  friend bool operator==(const VNVarTable& lhs, const VNVarTable& rhs) {
    return static_cast<const Map&>(lhs) == static_cast<const Map&>(rhs);
  }

  // This table with these entries: a value no table has had before.
  uint64_t Stamp() const { return _stamp; }

  // The SYSTEM entries in the table's order. The list a walk found is kept for as long as it cannot have changed:
  // no variable anywhere was made SYSTEM or stopped being it (VNVarRangeField::SystemChanges), no SYSTEM entry was
  // put in, no entry was taken out, and the table was not rehashed while it held two or more of them (an entry put
  // in moves no other); otherwise the table is walked again. In the checking mode (CRenderMgr::
  // check_unchanged_frames) a kept list is compared with a walk, a difference reported through CRenderMgr::
  // ReportFrameCheck, and the walk's list is the one given. For one thread at a time, like the table's changes.
  const std::vector<const value_type*>& SystemEntries() const;

  // Every entry, in the order of the names (compared as wide text). The order is kept for as long as the stamp
  // stays (no entry made or removed); entries put in since are sorted and merged into it (a table filled in the
  // order of the names, as a load fills it, needs no sort); after any other change it is sorted again. In the checking
  // mode (CRenderMgr:: check_unchanged_frames) a kept order is compared with a sort, a difference reported through
  // CRenderMgr:: ReportFrameCheck, and the sort's order is the one given. For one thread at a time, like the table's
  // changes.
  const std::vector<const value_type*>& EntriesByName() const;

  // For a table that is released but kept (its nodes to be used again): takes off the script-values total now what
  // destroying it would give back (its names, and the values only it holds: Calc::DischargeHeldOnlyHere) and gives
  // those bytes, so that the total reads as after the table's release and neither its destruction nor taking its
  // nodes changes it any more.
  uint64_t DischargeBeforeRelease();

  // Nodes of a discharged table, to be filled anew and put into another table: the node of the name, or any node;
  // empty when there is none.
  using Map::node_type;
  node_type TakeNode(const tstring& name);
  node_type TakeAnyNode();
  // Puts a filled node in as insert_or_assign(node.key(), node.mapped()) would put its entry: a name the table
  // holds already gets the node's variable (and the node goes).
  void InsertOrAssignNode(node_type node);

 private:
  static uint64_t NewStamp();
  void Touch() { _stamp = NewStamp(); }
  std::pair<iterator, bool> Inserted(std::pair<iterator, bool> result) {
    if (result.second) {
      FollowNameOrder(*result.first);
      CountNames(NameBytes(result.first->first));
      if (result.first->second.range == VNVarRange::SYSTEM) ForgetSystemEntries();
    }
    return result;
  }
  void ForgetSystemEntries() { _system.known = false; }
  // The entries of a table moved from, with their nodes, keep the name order it knew (under this table's stamp).
  void TakeNameOrder(VNVarTable& other) noexcept {
    if (other._by_name.stamp != other._stamp) return;
    _by_name.entries = std::move(other._by_name.entries);
    _by_name.added = std::move(other._by_name.added);
    _by_name.stamp = _stamp;
    other._by_name = {};
  }
  // Touches the table for an entry put in; a name order kept stays known, the entry after all the others or among
  // those to merge.
  void FollowNameOrder(const value_type& entry);
  std::vector<const value_type*> WalkSystemEntries() const;
  std::vector<const value_type*> SortByName() const;
  void CountNames(uint64_t bytes);
  void UncountNames(uint64_t bytes);
  void CountAllNames();
  // A table moved from holds whatever entries the map left it (none, as the standard library leaves it), under a
  // stamp of its own.
  void AfterMovedFrom() {
    CountAllNames();
    Touch();
    ForgetSystemEntries();
  }

  uint64_t _stamp;
  // The bytes of the names this table counts against the script-values total.
  uint64_t _name_bytes = 0;
  // What SystemEntries found, with the count of range changes and the bucket count it was found under.
  struct SystemList {
    std::vector<const value_type*> entries;
    uint64_t changes = 0;
    size_type buckets = 0;
    bool known = false;
  };
  mutable SystemList _system;
  // What EntriesByName sorted, under the stamp it was sorted under (0 is no table's stamp), and the entries put in
  // since that did not come after all the others: under that stamp the two hold every entry, and the next
  // EntriesByName merges them.
  struct NameOrder {
    std::vector<const value_type*> entries;
    std::vector<const value_type*> added;
    uint64_t stamp = 0;
  };
  mutable NameOrder _by_name;
};

// Where a name was found in a table (or that it was not there), kept by a place that reads the same name again
// and again (a kept script line): the next read of the same name in the same table, its entries unchanged, needs
// no search. A slot is only ever asked about one name.
class VNVarSlot {
 public:
  // The name's entry in the table, null when it has none.
  const VNVar* Find(const VNVarTable& table, const tstring& name) {
    if (&table != _table || table.Stamp() != _stamp) {
      const auto found = table.find(name);
      _entry = found == table.end() ? nullptr : &found->second;
      _table = &table;
      _stamp = table.Stamp();
    }
    return _entry;
  }
  VNVar* Find(VNVarTable& table, const tstring& name) {
    return const_cast<VNVar*>(Find(static_cast<const VNVarTable&>(table), name));
  }

 private:
  const VNVarTable* _table = nullptr;
  uint64_t _stamp = 0;
  const VNVar* _entry = nullptr;
};

// The entry of a well-formed "vnvar" element holding one plain value (no list or map), under `name` (its stored
// name, decoded; not empty), built in a node taken from `spare` (a discharged table: VNVarTable::
// DischargeBeforeRelease), the node of that name first, with its strings and token filled anew where they hold
// what is read without a new allocation: the same name, variable, value and count as the plain read
// (VNVar::CreateFromData). Empty, with nothing taken or logged, for any other element or when the spare is empty:
// the plain read follows then and reports what it finds.
VNVarTable::node_type CreateVarInSpareNode(pugi::xml_node vnvar_node, const tstring& name, VNVarTable& spare);
// For the checking mode: what differs between an entry CreateVarInSpareNode built and the plain read of the same
// element (name, range, value type and text, number, count); nothing when they are the same.
std::optional<std::string> DifferenceFromPlainRead(const VNVarTable::node_type& built, pugi::xml_node vnvar_node);

// Appends the elements of `text` (made by VNVar::AppendXmlText) to `parent`; false (logged) when they could not
// all be appended. Nothing to append is done at once. Any thread may put a text into a document it alone uses.
bool AppendVariablesText(pugi::xml_node parent, const std::string& text);
// The value tree behind VNVar::SaveObjToData and VNVar::CreateFromData.
bool save_value_to_data_dfs(const std::shared_ptr<Calc::Token>& value, pugi::xml_node parent);
// Null when the "value" element or anything inside it is damaged.
std::shared_ptr<Calc::Token> create_value_from_data_dfs(pugi::xml_node node);

}  // namespace qor
