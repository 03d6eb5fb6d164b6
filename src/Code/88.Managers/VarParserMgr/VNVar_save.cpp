// qor::VNVar in save data: one "vnvar" element per variable with a tree of "value" elements that mirrors lists
// and hash maps. Used by the parsers' saves, the system variables, the global-variables file and the settings.
#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/VarParserMgr/VNVar.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Text/Utf8.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

namespace {

// Save files can be edited by hand; a value nested deeper than this is refused rather than read.
constexpr int max_value_depth = 256;

tstring NodeName(const pugi::xml_node& node) { return NHelper::s2ws(node.name()); }
// Compared as stored, so no wide copy of the name is made for every saved value.
bool NamedAs(const pugi::xml_node& node, std::string_view name) { return name == node.name(); }

// The check macro's report under the condition text the save code is known by; gives back `ok`.
bool Checked(bool ok, const char* condition, int line, const char* function, const tstring& info = {}) {
  if (!ok) {
    ReportFailedCheck(condition, __FILE__, line, function, info);
    DebugBreakIfFailed(ok);
  }
  return ok;
}
#define SAVE_CHECK(ok, condition, ...) Checked(ok, condition, __LINE__, __func__ __VA_OPT__(, ) __VA_ARGS__)

// Up to the first NUL character, as every save has written a text.
void SetAttribute(pugi::xml_node node, const char* name, const tstring& text, std::string& scratch) {
  Utf8::EncodeInto(text, scratch);
  node.append_attribute(name).set_value(scratch.c_str());
}

std::shared_ptr<Calc::Token> CreateValue(pugi::xml_node node, int depth);

// A value element's attributes, found in one pass over them: the first of each name, as a look-up by name finds.
struct ValueAttributes {
  pugi::xml_attribute type;
  pugi::xml_attribute literal;
  pugi::xml_attribute number;
};
// The rest of an attribute's name after its first letter is `rest`.
bool RestIs(const char* name, const char* rest) {
  for (++name; *rest != '\0'; ++name, ++rest)
    if (*name != *rest) return false;
  return *name == '\0';
}
ValueAttributes AttributesOf(pugi::xml_node node) {
  ValueAttributes found;
  bool type = false;
  bool literal = false;
  bool number = false;
  for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
    // The first letter tells the three apart, so each name is compared whole once at most.
    const char* name = attribute.name();
    if (name[0] == 't' && !type && RestIs(name, "ype")) {
      found.type = attribute;
      type = true;
    } else if (name[0] == 'l' && !literal && RestIs(name, "iteral")) {
      found.literal = attribute;
      literal = true;
    } else if (name[0] == 'n' && !number && RestIs(name, "umber")) {
      found.number = attribute;
      number = true;
    }
  }
  return found;
}

// Values are made shared in one allocation each: a variable holds its value through a shared token.
std::shared_ptr<Calc::Token> CreateList(pugi::xml_node node, int depth) {
  auto list = std::make_shared<Calc::ListToken>();
  const pugi::xml_node content_node = node.child("list_content");
  if (!SAVE_CHECK(static_cast<bool>(content_node), "content_node")) return nullptr;
  for (pugi::xml_node element_node = content_node.first_child(); element_node;
       element_node = element_node.next_sibling()) {
    std::shared_ptr<Calc::Token> value = CreateValue(element_node, depth + 1);
    if (!SAVE_CHECK(value != nullptr, "value")) return nullptr;
    list->_content.push_back(std::move(value));
  }
  return list;
}

std::shared_ptr<Calc::Token> CreateHashMap(pugi::xml_node node, int depth) {
  auto hash_map = std::make_shared<Calc::HashMapToken>();
  const pugi::xml_node content_node = node.child("hashmap_content");
  if (!SAVE_CHECK(static_cast<bool>(content_node), "content_node")) return nullptr;
  for (pugi::xml_node value_node = content_node.first_child(); value_node; value_node = value_node.next_sibling()) {
    if (!SAVE_CHECK(NamedAs(value_node, "pair"), "tstring(value_node.name()) == L\"pair\"")) return nullptr;
    if (!SAVE_CHECK(static_cast<bool>(value_node.attribute("name")), "value_node.attribute(L\"name\")")) return nullptr;
    if (!SAVE_CHECK(static_cast<bool>(value_node.child("value")), "value_node.child(L\"value\")")) return nullptr;
    std::shared_ptr<Calc::Token> value = CreateValue(value_node.child("value"), depth + 1);
    if (!SAVE_CHECK(value != nullptr, "value")) return nullptr;
    // Of two pairs with one name the first stays.
    hash_map->_content.try_emplace(NHelper::s2ws(value_node.attribute("name").as_string()), std::move(value));
  }
  return hash_map;
}

std::shared_ptr<Calc::Token> CreateScalar(Calc::TokenType type, tstring literal, double number) {
  // An INTEGER too is taken as written: the writer only ever writes whole numbers for it.
  auto token = std::make_shared<Calc::Token>(type, std::move(literal));
  token->number = number;
  return token;
}

std::shared_ptr<Calc::Token> CreateValue(pugi::xml_node node, int depth) {
  if (!SAVE_CHECK(NamedAs(node, "value"), "tstring(node.name()) == L\"value\"")) return nullptr;
  if (depth > max_value_depth) {
    LogOrConsole(kLogError,
                 fmt::format("saved value nested deeper than {} levels; the variable is skipped", max_value_depth));
    return nullptr;
  }
  const ValueAttributes attributes = AttributesOf(node);
  const auto type = static_cast<Calc::TokenType>(NHelperXML::SavedInt(attributes.type, 0));
  if (type == Calc::TokenType::LIST) return CreateList(node, depth);
  if (type == Calc::TokenType::HASH_MAP) return CreateHashMap(node, depth);
  return CreateScalar(type, NHelper::s2ws(attributes.literal.as_string()), NHelperXML::SavedDouble(attributes.number));
}

// The capacity of the text a plain read decodes from `bytes` bytes: room for one character a byte, or the string's
// own room when that is more.
size_t PlainLiteralCapacity(size_t bytes) {
  static const size_t local_capacity = tstring().capacity();
  return std::max(bytes, local_capacity);
}

// A token of the plain kind itself, not of a kind made from it (a list, a map).
bool IsPlainToken(const Calc::Token& token) { return typeid(token) == typeid(Calc::Token); }

}  // namespace

namespace {

// Named as the public writer, whose failed checks its reports have always named.
bool save_value_to_data_dfs(const std::shared_ptr<Calc::Token>& value, pugi::xml_node parent, std::string& scratch) {
  if (!SAVE_CHECK(value != nullptr, "value")) return false;

  pugi::xml_node value_node = parent.append_child("value");
  value_node.append_attribute("type").set_value(static_cast<int>(value->type));
  SetAttribute(value_node, "literal", value->literal, scratch);
  NHelperXML::SetSavedNumber(value_node.append_attribute("number"), value->number);

  if (value->type == Calc::TokenType::LIST) {
    pugi::xml_node content_node = value_node.append_child("list_content");
    for (const auto& val : static_cast<const Calc::ListToken&>(*value)._content) {
      if (!SAVE_CHECK(save_value_to_data_dfs(val, content_node, scratch),
                      "save_value_to_data_dfs(val, content_node)")) {
        return false;
      }
    }
  } else if (value->type == Calc::TokenType::HASH_MAP) {
    pugi::xml_node content_node = value_node.append_child("hashmap_content");
    for (const auto& name_value : static_cast<const Calc::HashMapToken&>(*value)._content) {
      pugi::xml_node pair_node = content_node.append_child("pair");
      SetAttribute(pair_node, "name", name_value.first, scratch);
      if (!SAVE_CHECK(save_value_to_data_dfs(name_value.second, pair_node, scratch),
                      "save_value_to_data_dfs(name_value.second, pair_node)")) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

namespace {

// An attribute's text up to its first NUL character, as SetAttribute stores it, in UTF-8 with the two characters
// that would end the text or start an escape within double quotes escaped: all the parse with escapes turns back.
void AppendAttributeText(std::string& out, std::wstring_view text) {
  const auto plain = [](wchar_t c) { return c > 0 && c < 0x80 && c != L'&' && c != L'"'; };
  size_t at = 0;
  while (at < text.size()) {
    // A run of plain ASCII characters, one byte each, written in place.
    size_t end = at;
    while (end < text.size() && plain(text[end])) ++end;
    const size_t start = out.size();
    out.resize(start + (end - at));
    char* to = out.data() + start;
    for (; at < end; ++at) *to++ = static_cast<char>(text[at]);
    if (at == text.size()) return;
    const wchar_t c = text[at++];
    if (c == L'\0') return;
    if (c == L'&')
      out.append("&amp;");
    else if (c == L'"')
      out.append("&quot;");
    else
      Utf8::AppendCodePoint(static_cast<char32_t>(c), out);
  }
}

void AppendInt(std::string& out, int value) {
  char text[16];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  out.append(text, end.ptr);
}

// As NHelperXML::SetSavedNumber writes a double.
void AppendNumber(std::string& out, double value) {
  char text[64];
  out.append(text, NHelperXML::WriteSavedNumber(text, sizeof text, value));
}

bool AppendValueText(const std::shared_ptr<Calc::Token>& value, std::string& out) {
  if (!SAVE_CHECK(value != nullptr, "value")) return false;

  out.append("<value type=\"");
  AppendInt(out, static_cast<int>(value->type));
  out.append("\" literal=\"");
  AppendAttributeText(out, value->literal);
  out.append("\" number=\"");
  AppendNumber(out, value->number);

  if (value->type == Calc::TokenType::LIST) {
    out.append("\"><list_content>");
    for (const auto& val : static_cast<const Calc::ListToken&>(*value)._content) {
      if (!SAVE_CHECK(AppendValueText(val, out), "save_value_to_data_dfs(val, content_node)")) return false;
    }
    out.append("</list_content></value>");
  } else if (value->type == Calc::TokenType::HASH_MAP) {
    out.append("\"><hashmap_content>");
    for (const auto& name_value : static_cast<const Calc::HashMapToken&>(*value)._content) {
      out.append("<pair name=\"");
      AppendAttributeText(out, name_value.first);
      out.append("\">");
      if (!SAVE_CHECK(AppendValueText(name_value.second, out), "save_value_to_data_dfs(name_value.second, pair_node)"))
        return false;
      out.append("</pair>");
    }
    out.append("</hashmap_content></value>");
  } else {
    out.append("\"/>");
  }
  return true;
}

}  // namespace

bool VNVar::AppendXmlText(std::string& out, const tstring& name) const {
  out.append("<vnvar name=\"");
  AppendAttributeText(out, name);
  out.append("\" range=\"");
  AppendInt(out, static_cast<int>(range));
  out.append("\">");
  if (!SAVE_CHECK(AppendValueText(value, out), "save_value_to_data_dfs(value, var_node)")) return false;
  out.append("</vnvar>");
  return true;
}

bool AppendVariablesText(pugi::xml_node parent, const std::string& text) {
  if (text.empty()) return true;
  // Only the escapes are read: the texts hold every other character as it was, and no space lies between elements.
  const pugi::xml_parse_result result =
      parent.append_buffer(text.data(), text.size(), pugi::parse_minimal | pugi::parse_escapes, pugi::encoding_utf8);
  if (result) return true;
  // Logged, not raised as a failed check: the writer thread puts a slot's variables in.
  LogOrConsole(kLogError, fmt::format("saved variables could not be put in their element: {} at byte {}",
                                      result.description(), result.offset));
  return false;
}

bool save_value_to_data_dfs(const std::shared_ptr<Calc::Token>& value, pugi::xml_node parent) {
  std::string scratch;
  return save_value_to_data_dfs(value, parent, scratch);
}

std::shared_ptr<Calc::Token> create_value_from_data_dfs(pugi::xml_node node) { return CreateValue(node, 0); }

VNVarTable::node_type CreateVarInSpareNode(pugi::xml_node vnvar_node, const tstring& name, VNVarTable& spare) {
  // The element as the plain read takes it without a line: anything else is left to that read.
  if (!NamedAs(vnvar_node, "vnvar")) return {};
  // Each number as the plain read's SavedInt and SavedDouble read it, when they read it without a line.
  const std::optional<int32_t> range = NHelperXML::UnreportedSavedInt(vnvar_node.attribute("range"), 0);
  const pugi::xml_node value_node = vnvar_node.child("value");
  if (!range || !value_node) return {};
  const ValueAttributes attributes = AttributesOf(value_node);
  const std::optional<int32_t> saved_type = NHelperXML::UnreportedSavedInt(attributes.type, 0);
  const std::optional<double> number = NHelperXML::UnreportedSavedDouble(attributes.number);
  if (!saved_type || !number) return {};
  const auto type = static_cast<Calc::TokenType>(*saved_type);
  if (type == Calc::TokenType::LIST || type == Calc::TokenType::HASH_MAP) return {};

  VNVarTable::node_type node = spare.TakeNode(name);
  if (node.empty()) {
    node = spare.TakeAnyNode();
    if (node.empty()) return {};
    node.key() = name;
  }
  VNVar& var = node.mapped();
  var.range = static_cast<VNVarRange>(static_cast<uint8_t>(*range));
  const char* literal = attributes.literal.as_string();
  std::shared_ptr<Calc::Token>& token = var.value;
  // A plain token held by this node alone whose text has the room the plain read would give it: filled in place
  // and counted as a new one is.
  if (token && token.use_count() == 1 && IsPlainToken(*token) &&
      token->literal.capacity() == PlainLiteralCapacity(std::strlen(literal))) {
    token->type = type;
    Utf8::DecodeInto(literal, token->literal);
    token->number = *number;
    token->Recount();
  } else {
    token = CreateScalar(type, NHelper::s2ws(literal), *number);
  }
  return node;
}

std::optional<std::string> DifferenceFromPlainRead(const VNVarTable::node_type& built, pugi::xml_node vnvar_node) {
  const tstring name = NHelper::s2ws(vnvar_node.attribute("name").value());
  const VNVar plain = VNVar::CreateFromData(vnvar_node);
  const VNVar& var = built.mapped();
  const auto same_value = [](const Calc::Token& a, const Calc::Token& b) {
    return typeid(a) == typeid(b) && a.type == b.type && a.literal == b.literal &&
           std::bit_cast<uint64_t>(a.number) == std::bit_cast<uint64_t>(b.number) &&
           a.literal.capacity() == b.literal.capacity() && a.CountedBytes() == b.CountedBytes();
  };
  if (built.key() == name && var.range == plain.range && var.value && plain.value &&
      same_value(*var.value, *plain.value))
    return std::nullopt;
  return fmt::format(
      "variable reuse check: the saved variable '{}' built in a kept node differs from the plain read: name '{}', "
      "range {} against {}, value {} '{}' ({} bytes counted) against {} '{}' ({} bytes counted)",
      NHelper::ws2s(name), NHelper::ws2s(built.key()), static_cast<int>(var.range), static_cast<int>(plain.range),
      var.value ? static_cast<int>(var.value->type) : -1, var.value ? NHelper::ws2s(var.value->literal) : "",
      var.value ? var.value->CountedBytes() : 0, plain.value ? static_cast<int>(plain.value->type) : -1,
      plain.value ? NHelper::ws2s(plain.value->literal) : "", plain.value ? plain.value->CountedBytes() : 0);
}

bool VNVar::SaveObjToData(pugi::xml_node parent, const tstring& name) const {
  std::string scratch;
  return SaveObjToData(parent, name, scratch);
}

bool VNVar::SaveObjToData(pugi::xml_node parent, const tstring& name, std::string& scratch) const {
  pugi::xml_node var_node = parent.append_child("vnvar");
  SetAttribute(var_node, "name", name, scratch);
  var_node.append_attribute("range").set_value(static_cast<int>(range));

  return SAVE_CHECK(save_value_to_data_dfs(value, var_node, scratch), "save_value_to_data_dfs(value, var_node)");
}

VNVar VNVar::CreateFromData(pugi::xml_node vnvar_node) {
  if (!NamedAs(vnvar_node, "vnvar")) {
    SAVE_CHECK(false, "tstring(vnvar_node.name()) == L\"vnvar\"",
               fmt::format(L"vnvar_node.name: '{}'", NodeName(vnvar_node)));
    return VNVar();
  }

  // Made with its range and value: no default value is made only to be replaced, and no range is changed.
  const auto range =
      static_cast<VNVarRange>(static_cast<uint8_t>(NHelperXML::SavedInt(vnvar_node.attribute("range"), 0)));
  std::shared_ptr<Calc::Token> value = create_value_from_data_dfs(vnvar_node.child("value"));
  if (!SAVE_CHECK(value != nullptr, "ret.value")) return VNVar();
  return VNVar(range, std::move(value));
}

}  // namespace qor
