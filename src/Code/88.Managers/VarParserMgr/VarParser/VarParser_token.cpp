// Calc tokens: construction, literal-text conversion, display texts, number access and the equality rules.
// Used by every holder of a script value.
#include "88.Managers/VarParserMgr/VarParser/VarParser_token.h"

#include <fmt/xchar.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <typeinfo>
#include <utility>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "89.Misc/Helper.h"

namespace Calc {

// Builds, copies, compares and prints script values, and keeps the script_values total of
// DecodeBudget in step with the memory they hold. Constructors and assignments lead to Recount,
// which reports only the change since the token's last count, and the destructor gives the rest
// back. Code that edits a literal in place must call Recount itself. ValueBytes and ValueBytesFit
// are for asking before a value grows, and DischargeHeldOnlyHere empties the count of a value that
// is being released.
int32_t TruncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  // Both ends are tested before the cast, because converting a double outside the int32_t range is
  // undefined.
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

namespace {

// A text accepted by NHelper::checkStringIsNumber, read in single precision whatever the locale.
double ReadSinglePrecision(const tstring& text) {
  std::string narrow(text.begin(), text.end());  // only sign, digits and one point: plain ASCII
  // from_chars accepts a minus sign but no leading plus.
  if (!narrow.empty() && narrow.front() == '+') narrow.erase(0, 1);
  float value = 0.f;
  std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
  // Single precision shows in the result: 16777217 reads as 16777216. When from_chars fails it
  // leaves value alone, so the answer is then 0.
  return static_cast<double>(value);
}

// A token's own size, its allocation's bookkeeping and its place in a container, beside its literal's characters.
constexpr size_t kTokenOverheadBytes = sizeof(Token) + 32;

// Capacity is counted because the token holds its whole buffer, even when the text in it has
// become shorter.
size_t CountedBytesOf(const tstring& literal) { return kTokenOverheadBytes + literal.capacity() * sizeof(wchar_t); }

}  // namespace

// ---- the script-values total ----

void Token::Recount() {
  const size_t bytes = CountedBytesOf(literal);
  // Most copies (every number, a text into a buffer as large) count what they counted before: the shared total is
  // not touched for them.
  if (bytes == _counted_bytes) return;
  // The difference is signed, so a literal whose buffer shrank lowers the total.
  qor::DecodeBudget::Count(qor::DecodeBudget::Kind::script_values,
                           static_cast<int64_t>(bytes) - static_cast<int64_t>(_counted_bytes));
  _counted_bytes = bytes;
}

Token::~Token() {
  // Gives back exactly what was last counted. After DischargeHeldOnlyHere that is 0, so the same
  // bytes aren't taken off twice.
  qor::DecodeBudget::Count(qor::DecodeBudget::Kind::script_values, -static_cast<int64_t>(_counted_bytes));
}

uint64_t ValueBytes(const Token& value) {
  // Uses size and not capacity, since a copy needs room only for the characters. An element that
  // appears twice in a container is counted twice, as Clone would copy it twice.
  uint64_t bytes = kTokenOverheadBytes + value.literal.size() * sizeof(wchar_t);
  // Every assignment counts its value: a plain token (most values) holds no elements.
  if (typeid(value) == typeid(Token)) return bytes;
  if (const auto* list = dynamic_cast<const ListToken*>(&value)) {
    for (const std::shared_ptr<Token>& element : list->_content)
      if (element) bytes += ValueBytes(*element);
  } else if (const auto* map = dynamic_cast<const HashMapToken*>(&value)) {
    for (const auto& [key, element] : map->_content) {
      bytes += key.size() * sizeof(wchar_t);
      if (element) bytes += ValueBytes(*element);
    }
  }
  return bytes;
}

// Walks the value and zeroes the count of each token that has no other holder. For a list of two
// elements, one of them also held by a variable, it returns the bytes of the list and of the first
// element; the second pointer is reset and its token stays counted.
uint64_t DischargeHeldOnlyHere(std::shared_ptr<Token>& value) {
  if (!value) return 0;
  // No weak reference to a token is ever made, so a count of one cannot grow behind this holder's back.
  if (value.use_count() != 1) {
    value.reset();
    return 0;
  }
  // Zeroed at once, so the destructor later gives back nothing for bytes the caller has already
  // taken off.
  uint64_t bytes = std::exchange(value->_counted_bytes, 0);
  const Token& held = *value;
  if (typeid(held) == typeid(Token)) return bytes;
  if (auto* list = dynamic_cast<ListToken*>(value.get())) {
    // Elements held elsewhere become null entries, so the container has to be refilled or
    // destroyed before Clone or IsEqual reads it.
    for (std::shared_ptr<Token>& element : list->_content) bytes += DischargeHeldOnlyHere(element);
  } else if (auto* map = dynamic_cast<HashMapToken*>(value.get())) {
    for (auto& entry : map->_content) bytes += DischargeHeldOnlyHere(entry.second);
  }
  return bytes;
}

bool ValueBytesFit(uint64_t bytes, std::wstring_view what) {
  constexpr qor::DecodeBudget::Kind kTotal = qor::DecodeBudget::Kind::script_values;
  // This only asks. The total changes when a token is built or recounted, so callers check first
  // and build afterwards.
  if (qor::DecodeBudget::WouldFit(kTotal, bytes)) return true;
  qor::DecodeBudget::LogRefusal(kTotal, bytes, NHelper::ws2s(what));
  return false;
}

// ---- construction ----

Token::Token() { Recount(); }

Token::Token(TokenType type_, tstring literal_) : type(type_), literal(std::move(literal_)) { Recount(); }

// _counted_bytes is deliberately not copied: the new token starts at 0 and counts its own buffer.
// Copying it would make Recount see no change, and the destructor would then give back bytes that
// were never added.
Token::Token(const Token& other) : type(other.type), literal(other.literal), number(other.number) { Recount(); }

// The source keeps its old count until it is recounted or destroyed, so the moved bytes may be
// counted twice for a while; the total is right again once the source is gone.
Token::Token(Token&& other) noexcept : type(other.type), literal(std::move(other.literal)), number(other.number) {
  Recount();
}

// Only the base fields are copied. A ListToken assigned to a plain Token leaves a bare LIST
// without elements; use Clone for a full copy.
Token& Token::operator=(const Token& other) {
  type = other.type;
  literal = other.literal;
  number = other.number;
  Recount();
  return *this;
}

Token& Token::operator=(Token&& other) noexcept {
  type = other.type;
  literal = std::move(other.literal);
  number = other.number;
  Recount();
  return *this;
}

Token::Token(double number_) {
  Recount();
  // Whole values become INTEGER and are held to its range: 3.0 gives 3, 3.5 stays FLOAT, and
  // 3000000000 becomes 2147483647.
  if (std::isfinite(number_) && std::fmod(number_, 1.0) == 0.0) {
    type = TokenType::INTEGER;
    number = TruncateToInt32(number_);
  } else {
    type = TokenType::FLOAT;
    number = number_;
  }
}

Token::Token(TokenType type_, double number_)
    : type(type_), number(type_ == TokenType::INTEGER ? TruncateToInt32(number_) : number_) {
  Recount();
}

Token::Token(bool value) : Token(value ? TrueToken() : FalseToken()) {}

Token::Token(const tstring& text) : type(TokenType::STRING), literal(NHelper::AddQuotes(text)) { Recount(); }

Token Token::TrueToken() { return Token(TokenType::BTRUE, tstring(L"true")); }
Token Token::FalseToken() { return Token(TokenType::BFALSE, tstring(L"false")); }
Token Token::UndefinedToken() { return Token(TokenType::undefined, tstring(L"undefined")); }
Token Token::InvalidToken() { return Token(TokenType::INVALID, tstring(L"invalid")); }
Token Token::BlankToken() { return Token(TokenType::BLANK, tstring()); }

// Tries number, quoted string and keyword in that order on the trimmed text; blank text gives
// BLANK. "5" and "5.0" both become INTEGER 5, because the constructor looks at the value and not
// at the spelling.
Token Token::Str2Token(const tstring& text) {
  const tstring trimmed = NHelper::trim(text);
  if (trimmed.empty()) return BlankToken();
  if (NHelper::checkStringIsNumber(trimmed)) return Token(ReadSinglePrecision(trimmed));
  if (trimmed.front() == L'"') {
    // The length test rejects a single quote character, which would otherwise serve as both the
    // opening and the closing one.
    const bool closed = trimmed.size() >= 2 && trimmed.back() == L'"';
    return closed ? Token(TokenType::STRING, trimmed) : InvalidToken();
  }
  if (trimmed == L"true") return TrueToken();
  if (trimmed == L"false") return FalseToken();
  if (trimmed == L"undefined") return UndefinedToken();
  LogOrConsole(kLogError, fmt::format(L"Calc::Token::Str2Token failed for: '{}'", text));
  return InvalidToken();
}

// Lists share one fixed literal, so the base comparison in IsEqual passes for any two of them and
// the elements decide.
ListToken::ListToken() : Token(TokenType::LIST, tstring(L"LIST")) {}

HashMapToken::HashMapToken() : Token(TokenType::HASH_MAP, tstring(L"HASH_MAP")) {}

// ---- copies ----

std::unique_ptr<Token> Token::Clone() const { return std::make_unique<Token>(static_cast<const Token&>(*this)); }

// Each element is cloned through its own virtual Clone, so nested containers are copied too and
// the copy shares no token with the original. Elements must not be null.
std::unique_ptr<Token> ListToken::Clone() const {
  auto copy = std::make_unique<ListToken>();
  for (const std::shared_ptr<Token>& element : _content) copy->_content.push_back(element->Clone());
  return copy;
}

std::unique_ptr<Token> HashMapToken::Clone() const {
  auto copy = std::make_unique<HashMapToken>();
  copy->_content.reserve(_content.size());
  for (const auto& [key, value] : _content) copy->_content.emplace(key, value->Clone());
  return copy;
}

// ---- equality ----

bool Token::IsEqual(const Token& other) const {
  // Stricter than ValueEquals: INTEGER 1 and FLOAT 1 differ here but are equal there.
  if (type != other.type) return false;
  if (IsNumber()) return number == other.number;
  return literal == other.literal;
}

bool ListToken::IsEqual(const Token& other) const {
  if (!Token::IsEqual(other)) return false;
  const auto* other_list = dynamic_cast<const ListToken*>(&other);
  if (!other_list) return _content.empty();  // a bare LIST token holds nothing
  if (_content.size() != other_list->_content.size()) return false;
  for (size_t i = 0; i < _content.size(); ++i) {
    if (!_content[i]->IsEqual(*other_list->_content[i])) return false;
  }
  return true;
}

bool HashMapToken::IsEqual(const Token& other) const {
  if (!Token::IsEqual(other)) return false;
  const auto* other_map = dynamic_cast<const HashMapToken*>(&other);
  if (!other_map) return _content.empty();  // a bare HASH_MAP token holds nothing
  // With equal sizes, finding each of this map's keys in the other proves that both have the same
  // keys, so one pass is enough.
  if (_content.size() != other_map->_content.size()) return false;
  for (const auto& [key, value] : _content) {
    const auto found = other_map->_content.find(key);
    if (found == other_map->_content.end() || !value->IsEqual(*found->second)) return false;
  }
  return true;
}

bool Token::ValueEquals(const Token& other) const {
  if (IsNumber() && other.IsNumber()) return number == other.number;
  return type == other.type && literal == other.literal;
}

bool Token::IsSameType(const Token& other) const { return type == other.type || (IsBool() && other.IsBool()); }

// ---- numbers ----

double Token::GetNumber() const {
  const bool ok = IsNumber();
  TECORE_CHECK((type == TokenType::INTEGER || type == TokenType::FLOAT), fmt::format(L"type: {}", GetTypeString()));
  return ok ? number : 0.0;
}

// Accepts INTEGER only: a FLOAT 2.0 is reported and gives 0, not 2.
int Token::GetInteger() const {
  const bool ok = type == TokenType::INTEGER;
  TECORE_CHECK(type == TokenType::INTEGER, fmt::format(L"type: {}", GetTypeString()));
  return ok ? TruncateToInt32(number) : 0;
}

TokenType Token::CommonNumberType(const Token& other) const {
  // Meaningful only for two numbers, as other types would also yield INTEGER; the evaluator checks
  // the operands before it asks.
  return type == TokenType::FLOAT || other.type == TokenType::FLOAT ? TokenType::FLOAT : TokenType::INTEGER;
}

// ---- display ----

tstring Token::ToString() const {
  switch (type) {
    case TokenType::STRING:
      return NHelper::RemoveQuotes(literal);
    case TokenType::INTEGER:
      return std::to_wstring(TruncateToInt32(number));
    case TokenType::FLOAT:
      return fmt::format(L"{:f}", number);  // fixed, six decimals, always a "." whatever the locale
    default:
      return literal;
  }
}

tstring Token::ToQuotedString() const {
  // The quotes are removed and added again, so the result has one pair.
  return type == TokenType::STRING ? NHelper::AddQuotes(ToString()) : ToString();
}

tstring Token::GetTypeString() const {
  switch (type) {
    case TokenType::undefined:
      return L"UNDEFINED";
    case TokenType::INVALID:
      return L"INVALID";
    case TokenType::BLANK:
      return L"BLANK";
    case TokenType::OBJECT:
      return L"OBJECT";
    case TokenType::INTEGER:
      return L"NUMBER (INTEGER)";
    case TokenType::FLOAT:
      return L"NUMBER (FLOAT)";
    case TokenType::STRING:
      return L"STRING";
    case TokenType::IDENTIFIER:
      return L"IDENTIFIER";
    case TokenType::LIST:
      return L"LIST";
    case TokenType::HASH_MAP:
      return L"HASH_MAP";
    case TokenType::BTRUE:
      return L"BTRUE";
    case TokenType::BFALSE:
      return L"BFALSE";
    default:
      return L"other";
  }
}

}  // namespace Calc
