// ParserBinding: the script a kept command line or expression runs for, as everything that keeps lines (timers,
// variable checkers, key triggers, buttons, tweens, collision checks, tile walks, events, sound checkers, state
// loops) stores and saves it. Resolved by the parser stack (CParserMgr::BoundParserId).
#pragma once

#include <cstdint>

#include "Common.h"

namespace pugi {
class xml_node;
}  // namespace pugi

namespace qor {

// The unique id and script id of the parser that was current when the line was given. The script id tells the
// script that bound the line from a later one that took over its unique id; unique id 0 is the main script.
struct ParserBinding {
  int32_t unique_id = 0;
  tstring script_id;
  bool operator==(const ParserBinding&) const = default;

  // As the attributes "parser_unique_id" and "parser_script_id" of the node; a node that keeps several lines
  // names each binding's attributes with a prefix of its own ("on_touch_start_parser_unique_id").
  void SaveToData(pugi::xml_node node, const char* prefix = "") const;
  // From those attributes; the main script when the node has none (saves made before lines were bound).
  static ParserBinding FromData(pugi::xml_node node, const char* prefix = "");
};

}  // namespace qor
