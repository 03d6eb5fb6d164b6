// Evaluates a mix of script expressions (arithmetic, comparison, string concatenation, list indexing)
// one million times, as tokens of their own and as values kept in one holder, and prints evaluations per second
// and allocations per evaluation.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "88.Managers/VarParserMgr/VarParser/VarParser.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser_token.h"
#include "CountingAllocator.h"

namespace {

// Variables a script would hold: a number, a text and a list.
class BenchContext : public Calc::EvalContext {
 public:
  BenchContext() {
    // The value is parsed from script text, so the token has the type the parser gives a literal.
    _variables[L"x"] = std::make_shared<Calc::Token>(Calc::Token::Str2Token(L"42"));
    // The escaped quotes belong to the script text and make this a string literal rather than a
    // bare name.
    _variables[L"name"] = std::make_shared<Calc::Token>(Calc::Token::Str2Token(L"\"Aoi\""));
    auto list = std::make_shared<Calc::ListToken>();
    // Element i holds the number i, so items[3] + items[7] comes to 10.
    for (int i = 0; i < 16; ++i) list->_content.push_back(std::make_shared<Calc::Token>(static_cast<double>(i)));
    _variables[L"items"] = list;
    // From here expressions resolve names through this object. The context it displaces is kept
    // for the destructor to put back, so nested contexts must end in reverse order.
    _previous = Install(this);
  }
  ~BenchContext() override { Install(_previous); }

  // A known name returns the stored token itself, without a copy or an allocation, so a write
  // through the pointer would change the variable. An unknown name gives a new undefined token,
  // not null.
  std::shared_ptr<Calc::Token> GetVariableValue(const tstring& name) override {
    const auto found = _variables.find(name);
    return found != _variables.end() ? found->second : std::make_shared<Calc::Token>(Calc::Token::UndefinedToken());
  }
  std::shared_ptr<Calc::Token> CallFunction(const tstring&, std::deque<std::shared_ptr<Calc::Token>>&,
                                            Calc::VarParser&) override {
    return std::make_shared<Calc::Token>(Calc::Token::UndefinedToken());
  }
  tstring ReplaceVarBrackets(const tstring& text) override { return text; }

 private:
  std::unordered_map<tstring, std::shared_ptr<Calc::Token>> _variables;
  Calc::EvalContext* _previous = nullptr;
};

}  // namespace

int main() {
  // Declared before the parser, the context is installed before any evaluation and is removed
  // after the parser is gone.
  BenchContext context;
  Calc::VarParser parser;
  const std::vector<tstring> expressions = {
      L"1 + 2 * 3 - 4 / 2",   L"x * 2 + 7",         L"x >= 40 && x < 50", L"\"hello \" + name",
      L"items[3] + items[7]", L"(x + 1) * (x - 1)", L"x == 42 || x == 7", L"2.5 * 4.0 + 0.25",
  };
  // With eight expressions taken in turn, each is evaluated 125,000 times.
  constexpr int kEvaluations = 1000000;
  const auto run = [&](const char* label, const auto& evaluate) {
    double checksum = 0;
    for (const tstring& text : expressions) checksum += evaluate(text);  // every text tokenized once
    // Drops the warm-up results, so the printed sum covers the timed loop alone.
    checksum = 0;
    const uint64_t allocations_before = corvane_bench::allocation_count.load();
    const auto start = std::chrono::steady_clock::now();
    // Summing the results gives the evaluations a visible use, so they can't be optimised away,
    // and lets the two runs be compared: equal checksums mean equal totals.
    for (int i = 0; i < kEvaluations; ++i) checksum += evaluate(expressions[i % expressions.size()]);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Read before printing, so the formatting below adds nothing to the count.
    const double allocations = static_cast<double>(corvane_bench::allocation_count.load() - allocations_before);
    std::printf("%-20s %d evaluations in %.3f s: %10.0f evaluations/s, %5.2f allocations each (checksum %.1f)\n", label,
                kEvaluations, seconds, kEvaluations / seconds, allocations / kEvaluations, checksum);
  };
  run("tokens of their own", [&](const tstring& text) { return parser.Evaluate(text, false)->number; });
  // Kept outside the lambda so that one holder serves the whole run; a holder made per call would
  // add its own construction to each evaluation.
  Calc::VarParser::Value value;
  run("values in a holder", [&](const tstring& text) {
    parser.Evaluate(text, false, value);
    return value.Get().number;
  });
  return 0;
}
