// NHelper nesting limits: how deep a JSON or XML document may nest, and how many values a JSON text holds. Every
// reader of JSON (models, tile maps, tables a script loads) and of XML (settings, saves, the command file) checks here
// before anything walks it.
#pragma once

#include <cstdint>
#include <string_view>

#include "Common.h"

namespace pugi {
class xml_node;
}

namespace NHelper {

// Far beyond what a game's files need (the deepest values and object trees a save restores stay within a few
// hundred levels), and well within what the walks over a document take on a thread's stack.
constexpr int kMaxNesting = 1024;

// True when the JSON text's arrays and objects nest at most kMaxNesting levels (brackets inside strings do not
// count). A scan of the bytes, before any parsing.
bool JsonNestsWithinLimit(std::string_view json);
// True when the document's nodes nest at most kMaxNesting levels below it (the XML reader builds its tree
// without recursion; this looks at it without recursion too).
bool XmlNestsWithinLimit(const pugi::xml_node& document);
// The one log line for a document refused for its nesting.
void LogNestedTooDeep(std::wstring_view filepath);
// The JSON check, with that line when it fails.
bool CheckJsonNesting(std::string_view json, std::wstring_view filepath);
// An upper bound of the values a JSON text holds, without parsing it: every value but the first follows a comma
// outside the strings.
int64_t JsonValuesAtMost(std::string_view json);

}  // namespace NHelper
