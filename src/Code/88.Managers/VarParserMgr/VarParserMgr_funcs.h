// The calling convention every built-in function follows: its argument checks, the failures it reports into the
// evaluator's error list, and the value tokens it returns. Used by the function modules in Modules/.
#pragma once

#include <memory>

#include "88.Managers/VarParserMgr/VarParserMgr.h"

namespace qor::funcs {

using TokenPtr = std::shared_ptr<Calc::Token>;
using Args = CVarParserMgr::FunctionArgs;

// "invalid input" in the error list, and a new INVALID token.
TokenPtr InvalidInput(Calc::VarParser& varparser);
// The function's own failure message in the error list, and a new INVALID token.
TokenPtr Failed(Calc::VarParser& varparser, const tstring& message);
TokenPtr Invalid();
TokenPtr Undefined();

// INTEGER when whole, otherwise FLOAT.
TokenPtr Number(double value);
// Always INTEGER (truncated toward zero, stopping at the ends of the 32-bit range).
TokenPtr Integer(double value);
// Always FLOAT.
TokenPtr Float(double value);
TokenPtr Bool(bool value);
// A STRING holding the text.
TokenPtr Text(const tstring& text);

inline bool Is(const TokenPtr& token, Calc::TokenType type) { return token && token->type == type; }
inline bool IsNumber(const TokenPtr& token) { return token && token->IsNumber(); }
bool AllNumbers(const Args& args);
// A number used as a count or an index: truncated toward zero to 32 bits.
int32_t AsInt(const Calc::Token& token);
// The text of a STRING (or the literal of another token) without its quotes.
tstring TextOf(const Calc::Token& token);

}  // namespace qor::funcs
