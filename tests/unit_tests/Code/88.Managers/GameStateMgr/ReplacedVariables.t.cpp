// Checks of the variable table a load replaced (suite ReplacedVariablesTest): it is kept with the script-values
// total already as a release leaves it, values held elsewhere stay with their holders, the next read of saved
// variables builds in its nodes exactly what the plain read builds, and the checking mode reports a difference.
#include "88.Managers/GameStateMgr/ReplacedVariables.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

#include "00.Core/VNState/SysVars.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/VarParserMgr/VNVar.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser_token.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using qor::DecodeBudget::InUse;
using qor::DecodeBudget::Kind;

// A value whose destruction gives back more than its token counts: bytes it holds beside.
struct ValueWithMore : Calc::Token {
  ValueWithMore() : Calc::Token(tstring(L"more")), _beside(Kind::script_values) { _beside.Set(4096); }
  qor::DecodeBudget::Charge _beside;
};

class ReplacedVariablesTest : public SysVarsFixture {
 protected:
  void SetUp() override {
    SysVarsFixture::SetUp();
    _was_checking = qor::CRenderMgr::check_unchanged_frames;
    _report_before = qor::CRenderMgr::report_frame_difference;
    qor::CRenderMgr::report_frame_difference = [this](const std::string& report) { _reports.push_back(report); };
  }
  void TearDown() override {
    qor::CRenderMgr::check_unchanged_frames = _was_checking;
    qor::CRenderMgr::report_frame_difference = _report_before;
    SysVarsFixture::TearDown();
  }

  static void Put(qor::SysVars& sysvars, const tstring& name, std::shared_ptr<Calc::Token> value,
                  qor::VNVarRange range = qor::VNVarRange::DATA) {
    qor::VNVar var;
    var.range = range;
    var.value = std::move(value);
    sysvars.user_vars.getCurValToModify().el.insert_or_assign(name, std::move(var));
  }
  static std::shared_ptr<Calc::Token> ListOf(std::vector<std::shared_ptr<Calc::Token>> elements) {
    auto list = std::make_shared<Calc::ListToken>();
    for (auto& element : elements) list->_content.push_back(std::move(element));
    return list;
  }
  static std::shared_ptr<Calc::Token> Text(const tstring& text) { return std::make_shared<Calc::Token>(text); }
  static std::shared_ptr<Calc::Token> Number(double number) { return std::make_shared<Calc::Token>(number); }
  static const qor::VNVarTable& Vars(qor::SysVars& sysvars) { return sysvars.user_vars.getCurVal().el; }

  std::vector<std::string> _reports;

 private:
  bool _was_checking = false;
  std::function<void(const std::string&)> _report_before;
};

TEST_F(ReplacedVariablesTest, TheTableIsKeptWithTheTotalAsAReleaseLeavesIt) {
  const uint64_t before_kept = InUse(Kind::script_values);
  // Held by the test too: a release leaves it, counted, with its other holder.
  std::shared_ptr<Calc::Token> kept = Text(L"a value held elsewhere too");
  const uint64_t before = InUse(Kind::script_values);
  {
    qor::ReplacedVariables release;
    auto replaced = std::make_shared<qor::SysVars>();
    Put(*replaced, L"number", Number(7.0));
    std::shared_ptr<Calc::Token> twice = Text(L"held twice by the table");
    Put(*replaced, L"list", ListOf({twice, kept, Text(L"an element")}));
    Put(*replaced, L"same", std::move(twice));
    auto map = std::make_shared<Calc::HashMapToken>();
    map->_content.emplace(L"k", kept);
    Put(*replaced, L"map", std::move(map));
    ASSERT_GT(InUse(Kind::script_values), before);
    release.Release(std::move(replaced));
    EXPECT_EQ(InUse(Kind::script_values), before);
    ASSERT_NE(release.Kept(), nullptr);
    EXPECT_EQ(release.Kept()->size(), 4u);
    EXPECT_EQ(kept.use_count(), 1);
    // The next release replaces the kept table; nothing of either counts any more.
    auto next = std::make_shared<qor::SysVars>();
    Put(*next, L"other", Text(L"another text"));
    release.Release(std::move(next));
    EXPECT_EQ(InUse(Kind::script_values), before);
    EXPECT_EQ(release.Kept()->size(), 1u);
  }
  EXPECT_EQ(InUse(Kind::script_values), before);
  EXPECT_EQ(kept->literal, L"\"a value held elsewhere too\"");
  kept.reset();
  EXPECT_EQ(InUse(Kind::script_values), before_kept);
  EXPECT_TRUE(_reports.empty());
}

TEST_F(ReplacedVariablesTest, SystemVariablesHeldElsewhereAreLeftWhole) {
  auto replaced = std::make_shared<qor::SysVars>();
  Put(*replaced, L"score", Number(3.0));
  const std::shared_ptr<qor::SysVars> held = replaced;
  qor::ReplacedVariables release;
  release.Release(std::move(replaced));
  EXPECT_EQ(release.Kept(), nullptr);
  ASSERT_TRUE(Vars(*held).contains(L"score"));
  EXPECT_EQ(Vars(*held).at(L"score").GetNumber(), 3.0);
}

// Every kind of saved variable, read plainly and read into the nodes of a kept table of other variables: the same
// table and the same total; the plain reads of lists, maps and damaged elements are the same reads.
TEST_F(ReplacedVariablesTest, VariablesBuiltInAKeptTableAreThePlainRead) {
  qor::CRenderMgr::check_unchanged_frames = true;
  auto saved = std::make_shared<qor::SysVars>();
  Put(*saved, L"n", Number(5.0));
  Put(*saved, L"negative", Number(-12.0));
  Put(*saved, L"fraction", Number(0.1));
  Put(*saved, L"ab", Text(L"ab"));
  Put(*saved, L"a_longer_name", Text(L"text number 17"));
  Put(*saved, L"empty", Text(L""));
  Put(*saved, L"wide", Text(L"\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8"));
  Put(*saved, L"flag", std::make_shared<Calc::Token>(true), qor::VNVarRange::GLOBAL);
  Put(*saved, L"list", ListOf({Number(1.0), Text(L"two")}));
  auto map = std::make_shared<Calc::HashMapToken>();
  map->_content.emplace(L"k", Text(L"v"));
  Put(*saved, L"map", std::move(map));
  pugi::xml_document doc;
  ASSERT_TRUE(saved->SaveToData(doc));
  // A repeated name (the last one stays), a variable without a name, one that is not a variable element.
  pugi::xml_node variables = doc.child("SysVars").child("Variables");
  variables.append_copy(variables.find_child_by_attribute("vnvar", "name", "n"))
      .child("value")
      .attribute("literal")
      .set_value("6");
  variables.append_copy(variables.find_child_by_attribute("vnvar", "name", "ab")).attribute("name").set_value("");
  pugi::xml_node odd = variables.append_child("other");
  odd.append_attribute("name").set_value("odd");
  // Numbers written otherwise than the engine writes them, and a value's attributes in another order with names
  // that start alike and a repeated one (the first of a name counts).
  pugi::xml_node spaced = variables.append_copy(variables.find_child_by_attribute("vnvar", "name", "negative"));
  spaced.attribute("name").set_value("spaced");
  spaced.attribute("range").set_value(" 2 ");
  spaced.child("value").attribute("number").set_value("-0x0C");
  pugi::xml_node reordered = variables.append_child("vnvar");
  reordered.append_attribute("name").set_value("reordered");
  reordered.append_attribute("range").set_value("0x3");
  pugi::xml_node reordered_value = reordered.append_child("value");
  const pugi::xml_node fraction_value = variables.find_child_by_attribute("vnvar", "name", "fraction").child("value");
  for (const char* name : {"typo", "t", "lit", "numbers", "n"}) reordered_value.append_attribute(name).set_value("1");
  reordered_value.append_attribute("number").set_value("0.25");
  reordered_value.append_attribute("literal").set_value("0.25");
  reordered_value.append_attribute("type").set_value(fraction_value.attribute("type").value());
  reordered_value.append_attribute("type").set_value("99");
  reordered_value.append_attribute("literal").set_value("9");

  const uint64_t before_plain = InUse(Kind::script_values);
  const std::shared_ptr<qor::SysVars> plain = qor::SysVars::CreateFromData(doc);
  ASSERT_TRUE(plain);
  const uint64_t plain_bytes = InUse(Kind::script_values) - before_plain;

  // A kept table read from the same slot, as a game that loads it again has, with values changed since and
  // other variables: texts of the same and of other lengths.
  qor::ReplacedVariables release;
  std::shared_ptr<qor::SysVars> replaced = qor::SysVars::CreateFromData(doc);
  ASSERT_TRUE(replaced);
  for (int i = 0; i < 8; ++i) Put(*replaced, L"old" + std::to_wstring(i), Text(std::wstring(i * 3, L'x')));
  Put(*replaced, L"a_longer_name", Text(L"text number 99"));
  Put(*replaced, L"n", Number(1.0));
  Put(*replaced, L"list", ListOf({Number(1.0)}));
  release.Release(std::move(replaced));
  ASSERT_NE(release.Kept(), nullptr);
  std::vector<std::weak_ptr<Calc::Token>> kept_tokens;
  for (const auto& [name, var] : *release.Kept()) kept_tokens.push_back(var.value);

  const uint64_t before_reuse = InUse(Kind::script_values);
  // Asking for the kept table's memory first changes nothing of what is built (twice: the second asks nothing).
  release.Warm();
  release.Warm();
  const std::shared_ptr<qor::SysVars> reused = qor::SysVars::CreateFromData(doc, release.Kept());
  ASSERT_TRUE(reused);
  EXPECT_EQ(InUse(Kind::script_values) - before_reuse, plain_bytes);
  EXPECT_TRUE(Vars(*reused) == Vars(*plain));
  for (const auto& [name, var] : Vars(*plain)) {
    ASSERT_TRUE(Vars(*reused).contains(name)) << NHelper::ws2s(name);
    const Calc::Token& token = *Vars(*reused).at(name).value;
    EXPECT_EQ(token.CountedBytes(), var.value->CountedBytes()) << NHelper::ws2s(name);
    EXPECT_EQ(token.literal, var.value->literal) << NHelper::ws2s(name);
    EXPECT_EQ(token.literal.capacity(), var.value->literal.capacity()) << NHelper::ws2s(name);
    EXPECT_EQ(typeid(token), typeid(*var.value)) << NHelper::ws2s(name);
  }
  // The first attribute of each name, as a look-up by name finds it.
  const qor::VNVar& reordered_var = Vars(*reused).at(L"reordered");
  EXPECT_EQ(reordered_var.range, qor::VNVarRange::GLOBAL);
  EXPECT_EQ(static_cast<int>(reordered_var.value->type), fraction_value.attribute("type").as_int());
  EXPECT_EQ(reordered_var.value->literal, L"0.25");
  EXPECT_EQ(reordered_var.value->number, 0.25);
  EXPECT_EQ(Vars(*reused).at(L"spaced").range, qor::VNVarRange::DATA);
  EXPECT_EQ(Vars(*reused).at(L"spaced").value->number, -12.0);
  // The kept tokens were filled anew, not made again.
  int filled = 0;
  for (const auto& [name, var] : Vars(*reused))
    for (const auto& token : kept_tokens) filled += token.lock() == var.value ? 1 : 0;
  EXPECT_GE(filled, 4);
  EXPECT_TRUE(_reports.empty()) << _reports.front();
}

// The checking mode compares each variable built in a kept node with the plain read of its element.
TEST_F(ReplacedVariablesTest, TheCheckingModeReportsAVariableThatDiffersFromThePlainRead) {
  pugi::xml_document doc;
  qor::VNVar saved(tstring(L"text"), qor::VNVarRange::DATA);
  ASSERT_TRUE(saved.SaveObjToData(doc, L"name"));
  const pugi::xml_node element = doc.child("vnvar");
  qor::VNVarTable table;
  table.try_emplace(L"name", saved);
  table.DischargeBeforeRelease();
  qor::VNVarTable::node_type built = qor::CreateVarInSpareNode(element, L"name", table);
  ASSERT_FALSE(built.empty());
  EXPECT_EQ(qor::DifferenceFromPlainRead(built, element), std::nullopt);

  built.mapped().value->literal = L"\"other\"";
  const std::optional<std::string> text = qor::DifferenceFromPlainRead(built, element);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->rfind("variable reuse check: the saved variable 'name' built in a kept node differs", 0), 0u)
      << *text;
  built.mapped().value->literal = L"\"text\"";
  built.mapped().range = qor::VNVarRange::GLOBAL;
  EXPECT_TRUE(qor::DifferenceFromPlainRead(built, element));
}

// The checking mode also checks that what is left of a kept table gives nothing back when it goes.
TEST_F(ReplacedVariablesTest, TheCheckingModeReportsALeftTableWhoseDestructionChangesTheTotal) {
  qor::CRenderMgr::check_unchanged_frames = true;
  const uint64_t before = InUse(Kind::script_values);
  qor::ReplacedVariables release;
  auto plain = std::make_shared<qor::SysVars>();
  Put(*plain, L"list", ListOf({Number(1.0), Number(2.0)}));
  release.Release(std::move(plain));
  auto with_more = std::make_shared<qor::SysVars>();
  Put(*with_more, L"more", std::make_shared<ValueWithMore>());
  release.Release(std::move(with_more));
  EXPECT_TRUE(_reports.empty());
  release.Release(std::make_shared<qor::SysVars>());
  ASSERT_EQ(_reports.size(), 1u);
  EXPECT_EQ(_reports[0],
            "variable release check: the 1 variables left of a table a load replaced changed the script-values total "
            "by -4096 bytes when destroyed after their share was taken off");
  EXPECT_EQ(InUse(Kind::script_values), before);
}

}  // namespace
