// qor::LineTrackVar<T>: a value with its history keyed by script line, so that moving the main
// parser back restores the state of that line. Nearly all game state (objects, system variables,
// parsers, collisions, CSV read positions) is held in one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <utility>

#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace qor {

namespace LineTrackDetail {
// Reports that dropping later entries emptied a history (kept out of line: it logs).
void LogHistoryEmptied();
}  // namespace LineTrackDetail

template <class T>
class LineTrackVar {
 public:
  LineTrackVar() = default;
  explicit LineTrackVar(T default_val) : _default_val(std::move(default_val)) {}
  LineTrackVar(const LineTrackVar& other) : _history(other._history), _default_val(other._default_val) { NoteNewest(); }
  LineTrackVar(LineTrackVar&& other) noexcept
      : _history(std::move(other._history)), _default_val(std::move(other._default_val)) {
    NoteNewest();
    other.NoteNewest();
  }
  LineTrackVar& operator=(const LineTrackVar& other) {
    if (this == &other) return *this;
    _history = other._history;
    _default_val = other._default_val;
    NoteNewest();
    return *this;
  }
  LineTrackVar& operator=(LineTrackVar&& other) noexcept {
    _history = std::move(other._history);
    _default_val = std::move(other._default_val);
    NoteNewest();
    other.NoteNewest();
    return *this;
  }
  virtual ~LineTrackVar() = default;

  // Stores the value at the current line, replacing an entry already there.
  T& PushNewVal(const T& value) {
    const int32_t line = CurWriteLine();
    if (T* const newest = NewestAt(line)) {
      *newest = value;
      LineTrackHelper::NoteChange();
      return *newest;
    }
    auto [it, inserted] = _history.try_emplace(line, value);
    if (!inserted) it->second = value;
    NoteNewest();
    return it->second;
  }
  T& PushNewVal(T&& value) {
    const int32_t line = CurWriteLine();
    if (T* const newest = NewestAt(line)) {
      *newest = std::move(value);
      LineTrackHelper::NoteChange();
      return *newest;
    }
    auto [it, inserted] = _history.try_emplace(line, std::move(value));
    if (!inserted) it->second = std::move(value);
    NoteNewest();
    return it->second;
  }
  // Stores a copy of the default value at the current line.
  T& PushNewVal() { return PushNewVal(static_cast<const T&>(_default_val)); }
  // Whether the entry at the line a store would write already holds exactly this value (the store would change
  // nothing), for callers that store the same value every frame: a store counts as a change for every cached
  // look-up (LineTrackHelper::ChangeCount), whatever it stored.
  bool HoldsAtWriteLine(const T& value) const {
    const auto it = _history.find(CurWriteLine());
    return it != _history.end() && it->second == value;
  }

  // The newest value, or the default value when nothing is stored. With revert, outside gameplay
  // mode, the entries after the main parser's line are dropped first.
  const T& getCurVal(bool revert = true) {
    if (revert && !LineTrackHelper::IsGameplayMode()) DiscardFutureEntries();
    return NewestOrDefault();
  }

  // The value getCurVal() gives, read only: the entry valid at the main parser's line (the newest in gameplay
  // mode), or the default value when none is; the later entries stay where they are until something drops them.
  const T& ValueAtLine() const {
    if (_newest == nullptr) return _default_val;
    if (LineTrackHelper::IsGameplayMode()) return _newest->second;
    const int32_t line = LineTrackHelper::GetMainParserLine();
    if (_newest->first <= line) return _newest->second;
    const auto after = _history.upper_bound(line);
    return after == _history.begin() ? _default_val : std::prev(after)->second;
  }

  // The value to change in place at the current line: the first change at a line starts from the
  // value valid there, later changes at that line work on the same entry.
  T& getCurValToModify() {
    // While editing, entries after the parser's line would be dropped by the next read and a change
    // made to one of them lost; drop them first so the entry at the current line is the newest.
    DiscardFutureEntries();
    const int32_t line = CurWriteLine();
    if (NewestAt(line) || _history.contains(line)) return _newest->second;
    T copy = NewestOrDefault();
    return PushNewVal(std::move(copy));
  }

  // The newest value (the default when nothing is stored), changed where it is kept: no line of its own is recorded
  // and nothing is dropped. For holders that keep a value in step with something else (settings loaded, bindings
  // pruned to what still exists, a state's frame pass) rather than record a script's change.
  T& ChangeNewestInPlace() { return _newest ? _newest->second : _default_val; }

  // Drops the entries after the main parser's line; never in gameplay mode. True when any went.
  bool DiscardFutureEntries() {
    if (LineTrackHelper::IsGameplayMode()) return false;
    const int32_t line = LineTrackHelper::GetMainParserLine();
    if (_newest == nullptr || _newest->first <= line) return false;
    _history.erase(_history.upper_bound(line), _history.end());
    NoteNewest();
    if (_history.empty()) LineTrackDetail::LogHistoryEmptied();
    return true;
  }

  // The line of the newest entry after dropping later ones, -1 when the history is empty.
  int32_t getCurLine() {
    DiscardFutureEntries();
    return _newest ? _newest->first : -1;
  }

  // The newest stored value as it is now, later entries not dropped (a prefetch hint); nullptr when none.
  const T* NewestValueHint() const { return _newest ? &_newest->second : nullptr; }

  size_t getNumEntries() const { return _history.size(); }
  bool empty() const { return _history.empty(); }
  // The line of the oldest entry, -1 when the history is empty.
  int32_t getFirstLine() const { return _history.empty() ? -1 : _history.begin()->first; }

  const T& getDefaultVal() const { return _default_val; }
  void setDefaultVal(T default_val) {
    _default_val = std::move(default_val);
    LineTrackHelper::NoteChange();
  }

  // Forgets every entry; reads give the default value until the next store.
  void ClearHistory() {
    _history.clear();
    NoteNewest();
  }

 private:
  // Gameplay writes every value at the line after the one where play began.
  static int32_t CurWriteLine() {
    return LineTrackHelper::IsGameplayMode() ? LineTrackHelper::GetGamemodeTriggerLine() + 1
                                             : LineTrackHelper::GetMainParserLine();
  }

  const T& NewestOrDefault() const { return _newest ? _newest->second : _default_val; }
  // The newest entry's value when that entry is the one at `line` (the usual case: every line of a turn writes at
  // the same line in gameplay mode), found without a tree walk; null otherwise.
  T* NewestAt(int32_t line) { return _newest && _newest->first == line ? &_newest->second : nullptr; }
  // Called after every change of the history, so that reads reach the newest entry without a tree walk.
  void NoteNewest() {
    _newest = _history.empty() ? nullptr : &*_history.rbegin();
    LineTrackHelper::NoteChange();
  }

  // First, so that a walk over many objects that asks early for an object's first bytes has it when it follows the
  // pointer (the default value may be large).
  std::pair<const int32_t, T>* _newest = nullptr;
  std::map<int32_t, T> _history;
  T _default_val{};
};

}  // namespace qor
