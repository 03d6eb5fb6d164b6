// Calc tokens: every value of the script language (numbers, strings, booleans, lists, hash maps) and the
// operator and name tokens of the expression parser. Used by variables, the expression parser and the built-ins.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "Common.h"

namespace Calc {

// The numbers are written into save data and must never change.
enum class TokenType : int32_t {
  undefined = 0,
  INVALID = 1,
  BLANK = 2,
  OBJECT = 3,
  INTEGER = 4,
  FLOAT = 5,
  STRING = 6,
  IDENTIFIER = 7,
  FUNCTION = 8,
  LIST = 9,
  HASH_MAP = 10,
  ASSIGN = 11,
  PLUS = 12,
  MINUS = 13,
  NOT = 14,
  MULTIPLY = 15,
  DIVIDE = 16,
  MODULO = 17,
  PREFIX_PLUS = 18,
  PREFIX_MINUS = 19,
  PREFIX_NOT = 20,
  LESS = 25,
  GREATER = 26,
  LESS_EQUAL = 27,
  GREATER_EQUAL = 28,
  POWER = 29,
  BIT_OR = 30,
  BIT_AND = 31,
  OR = 32,
  AND = 33,
  SHIFT_LEFT = 34,
  SHIFT_RIGHT = 35,
  EQUAL = 36,
  NOT_EQUAL = 37,
  COMMA = 38,
  PAREN_OPEN = 39,
  PAREN_CLOSE = 40,
  BRACKET_OPEN = 43,
  BRACKET_CLOSE = 44,
  LET = 45,
  BTRUE = 46,
  BFALSE = 47,
};

// A double as a 32-bit integer, truncated toward zero; values beyond the range stop at its ends, NaN gives 0.
int32_t TruncateToInt32(double value);

// Every token counts its bytes against the game's total for script values (DecodeBudget::Kind::script_values)
// from its construction to its destruction; the places that make values grow check that total first.
struct Token {
  TokenType type = TokenType::undefined;
  tstring literal;
  double number = 0;

  Token();
  // Operators, names and keywords.
  Token(TokenType type, tstring literal);
  // INTEGER when the value is whole, otherwise FLOAT (NaN and infinities are FLOAT).
  explicit Token(double number);
  // Keeps the type; an INTEGER holds the value truncated toward zero.
  Token(TokenType type, double number);
  explicit Token(bool value);
  // A STRING: the text between two added double quotes, nothing escaped.
  explicit Token(const tstring& text);
  explicit Token(const wchar_t* text) : Token(tstring(text)) {}
  Token(const Token& other);
  Token(Token&& other) noexcept;
  Token& operator=(const Token& other);
  Token& operator=(Token&& other) noexcept;
  virtual ~Token();

  // Deep copy.
  virtual std::unique_ptr<Token> Clone() const;
  // Same type; numbers by number, everything else by literal; containers element by element.
  virtual bool IsEqual(const Token& other) const;

  static Token TrueToken();
  static Token FalseToken();
  static Token UndefinedToken();
  static Token InvalidToken();
  static Token BlankToken();
  // A value token from literal text: a number, a quoted string, true, false or undefined; INVALID otherwise.
  static Token Str2Token(const tstring& text);

  bool IsNumber() const { return type == TokenType::INTEGER || type == TokenType::FLOAT; }
  bool IsBool() const { return type == TokenType::BTRUE || type == TokenType::BFALSE; }
  // Equal types, or two booleans.
  bool IsSameType(const Token& other) const;
  double GetNumber() const;
  int GetInteger() const;
  // Display text: a STRING without its quotes, numbers in decimal, the literal otherwise.
  tstring ToString() const;
  // As ToString, with a STRING wrapped in double quotes again.
  tstring ToQuotedString() const;
  // The equality of the script's == and != : numbers by value whatever their kind, else type and literal.
  bool ValueEquals(const Token& other) const;
  // FLOAT when either token is FLOAT, otherwise INTEGER.
  TokenType CommonNumberType(const Token& other) const;
  tstring GetTypeString() const;

  // Counts the token again after its literal was changed in place.
  void Recount();
  // What the token counts against the script-values total now.
  size_t CountedBytes() const { return _counted_bytes; }

 private:
  friend uint64_t DischargeHeldOnlyHere(std::shared_ptr<Token>& value);

  size_t _counted_bytes = 0;
};

// For a value that is released but kept (to be filled anew, or destroyed later): the bytes that destroying it would
// give back to the script-values total (its own and those of the elements only it holds), after which those tokens
// count nothing until they are counted again (Recount). The caller takes the bytes off the total. A value or
// element held elsewhere too is let go of instead (it stays counted with its other holders, as a release would
// leave it).
uint64_t DischargeHeldOnlyHere(std::shared_ptr<Token>& value);

// The bytes a value takes with everything it holds (its literal, and a container's elements): what a copy of it
// adds to the script-values total.
uint64_t ValueBytes(const Token& value);
// Whether `bytes` more of script values fit the total; when not, one line names `what`.
bool ValueBytesFit(uint64_t bytes, std::wstring_view what);

struct ListToken : Token {
  ListToken();
  std::unique_ptr<Token> Clone() const override;
  bool IsEqual(const Token& other) const override;

  std::deque<std::shared_ptr<Token>> _content;
};

struct HashMapToken : Token {
  HashMapToken();
  std::unique_ptr<Token> Clone() const override;
  bool IsEqual(const Token& other) const override;

  // Keys are plain text, without quotes.
  std::unordered_map<tstring, std::shared_ptr<Token>> _content;
};

}  // namespace Calc
