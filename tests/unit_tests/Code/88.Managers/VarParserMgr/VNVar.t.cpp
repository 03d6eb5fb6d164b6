// Checks of script variables: construction, deep copies, equality, typed access, range texts, the name rule, and
// the recorded save-and-read-back scenarios of the suite VnVarTest.
#include "88.Managers/VarParserMgr/VNVar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using Calc::Token;
using Calc::TokenType;
using qor::VNVar;
using qor::VNVarRange;

// ---- Recorded scenarios ----

class VnVarTest : public testing::Test {
 protected:
  // SetUp and TearDown run around each single test, so the scenarios do not share one manager
  // instance.
  void SetUp() override { qor::CVarParserMgr::CreateInstance(); }
  void TearDown() override { qor::CVarParserMgr::DestroyInstance(); }
};

// Saves `var` under "var_name" into a fresh document and reads it back.
VNVar SaveAndReadBack(const VNVar& var) {
  // The document owns the nodes and root is just a handle into it, so doc has to live until the
  // variable has been read back.
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("root");
  var.SaveObjToData(root, L"var_name");
  return VNVar::CreateFromData(root.child("vnvar"));
}

// Builds new tokens on each call, so a caller may change its list without touching another
// caller's.
std::shared_ptr<Calc::ListToken> NumberAndStringList() {
  auto list = std::make_shared<Calc::ListToken>();
  list->_content.push_back(std::make_shared<Token>(3.0));
  list->_content.push_back(std::make_shared<Token>(tstring(L"fufuhaha")));
  return list;
}

TEST_F(VnVarTest, Basic_Token) {
  VNVar var;
  var.value = std::make_shared<Token>(-123.0);
  // The range was left at its default, and equality compares it too, so this checks the range as
  // well as the number.
  const VNVar var_new = SaveAndReadBack(var);
  ASSERT_EQ(var, var_new);
}

TEST_F(VnVarTest, Basic_ListToken) {
  VNVar var;
  var.value = NumberAndStringList();
  const VNVar var_new = SaveAndReadBack(var);
  ASSERT_EQ(var, var_new);
}

TEST_F(VnVarTest, Basic_HashMapToken) {
  VNVar var;
  auto hash_map = std::make_shared<Calc::HashMapToken>();
  hash_map->_content[L"asdf1"] = std::make_shared<Token>(3.0);
  hash_map->_content[L"asdf2"] = std::make_shared<Token>(tstring(L"fufuhaha"));
  // A container inside a container makes both the writer and the reader go down a second level.
  hash_map->_content[L"asdf3"] = NumberAndStringList();
  var.value = hash_map;
  const VNVar var_new = SaveAndReadBack(var);
  ASSERT_EQ(var, var_new);
}

// ---- Construction and copies ----

TEST(VNVarChecks, ConstructorsGiveTheirKinds) {
  // A string token's literal keeps the surrounding quotes while GetString gives the bare text. A
  // number has an empty literal, and GetString formats it: the whole 3 as "3", the fraction 2.5
  // with six decimals.
  struct Case {
    const char* what;
    VNVar var;
    TokenType type;
    tstring literal;
    tstring text;
  };
  const std::vector<Case> cases = {
      {"default", VNVar(), TokenType::undefined, L"undefined", L"undefined"},
      {"true", VNVar(true, VNVarRange::DATA), TokenType::BTRUE, L"true", L"true"},
      {"false", VNVar(false, VNVarRange::DATA), TokenType::BFALSE, L"false", L"false"},
      {"whole float", VNVar(3.0f, VNVarRange::DATA), TokenType::INTEGER, L"", L"3"},
      {"fraction", VNVar(2.5f, VNVarRange::DATA), TokenType::FLOAT, L"", L"2.500000"},
      {"text", VNVar(tstring(L"fufu"), VNVarRange::DATA), TokenType::STRING, L"\"fufu\"", L"fufu"},
      {"japanese text", VNVar(tstring(L"りんご"), VNVarRange::DATA), TokenType::STRING, L"\"りんご\"", L"りんご"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The next lines go through the pointer, so a missing value has to end the test here.
    ASSERT_TRUE(c.var.value);
    EXPECT_EQ(c.var.value->type, c.type);
    EXPECT_EQ(c.var.value->literal, c.literal);
    EXPECT_EQ(c.var.GetString(), c.text);
  }
  EXPECT_EQ(VNVar().range, VNVarRange::TEMP_LOCAL);
}

TEST(VNVarChecks, NumbersPassThroughSinglePrecision) {
  // 16777217 is 2^24 + 1, which a float cannot hold. The literal is rounded to 16777216 before the
  // constructor sees it, so a larger whole number has to be put in as a double token instead.
  EXPECT_EQ(VNVar(16777217.0f, VNVarRange::DATA).GetNumber(), 16777216.0);
}

TEST(VNVarChecks, CopyAndAssignmentCloneTheValue) {
  VNVar source;
  source.value = NumberAndStringList();
  const VNVar copied(source);
  // Starts with another kind and another range than the source, so the assignment has to replace
  // both to pass.
  VNVar assigned(true, VNVarRange::GLOBAL);
  assigned = source;

  // Changes the source's list in place. A copy that shared the token would now show three
  // elements; a clone still shows two. The cast is valid because the source was given a ListToken
  // above.
  static_cast<Calc::ListToken&>(*source.value)._content.push_back(std::make_shared<Token>(4.0));

  EXPECT_EQ(static_cast<const Calc::ListToken&>(*copied.value)._content.size(), 2u);
  EXPECT_EQ(static_cast<const Calc::ListToken&>(*assigned.value)._content.size(), 2u);
  EXPECT_EQ(assigned.range, VNVarRange::TEMP_LOCAL);
  // Compares the pointers, not the contents: the copy must own a token object of its own.
  EXPECT_NE(copied.value, source.value);
}

TEST(VNVarChecks, CopyOfAVariableWithoutValueHoldsUndefined) {
  VNVar broken;
  // A null value is a state the constructors do not give, but value is open to callers, so copying
  // has to cope with it.
  broken.value.reset();
  const VNVar copied(broken);
  ASSERT_TRUE(copied.value);
  EXPECT_EQ(copied.value->type, TokenType::undefined);

  VNVar kept(true, VNVarRange::DATA);
  // Assignment differs from copy construction here. A source without a value leaves the target's
  // token as it was, so kept still holds true instead of turning undefined.
  kept = broken;
  ASSERT_TRUE(kept.value);
  EXPECT_EQ(kept.value->type, TokenType::BTRUE);
}

TEST(VNVarChecks, EqualityNeedsRangeAndTypeAndValue) {
  struct Case {
    const char* what;
    VNVar lhs;
    VNVar rhs;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"same number", VNVar(3.0f, VNVarRange::DATA), VNVar(3.0f, VNVarRange::DATA), true},
      {"other range", VNVar(3.0f, VNVarRange::DATA), VNVar(3.0f, VNVarRange::GLOBAL), false},
      {"INTEGER 3 and FLOAT 3.0", VNVar(3.0f, VNVarRange::DATA),
       [] {
         // The float constructor makes 3.0f an INTEGER, so the FLOAT has to be put in by hand.
         // Both tokens then hold the number 3.0 and differ in type alone, which is enough to make
         // them unequal.
         VNVar v(3.0f, VNVarRange::DATA);
         v.value = std::make_shared<Token>(TokenType::FLOAT, 3.0);
         return v;
       }(),
       false},
      {"same text", VNVar(tstring(L"a"), VNVarRange::DATA), VNVar(tstring(L"a"), VNVarRange::DATA), true},
      {"other text", VNVar(tstring(L"a"), VNVarRange::DATA), VNVar(tstring(L"b"), VNVarRange::DATA), false},
      {"bool and text", VNVar(true, VNVarRange::DATA), VNVar(tstring(L"true"), VNVarRange::DATA), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.lhs == c.rhs, c.equal);
  }
  // A null value on the left compares unequal, even to a default variable of the same range.
  VNVar empty;
  empty.value.reset();
  EXPECT_FALSE(empty == VNVar());
}

// ---- Typed access ----

TEST(VNVarChecks, TypedSettersOnlyReplaceTheirOwnKind) {
  VNVar number(3.0f, VNVarRange::DATA);
  // INTEGER and FLOAT count as one kind for the setter: the variable held INTEGER 3 and now holds
  // FLOAT 1.5.
  EXPECT_TRUE(number.SetFromNum(1.5f));
  EXPECT_EQ(number.value->type, TokenType::FLOAT);
  EXPECT_EQ(number.GetNumber(), 1.5);
  // A setter of another kind refuses with false. GetBool also gives false for the nonzero 1.5, so
  // a number is not converted to a truth value.
  EXPECT_FALSE(number.SetFromString(L"x"));
  EXPECT_FALSE(number.SetFromBool(true));
  EXPECT_FALSE(number.GetBool());

  VNVar text(tstring(L"fufu"), VNVarRange::DATA);
  EXPECT_FALSE(text.SetFromNum(1.5f));
  EXPECT_EQ(text.GetString(), L"fufu");
  // Reading text as a number gives 0.0, the same as a real zero, so a caller who must tell them
  // apart has to look at the type.
  EXPECT_EQ(text.GetNumber(), 0.0);
  EXPECT_TRUE(text.SetFromString(L"haha"));
  // The setter puts the quotes round the new text itself; callers pass it bare.
  EXPECT_EQ(text.value->literal, L"\"haha\"");

  VNVar flag(false, VNVarRange::DATA);
  // true and false are separate token types but one kind here, so a false variable accepts true.
  EXPECT_TRUE(flag.SetFromBool(true));
  EXPECT_TRUE(flag.GetBool());
}

TEST(VNVarChecks, SetterLeavesReadersWithTheOldToken) {
  VNVar var(3.0f, VNVarRange::DATA);
  // Shares ownership of the current token, as a reader does that is still working with it.
  // SetFromNum must therefore put a new token in place and not write into the old one: held stays
  // 3 while the variable reads 4.
  const std::shared_ptr<Token> held = var.value;
  var.SetFromNum(4.0f);
  EXPECT_EQ(held->number, 3.0);
  EXPECT_EQ(var.GetNumber(), 4.0);
}

TEST(VNVarChecks, RangeTexts) {
  // The ranges with names are 0 to 5. 6 is the first number past them and 255 lies far outside;
  // both get the text "undefined" and no out-of-table read.
  const std::vector<std::pair<int, tstring>> cases = {
      {0, L"TEMP_LOCAL"}, {1, L"TEMP_GLOBAL"},          {2, L"DATA"},      {3, L"GLOBAL"},
      {4, L"SYSTEM"},     {5, L"SYSTEM_NON_MODIFABLE"}, {6, L"undefined"}, {255, L"undefined"},
  };
  for (const auto& [number, text] : cases) {
    SCOPED_TRACE(number);
    const auto range = static_cast<VNVarRange>(number);
    EXPECT_EQ(qor::GetVNVarRangeString(range), text);
    VNVar var;
    var.range = range;
    EXPECT_EQ(var.GetRangeString(), text);
  }
}

// With the command table in place, so that its object-type words count.
class VNVarNameTest : public SysVarsFixture {};

TEST_F(VNVarNameTest, NameRule) {
  // Refused are whole object-type words, also in quotes, the exact words true and false, a leading
  // digit, an empty name, and names holding a dot, slash, asterisk or ampersand. The match is on
  // the whole word and its case: "textbox1" and "True" pass. Spaces, brackets and a leading sign
  // pass as well.
  const std::vector<std::pair<tstring, bool>> cases = {
      {L"textbox", false}, {L"bg", false},  {L"\"cg\"", false}, {L"textbox1", true},  {L"", false},
      {L"1abc", false},    {L"9", false},   {L"true", false},   {L"false", false},    {L"a.b", false},
      {L"a/b", false},     {L"a*b", false}, {L"a&b", false},    {L"abc1", true},      {L"_x", true},
      {L"-x", true},       {L"+x", true},   {L"True", true},    {L"undefined", true}, {L"a b", true},
      {L"a[0]", true},     {L"名前", true}, {L"let", true},
  };
  for (const auto& [name, valid] : cases) {
    SCOPED_TRACE(NHelper::ws2s(name));
    EXPECT_EQ(VNVar::IsValidVarName(name), valid);
  }
}

TEST(VNVarChecks, TableSubscriptInsertsAnUndefinedLocal) {
  qor::VNVarTable table;
  table[L"a"] = VNVar(3.0f, VNVarRange::DATA);
  // Reading a missing name through the subscript creates it, so the size goes from 1 to 2. Code
  // that must not add entries has to use find or at.
  const VNVar& added = table[L"new"];
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(added.range, VNVarRange::TEMP_LOCAL);
  EXPECT_EQ(added.value->type, TokenType::undefined);
}

TEST(VNVarChecks, TableCopyIsDeep) {
  qor::VNVarTable table;
  table[L"n"] = VNVar(3.0f, VNVarRange::DATA);
  const qor::VNVarTable copy = table;
  // Writes into the token itself instead of replacing it, since a replaced token would not show
  // whether the copy shares tokens with the original.
  table[L"n"].value->number = 7;
  EXPECT_EQ(copy.at(L"n").GetNumber(), 3.0);
}

// Each change of a table's entries gives it a stamp no table had before; reads and changes of values keep it.
TEST(VNVarChecks, TableStampChangesWithItsEntries) {
  qor::VNVarTable table;
  // Holds each stamp given so far, beginning with the empty table's, so that later ones can be
  // compared with all of them.
  std::vector<uint64_t> seen = {table.Stamp()};
  const struct {
    const char* what;
    std::function<void(qor::VNVarTable&)> change;
    // Whether the step adds or removes an entry or replaces the whole contents. Giving an existing
    // entry another value does not count, even through insert_or_assign.
    bool entries_change;
  } steps[] = {
      {"subscript makes a", [](qor::VNVarTable& t) { t[L"a"] = VNVar(1.0f, VNVarRange::DATA); }, true},
      {"subscript finds a", [](qor::VNVarTable& t) { t[L"a"].value = std::make_shared<Calc::Token>(2.0); }, false},
      {"find and at",
       [](qor::VNVarTable& t) {
         (void)t.find(L"a");
         (void)t.at(L"a");
       },
       false},
      {"try_emplace of a name there", [](qor::VNVarTable& t) { t.try_emplace(L"a"); }, false},
      {"insert_or_assign over a", [](qor::VNVarTable& t) { t.insert_or_assign(L"a", VNVar()); }, false},
      {"emplace b", [](qor::VNVarTable& t) { t.emplace(L"b", VNVar()); }, true},
      {"insert c",
       [](qor::VNVarTable& t) {
         t.insert({L"c", VNVar()});
       },
       true},
      {"erase a name not there", [](qor::VNVarTable& t) { t.erase(L"none"); }, false},
      {"erase b by name", [](qor::VNVarTable& t) { t.erase(L"b"); }, true},
      {"erase c by place", [](qor::VNVarTable& t) { t.erase(t.find(L"c")); }, true},
      {"assigned another table",
       [](qor::VNVarTable& t) {
         t = qor::VNVarTable{{L"x", VNVar()}};
       },
       true},
      {"moved away", [](qor::VNVarTable& t) { const qor::VNVarTable taken = std::move(t); }, true},
      {"clear", [](qor::VNVarTable& t) { t.clear(); }, true},
  };
  // The steps run on one table and build on each other: a must exist before it is found, and b and
  // c before they are erased. Clearing counts as a change even right after the move.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    const uint64_t before = table.Stamp();
    step.change(table);
    if (step.entries_change) {
      // Compared with all earlier stamps and not just the last. If one came back, somebody holding
      // it would take places remembered from other contents as still good.
      EXPECT_EQ(std::find(seen.begin(), seen.end(), table.Stamp()), seen.end());
      seen.push_back(table.Stamp());
    } else {
      EXPECT_EQ(table.Stamp(), before);
    }
  }
  // Equal entries are not enough for an equal stamp. The copy's entries lie at other addresses, so
  // a place remembered in the original is of no use in the copy.
  const qor::VNVarTable copy = table;
  EXPECT_EQ(std::find(seen.begin(), seen.end(), copy.Stamp()), seen.end());
}

// A slot finds its name where it was while the table keeps its entries, and searches again once they change or it
// is asked about another table.
TEST(VNVarChecks, SlotFollowsTheTable) {
  qor::VNVarTable table;
  table[L"n"] = VNVar(1.0f, VNVarRange::DATA);
  qor::VNVarSlot slot;
  // Find gives the address of the entry inside the table, not a copy, so the pointer is good just
  // as long as the entry is.
  EXPECT_EQ(slot.Find(table, L"n"), &table.at(L"n"));
  // Replaces the token within the entry. The entry stays where it is, so the slot's remembered
  // place must show the new 5.
  table[L"n"].value = std::make_shared<Calc::Token>(5.0);
  ASSERT_NE(slot.Find(table, L"n"), nullptr);
  EXPECT_EQ(slot.Find(table, L"n")->GetNumber(), 5.0);
  // The remembered place now points at a destroyed entry, so the slot has to notice the change
  // before using it.
  table.erase(L"n");
  EXPECT_EQ(slot.Find(table, L"n"), nullptr);
  table[L"other"] = VNVar();
  EXPECT_EQ(slot.Find(table, L"n"), nullptr);
  // "Not found" must not stick either: once the name is back, the slot has to search again and
  // find it.
  table[L"n"] = VNVar(2.0f, VNVarRange::TEMP_LOCAL);
  EXPECT_EQ(slot.Find(table, L"n"), &table.at(L"n"));
  // One slot is asked about two tables in turn. Both hold the name, so a place kept from the wrong
  // table would look plausible; the address comparison catches it.
  const qor::VNVarTable copy = table;
  EXPECT_EQ(slot.Find(copy, L"n"), &copy.at(L"n"));
  EXPECT_EQ(slot.Find(table, L"n"), &table.at(L"n"));
  qor::VNVarTable empty;
  EXPECT_EQ(slot.Find(empty, L"n"), nullptr);
}

// The SYSTEM entries as a walk over the table finds them, by name in the table's order.
std::vector<tstring> WalkedSystemNames(const qor::VNVarTable& table) {
  std::vector<tstring> names;
  for (const auto& [name, var] : table)
    if (var.range == VNVarRange::SYSTEM) names.push_back(name);
  return names;
}

std::vector<tstring> KeptSystemNames(const qor::VNVarTable& table) {
  std::vector<tstring> names;
  // The list holds pointers to the table's entries, so the names are copied out at once, before a
  // later change can invalidate them.
  for (const qor::VNVarTable::value_type* entry : table.SystemEntries()) names.push_back(entry->first);
  return names;
}

// The list of SYSTEM entries a table keeps is what a walk finds after every kind of change: ranges changed on an
// entry, by a whole variable, in a node; entries put in, taken out, moved; the table rehashed.
TEST(VNVarChecks, TheSystemEntriesAreWhatAWalkFindsAfterEveryChange) {
  qor::VNVarTable table;
  // Multiples of 9 are SYSTEM: v0, v9, v18, v27 and v36. The steps below use them up one by one,
  // by a changed range, a move, a swap, an erase and a taken node, so their order matters.
  for (int i = 0; i < 40; ++i)
    table[L"v" + std::to_wstring(i)] = VNVar(static_cast<float>(i), i % 9 == 0 ? VNVarRange::SYSTEM : VNVarRange::DATA);
  const struct {
    const char* what;
    std::function<void(qor::VNVarTable&)> change;
  } steps[] = {
      {"nothing", [](qor::VNVarTable&) {}},
      {"a range made SYSTEM", [](qor::VNVarTable& t) { t.at(L"v1").range = VNVarRange::SYSTEM; }},
      {"a range made DATA", [](qor::VNVarTable& t) { t.at(L"v9").range = VNVarRange::DATA; }},
      {"a SYSTEM range kept", [](qor::VNVarTable& t) { t.at(L"v1").range = VNVarRange::SYSTEM; }},
      {"another range", [](qor::VNVarTable& t) { t.at(L"v2").range = VNVarRange::GLOBAL; }},
      {"a SYSTEM variable assigned", [](qor::VNVarTable& t) { t[L"v3"] = VNVar(true, VNVarRange::SYSTEM); }},
      {"a DATA variable assigned over SYSTEM", [](qor::VNVarTable& t) { t[L"v3"] = VNVar(1.0f, VNVarRange::DATA); }},
      {"a variable moved in", [](qor::VNVarTable& t) { t.at(L"v4") = std::move(t.at(L"v0")); }},
      {"two swapped", [](qor::VNVarTable& t) { std::swap(t.at(L"v5"), t.at(L"v18")); }},
      {"insert_or_assign of a SYSTEM one",
       [](qor::VNVarTable& t) { t.insert_or_assign(L"v6", VNVar(2.0f, VNVarRange::SYSTEM)); }},
      {"a SYSTEM entry made", [](qor::VNVarTable& t) { t.try_emplace(L"new", VNVar(2.0f, VNVarRange::SYSTEM)); }},
      {"a subscript made SYSTEM", [](qor::VNVarTable& t) { t[L"made"].range = VNVarRange::SYSTEM; }},
      {"a DATA entry made", [](qor::VNVarTable& t) { t.emplace(L"plain", VNVar(2.0f, VNVarRange::DATA)); }},
      {"rehashed by many entries",
       [](qor::VNVarTable& t) {
         // Growing this far makes the table rehash, which can change the order of a walk. The kept
         // list is compared in order, so it has to follow even though no SYSTEM entry was added.
         for (int i = 0; i < 500; ++i) t.emplace(L"more" + std::to_wstring(i), VNVar(1.0f, VNVarRange::DATA));
       }},
      {"rehashed by reserve", [](qor::VNVarTable& t) { t.reserve(5000); }},
      {"a SYSTEM entry erased by name", [](qor::VNVarTable& t) { t.erase(L"v27"); }},
      {"one erased by place", [](qor::VNVarTable& t) { t.erase(t.find(L"new")); }},
      {"a node taken", [](qor::VNVarTable& t) { (void)t.TakeNode(L"v36"); }},
      {"a SYSTEM node put in",
       [](qor::VNVarTable& t) {
         // While the node is out, it belongs to no table. The new range and the new key are both
         // set in that time, and the list must still show "renamed" once the node is put back.
         qor::VNVarTable::node_type node = t.TakeNode(L"v7");
         node.mapped().range = VNVarRange::SYSTEM;
         node.key() = L"renamed";
         t.InsertOrAssignNode(std::move(node));
       }},
      {"a SYSTEM node assigned over an entry",
       [](qor::VNVarTable& t) {
         // A second table is needed to get a node with the key v8, because t still has its own v8,
         // which is to be replaced.
         qor::VNVarTable other{{L"v8", VNVar(true, VNVarRange::SYSTEM)}};
         t.InsertOrAssignNode(other.TakeNode(L"v8"));
       }},
      {"assigned a copy",
       [](qor::VNVarTable& t) {
         // The copy builds a list of its own and dies at the end of this step. Had its list been
         // taken over with the assignment, t would be left with pointers to destroyed entries.
         const qor::VNVarTable copy = t;
         (void)copy.SystemEntries();
         t = copy;
       }},
      {"moved away and back",
       [](qor::VNVarTable& t) {
         // The list is asked for while t is moved from, so an answer remembered for that state
         // must be gone when the contents return.
         qor::VNVarTable taken = std::move(t);
         (void)t.SystemEntries();
         t = std::move(taken);
       }},
      {"cleared", [](qor::VNVarTable& t) { t.clear(); }},
      {"filled again", [](qor::VNVarTable& t) { t[L"s"] = VNVar(true, VNVarRange::SYSTEM); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    // Also makes the table build its list before the change. Without this the step would meet a
    // table with no list, and a stale one could not show up.
    ASSERT_EQ(KeptSystemNames(table), WalkedSystemNames(table));
    step.change(table);
    EXPECT_EQ(KeptSystemNames(table), WalkedSystemNames(table));
    // The first call after the change may rebuild the list; this second one checks the answer that
    // was kept.
    EXPECT_EQ(KeptSystemNames(table), WalkedSystemNames(table));
  }
}

// A table's list of SYSTEM entries is kept between calls (a range written past the count of changes, as no code
// of the engine can write one, is not seen); the checking mode walks the table anyway, reports the difference and
// gives what the walk finds.
TEST(VNVarChecks, TheCheckingModeReportsKeptSystemEntriesThatDifferFromAWalk) {
  const bool was_checking = qor::CRenderMgr::check_unchanged_frames;
  const std::function<void(const std::string&)> report_before = qor::CRenderMgr::report_frame_difference;
  std::vector<std::string> reports;
  // The function refers to the local vector, so it may stay installed just while this test runs.
  qor::CRenderMgr::report_frame_difference = [&reports](const std::string& report) { reports.push_back(report); };
  qor::VNVarTable table;
  table[L"setting"] = VNVar(1.0f, VNVarRange::SYSTEM);
  table[L"score"] = VNVar(2.0f, VNVarRange::DATA);
  const auto write_uncounted = [&table](VNVarRange range) {
    // The field holds the range as its only member.
    *reinterpret_cast<VNVarRange*>(&table.at(L"score").range) = range;
  };

  qor::CRenderMgr::check_unchanged_frames = false;
  EXPECT_EQ(KeptSystemNames(table), std::vector<tstring>{L"setting"});
  write_uncounted(VNVarRange::SYSTEM);
  // The table still gives the list built two lines up. "score" is SYSTEM by now, but nothing
  // counted that write.
  EXPECT_EQ(KeptSystemNames(table), std::vector<tstring>{L"setting"});
  EXPECT_TRUE(reports.empty());

  qor::CRenderMgr::check_unchanged_frames = true;
  EXPECT_EQ(KeptSystemNames(table), WalkedSystemNames(table));
  // The kept list had one name and the walk found two, which makes one report; the result already
  // contains both.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("system variables check"), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find("'score'"), std::string::npos) << reports[0];
  // Agreeing, nothing more is reported.
  EXPECT_EQ(KeptSystemNames(table), WalkedSystemNames(table));
  // The walk's result has replaced the kept list, so the same difference is not reported twice.
  EXPECT_EQ(reports.size(), 1u);
  // Now the other way round: the kept list has "score" and the walk does not, which gives the
  // second report.
  write_uncounted(VNVarRange::DATA);
  EXPECT_EQ(KeptSystemNames(table), std::vector<tstring>{L"setting"});
  EXPECT_EQ(reports.size(), 2u);

  qor::CRenderMgr::check_unchanged_frames = was_checking;
  qor::CRenderMgr::report_frame_difference = report_before;
}

}  // namespace
