// The variable-assignment and condition commands. Assignments write the current script line's copy of the
// variable tables, so the history of earlier lines keeps its values; conditions run the chosen part of their line
// at once through line execution. An assignment text is split and its right side tokenized once, then kept.
#include "87.CmdHandlers/CmdHandlerVar.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/CommandMgr/Commands/CommandList.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/LineNesting.h"
#include "88.Managers/ParserMgr/LineTokens.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ParserMgr/TextPlans.h"
#include "88.Managers/ParserMgr/WorkLevel.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"

namespace {

using qor::VNVarRange;
using TokenPtr = std::shared_ptr<Calc::Token>;

using ParseHandler::WorkLevel;

// ---- assignment ----

// An assignment line split at its first "=": "target op= expression", as views into the line.
struct Assignment {
  std::wstring_view target;      // the whole left side: the name with its child keys
  std::wstring_view name;        // the left side up to its first "["
  std::wstring_view op;          // "=", "+=", "-=", "*=", "/=", "%=", or empty when the line has no "="
  std::wstring_view expression;  // everything after the "="
};

bool IsAssignOperatorChar(wchar_t c) { return c == L'+' || c == L'-' || c == L'*' || c == L'/' || c == L'%'; }

Assignment SplitAssignment(std::wstring_view text) {
  Assignment split;
  const size_t equals = text.find(L'=');
  const std::wstring_view left = text.substr(0, equals);
  split.target = left;
  split.name = left.substr(0, left.find(L'['));
  if (equals == std::wstring_view::npos) return split;

  split.expression = text.substr(equals + 1);
  const bool compound = !split.target.empty() && IsAssignOperatorChar(split.target.back());
  split.op = compound ? text.substr(equals - 1, 2) : text.substr(equals, 1);
  if (compound) split.target.remove_suffix(1);
  if (!split.name.empty() && IsAssignOperatorChar(split.name.back())) split.name.remove_suffix(1);
  split.target = ParseHandler::TrimLineView(split.target);
  split.name = ParseHandler::TrimLineView(split.name);
  return split;
}

// Tokens whose evaluation only reads: names, values, operators, groups and indexes (no call, no assignment).
bool OnlyReads(const std::vector<Calc::Token>& tokens) {
  return std::none_of(tokens.begin(), tokens.end(), [](const Calc::Token& token) {
    return token.type == Calc::TokenType::FUNCTION || token.type == Calc::TokenType::ASSIGN ||
           token.type == Calc::TokenType::LET || token.type == Calc::TokenType::COMMA;
  });
}

// The operator of a plain assignment, as a view of known length.
constexpr std::wstring_view plain_assign = L"=";

// The binary operator of a compound assignment; none for any other operator text.
std::optional<Calc::TokenType> CompoundOperator(std::wstring_view op) {
  if (op == L"+=") return Calc::TokenType::PLUS;
  if (op == L"-=") return Calc::TokenType::MINUS;
  if (op == L"*=") return Calc::TokenType::MULTIPLY;
  if (op == L"/=") return Calc::TokenType::DIVIDE;
  if (op == L"%=") return Calc::TokenType::MODULO;
  return std::nullopt;
}

// What an assignment gives as written, worked out once per text: its split, whether its name may be a variable's,
// and its right side's tokens. The texts are those the evaluator and the tables are handed.
struct AssignmentPlan {
  tstring text;  // the line after the command word
  tstring target;
  tstring name;
  tstring op;
  tstring expression;
  // The operator is "=" (not a compound one); the target has child keys (it is more than its name).
  bool is_plain_assign = false;
  bool has_keys = false;
  // The name's validity is kept unless the name holds "{{ }}" (its check expands them).
  bool name_checked = false;
  bool name_valid = false;
  // The target is the name alone, read from the variable tables as one name: its current value is the table's.
  bool plain_target = false;
  bool tokens_kept = false;
  Calc::PreparedTokens tokens;
  // The kept right side only reads (no call, no assignment, no "{{ }}" in a text): working it out runs no line.
  bool rhs_only_reads = false;
  // The right side is the target's own name, "+", "-" or "*" and a number (a counter's step, as `x + 1`): when the
  // target's value has been read from the table the evaluation reads the name from, and is a number, the two are
  // combined directly, as the evaluation would combine them (two numbers always combine under these operators).
  std::optional<Calc::TokenType> step_operator;
  // Where the name was found in the script's local table and in the game's, and in the table written.
  mutable qor::VNVarSlot local_slot;
  mutable qor::VNVarSlot game_slot;
  mutable qor::VNVarSlot written_slot;
};

// Fills the plan for `text`. The name's validity hangs on the command table's type words: plans are dropped when
// the table changes.
void MakeAssignmentPlan(std::wstring_view text, AssignmentPlan& plan) {
  Calc::VarParser& calc = *qor::CVarParserMgr::GetInstance().GetVarParser();
  plan.text.assign(text);
  const Assignment split = SplitAssignment(text);
  plan.target.assign(split.target);
  plan.name.assign(split.name);
  plan.op.assign(split.op);
  plan.expression.assign(split.expression);
  plan.is_plain_assign = plan.op == plain_assign;
  plan.has_keys = plan.target != plan.name;
  plan.name_checked = plan.name.find(L"{{") == tstring::npos && plan.name.find(L"}}") == tstring::npos;
  plan.name_valid = plan.name_checked && qor::VNVar::IsValidVarName(plan.name);
  plan.plain_target = false;
  if (plan.target == plan.name && qor::CVarParserMgr::ReadsAsVariable(plan.name) &&
      calc.PrepareTokens(plan.target, plan.tokens)) {
    const std::vector<Calc::Token>& target = plan.tokens.tokens;
    plan.plain_target =
        target.size() == 1 && target.front().type == Calc::TokenType::IDENTIFIER && target.front().literal == plan.name;
  }
  plan.tokens_kept = calc.PrepareTokens(plan.expression, plan.tokens);
  const std::vector<Calc::Token>& rhs = plan.tokens.tokens;
  plan.rhs_only_reads = plan.tokens_kept && OnlyReads(rhs) &&
                        std::none_of(rhs.begin(), rhs.end(),
                                     [](const auto& token) { return token.literal.find(L"{{") != tstring::npos; });
  plan.step_operator.reset();
  if (plan.plain_target && plan.rhs_only_reads && rhs.size() == 3 && rhs[0].type == Calc::TokenType::IDENTIFIER &&
      rhs[0].literal == plan.name && rhs[2].IsNumber()) {
    const Calc::TokenType op = rhs[1].type;
    if (op == Calc::TokenType::PLUS || op == Calc::TokenType::MINUS || op == Calc::TokenType::MULTIPLY) {
      plan.step_operator = op;
    }
  }
}

// Plans of the assignment and condition texts run lately; a text longer than any kept is worked out each time.
template <class Plan>
using VarTextPlans =
    ParseHandler::TextPlans<Plan, void (*)(std::wstring_view, Plan&),
                            ParseHandler::TextPlanRules{.plans_long_texts = true, .keyed_by_place = true}>;

thread_local VarTextPlans<AssignmentPlan> assignment_plans(MakeAssignmentPlan);

// An assignment's values. Kept per level of nesting (an expression may call a function that runs a line) and
// reused from line to line, so their buffers stay.
struct AssignmentWork {
  Calc::VarParser::Value rhs;
  Calc::Token combined;
};

class AssignmentLevel : public WorkLevel<AssignmentWork> {
 public:
  // A variable's token is not held past its line: the next write may then change it in place.
  ~AssignmentLevel() { work().rhs.shared.reset(); }
};

// Where the name already lives decides whether it may be written under `wanted`: false (after the error) when a
// table holds it under another range. Under the same range, `lhs` becomes the target's current value, read once: a
// second table that holds the name gives the value already read. With `from_table`, the table is the one an
// evaluation of the target would read the name from, and the value is taken from it directly; `lhs_hold` holds it
// when `hold` asks for it (the right side may run lines that replace it), and holds an evaluated value always.
// `slot` is the plan's slot for the table.
bool ReadCurrentValue(const qor::VNVarTable& table, qor::VNVarSlot& slot, const AssignmentPlan& split,
                      VNVarRange wanted, Calc::VarParser& calc, bool from_table, bool hold, const Calc::Token*& lhs,
                      TokenPtr& lhs_hold, bool& value_read) {
  const qor::VNVar* const found = slot.Find(table, split.name);
  if (!found) return true;
  if (found->range != wanted) {
    LogError(fmt::format(L"[ExecuteVarSet] existing var range: {} != wanted range: {}",
                         qor::GetVNVarRangeString(found->range), qor::GetVNVarRangeString(wanted)));
    return false;
  }
  if (!value_read) {
    if (from_table && found->value) {
      lhs = found->value.get();
      if (hold) lhs_hold = found->value;
    } else {
      lhs_hold = calc.Evaluate(split.target, true);
      lhs = lhs_hold.get();
    }
  }
  value_read = true;
  return true;
}

// Whether "=" may store `rhs` over `lhs`: an undefined or blank target takes any value, otherwise the types must
// agree (any two numbers, any two booleans). False after the error.
bool MayAssign(const Calc::Token& lhs, const Calc::Token& rhs) {
  const bool allowed = lhs.type == Calc::TokenType::undefined || lhs.type == Calc::TokenType::BLANK ||
                       lhs.IsSameType(rhs) || (lhs.IsNumber() && rhs.IsNumber());
  if (!allowed) {
    LogError(fmt::format(L"[ExecuteVarSet] lhs type:'{}' != rhs type:'{}'", lhs.GetTypeString(), rhs.GetTypeString()));
  }
  return allowed;
}

bool IsContainer(const Calc::Token& token) {
  return token.type == Calc::TokenType::LIST || token.type == Calc::TokenType::HASH_MAP;
}

// The value to store as a token of its own. A token made for this line alone (held nowhere else) is taken as it
// is; a container is copied whole, as its elements may be held elsewhere.
TokenPtr OwnToken(const Calc::Token& value, TokenPtr& shared) {
  if (IsContainer(value)) return value.Clone();
  if (shared && shared.use_count() == 1) return std::move(shared);
  return std::make_shared<Calc::Token>(value);
}

// Stores `value` as the variable's value. The variable's own token, held by nothing else, takes the value in place
// (no history and no other holder can see it); otherwise the variable gets a token of its own.
void StoreValue(qor::VNVar& entry, const Calc::Token& value, TokenPtr& shared) {
  Calc::Token* const current = entry.value.get();
  const bool in_place =
      current && entry.value.use_count() == 1 && typeid(*current) == typeid(Calc::Token) && !IsContainer(value);
  if (in_place) {
    *current = value;
  } else {
    entry.value = OwnToken(value, shared);
  }
}

// Writes the value into the list element or hash-map entry the target's last key addresses.
CommandResult StoreIntoChild(const ParseInfo& source, const AssignmentPlan& split, const TokenPtr& value,
                             Calc::VarParser& calc) {
  if (value->type == Calc::TokenType::INVALID) {
    LogError(fmt::format(L"invalid calc: {}", source.line_non_parsed));
    return CommandResult::failure_error_handled;
  }
  const size_t last_key = split.target.rfind(L'[');
  // The evaluator hands back the stored container itself, so the write below changes the variable in place.
  const TokenPtr parent = calc.Evaluate(split.target.substr(0, last_key), true);
  if (!parent) {
    TECORE_REPORT_FAILED("lhs_parent");
    return CommandResult::failure_error_handled;
  }
  auto* list = parent->type == Calc::TokenType::LIST ? dynamic_cast<Calc::ListToken*>(parent.get()) : nullptr;
  auto* map = parent->type == Calc::TokenType::HASH_MAP ? dynamic_cast<Calc::HashMapToken*>(parent.get()) : nullptr;
  if (!list && !map) {
    LogError(fmt::format(L"invalid calc: {}", source.line_non_parsed));
    return CommandResult::failure_error_handled;
  }

  tstring key_text = split.target.substr(last_key + 1);
  if (key_text.size() < 2 || key_text.back() != L']') {
    LogError(fmt::format(L"invalid token. lhs_token:{}", split.target));
    return CommandResult::failure_error_handled;
  }
  key_text.pop_back();
  key_text = NHelper::trim(key_text);
  const TokenPtr key = calc.Evaluate(key_text, true);
  const bool key_fits = key && (key->IsNumber() || (map && key->type == Calc::TokenType::STRING));
  if (!key_fits) {
    LogError(fmt::format(L"invalid child_key: '{}', value: '{}'", key_text, key ? key->literal : tstring{}));
    return CommandResult::failure_error_handled;
  }

  if (map) {
    map->_content.insert_or_assign(key->ToString(), value);
    return CommandResult::success;
  }
  // A list never grows by assignment.
  const int32_t index = Calc::TruncateToInt32(key->number);
  const auto size = static_cast<int64_t>(list->_content.size());
  if (index < 0 || index >= size) {
    LogError(fmt::format(L"child_key_value: {} out of list bounds: [0, {}]", index, size - 1));
    return CommandResult::failure_error_handled;
  }
  list->_content[static_cast<size_t>(index)] = value;
  return CommandResult::success;
}

// ---- conditions ----

// What a condition line works in: its expanded tokens and the line it runs. Kept per level of nesting (the part a
// condition runs may be a condition too) and reused from line to line.
struct ConditionWork {
  tstring expanded_line;
  std::vector<tstring> expanded;
  tstring one_token;
  tstring skipped_line;
  tstring skipped_expanded;
  Calc::VarParser::Value condition;
  ParseHandler::ParseInfo run;
};

using ConditionLevel = WorkLevel<ConditionWork>;

// What a condition line gives as written, worked out once per text: its tokens and where its "else" stands (the
// option word comes from the command table). A line whose condition is one "( )" group that only reads (the
// common "if (a > 3) ...") also keeps that group's tokens and where its then-part begins: it is evaluated from them,
// without expanding the line's head each time.
struct ConditionPlan {
  std::vector<tstring> raw;
  std::optional<size_t> else_index;
  // The condition words among the tokens after the first: no part of the line nests deeper than that many lines.
  int nested_conditions = 0;
  bool direct = false;
  tstring group;  // "( ... )", as the head's expansion hands it to the evaluator
  Calc::PreparedTokens group_tokens;
  size_t command_start = 0;
};

bool IsPlainHeadChar(wchar_t c) { return c != L'(' && c != L')' && c != L'"'; }

// A head "word (group) first ..." whose word and first token hold no quote and no parenthesis and begin no
// comment: its expansion is the word, the group's value and the first token, whatever the group's value is. The
// group is the text from its "(" to the ")" that closes it, every parenthesis counted, as the expansion takes it.
// Returns the group and the first token, as views into `text`.
std::optional<std::pair<std::wstring_view, std::wstring_view>> FindPlainHead(std::wstring_view text) {
  size_t i = 0;
  const auto skip_blanks = [&] {
    const size_t start = i;
    while (i < text.size() && ParseHandler::IsLineTokenBlank(text[i])) ++i;
    return i > start;
  };
  const auto plain_token = [&]() -> std::optional<std::wstring_view> {
    const size_t start = i;
    while (i < text.size() && !ParseHandler::IsLineTokenBlank(text[i])) {
      if (!IsPlainHeadChar(text[i])) return std::nullopt;
      ++i;
    }
    const std::wstring_view token = text.substr(start, i - start);
    if (token.empty() || token.starts_with(L"//")) return std::nullopt;
    return token;
  };
  skip_blanks();
  if (!plain_token() || !skip_blanks() || i >= text.size() || text[i] != L'(') return std::nullopt;
  const size_t group_start = i;
  int depth = 0;
  for (; i < text.size(); ++i) {
    if (text[i] == L'(') ++depth;
    if (text[i] == L')' && --depth == 0) break;
  }
  if (i >= text.size()) return std::nullopt;
  const std::wstring_view group = text.substr(group_start, i - group_start + 1);
  ++i;
  if (!skip_blanks()) return std::nullopt;
  const std::optional<std::wstring_view> first = plain_token();
  if (!first) return std::nullopt;
  return std::make_pair(group, *first);
}

// How many tokens after the first are the word of a condition command (if, elseif): each may start one more line
// run inside the line.
int CountConditionWords(const std::vector<tstring>& tokens) {
  if (!qor::CCommandMgr::Exists() || !qor::CCommandMgr::GetInstance().HasCommands()) return 0;
  qor::CommandList& commands = qor::CCommandMgr::GetInstance().Commands();
  const auto is_word_of = [](const std::shared_ptr<qor::NCommand>& command, const tstring& token) {
    if (!command) return false;
    const std::vector<tstring>& words = command->GetTokens();
    return std::find(words.begin(), words.end(), token) != words.end();
  };
  int count = 0;
  for (size_t i = 1; i < tokens.size(); ++i)
    count += is_word_of(commands.vif, tokens[i]) || is_word_of(commands.elseif, tokens[i]) ? 1 : 0;
  return count;
}

void MakeConditionPlan(std::wstring_view text, ConditionPlan& plan) {
  static const tstring else_key = L"else";
  ParseHandler::Line2QorTokens(text, plan.raw);
  plan.else_index.reset();
  for (size_t i = 0; i < plan.raw.size() && !plan.else_index; ++i) {
    if (CommandHelper::IsCmdOption(plan.raw[i], else_key)) plan.else_index = i;
  }
  plan.nested_conditions = CountConditionWords(plan.raw);
  plan.direct = false;
  plan.group.clear();
  plan.group_tokens = {};
  const auto head = FindPlainHead(text);
  if (!head || !qor::CVarParserMgr::Exists()) return;
  // The then-part begins where the line's expansion would find it (see Execute_vif).
  const auto first =
      std::find(plan.raw.begin() + std::min<std::ptrdiff_t>(2, std::ssize(plan.raw)), plan.raw.end(), head->second);
  if (first == plan.raw.end()) return;
  plan.command_start = static_cast<size_t>(first - plan.raw.begin());
  plan.group.assign(head->first);
  Calc::VarParser& calc = *qor::CVarParserMgr::GetInstance().GetVarParser();
  plan.direct = calc.PrepareTokens(plan.group, plan.group_tokens) && OnlyReads(plan.group_tokens.tokens);
  if (!plan.direct) plan.group_tokens = {};
}

thread_local VarTextPlans<ConditionPlan> condition_plans(MakeConditionPlan);

// The tokens [begin, end) of a condition line: the part it may run.
struct PartRange {
  size_t begin = 0;
  size_t end = 0;
  size_t size() const { return end > begin ? end - begin : 0; }
  bool empty() const { return size() == 0; }
};

// A part made of one token (typically a whole command in double quotes) is expanded: quotes removed, brackets
// and "( )" groups replaced. Into `out`; false for a part of another size.
bool ExpandOneTokenPart(const std::vector<tstring>& tokens, PartRange part, tstring& out) {
  if (part.size() != 1 || !qor::CVarParserMgr::Exists()) return false;
  out = qor::CVarParserMgr::GetInstance().ParseQorCmdLineFromToken(tokens[part.begin]);
  return true;
}

// Runs the part at once as a line of the current parser; its result is not the condition's. A part expanded
// from one token runs as its expansion.
void RunPart(ConditionWork& work, const std::vector<tstring>& tokens, PartRange part, const tstring* expanded) {
  tstring& line = work.run.line;
  work.run.source.clear();
  if (expanded) {
    line = *expanded;
  } else {
    line.clear();
    for (size_t i = part.begin; i < part.end; ++i) {
      if (i != part.begin) line.push_back(L' ');
      line += tokens[i];
    }
  }
  ParseHandler::ParseCmdLine(work.run);
}

// The calls of a part that does not run still run once, as if the whole line had been expanded; their values
// are thrown away. Errors are not logged.
void EvaluateSkippedPart(ConditionWork& work, const std::vector<tstring>& tokens, PartRange part) {
  if (part.empty() || !qor::CVarParserMgr::Exists()) return;
  // A part without a "(" has no calls to run.
  const auto has_group = [](const tstring& token) { return token.find(L'(') != tstring::npos; };
  if (std::none_of(tokens.begin() + static_cast<std::ptrdiff_t>(part.begin),
                   tokens.begin() + static_cast<std::ptrdiff_t>(part.end), has_group)) {
    return;
  }
  tstring& line = work.skipped_line;
  line.clear();
  for (size_t i = part.begin; i < part.end; ++i) {
    if (i != part.begin) line.push_back(L' ');
    line += tokens[i];
  }
  qor::CVarParserMgr::GetInstance().ParseQorCmdLineInto(line, false, work.skipped_expanded);
}

// The line with its "( )" groups replaced by their values, errors not logged (a failed condition is reported
// as not being a boolean).
tstring ExpandConditionLine(const tstring& line) {
  if (!qor::CVarParserMgr::Exists()) return line;
  return qor::CVarParserMgr::GetInstance().ParseQorCmdLine(line, false);
}

// As ExpandConditionLine, only as far as the first `token_count` tokens, into `out`.
void ExpandConditionLineHead(const tstring& line, size_t token_count, tstring& out) {
  if (!qor::CVarParserMgr::Exists()) {
    out = line;
    return;
  }
  qor::CVarParserMgr::GetInstance().ParseQorCmdLineHeadInto(line, false, token_count, out);
}

// The line's first `count` tokens into `tokens` (as many as the line has, up to `count`), written over the strings
// already there; returns how many.
size_t FirstTokensInto(std::wstring_view line, size_t count, std::vector<tstring>& tokens) {
  size_t found = 0;
  ParseHandler::ScanLineTokens(line, [&](size_t start, size_t length) {
    if (found == tokens.size()) tokens.emplace_back();
    tokens[found++].assign(line.substr(start, length));
    return found < count;
  });
  return found;
}

// The condition of a plan that holds its group's tokens, when its value is a boolean: read from the value as the
// head's expansion would write it. None for any other value (the expansion then reports it).
std::optional<bool> ReadDirectCondition(const ConditionPlan& plan, ConditionWork& work) {
  Calc::VarParser& calc = *qor::CVarParserMgr::GetInstance().GetVarParser();
  Calc::VarParser::Value& value = work.condition;
  calc.EvaluatePrepared(plan.group, plan.group_tokens, false, value);
  const Calc::Token& token = value.Get();
  std::optional<bool> held;
  if ((token.type == Calc::TokenType::BTRUE || token.type == Calc::TokenType::BFALSE) &&
      NHelper::checkTokenIsBool(token.literal)) {
    held = NHelper::isTrueToken(token.literal);
  }
  value.shared.reset();  // a variable's token is not held past its line
  return held;
}

// The condition token as a boolean; none (after the error) when it is neither "true" nor "false". `written` is the
// condition as the line wrote it: one that is no group in parentheses was taken as it stands (a variable's name is
// not looked up there), and the error says how to write it.
std::optional<bool> ReadCondition(const tstring& condition, std::wstring_view command, std::wstring_view written) {
  if (!NHelper::checkTokenIsBool(condition)) {
    tstring entry = fmt::format(L"condition expression: '{}' is not a boolean.", condition);
    if (!written.empty() && written.front() != L'(' && !written.starts_with(L"{{"))
      entry += fmt::format(
          L"\nonly a condition in parentheses is worked out, so this line's condition is '{1}' as it "
          L"stands: put the whole condition in parentheses, as in '{0} ({1} == 1) ...'",
          command, written);
    LogError(entry);
    return std::nullopt;
  }
  return NHelper::isTrueToken(condition);
}

// Whether a text of the value (its own, an element's or a key) holds a NUL character: no save file can keep one (the
// text would end there), so such a value is not stored.
bool HoldsNul(const Calc::Token& value) {
  if (value.literal.find(L'\0') != tstring::npos) return true;
  if (typeid(value) == typeid(Calc::Token)) return false;
  if (const auto* list = dynamic_cast<const Calc::ListToken*>(&value)) {
    for (const std::shared_ptr<Calc::Token>& element : list->_content)
      if (element && HoldsNul(*element)) return true;
  } else if (const auto* map = dynamic_cast<const Calc::HashMapToken*>(&value)) {
    for (const auto& [key, element] : map->_content)
      if (key.find(L'\0') != tstring::npos || (element && HoldsNul(*element))) return true;
  }
  return false;
}

// A name as a refusal line shows it: a name can be as long as a line.
tstring NameForRefusal(const tstring& name) {
  constexpr size_t shown = 64;
  if (name.size() <= shown) return fmt::format(L"the name of the new variable '{}'", name);
  return fmt::format(L"the name of the new variable '{}...' ({} characters)", std::wstring_view(name).substr(0, shown),
                     name.size());
}

CommandResult ConditionResult(bool held) {
  return held ? CommandResult::success : CommandResult::success_potential_continue_if_block;
}

}  // namespace

namespace CmdHandlers {

CommandResult ExecuteVarSet(const ParseInfo& source, const qor::VNVarRange& var_range) {
  qor::SysVars* const game_vars = qor::CoreHelper::SysVarsIfAny();
  if (!game_vars || !qor::CVarParserMgr::Exists()) {
    TECORE_REPORT_FAILED("qor::CoreHelper::SysVars_Exists() && qor::CVarParserMgr::Exists()");
    return CommandResult::failure_error_handled;
  }
  // Both tables get their entry at the current line before anything is evaluated: a value changed in place
  // (a child-key write) then changes that line's copy, never an earlier line's.
  qor::LineTrackVar<qor::SysVars::UserVars>& user_vars = game_vars->user_vars;
  qor::VNVarTable* game_table = &user_vars.getCurValToModify().el;

  qor::Parser* parser = nullptr;
  qor::VNVarTable* local_table = nullptr;
  if (source.source_parser_unique_id >= 0) {
    if (qor::CParserMgr::Exists())
      parser = qor::CParserMgr::GetInstance().FindParserPtrByUniqueId(source.source_parser_unique_id);
    if (!parser) return CommandResult::failure_no_error;
    local_table = &parser->_vars.getCurValToModify();
  } else if (var_range == VNVarRange::TEMP_LOCAL) {
    TECORE_REPORT_FAILED("source.source_parser_unique_id >= 0");
    return CommandResult::failure_error_handled;
  } else if (qor::CParserMgr::Exists() && qor::CParserMgr::GetInstance().HasMainParser()) {
    const int32_t current_id = qor::CParserMgr::GetInstance().CurParser().GetData().unique_id;
    parser = qor::CParserMgr::GetInstance().FindParserPtrByUniqueId(current_id);
  }

  const size_t word_length = source.tokens.empty() ? 0 : source.tokens.front().size();
  if (source.line_non_parsed.size() <= word_length) {
    TECORE_REPORT_FAILED("source.line_non_parsed.length() > source.tokens[0].length()");
    return CommandResult::failure_invalid_tokens;
  }
  const AssignmentLevel level;
  AssignmentWork& work = level.work();
  Calc::VarParser& calc = *qor::CVarParserMgr::GetInstance().GetVarParser();
  const std::shared_ptr<AssignmentPlan>& kept_plan =
      assignment_plans.Get(std::wstring_view(source.line_non_parsed).substr(word_length));
  const AssignmentPlan& split = *kept_plan;
  // A right side or a target's keys that may run lines (a call, a text's "{{ }}") may end this line's parser, take
  // the plan's slot over or replace the target's value: they are held while the line runs. A plain name given a
  // right side that only reads, through the expression manager, leaves them be.
  const bool hold = !split.plain_target || !split.rhs_only_reads ||
                    Calc::EvalContext::Installed() != &qor::CVarParserMgr::GetInstance();
  std::shared_ptr<const AssignmentPlan> plan_holder;
  std::shared_ptr<qor::Parser> parser_holder;
  if (hold) {
    plan_holder = kept_plan;
    if (parser) parser_holder = qor::CParserMgr::GetInstance().FindParserByUniqueId(parser->GetData().unique_id);
  }
  const bool name_valid = split.name_checked ? split.name_valid : qor::VNVar::IsValidVarName(split.name);
  if (!name_valid) {
    LogError(fmt::format(L"variable name is of invalid format. name: {}", split.name));
    return CommandResult::failure_error_handled;
  }

  // The target's current value: the local table first, then the game's variables; a new name stays undefined.
  // The tables are those an evaluation of a plain target reads, when this line's parser is the current one.
  qor::Parser* const current = qor::CParserMgr::Exists() && qor::CParserMgr::GetInstance().HasMainParser()
                                   ? &qor::CParserMgr::GetInstance().CurParser()
                                   : nullptr;
  const bool from_table = split.plain_target && qor::CoreHelper::CoreExists() &&
                          Calc::EvalContext::Installed() == &qor::CVarParserMgr::GetInstance() && parser == current;
  static const Calc::Token undefined = Calc::Token::UndefinedToken();
  const Calc::Token* lhs_value = &undefined;
  TokenPtr lhs_hold;
  bool value_read = false;
  // The tables whose entries for this line were taken above are those a read at this line gives, as long as
  // nothing ran since: a target that is held may run lines as it is evaluated.
  if (parser) {
    if (!local_table) parser->_vars.DiscardFutureEntries();
    const qor::VNVarTable& locals = local_table ? *local_table : parser->_vars.getCurVal(false);
    if (!ReadCurrentValue(locals, split.local_slot, split, var_range, calc, from_table, hold, lhs_value, lhs_hold,
                          value_read)) {
      return CommandResult::failure_error_handled;
    }
  }
  if (lhs_value && lhs_value->literal == undefined.literal) {
    const qor::VNVarTable& game = hold ? user_vars.getCurVal(true).el : *game_table;
    if (!ReadCurrentValue(game, split.game_slot, split, var_range, calc, from_table, hold, lhs_value, lhs_hold,
                          value_read)) {
      return CommandResult::failure_error_handled;
    }
  }
  if (!lhs_value) {
    TECORE_REPORT_FAILED("lhs_value");
    return CommandResult::failure_error_handled;
  }

  Calc::VarParser::Value& rhs_value = work.rhs;
  // Taken from the table itself (an evaluated target is held): the value the right side's name reads.
  const bool lhs_from_table = from_table && value_read && !lhs_hold;
  if (split.step_operator && lhs_from_table && lhs_value->IsNumber()) {
    rhs_value.shared.reset();
    calc.ApplyBinaryOperator(*lhs_value, *split.step_operator, split.tokens.tokens[2], rhs_value.own);
  } else if (split.tokens_kept) {
    calc.EvaluatePrepared(split.expression, split.tokens, true, rhs_value);
  } else {
    calc.Evaluate(split.expression, true, rhs_value);
  }
  const Calc::Token& rhs = rhs_value.Get();
  if (rhs.type == Calc::TokenType::undefined || rhs.type == Calc::TokenType::INVALID) {
    LogError(fmt::format(L"[ExecuteVarSet] rhs type:'{}'", rhs.GetTypeString()));
    return CommandResult::failure_error_handled;
  }

  // The value to store: the right side itself for "=", the combined value (a token of its own) otherwise.
  const Calc::Token* new_value = nullptr;
  TokenPtr no_token;
  TokenPtr* new_value_token = &no_token;
  bool make_float = false;
  if (split.is_plain_assign) {
    if (!MayAssign(*lhs_value, rhs)) return CommandResult::failure_error_handled;
    // A FLOAT target keeps holding a FLOAT when a whole number is stored into it.
    make_float = lhs_value->type == Calc::TokenType::FLOAT && rhs.IsNumber() && rhs.type != Calc::TokenType::FLOAT;
    new_value = &rhs;
    new_value_token = &rhs_value.shared;
  } else if (const std::optional<Calc::TokenType> op = CompoundOperator(split.op)) {
    // Neither side changes.
    if (!calc.ApplyBinaryOperator(*lhs_value, *op, rhs, work.combined)) {
      LogError(L"[ExecuteVarSet] invalid operation");
      return CommandResult::failure_error_handled;
    }
    new_value = &work.combined;
  } else {
    LogError(fmt::format(L"[ExecuteVarSet] operator:'{}' DOES NOT EXIST", split.op));
    return CommandResult::failure_no_error;
  }
  // The target's token is let go before it is written: held by nothing else, it takes the value in place.
  lhs_value = nullptr;
  lhs_hold.reset();
  if (!Calc::ValueBytesFit(Calc::ValueBytes(*new_value), split.target)) return CommandResult::failure_error_handled;
  if (HoldsNul(*new_value)) {
    LogError(fmt::format(L"[ExecuteVarSet] a text holding a NUL character cannot be stored: {}",
                         NameForRefusal(split.name)));
    return CommandResult::failure_error_handled;
  }

  if (split.has_keys) {
    TokenPtr child_value = OwnToken(*new_value, *new_value_token);
    if (make_float) child_value->type = Calc::TokenType::FLOAT;
    return StoreIntoChild(source, split, child_value, calc);
  }

  // A target and a right side that are not held ran no line: the tables taken above are still this line's.
  qor::VNVarTable* kept_table = var_range == VNVarRange::TEMP_LOCAL ? local_table : game_table;
  qor::VNVarTable& table = !hold && kept_table                   ? *kept_table
                           : var_range == VNVarRange::TEMP_LOCAL ? parser->_vars.getCurValToModify()
                                                                 : user_vars.getCurValToModify().el;
  qor::VNVar* const kept = split.written_slot.Find(table, split.name);
  // A new variable's name counts against the script-values total as its value does.
  if (!kept && !table.contains(split.name) &&
      !Calc::ValueBytesFit(qor::VNVarTable::NameBytes(split.name), NameForRefusal(split.name))) {
    return CommandResult::failure_error_handled;
  }
  qor::VNVar& entry = kept ? *kept : table[split.name];
  StoreValue(entry, *new_value, *new_value_token);
  if (make_float) entry.value->type = Calc::TokenType::FLOAT;
  entry.range = var_range;
  return CommandResult::success;
}

}  // namespace CmdHandlers

namespace NCommands {

CommandResult Execute_var(const ParseInfo& info) { return CmdHandlers::ExecuteVarSet(info, VNVarRange::TEMP_LOCAL); }

CommandResult Execute_temp_globalvar(const ParseInfo& info) {
  return CmdHandlers::ExecuteVarSet(info, VNVarRange::TEMP_GLOBAL);
}

CommandResult Execute_datavar(const ParseInfo& info) { return CmdHandlers::ExecuteVarSet(info, VNVarRange::DATA); }

CommandResult Execute_globalvar(const ParseInfo& info) { return CmdHandlers::ExecuteVarSet(info, VNVarRange::GLOBAL); }

CommandResult Execute_systemvar(const ParseInfo& info) {
  const tstring name = info.tokens.size() > 1 ? info.tokens[1] : tstring{};
  bool is_system = false;
  if (qor::CoreHelper::SysVars_Exists()) {
    qor::LineTrackVar<qor::SysVars::UserVars>& user_vars = qor::CoreHelper::SysVars().user_vars;
    user_vars.DiscardFutureEntries();
    const qor::VNVarTable& table = user_vars.getCurVal(false).el;
    const auto found = table.find(name);
    is_system = found != table.end() && found->second.range == VNVarRange::SYSTEM;
  }
  if (is_system) return CmdHandlers::ExecuteVarSet(info, VNVarRange::SYSTEM);
  LogError(fmt::format(L"{} is not a system variable", name));
  return CommandResult::failure_error_handled;
}

CommandResult Execute_vif(const ParseInfo& info) {
  const ConditionLevel level;
  ConditionWork& work = level.work();
  // The line's tokens as written (whatever tokens a caller handed over). Held while the line runs: the part it
  // runs may run other condition lines.
  std::shared_ptr<const ConditionPlan> plan = condition_plans.Get(info.line_non_parsed);
  // A line of conditions nested deeper than lines may run is refused before any part of it is copied to run: each
  // level would otherwise copy the rest of the line (a line of 100,000 nested conditions took gigabytes).
  if (plan->nested_conditions > 0 && ParseHandler::RefuseNestingOf(plan->nested_conditions, info.line_non_parsed))
    return CommandResult::failure_error_handled;
  std::optional<bool> held;
  if (plan->direct && qor::CVarParserMgr::Exists()) held = ReadDirectCondition(*plan, work);
  std::optional<size_t> command_start;
  if (!held) {
    // Only the command word, the condition and the then-part's first token are read from the expanded line; the
    // groups after them belong to the part that runs (a nested condition evaluates its own).
    const uint64_t generation = qor::CCommandMgr::TableGeneration();
    ExpandConditionLineHead(info.line_non_parsed, 3, work.expanded_line);
    // A call in the head that changed the command table may have changed the else word.
    if (qor::CCommandMgr::TableGeneration() != generation) plan = condition_plans.Get(info.line_non_parsed);
  }
  const std::vector<tstring>& raw = plan->raw;
  const std::optional<size_t>& else_index = plan->else_index;
  if (held) {
    command_start = plan->command_start;
  } else {
    const std::vector<tstring>& expanded = work.expanded;
    const size_t expanded_count = FirstTokensInto(work.expanded_line, 3, work.expanded);
    if (expanded_count < 3 || raw.size() < 3) return CommandResult::failure_invalid_tokens;
    // The then-part begins at the first raw token, after the command word and the condition, that equals the
    // third expanded token: a then-part that began at the command word would run this very line again, endlessly.
    for (size_t i = 2; i < raw.size() && !command_start; ++i) {
      if (raw[i] == expanded[2]) command_start = i;
    }
    if (!command_start) {
      TECORE_REPORT_FAILED("posCmdIdx != -1");
      return CommandResult::failure_error_handled;
    }
    held = ReadCondition(expanded[1], raw[0], raw[1]);
    if (!held) return CommandResult::failure_error_handled;
  }
  // The then-part runs up to the "else", the else-part from the token after it; neither begins before the
  // then-part's first token.
  const PartRange then_part{*command_start, else_index ? std::max(*command_start, *else_index) : raw.size()};
  const PartRange else_part{else_index ? std::max(*command_start, *else_index + 1) : raw.size(), raw.size()};

  const PartRange& runs = *held ? then_part : else_part;
  const PartRange& skipped = *held ? else_part : then_part;
  // A one-token part is expanded below whichever runs; any other part that does not run has its calls run here.
  if (runs.empty() || skipped.size() != 1) EvaluateSkippedPart(work, raw, skipped);
  if (runs.empty()) return *held || else_index ? CommandResult::success : ConditionResult(false);

  // Both one-token parts are expanded, whichever runs.
  tstring else_expanded;
  const bool then_is_expanded = ExpandOneTokenPart(raw, then_part, work.one_token);
  const bool else_is_expanded = ExpandOneTokenPart(raw, else_part, else_expanded);
  if (*held) {
    RunPart(work, raw, then_part, then_is_expanded ? &work.one_token : nullptr);
  } else {
    RunPart(work, raw, else_part, else_is_expanded ? &else_expanded : nullptr);
  }
  return ConditionResult(*held);
}

CommandResult Execute_velseif(const ParseInfo& info) {
  if (info.previous_result != CommandResult::success_potential_continue_if_block) return CommandResult::success;
  const ConditionLevel level;
  ConditionWork& work = level.work();
  ParseHandler::Line2QorTokens(ExpandConditionLine(info.line_non_parsed), work.expanded);
  const std::vector<tstring>& expanded = work.expanded;
  if (expanded.size() < 3) return CommandResult::failure_invalid_tokens;
  const PartRange part{2, expanded.size()};

  const std::optional<bool> held =
      ReadCondition(expanded[1], info.tokens.empty() ? L"elseif" : std::wstring_view(info.tokens[0]),
                    info.tokens.size() > 1 ? std::wstring_view(info.tokens[1]) : std::wstring_view());
  if (!held) return CommandResult::failure_error_handled;
  if (*held && part.empty()) return CommandResult::success;
  const bool is_expanded = ExpandOneTokenPart(expanded, part, work.one_token);
  if (*held) RunPart(work, expanded, part, is_expanded ? &work.one_token : nullptr);
  return ConditionResult(*held);
}

CommandResult Execute_velse(const ParseInfo& info) {
  if (info.previous_result != CommandResult::success_potential_continue_if_block) return CommandResult::success;
  if (info.tokens.size() > 1) {
    const ConditionLevel level;
    ConditionWork& work = level.work();
    const PartRange part{1, info.tokens.size()};
    const bool is_expanded = ExpandOneTokenPart(info.tokens, part, work.one_token);
    RunPart(work, info.tokens, part, is_expanded ? &work.one_token : nullptr);
  }
  return CommandResult::success;
}

}  // namespace NCommands
