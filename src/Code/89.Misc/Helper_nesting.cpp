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

int64_t JsonValuesAtMost(std::string_view json) {
  int64_t commas = 0;
  bool in_string = false;
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      if (c == '\\') ++i;  // an escaped quote ends nothing
      in_string = c != '"';
    } else if (c == '"') {
      in_string = true;
    } else if (c == ',') {
      ++commas;
    }
  }
  return commas + 1;
}

bool XmlNestsWithinLimit(const pugi::xml_node& document) {
  // The library's own walk (it does not recurse either): one call for each node, where stepping through the tree
  // from here costs several calls into the library for each.
  struct DepthLimit final : pugi::xml_tree_walker {
    // The children of `document` are at depth 0 here and at level 1 of the limit.
    bool for_each(pugi::xml_node&) override { return depth() < kMaxNesting; }
  };
  DepthLimit limit;
  pugi::xml_node top = document;
  return top.traverse(limit);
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
