// The container functions: lists and hash maps built, changed in place, searched, sized, copied, shuffled and
// read from JSON files. Registered by CVarParserMgr::RegisterFuncs_Containers.
#include <fmt/xchar.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string_view>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr_funcs.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_nesting.h"
#include "89.Misc/Helper_random.h"

namespace qor {

namespace {

using namespace funcs;
using Calc::TokenType;

// The largest list qoCreateVarList builds, what one line may sensibly make (every copy of a variable table copies
// its lists whole): a script asking for more gets one error line, not an exhausted machine.
constexpr int32_t kMaxCreatedListSize = 100'000;
// JSON nesting deeper than this is refused (the conversion recurses per level).
constexpr int kMaxJsonDepth = 256;
// What a JSON file read by a script may hold: within these, and within the script-values total, it parses and
// becomes values in well under a second (a value takes a few microseconds from the text to its token).
constexpr uint64_t kMaxJsonDocumentBytes = 8 << 20;
constexpr uint64_t kMaxJsonValues = 1 << 17;
// What the parsed document takes for each value beside its text, for as long as it lives.
constexpr uint64_t kJsonNodeBytes = 64;

Calc::ListToken* AsList(const TokenPtr& token) {
  return Is(token, TokenType::LIST) ? dynamic_cast<Calc::ListToken*>(token.get()) : nullptr;
}
Calc::HashMapToken* AsHashMap(const TokenPtr& token) {
  return Is(token, TokenType::HASH_MAP) ? dynamic_cast<Calc::HashMapToken*>(token.get()) : nullptr;
}
bool IsKey(const TokenPtr& token) { return Is(token, TokenType::STRING) || IsNumber(token); }
// The text a key names an entry by: a number by its display text, as indexing and assignment store it, so that
// M[3], M[3] = 5 and a key of 3 here all name the same entry.
tstring KeyText(const Calc::Token& key) { return key.IsNumber() ? key.ToString() : TextOf(key); }
TokenPtr Copy(const TokenPtr& token) { return token ? TokenPtr(token->Clone()) : Undefined(); }

// Whether a result of `bytes` more still fits the game's total for script values (checked before it is made).
bool FitsTotal(uint64_t bytes) { return DecodeBudget::WouldFit(DecodeBudget::Kind::script_values, bytes); }
TokenPtr BeyondTotal(Calc::VarParser& varparser, uint64_t bytes) {
  constexpr DecodeBudget::Kind kTotal = DecodeBudget::Kind::script_values;
  return Failed(varparser, fmt::format(L"the result would take {} bytes more, with {} in use, than the {} bytes script "
                                       L"values may take ({})",
                                       bytes, DecodeBudget::InUse(kTotal), DecodeBudget::Bytes(kTotal),
                                       NHelper::s2ws(DecodeBudget::SettingName(kTotal))));
}
// The bytes `count` copies of the value take.
uint64_t CopiesBytes(const TokenPtr& value, uint64_t count) { return count * (value ? Calc::ValueBytes(*value) : 0); }

TokenPtr OutOfRange(Calc::VarParser& varparser, int32_t index, size_t size) {
  return Failed(varparser, fmt::format(L"index: '{}' out of range: [0, {}]", index, static_cast<int64_t>(size) - 1));
}

// ---- building ----

TokenPtr process_qoCreateVarList(const Args& args, Calc::VarParser& varparser) {
  if (args.empty() || !IsNumber(args[0])) return InvalidInput(varparser);
  if (args.size() >= 2 && (!args[1] || args[1]->type == TokenType::undefined)) return InvalidInput(varparser);
  const int32_t size = AsInt(*args[0]);
  if (size < 0) return InvalidInput(varparser);
  if (size > kMaxCreatedListSize) {
    return Failed(varparser, fmt::format(L"list size too large: {} (at most {})", size, kMaxCreatedListSize));
  }
  if (const uint64_t bytes = CopiesBytes(args.size() == 2 ? args[1] : nullptr, static_cast<uint64_t>(size));
      !FitsTotal(bytes))
    return BeyondTotal(varparser, bytes);
  // Assignments replace elements, never change them in place: until the list is copied into a variable, its
  // elements share one value; a container, which can be changed in place, is copied for each.
  const TokenPtr fill = args.size() == 2 ? Copy(args[1]) : Undefined();
  const bool container = fill->type == TokenType::LIST || fill->type == TokenType::HASH_MAP;
  auto list = std::make_shared<Calc::ListToken>();
  for (int32_t i = 0; i < size; ++i) list->_content.push_back(container && i > 0 ? Copy(fill) : fill);
  return list;
}

TokenPtr process_qoCreateVarHashMap(const Args& args, Calc::VarParser& varparser) {
  if (!args.empty()) return InvalidInput(varparser);
  return std::make_shared<Calc::HashMapToken>();
}

TokenPtr process_qoCopyDeep(const Args& args, Calc::VarParser& varparser) {
  if (args.empty()) return InvalidInput(varparser);
  if (const uint64_t bytes = CopiesBytes(args[0], 1); !FitsTotal(bytes)) return BeyondTotal(varparser, bytes);
  return Copy(args[0]);
}

// ---- list changes in place ----

TokenPtr process_qoListPushFront(const Args& args, Calc::VarParser& varparser) {
  Calc::ListToken* list = args.size() == 2 ? AsList(args[0]) : nullptr;
  if (!list) return InvalidInput(varparser);
  if (const uint64_t bytes = CopiesBytes(args[1], 1); !FitsTotal(bytes)) return BeyondTotal(varparser, bytes);
  list->_content.push_front(Copy(args[1]));
  return args[0];
}

TokenPtr process_qoListPushBack(const Args& args, Calc::VarParser& varparser) {
  Calc::ListToken* list = args.size() == 2 ? AsList(args[0]) : nullptr;
  if (!list) return InvalidInput(varparser);
  if (const uint64_t bytes = CopiesBytes(args[1], 1); !FitsTotal(bytes)) return BeyondTotal(varparser, bytes);
  list->_content.push_back(Copy(args[1]));
  return args[0];
}

TokenPtr process_qoListAppendBack(const Args& args, Calc::VarParser& varparser) {
  Calc::ListToken* list = args.size() == 2 ? AsList(args[0]) : nullptr;
  const Calc::ListToken* other = args.size() == 2 ? AsList(args[1]) : nullptr;
  if (!list || !other) return InvalidInput(varparser);
  if (const uint64_t bytes = CopiesBytes(args[1], 1); !FitsTotal(bytes)) return BeyondTotal(varparser, bytes);
  // A snapshot first: appending a list to itself doubles it once.
  const std::deque<TokenPtr> snapshot = other->_content;
  for (const TokenPtr& element : snapshot) list->_content.push_back(Copy(element));
  return args[0];
}

TokenPtr process_qoListPushAt(const Args& args, Calc::VarParser& varparser) {
  Calc::ListToken* list = args.size() == 3 ? AsList(args[0]) : nullptr;
  if (!list || !IsNumber(args[1])) return InvalidInput(varparser);
  const int32_t index = AsInt(*args[1]);
  if (index < 0 || static_cast<size_t>(index) >= list->_content.size()) {
    return OutOfRange(varparser, index, list->_content.size());
  }
  if (const uint64_t bytes = CopiesBytes(args[2], 1); !FitsTotal(bytes)) return BeyondTotal(varparser, bytes);
  list->_content.insert(list->_content.begin() + index, Copy(args[2]));
  return args[0];
}

TokenPtr process_qoListPopFront(const Args& args, Calc::VarParser& varparser) {
  Calc::ListToken* list = args.size() == 1 ? AsList(args[0]) : nullptr;
  if (!list) return InvalidInput(varparser);
  if (list->_content.empty()) return Failed(varparser, L"list is empty");
  list->_content.pop_front();
  return args[0];
}

// Unfitting arguments give INVALID without a message.
TokenPtr process_qoListPopBack(const Args& args, Calc::VarParser& varparser) {
  Calc::ListToken* list = args.size() == 1 ? AsList(args[0]) : nullptr;
  if (!list) return Invalid();
  if (list->_content.empty()) return Failed(varparser, L"list is empty");
  list->_content.pop_back();
  return args[0];
}

TokenPtr process_qoListPopAt(const Args& args, Calc::VarParser& varparser) {
  Calc::ListToken* list = args.size() == 2 ? AsList(args[0]) : nullptr;
  if (!list || !IsNumber(args[1])) return InvalidInput(varparser);
  const int32_t index = AsInt(*args[1]);
  if (index < 0 || static_cast<size_t>(index) >= list->_content.size()) {
    return OutOfRange(varparser, index, list->_content.size());
  }
  list->_content.erase(list->_content.begin() + index);
  return args[0];
}

TokenPtr process_qoShuffle(const Args& args, Calc::VarParser& varparser) {
  Calc::ListToken* list = args.size() == 1 ? AsList(args[0]) : nullptr;
  if (!list) return InvalidInput(varparser);
  // The engine's random source: differs from run to run (a check seeds it); never saved.
  std::shuffle(list->_content.begin(), list->_content.end(), NHelper::RandomEngine());
  return args[0];
}

// ---- searching ----

TokenPtr process_qoListIndexWithHashKeyValue(const Args& args, Calc::VarParser& varparser) {
  const Calc::ListToken* list = args.size() == 3 ? AsList(args[0]) : nullptr;
  if (!list || !IsKey(args[1])) return InvalidInput(varparser);
  const tstring key = KeyText(*args[1]);
  const TokenPtr wanted = args[2] ? args[2] : Undefined();
  for (size_t i = 0; i < list->_content.size(); ++i) {
    const Calc::HashMapToken* map = AsHashMap(list->_content[i]);
    if (!map) continue;
    const auto it = map->_content.find(key);
    if (it != map->_content.end() && it->second && it->second->IsEqual(*wanted)) return Integer(static_cast<double>(i));
  }
  return Integer(-1);
}

TokenPtr process_qoListIndexEmptyFirst(const Args& args, Calc::VarParser& varparser) {
  const Calc::ListToken* list = args.size() == 1 ? AsList(args[0]) : nullptr;
  if (!list) return InvalidInput(varparser);
  for (size_t i = 0; i < list->_content.size(); ++i) {
    const TokenPtr& element = list->_content[i];
    const Calc::HashMapToken* map = AsHashMap(element);
    if (!element || element->type == TokenType::undefined || (map && map->_content.empty())) {
      return Integer(static_cast<double>(i));
    }
  }
  return Integer(-1);
}

TokenPtr process_qoHashMapHasKey(const Args& args, Calc::VarParser& varparser) {
  const Calc::HashMapToken* map = args.size() == 2 ? AsHashMap(args[0]) : nullptr;
  if (!map || !IsKey(args[1])) return InvalidInput(varparser);
  return Bool(map->_content.contains(KeyText(*args[1])));
}

// ---- size, emptiness, clearing ----

// Elements, entries or text length; no value for any other type.
std::optional<size_t> CountOf(const TokenPtr& token) {
  if (const Calc::ListToken* list = AsList(token)) return list->_content.size();
  if (const Calc::HashMapToken* map = AsHashMap(token)) return map->_content.size();
  if (Is(token, TokenType::STRING)) return TextOf(*token).size();
  return std::nullopt;
}

TokenPtr process_qoSize(const Args& args, Calc::VarParser& varparser) {
  const std::optional<size_t> count = args.size() == 1 ? CountOf(args[0]) : std::nullopt;
  if (!count) return InvalidInput(varparser);
  return Integer(static_cast<double>(*count));
}

TokenPtr process_qoIsEmpty(const Args& args, Calc::VarParser& varparser) {
  const std::optional<size_t> count = args.size() == 1 ? CountOf(args[0]) : std::nullopt;
  if (!count) return InvalidInput(varparser);
  return Bool(*count == 0);
}

TokenPtr process_qoClear(const Args& args, Calc::VarParser& varparser) {
  if (args.size() != 1 || !args[0]) return InvalidInput(varparser);
  if (Calc::ListToken* list = AsList(args[0])) {
    list->_content.clear();
  } else if (Calc::HashMapToken* map = AsHashMap(args[0])) {
    map->_content.clear();
  } else {
    return Failed(varparser, fmt::format(L"invalid token type: {}", args[0]->GetTypeString()));
  }
  return args[0];
}

// ---- JSON ----

struct JsonMeasure {
  uint64_t values = 1;
  uint64_t string_bytes = 0;
};

// One scan before any parsing: an upper bound of the values (each one but the first opens a container or follows a
// comma) and the bytes inside strings, keys among them.
JsonMeasure MeasureJson(std::string_view json) {
  JsonMeasure measure;
  bool in_string = false;
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      if (c == '"') {
        in_string = false;
        continue;
      }
      if (c == '\\') ++i;  // the escaped character, a quote among them
      ++measure.string_bytes;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{' || c == ',') {
      ++measure.values;
    }
  }
  return measure;
}

// The document and the values it would make, measured before the parse; INVALID with one line when they pass a
// bound or the total, nothing when they may be made.
std::optional<TokenPtr> RefusedJson(const std::string& bytes, const tstring& path, Calc::VarParser& varparser,
                                    uint64_t& document_bytes) {
  if (bytes.size() > kMaxJsonDocumentBytes) {
    return Failed(varparser, fmt::format(L"json file '{}' holds {} bytes, more than the {} a script may read", path,
                                         bytes.size(), kMaxJsonDocumentBytes));
  }
  if (!NHelper::CheckJsonNesting(bytes, path)) return Invalid();
  const JsonMeasure measure = MeasureJson(bytes);
  if (measure.values > kMaxJsonValues) {
    return Failed(varparser, fmt::format(L"json file '{}' holds up to {} values, more than the {} a script may read",
                                         path, measure.values, kMaxJsonValues));
  }
  document_bytes = measure.values * kJsonNodeBytes + measure.string_bytes;
  const uint64_t values_bytes =
      measure.values * Calc::ValueBytes(Calc::Token()) + measure.string_bytes * sizeof(wchar_t);
  if (!FitsTotal(document_bytes + values_bytes)) return BeyondTotal(varparser, document_bytes + values_bytes);
  return std::nullopt;
}

// The JSON value as a token; INVALID (and false) when a value cannot be converted.
std::pair<TokenPtr, bool> json_to_hashmap_dfs(const nlohmann::json& value, int depth) {
  using Kind = nlohmann::json::value_t;
  if (depth > kMaxJsonDepth) {
    LogOrConsole(kLogError, fmt::format(L"json nested deeper than {} levels", kMaxJsonDepth));
    return {Invalid(), false};
  }
  switch (value.type()) {
    case Kind::object: {
      auto map = std::make_shared<Calc::HashMapToken>();
      for (const auto& [name, member] : value.items()) {
        auto [token, ok] = json_to_hashmap_dfs(member, depth + 1);
        if (!ok) return {Invalid(), false};
        map->_content.emplace(NHelper::s2ws(name), std::move(token));
      }
      return {map, true};
    }
    case Kind::array: {
      auto list = std::make_shared<Calc::ListToken>();
      for (const nlohmann::json& element : value) {
        auto [token, ok] = json_to_hashmap_dfs(element, depth + 1);
        if (!ok) return {Invalid(), false};
        list->_content.push_back(std::move(token));
      }
      return {list, true};
    }
    case Kind::string:
      return {Text(NHelper::s2ws(value.get_ref<const std::string&>())), true};
    case Kind::boolean:
      return {Bool(value.get<bool>()), true};
    case Kind::number_integer:
    case Kind::number_unsigned: {
      // An integer beyond 32 bits keeps its value as a FLOAT rather than being cut.
      const double number = value.get<double>();
      const bool fits = number >= INT32_MIN && number <= INT32_MAX;
      return {fits ? Integer(number) : Float(number), true};
    }
    case Kind::number_float:
      return {Float(value.get<double>()), true};
    case Kind::null:
      return {Undefined(), true};
    case Kind::discarded:
      return {Invalid(), false};
    default:
      ReportFailedCheck("false", __FILE__, __LINE__, __func__,
                        fmt::format("unhandled json node type: '{}'", value.type_name()));
      return {Invalid(), false};
  }
}

// Unfitting arguments give INVALID without a message.
TokenPtr process_qoCreateVarHashMapFromJson(const Args& args, Calc::VarParser& varparser) {
  if (args.size() != 1 || !Is(args[0], TokenType::STRING)) return Invalid();
  const tstring path = TextOf(*args[0]);
  const std::shared_ptr<NStream> stream =
      CStreamLoadMgr::Exists() ? CStreamLoadMgr::GetInstance().get_stream(path) : nullptr;
  if (!stream) return Failed(varparser, fmt::format(L"failed to load: '{}'", path));

  const std::string& bytes = stream->getData();
  uint64_t document_bytes = 0;
  if (std::optional<TokenPtr> refused = RefusedJson(bytes, path, varparser, document_bytes)) return *refused;
  // The parsed document counts against the total while it lives; the values count themselves as they are made.
  DecodeBudget::Charge parsed(DecodeBudget::Kind::script_values);
  parsed.Set(document_bytes);
  const nlohmann::json document = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false, false);
  if (document.is_discarded()) return Failed(varparser, fmt::format(L"invalid json. filepath: '{}'", path));

  auto [value, ok] = json_to_hashmap_dfs(document, 0);
  if (!ok) return Invalid();
  if (value->type != TokenType::HASH_MAP) {
    ReportFailedCheck("value->type == Calc::TokenType::HASH_MAP", __FILE__, __LINE__, __func__);
    return Invalid();
  }
  return value;
}

}  // namespace

void CVarParserMgr::RegisterFuncs_Containers() {
  const std::pair<const wchar_t*, BuiltinFunction> functions[] = {
      {L"qoCopyDeep", process_qoCopyDeep},
      {L"qoCreateVarList", process_qoCreateVarList},
      {L"qoListPushFront", process_qoListPushFront},
      {L"qoListPushBack", process_qoListPushBack},
      {L"qoListAppendBack", process_qoListAppendBack},
      {L"qoListPopFront", process_qoListPopFront},
      {L"qoListPopBack", process_qoListPopBack},
      {L"qoListPushAt", process_qoListPushAt},
      {L"qoListPopAt", process_qoListPopAt},
      {L"qoListIndexWithHashKeyValue", process_qoListIndexWithHashKeyValue},
      {L"qoListIndexEmptyFirst", process_qoListIndexEmptyFirst},
      {L"qoCreateVarHashMap", process_qoCreateVarHashMap},
      {L"qoCreateVarHashMapFromJson", process_qoCreateVarHashMapFromJson},
      {L"qoHashMapHasKey", process_qoHashMapHasKey},
      {L"qoSize", process_qoSize},
      {L"qoClear", process_qoClear},
      {L"qoIsEmpty", process_qoIsEmpty},
      {L"qoShuffle", process_qoShuffle},
  };
  for (const auto& [name, function] : functions) _functions.emplace(name, function);
}

}  // namespace qor
