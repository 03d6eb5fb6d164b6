// XmlTextGauge: the least text a document being built will take once written, counted element by element as it is
// built, so that a document that must stay within a size is given up as soon as it has passed it instead of once it
// is whole. Used by the save of a slot and the object manager's save.
#pragma once

#include <cstdint>

namespace pugi {
class xml_node;
}

class XmlTextGauge {
 public:
  explicit XmlTextGauge(uint64_t limit) : _limit(limit) {}

  // Counts the node's own text: its tags and attributes (with `deep`, everything inside it too). False once the count
  // is past the limit.
  bool Add(pugi::xml_node node, bool deep);
  // Counts text that is known by its size (a part written as text already).
  bool AddBytes(uint64_t bytes);
  bool Over() const { return _bytes > _limit; }
  uint64_t Bytes() const { return _bytes; }
  uint64_t Limit() const { return _limit; }

 private:
  uint64_t _limit;
  uint64_t _bytes = 0;
};
