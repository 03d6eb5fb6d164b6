// XmlTextGauge: the text a node takes at least, without the indentation and the escapes a writer may add.
#include "90.Utility/Xml/XmlTextGauge.h"

#include <cstring>
#include <pugixml.hpp>

namespace {

// "<name" and the attributes ` a="v"`, then "/>" or ">...</name>".
uint64_t OwnText(pugi::xml_node node) {
  if (node.type() != pugi::node_element) return std::strlen(node.value());
  const uint64_t name = std::strlen(node.name());
  uint64_t bytes = 1 + name + (node.first_child() ? 3 + name + 1 : 2);
  for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute())
    bytes += 4 + std::strlen(attribute.name()) + std::strlen(attribute.value());
  return bytes;
}

}  // namespace

bool XmlTextGauge::Add(pugi::xml_node node, bool deep) {
  if (!node) return !Over();
  _bytes += OwnText(node);
  if (!deep) return !Over();
  // Depth first without recursion: a deep document does not take the stack.
  pugi::xml_node at = node.first_child();
  while (at && at != node) {
    _bytes += OwnText(at);
    if (at.first_child()) {
      at = at.first_child();
      continue;
    }
    while (at != node && !at.next_sibling()) at = at.parent();
    if (at != node) at = at.next_sibling();
  }
  return !Over();
}

bool XmlTextGauge::AddBytes(uint64_t bytes) {
  _bytes += bytes;
  return !Over();
}
