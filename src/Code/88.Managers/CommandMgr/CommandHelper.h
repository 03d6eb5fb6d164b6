// CommandHelper: running one command of a script line (dispatch by its first word) and the language's words
// for command options, object types and display strings, and the reader of command arguments. Used by line
// execution and every command handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "88.Managers/CommandMgr/CommandResult.h"
#include "88.Managers/CommandMgr/ParseInfo.h"
#include "Common.h"

namespace qor {
enum class NType : uint8_t;
class NCommand;
}  // namespace qor

namespace CommandHelper {

// The command that takes `info`: the command of its first word when that is a word of an `equal` command
// (none when that command refuses the tokens), otherwise the first command matched by prefix; none for an
// empty `info.line`. Runs nothing.
std::shared_ptr<qor::NCommand> FindCommand(const ParseInfo& info);

// Finds the command of `info` by its first token (then among the commands matched by prefix) and runs it.
// An empty `info.line` runs nothing. A command that no command takes is an "unmatched line": an error and
// failure_unmatched_line while the system variable errorOnNoCommandMatch is true, else a warning and success.
CommandResult ExecuteCommand(const ParseInfo& info);
// As ExecuteCommand, with the command that FindCommand gave for these tokens and this command table (none: an
// unmatched line).
CommandResult ExecuteFoundCommand(const ParseInfo& info, const std::shared_ptr<qor::NCommand>& command);

// Whether the token (quotes removed) is the option: its key or the language's word for it. Only keys that
// the command file defines are ever recognised.
bool IsCmdOption(const tstring& token, const tstring& option_key);
// IsCmdOption for tokens[index]; false when the index is past the end.
bool IsCmdOptionAt(const std::vector<tstring>& tokens, size_t index, const tstring& option_key);
// The language's word for the option; "unknown_option" (and a failed check) for a key the file lacks.
tstring GetCmdOption(const tstring& option_key);

// The language's word for a built-in type word ("bgm" ...); empty when there is none.
tstring GetTypeKeyword(const tstring& type_word);
// The built-in word of one of the twelve keyword types; empty (and a failed check) for any other type.
tstring GetTypeString(qor::NType type);
// The type whose keywords hold the token's text (quotes removed, {{ }} expanded); undefined when none does.
qor::NType GetTypeFromString(const tstring& token);

// The current language's display text for the key; empty when there is none.
tstring GetDisplayString(const tstring& key);

// ---- a command's arguments: the one reader every handler uses ----
// Number words are read one way everywhere: a word reads as the number it begins with ("12abc" is 12, a word
// without one, "" among them, is 0), and a whole number is held inside the int range ("2147483648" is
// 2147483647). Two readings of whole numbers exist because commands differ in what they take: IntArg takes the
// integer part of the decimal number ("1e3" is 1000, "12.7" is 12), LeadingIntArg only the sign and digits at
// the front ("1e3" is 1). For a word that passes IsNumberAt the two agree.

// A text or name argument: its string value (surrounding quotes removed, {{ }} brackets replaced by their
// values); without a variable manager, the token without its quotes.
tstring StringArg(const tstring& token);
// Whether tokens[index] exists and is a plain decimal number ("12", "-0.5"): a sign, one to eight digits, at
// most one point.
bool IsNumberAt(std::span<const tstring> tokens, size_t index);
// Whether the `count` tokens from tokens[first] on all pass IsNumberAt.
bool AreNumbersAt(std::span<const tstring> tokens, size_t first, size_t count);

// The decimal number the token begins with ("1e3" is 1000, "-0" is -0); 0 when it begins with none.
double NumberArg(const tstring& token);
// NumberArg in single precision.
float FloatArg(const tstring& token);
// NumberArg floored to a whole number (-0.5 gives -1), in single precision.
float FlooredArg(const tstring& token);
// The integer part of NumberArg (12.7 gives 12, -12.7 gives -12), held within the int range.
int32_t IntArg(const tstring& token);
// The base-10 integer at the token's front (sign and digits; "2.5" gives 2, "1e3" gives 1), held within the int
// range.
int32_t LeadingIntArg(const tstring& token);

// The same readers for tokens[index]; the index must exist.
inline float FloatAt(std::span<const tstring> tokens, size_t index) { return FloatArg(tokens[index]); }
inline int32_t IntAt(std::span<const tstring> tokens, size_t index) { return IntArg(tokens[index]); }

}  // namespace CommandHelper
