// Recorded scenarios of the container functions (suite VarParserFuncsContainerTest) and checks of their edges.
#include <fmt/xchar.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_random.h"
#include "Code/88.Managers/ResourceMgrs/00/DecodeBudgetScope.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using Calc::TokenType;

// Script expressions that build and change lists and hash maps are evaluated here, and the tests
// look at the token that comes back: its type first, then its numbers, literal or contents.
// Expressions are plain text, so calls are nested by pasting one expression into another: kL3
// stands for the list 3, 4, 5 and With places it inside a further call. AsList and AsMap then open
// the result. The JSON bounds test departs from this path: it registers virtual files, lowers a
// shared budget for one case and evaluates on the manager's evaluator, because the messages it
// checks arrive there.
class VarParserFuncsContainerTest : public ObjCreationFixture {
 protected:
  std::shared_ptr<Calc::Token> Eval(const tstring& text) { return _varparser.Evaluate(text, true); }
  // The text with "{}" replaced by the argument.
  static tstring With(const tstring& text, const tstring& arg) { return fmt::format(fmt::runtime(text), arg); }

  // GoogleTest constructs a new fixture object for each test, so whatever this evaluator keeps
  // between calls does not pass from one test to the next.
  Calc::VarParser _varparser;
};

// Evaluated from the inside out: an empty list, then 3, 4 and 5 appended in turn, which gives [3,
// 4, 5]. The index tests below rely on exactly these values and this length.
constexpr const wchar_t* kL3 = L"qoListPushBack(qoListPushBack(qoListPushBack(qoCreateVarList(0), 3), 4), 5)";

// The cast to a reference throws std::bad_cast when the token is of another type, so check the
// type first to get a readable failure. The result refers into the token: keep the shared pointer
// in a variable for as long as the reference is used.
const Calc::ListToken& AsList(const std::shared_ptr<Calc::Token>& token) {
  return dynamic_cast<const Calc::ListToken&>(*token);
}
const Calc::HashMapToken& AsMap(const std::shared_ptr<Calc::Token>& token) {
  return dynamic_cast<const Calc::HashMapToken&>(*token);
}

TEST_F(VarParserFuncsContainerTest, Functions_hashmap) {
  ASSERT_EQ(Eval(L"qoCreateVarHashMap()")->type, TokenType::HASH_MAP);
  // A key that is absent, whether text or number, yields undefined, which is a value and not a
  // failure. The unquoted asdf further down is no string literal, and that lookup is INVALID.
  ASSERT_EQ(Eval(L"qoCreateVarHashMap()[\"fufu\"]")->type, TokenType::undefined);
  ASSERT_EQ(Eval(L"qoCreateVarHashMap()[3]")->type, TokenType::undefined);
  ASSERT_EQ(Eval(L"qoCreateVarHashMap()[asdf]")->type, TokenType::INVALID);
}

TEST_F(VarParserFuncsContainerTest, Functions_list) {
  // The element count is required and may not be negative; an optional second argument gives the
  // value that fills the list.
  ASSERT_EQ(Eval(L"qoCreateVarList()")->type, TokenType::INVALID);
  ASSERT_EQ(Eval(L"qoCreateVarList(-1)")->type, TokenType::INVALID);
  ASSERT_EQ(Eval(L"qoCreateVarList(1)")->type, TokenType::LIST);
  ASSERT_EQ(Eval(L"qoListPushFront(qoCreateVarList(0), 3)")->type, TokenType::LIST);
  ASSERT_EQ(Eval(L"qoListPushBack(qoCreateVarList(0), 3)")->type, TokenType::LIST);
  ASSERT_EQ(Eval(L"qoListPopFront(qoCreateVarList(0))")->type, TokenType::INVALID);
  ASSERT_EQ(Eval(L"qoListPopBack(qoCreateVarList(0))")->type, TokenType::INVALID);
  // Index 0 is out of range in a list of no elements, hence INVALID. In a list of one element made
  // without a fill value the slot exists, so the same index yields undefined.
  ASSERT_EQ(Eval(L"qoCreateVarList(0)[0]")->type, TokenType::INVALID);
  ASSERT_EQ(Eval(L"qoCreateVarList(1)[0]")->type, TokenType::undefined);
  auto res = Eval(L"qoCreateVarList(1, 3)[0]");
  ASSERT_TRUE(res->IsNumber());
  ASSERT_FLOAT_EQ(static_cast<float>(res->number), 3.f);
  res = Eval(L"qoCreateVarList(15, 3)");
  ASSERT_EQ(res->type, TokenType::LIST);
  for (const auto& element : AsList(res)._content) {
    ASSERT_TRUE(element->IsNumber());
    ASSERT_FLOAT_EQ(static_cast<float>(element->number), 3.f);
  }
}

TEST_F(VarParserFuncsContainerTest, Functions_list_qoListPushBack_complex) {
  const float expected[] = {3.f, 4.f, 5.f};
  for (int i = 0; i < 3; ++i) {
    // Appending the index to the whole expression builds a new list on every pass; i = 1 evaluates
    // kL3[1], which is 4.
    const auto res = Eval(fmt::format(L"{}[{}]", kL3, i));
    ASSERT_TRUE(res->IsNumber());
    ASSERT_FLOAT_EQ(static_cast<float>(res->number), expected[i]);
  }
}

TEST_F(VarParserFuncsContainerTest, Functions_list_qoListPushFront_complex) {
  // Each push goes before the earlier ones, so pushing 3, 4, 5 reads back reversed: [3], then [4,
  // 3], then [5, 4, 3].
  const float expected[] = {5.f, 4.f, 3.f};
  for (int i = 0; i < 3; ++i) {
    const auto res =
        Eval(fmt::format(L"qoListPushFront(qoListPushFront(qoListPushFront(qoCreateVarList(0), 3), 4), 5)[{}]", i));
    ASSERT_TRUE(res->IsNumber());
    ASSERT_FLOAT_EQ(static_cast<float>(res->number), expected[i]);
  }
}

TEST_F(VarParserFuncsContainerTest, Functions_list_qoListPopAt) {
  ASSERT_EQ(Eval(kL3)->type, TokenType::LIST);
  // The call returns the list that remains, not the element taken out. Without index 0, [3, 4, 5]
  // becomes [4, 5], whose first element is 4.
  auto res = Eval(With(L"qoListPopAt({}, 0)[0]", kL3));
  ASSERT_TRUE(res->IsNumber());
  ASSERT_FLOAT_EQ(static_cast<float>(res->number), 4.f);
  // Here the last element goes, leaving [3, 4], so the first is still 3.
  res = Eval(With(L"qoListPopAt({}, 2)[0]", kL3));
  ASSERT_TRUE(res->IsNumber());
  ASSERT_FLOAT_EQ(static_cast<float>(res->number), 3.f);
  // The list has indexes 0 to 2; an index past the end or below 0 makes the call INVALID and is
  // not clamped.
  ASSERT_EQ(Eval(With(L"qoListPopAt({}, 5)", kL3))->type, TokenType::INVALID);
  ASSERT_EQ(Eval(With(L"qoListPopAt({}, -123)", kL3))->type, TokenType::INVALID);
}

TEST_F(VarParserFuncsContainerTest, Functions_list_qoListPushAt) {
  ASSERT_EQ(Eval(kL3)->type, TokenType::LIST);
  // The new value takes the given index and the rest moves back: [123, 3, 4, 5].
  auto res = Eval(With(L"qoListPushAt({}, 0, 123)[0]", kL3));
  ASSERT_TRUE(res->IsNumber());
  ASSERT_FLOAT_EQ(static_cast<float>(res->number), 123.f);
  // Index 2 puts the value between 4 and 5, giving [3, 4, 123, 5].
  res = Eval(With(L"qoListPushAt({}, 2, 123)[2]", kL3));
  ASSERT_TRUE(res->IsNumber());
  ASSERT_FLOAT_EQ(static_cast<float>(res->number), 123.f);
  ASSERT_EQ(Eval(With(L"qoListPushAt({}, 5, 3)", kL3))->type, TokenType::INVALID);
  ASSERT_EQ(Eval(With(L"qoListPushAt({}, -123)", kL3))->type, TokenType::INVALID);
}

TEST_F(VarParserFuncsContainerTest, Functions_list_qoShuffle) {
  ASSERT_EQ(Eval(kL3)->type, TokenType::LIST);
  // Shuffles a newly built list on every call. An ASSERT cannot be used in a lambda that returns a
  // value, so a result that is no list of numbers is reported as an empty vector, which the check
  // after the first call catches.
  const auto collect = [&] {
    std::vector<float> numbers;
    const auto res = Eval(With(L"qoShuffle({})", kL3));
    if (res->type != TokenType::LIST) return std::vector<float>{};
    for (const auto& element : AsList(res)._content) {
      if (!element->IsNumber()) return std::vector<float>{};
      numbers.push_back(static_cast<float>(element->number));
    }
    return numbers;
  };
  const std::vector<float> unshuffled = {3.f, 4.f, 5.f};
  std::vector<float> numbers = collect();
  ASSERT_FALSE(numbers.empty());
  // A shuffle may leave the order as it was. If all six orders of three elements are equally
  // likely, that happens once in 6 draws; six draws in a row without a change, the first and these
  // five, would come once in 46656.
  for (int i = 0; i < 5 && numbers == unshuffled; ++i) numbers = collect();
  ASSERT_NE(numbers, unshuffled);
  ASSERT_TRUE(Eval(With(L"qoShuffle({})[0]", kL3))->IsNumber());
}

// A shuffle draws from the engine's random source: from the same seed it puts a list in the same order.
TEST_F(VarParserFuncsContainerTest, Functions_list_qoShuffleRepeatsFromTheSeed) {
  tstring list = L"qoCreateVarList(0)";
  // Wraps the expression in one more call per pass, ending with twelve nested pushes and the list
  // 0 to 11. Twelve elements have 479001600 orders, so two shuffles are very unlikely to agree by
  // chance.
  for (int i = 0; i < 12; ++i) list = fmt::format(L"qoListPushBack({}, {})", list, i);
  const auto shuffled = [&](uint32_t seed) {
    // Seeding directly before the evaluation makes the draws start from the same point; draws made
    // by anything in between would shift the sequence.
    NHelper::SeedRandomSources(seed);
    std::vector<float> numbers;
    const auto res = Eval(With(L"qoShuffle({})", list));
    if (res->type != TokenType::LIST) return numbers;
    for (const auto& element : AsList(res)._content) numbers.push_back(static_cast<float>(element->number));
    return numbers;
  };
  const std::vector<float> first = shuffled(3);
  // Must come before the comparisons: a failed evaluation returns an empty vector, and two empty
  // vectors would compare equal.
  ASSERT_EQ(first.size(), 12U);
  EXPECT_EQ(shuffled(3), first);
  EXPECT_NE(shuffled(4), first);
}

TEST_F(VarParserFuncsContainerTest, Functions_qoCopyDeep) {
  ASSERT_EQ(Eval(L"qoCopyDeep(qoCreateVarList(1))")->type, TokenType::LIST);
  ASSERT_EQ(Eval(L"qoCopyDeep(qoCreateVarHashMap())")->type, TokenType::HASH_MAP);
  const auto res = Eval(L"qoCopyDeep(\"asdf\")");
  ASSERT_EQ(res->type, TokenType::STRING);
  // The literal of a string token includes its quotation marks, which is why other tests pass
  // literals through RemoveQuotes before comparing.
  ASSERT_EQ(res->literal, L"\"asdf\"");
}

TEST_F(VarParserFuncsContainerTest, qoCreateVarHashMapFromJson) {
  const auto res = Eval(L"qoCreateVarHashMapFromJson(\"/test_data/hashmaptest.json\")");
  ASSERT_EQ(res->type, TokenType::HASH_MAP);
  const auto& map = AsMap(res)._content;
  ASSERT_EQ(map.size(), 9u);
  const auto& array = map.at(L"array");
  ASSERT_EQ(array->type, TokenType::LIST);
  ASSERT_EQ(AsList(array)._content.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(AsList(array)._content[i]->IsNumber());
    ASSERT_FLOAT_EQ(static_cast<float>(AsList(array)._content[i]->number), static_cast<float>(i + 1));
  }
  // JSON types map to token types: true becomes BTRUE, and null becomes undefined while its key
  // stays in the map and counts towards the nine. Whole and fractional numbers stay apart as
  // INTEGER and FLOAT.
  ASSERT_EQ(map.at(L"boolean")->type, TokenType::BTRUE);
  ASSERT_EQ(map.at(L"colour")->type, TokenType::STRING);
  ASSERT_EQ(map.at(L"null")->type, TokenType::undefined);
  ASSERT_EQ(map.at(L"number")->type, TokenType::INTEGER);
  ASSERT_EQ(map.at(L"number_float")->type, TokenType::FLOAT);
  const auto& object = map.at(L"object");
  ASSERT_EQ(object->type, TokenType::HASH_MAP);
  ASSERT_EQ(AsMap(object)._content.size(), 2u);
  // Objects are converted at every depth the file has: object holds c, which holds d with the
  // string e.
  const auto& c = AsMap(object)._content.at(L"c");
  ASSERT_EQ(c->type, TokenType::HASH_MAP);
  ASSERT_EQ(AsMap(c)._content.size(), 1u);
  ASSERT_EQ(AsMap(c)._content.at(L"d")->type, TokenType::STRING);
  ASSERT_EQ(NHelper::RemoveQuotes(AsMap(c)._content.at(L"d")->literal), L"e");
  ASSERT_EQ(map.at(L"string")->type, TokenType::STRING);
  ASSERT_EQ(NHelper::RemoveQuotes(map.at(L"string")->literal), L"Hello World");
  ASSERT_EQ(map.at(L"もじ")->type, TokenType::STRING);
  ASSERT_EQ(NHelper::RemoveQuotes(map.at(L"もじ")->literal), L"ふふはは");
}

TEST_F(VarParserFuncsContainerTest, qoCreateVarHashMapFromJson_empty_object) {
  ASSERT_EQ(Eval(L"qoCreateVarHashMapFromJson(\"/test_data/hashmaptest_empty.json\")")->type, TokenType::HASH_MAP);
}

TEST_F(VarParserFuncsContainerTest, qoCreateVarHashMapFromJson_invalid) {
  ASSERT_EQ(Eval(L"qoCreateVarHashMapFromJson(\"/test_data/hashmaptest_invalid.json\")")->type, TokenType::INVALID);
}

// A JSON file is measured before it is parsed: its bytes, the values it could hold, and what the parsed document and
// those values would add to the script-values total. One past a bound is refused with one line, unparsed.
TEST_F(VarParserFuncsContainerTest, qoCreateVarHashMapFromJson_bounded_before_the_parse) {
  using qor::DecodeBudget::Kind;
  // Writes the first zero before the loop, so the loop starts at 1: values(3) gives {"a":[0,0,0]}.
  const auto values = [](int count) {
    tstring text = L"{\"a\":[0";
    for (int i = 1; i < count; ++i) text += L",0";
    return text + L"]}";
  };
  // The first two cases lie one past a bound. long.json has 8 characters around 8388601 letters,
  // 8388609 in all. many.json has 131071 zeros, which with their array and the outer object make
  // 131073 values. full.json is small, and is refused because the total has little left.
  const struct {
    const wchar_t* file;
    tstring text;
    uint64_t script_values_left;  // 0: the total as it is
    const char* logged;
  } refused[] = {
      {L"/test_data/long.json", L"{\"a\":\"" + tstring((8 << 20) - 7, L'x') + L"\"}", 0,
       "json file '/test_data/long.json' holds 8388609 bytes, more than the 8388608 a script may read"},
      {L"/test_data/many.json", values((1 << 17) - 1), 0,
       "json file '/test_data/many.json' holds up to 131073 values, more than the 131072 a script may read"},
      {L"/test_data/full.json", values(1000), 100'000, "the result would take"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.logged);
    ASSERT_TRUE(CheckStreamLoadMgr().AddVirtualFile(c.file, c.text));
    std::optional<corvane_test::DecodeBudgetScope> total;
    // The limit is set relative to what is already in use, so that 100000 really remain whatever
    // was counted before. The scope object is destroyed at the end of the pass and does not reach
    // the next case.
    if (c.script_values_left > 0)
      total.emplace(Kind::script_values, qor::DecodeBudget::InUse(Kind::script_values) + c.script_values_left);
    // Evaluated on the manager's own evaluator, into whose error list the functions report.
    Calc::VarParser& evaluator = *qor::CVarParserMgr::GetInstance().GetVarParser();
    EXPECT_EQ(evaluator.Evaluate(With(L"qoCreateVarHashMapFromJson(\"{}\")", c.file), false)->type, TokenType::INVALID);
    // Joins the error list so that the expected text is found on whichever line it stands.
    tstring errors;
    for (const tstring& error : evaluator.Errors()) errors += error + L"\n";
    EXPECT_NE(errors.find(NHelper::s2ws(c.logged)), tstring::npos) << NHelper::ws2s(errors.substr(0, 2000));
  }
  // Within the bounds it reads; what stays counted afterwards is the values alone.
  ASSERT_TRUE(CheckStreamLoadMgr().AddVirtualFile(L"/test_data/some.json", values(1000)));
  // Read before the evaluation, as the baseline for the growth measured at the end.
  const uint64_t before = qor::DecodeBudget::InUse(Kind::script_values);
  const std::shared_ptr<Calc::Token> some = Eval(L"qoCreateVarHashMapFromJson(\"/test_data/some.json\")");
  ASSERT_EQ(some->type, TokenType::HASH_MAP);
  EXPECT_EQ(AsList(AsMap(some)._content.at(L"a"))._content.size(), 1000u);
  // The token is still held here, so its values are still counted. The growth may be at most twice
  // their size, which limits how much of the parsed document could have stayed in the total.
  EXPECT_LE(qor::DecodeBudget::InUse(Kind::script_values), before + 2 * Calc::ValueBytes(*some));
  CheckStreamLoadMgr().ClearVirtualFiles();
}

TEST_F(VarParserFuncsContainerTest, qoHashMapHasKey) {
  ASSERT_EQ(Eval(L"qoHashMapHasKey(qoCreateVarHashMapFromJson(\"/test_data/hashmaptest.json\"), \"もじ\")")->type,
            TokenType::BTRUE);
  // A missing key is an ordinary answer, BFALSE, and not INVALID.
  ASSERT_EQ(
      Eval(L"qoHashMapHasKey(qoCreateVarHashMapFromJson(\"/test_data/hashmaptest.json\"), \"nonexisting_key\")")->type,
      TokenType::BFALSE);
}

}  // namespace
