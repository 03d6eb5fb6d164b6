// NHelper nesting limits for JSON texts and XML documents; see Helper_nesting.h.
#include "89.Misc/Helper_nesting.h"

#include <fmt/xchar.h>

#include <pugixml.hpp>

#include "90.Utility/Log/Log.h"

namespace NHelper {

bool JsonNestsWithinLimit(std::string_view json) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      if (c == '\\') {
        ++i;  // the escaped character, a quote among them
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxNesting) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

bool XmlNestsWithinLimit(const pugi::xml_node& document) {
  pugi::xml_node node = document.first_child();
  int depth = 1;
  while (node) {
    if (const pugi::xml_node child = node.first_child()) {
      if (++depth > kMaxNesting) return false;
      node = child;
      continue;
    }
    // Up to the nearest node that has a next sibling, or back to the document.
    while (!node.next_sibling()) {
      node = node.parent();
      --depth;
      if (!node || node == document) return true;
    }
    node = node.next_sibling();
  }
  return true;
}

void LogNestedTooDeep(std::wstring_view filepath) {
  LogOrConsole(kLogError, fmt::format(L"'{}' nests deeper than {} levels and is not read", filepath, kMaxNesting));
}

bool CheckJsonNesting(std::string_view json, std::wstring_view filepath) {
  if (JsonNestsWithinLimit(json)) return true;
  LogNestedTooDeep(filepath);
  return false;
}

}  // namespace NHelper
