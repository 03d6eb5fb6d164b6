// TextPlans: a table of plans worked out from texts, kept by the text for the texts run lately. The line runner
// keeps its line plans here, the variable commands their assignment and condition plans.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "88.Managers/CommandMgr/CommandMgr.h"
#include "Common.h"

namespace ParseHandler {

// How a table of plans treats the texts it does not keep.
struct TextPlanRules {
  // A text too long to keep gets a plan worked out each time (in a spare plan no text keeps) instead of none.
  bool plans_long_texts = false;
  // A text gets its plan the second time it runs lately, none the first time: most lines of a story run once, and
  // are worked out as they are read.
  bool waits_for_second_run = false;
  // The texts asked for are mostly views into strings that keep them from one run to the next (the commands kept
  // with a line's plan): a text that stands where a kept text was last found, and equals it, is found there.
  bool keyed_by_place = false;
};

// Plans by the text they were made from. `Make(text, plan)` works a plan out; it is called on a plan made for the
// text, or on the spare plan of a long text, and sets every field. Get hands out the table's own pointer, good
// until the next Get: a line that may run lines of its own holds a copy while it runs, so dropping the table never
// pulls one from under its line. The table is emptied when the command table changes (plans read its words) and
// when it holds as many texts as it may.
template <class Plan, class Make, TextPlanRules rules>
class TextPlans {
 public:
  explicit TextPlans(Make make = Make{}) : _make(std::move(make)) {}

  // The text's plan; null for a text the rules give none.
  const std::shared_ptr<Plan>& Get(std::wstring_view text) {
    if (text.size() > max_kept_length) return Unkept(text);
    const uint64_t generation = qor::CCommandMgr::TableGeneration();
    if (generation != _table_generation) {
      Clear();
      _table_generation = generation;
    }
    // A run of lines of one text (a loop, a long run of the same assignment) asks for the same plan again.
    if (_last_text && *_last_text == text) return _last;
    Place* place = nullptr;
    if constexpr (rules.keyed_by_place) {
      place = &_places[PlaceSlot(text.data())];
      if (place->data == text.data() && place->entry && place->entry->first == text) return Remember(*place->entry);
    }
    const HashedText hashed{text, TextHash{}(text)};
    const auto found = _plans.find(hashed);
    if (found != _plans.end()) return RememberAt(*found, text, place);
    if constexpr (rules.waits_for_second_run) {
      size_t& seen = _seen[hashed.hash & (seen_slots - 1)];
      if (seen != hashed.hash) {
        seen = hashed.hash;
        return _none;
      }
    }
    // A plan holds its text a few times over (whole, cut, split, as tokens): the table is bounded by its texts'
    // length too.
    if (_plans.size() >= max_texts || _kept_chars + text.size() > max_kept_chars) Clear();
    auto plan = std::make_shared<Plan>();
    _make(text, *plan);
    const auto added = _plans.emplace(tstring(text), std::move(plan)).first;
    _kept_chars += text.size();
    return RememberAt(*added, text, place);
  }

 private:
  // A text with its hash, worked out once for the table and its filter of texts seen once.
  struct HashedText {
    std::wstring_view text;
    size_t hash = 0;
    friend bool operator==(const HashedText& hashed, const tstring& key) { return hashed.text == key; }
  };
  // The whole text, a word at a time: a kept line is hashed each time it runs, and the library's byte-wise hash
  // cost more than the rest of the look-up.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::wstring_view text) const {
      constexpr uint64_t mix = 0x9E3779B97F4A7C15ull;
      const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
      size_t left = text.size() * sizeof(wchar_t);
      uint64_t hash = left * mix;
      const auto add = [&hash](uint64_t word) { hash = std::rotl(hash ^ word, 29) * mix; };
      for (; left >= sizeof(uint64_t); left -= sizeof(uint64_t), bytes += sizeof(uint64_t)) {
        uint64_t word = 0;
        std::memcpy(&word, bytes, sizeof word);
        add(word);
      }
      if (left > 0) {
        uint64_t word = 0;
        std::memcpy(&word, bytes, left);
        add(word);
      }
      // Every bit of the words reaches the low bits, which pick the filter's slot and the bucket.
      hash ^= hash >> 33;
      hash *= 0xff51afd7ed558ccdull;
      hash ^= hash >> 33;
      hash *= 0xc4ceb9fe1a85ec53ull;
      return static_cast<size_t>(hash ^ (hash >> 33));
    }
    size_t operator()(const HashedText& text) const { return text.hash; }
  };
  static constexpr size_t max_kept_length = 512;
  static constexpr size_t max_texts = 4096;
  static constexpr size_t seen_slots = 4096;
  static constexpr size_t max_kept_chars = size_t{256} * 1024;
  using Table = std::unordered_map<tstring, std::shared_ptr<Plan>, TextHash, std::equal_to<>>;

  // A text longer than any kept: worked out each time, or none.
  const std::shared_ptr<Plan>& Unkept(std::wstring_view text) {
    if constexpr (rules.plans_long_texts) {
      // The spare is made again only while a line still holds the last one.
      if (!_spare || _spare.use_count() > 1) _spare = std::make_shared<Plan>();
      _make(text, *_spare);
      return _spare;
    } else {
      return _none;
    }
  }
  // Where a kept text was last found, by the address of its characters.
  struct Place {
    const wchar_t* data = nullptr;
    const typename Table::value_type* entry = nullptr;
  };
  static constexpr size_t place_slots = 64;
  static size_t PlaceSlot(const wchar_t* data) {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(data) * 0x9E3779B97F4A7C15ull) >> 58);
  }
  static_assert(place_slots == size_t{1} << 6, "PlaceSlot keeps the top six bits");
  const std::shared_ptr<Plan>& RememberAt(const typename Table::value_type& entry, std::wstring_view text,
                                          Place* place) {
    if (place) *place = Place{text.data(), &entry};
    return Remember(entry);
  }
  const std::shared_ptr<Plan>& Remember(const typename Table::value_type& entry) {
    _last_text = &entry.first;
    _last = entry.second;
    return _last;
  }
  void Clear() {
    if constexpr (rules.keyed_by_place) _places.fill(Place{});
    _plans.clear();
    _kept_chars = 0;
    _last_text = nullptr;
    _last.reset();
  }

  Make _make;
  Table _plans;
  size_t _kept_chars = 0;
  uint64_t _table_generation = 0;
  // The plan given last and its text (the table's own key).
  const tstring* _last_text = nullptr;
  std::shared_ptr<Plan> _last;
  std::shared_ptr<Plan> _spare;
  const std::shared_ptr<Plan> _none;
  std::array<Place, rules.keyed_by_place ? place_slots : 0> _places{};
  // The hashes of texts seen once, one per slot.
  std::vector<size_t> _seen = std::vector<size_t>(rules.waits_for_second_run ? seen_slots : 0);
};

}  // namespace ParseHandler
