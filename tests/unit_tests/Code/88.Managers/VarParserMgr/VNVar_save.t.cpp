// Checks of the variable save format: the "vnvar" element's shape, round trips of every value kind, and damaged
// elements that must give a default variable without disturbing the variables around them.
#include <gtest/gtest.h>

#include <cstring>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "88.Managers/VarParserMgr/VNVar.h"
#include "89.Misc/Helper.h"

namespace {

using Calc::Token;
using Calc::TokenType;
using qor::VNVar;
using qor::VNVarRange;
using TokenPtr = std::shared_ptr<Token>;

// Copies the pointers, so the list shares its elements with the caller. A null element is let
// through, which the test of a failing save relies on.
TokenPtr List(std::initializer_list<TokenPtr> elements) {
  auto list = std::make_shared<Calc::ListToken>();
  for (const TokenPtr& e : elements) list->_content.push_back(e);
  return list;
}

TokenPtr HashMap(std::initializer_list<std::pair<tstring, TokenPtr>> entries) {
  auto hash_map = std::make_shared<Calc::HashMapToken>();
  // emplace keeps the first value if a key is given twice.
  for (const auto& [key, value] : entries) hash_map->_content.emplace(key, value);
  return hash_map;
}

// Takes a double, unlike the float constructor of VNVar, so 0.1 and 2147483647 arrive unrounded.
// Whole values become INTEGER, others FLOAT.
TokenPtr Num(double n) { return std::make_shared<Token>(n); }
TokenPtr Str(const tstring& text) { return std::make_shared<Token>(text); }

// Sets the fields directly, because lists, hash maps and full doubles cannot be given through the
// bool, float and text constructors.
VNVar WithValue(TokenPtr value, VNVarRange range) {
  VNVar var;
  var.range = range;
  var.value = std::move(value);
  return var;
}

// Saves, prints the document to text, parses that text again and reads the variable from the
// second document. This also covers what staying in memory would miss: escaping of quotes and of <
// and &, Japanese characters, and numbers as digits.
VNVar RoundTrip(const VNVar& var) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("root");
  EXPECT_TRUE(var.SaveObjToData(root, L"v"));
  // Through text, as a save file is.
  std::ostringstream text;
  doc.save(text);
  pugi::xml_document reread;
  EXPECT_TRUE(reread.load_string(text.str().c_str()));
  return VNVar::CreateFromData(reread.child("root").child("vnvar"));
}

VNVar ReadXml(const char* xml) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(xml));
  // Hands over the first element whatever it is called, so it is the reader that has to turn down
  // a wrong name.
  return VNVar::CreateFromData(doc.first_child());
}

TEST(VNVarSaveChecks, ElementShape) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("root");
  ASSERT_TRUE(WithValue(Num(-123), VNVarRange::TEMP_LOCAL).SaveObjToData(root, L"var_name"));

  const pugi::xml_node vnvar = root.child("vnvar");
  ASSERT_TRUE(vnvar);
  EXPECT_STREQ(vnvar.attribute("name").value(), "var_name");
  // Range and type are stored as numbers, here 0 for TEMP_LOCAL and 4 for INTEGER. Renumbering
  // either enum would change the meaning of existing saves.
  EXPECT_STREQ(vnvar.attribute("range").value(), "0");
  const pugi::xml_node value = vnvar.child("value");
  EXPECT_STREQ(value.attribute("type").value(), "4");
  EXPECT_STREQ(value.attribute("literal").value(), "");
  EXPECT_STREQ(value.attribute("number").value(), "-123");
  EXPECT_STREQ(value.first_attribute().name(), "type");
  EXPECT_STREQ(value.last_attribute().name(), "number");
}

TEST(VNVarSaveChecks, FloatKeepsEveryDigit) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("root");
  WithValue(Num(0.1), VNVarRange::DATA).SaveObjToData(root, L"f");
  // 17 significant digits are enough to bring back any double exactly, which is why 0.1 is written
  // with this tail.
  EXPECT_STREQ(root.child("vnvar").child("value").attribute("number").value(), "0.10000000000000001");
  EXPECT_EQ(VNVar::CreateFromData(root.child("vnvar")).value->number, 0.1);
}

TEST(VNVarSaveChecks, ListAndHashMapElements) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("root");
  // Both variables go under one root as elements of the same name, so they are told apart below by
  // their name attribute.
  WithValue(List({Num(3), Str(L"fufuhaha")}), VNVarRange::DATA).SaveObjToData(root, L"l");
  WithValue(HashMap({{L"k", Num(1)}}), VNVarRange::DATA).SaveObjToData(root, L"h");

  const pugi::xml_node list_content =
      root.find_child_by_attribute("vnvar", "name", "l").child("value").child("list_content");
  ASSERT_TRUE(list_content);
  EXPECT_STREQ(list_content.first_child().attribute("type").value(), "4");
  EXPECT_STREQ(list_content.last_child().attribute("literal").value(), "\"fufuhaha\"");

  const pugi::xml_node pair =
      root.find_child_by_attribute("vnvar", "name", "h").child("value").child("hashmap_content").child("pair");
  // The key is an attribute of the pair, and the value sits in a child element of the same shape
  // as a variable's own value.
  EXPECT_STREQ(pair.attribute("name").value(), "k");
  EXPECT_TRUE(pair.child("value"));
}

TEST(VNVarSaveChecks, RoundTripOfEveryKind) {
  struct Case {
    const char* what;
    VNVar var;
  };
  // Some cases sit on an edge. An empty list or hash map must still write its content element,
  // because the reader refuses a container without one. The empty key L"" must come back as a name
  // that is there but empty, since a pair lacking the name is refused.
  const std::vector<Case> cases = {
      {"undefined", VNVar()},
      {"integer", WithValue(Num(-123), VNVarRange::TEMP_LOCAL)},
      {"large integer", WithValue(Num(2147483647), VNVarRange::DATA)},
      {"float", WithValue(Num(2.5), VNVarRange::GLOBAL)},
      {"tiny float", WithValue(Num(1e-300), VNVarRange::GLOBAL)},
      {"string", VNVar(tstring(L"fufu"), VNVarRange::SYSTEM)},
      {"japanese string", VNVar(tstring(L"「こんにちは」と言った"), VNVarRange::DATA)},
      {"string with quotes and backslash", WithValue(Str(L"a\\\"b<&>"), VNVarRange::DATA)},
      {"empty string", VNVar(tstring(), VNVarRange::DATA)},
      {"true", VNVar(true, VNVarRange::SYSTEM_NON_MODIFABLE)},
      {"false", VNVar(false, VNVarRange::TEMP_GLOBAL)},
      {"empty list", WithValue(List({}), VNVarRange::DATA)},
      {"empty hash map", WithValue(HashMap({}), VNVarRange::DATA)},
      {"list in order",
       WithValue(List({Num(3), Str(L"fufuhaha"), Num(0.5), std::make_shared<Token>(true)}), VNVarRange::DATA)},
      {"nested", WithValue(List({List({List({Num(1)}), HashMap({{L"鍵", List({Str(L"値")})}})}), HashMap({})}),
                           VNVarRange::DATA)},
      {"hash map with list", WithValue(HashMap({{L"asdf1", Num(3)},
                                                {L"asdf2", Str(L"fufuhaha")},
                                                {L"asdf3", List({Num(3), Str(L"fufuhaha")})},
                                                {L"", Num(0)}}),
                                       VNVarRange::DATA)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const VNVar back = RoundTrip(c.var);
    EXPECT_TRUE(back == c.var);
    // Compared separately, so that the check of the literal does not depend on what operator==
    // looks at.
    EXPECT_EQ(back.value->literal, c.var.value->literal);
  }
}

TEST(VNVarSaveChecks, DamagedElementsGiveTheDefaultVariable) {
  struct Case {
    const char* what;
    const char* xml;
  };
  // Each element carries range 2, so a result of TEMP_LOCAL shows that the whole variable was
  // dropped and not just its value. Types 9 and 10 are the list and the hash map. One bad element
  // at any depth discards the variable, including the good elements beside it.
  const std::vector<Case> cases = {
      {"not a vnvar", R"(<other range="2"><value type="4" number="1"/></other>)"},
      {"no value", R"(<vnvar name="a" range="2"/>)"},
      {"value under another name", R"(<vnvar name="a" range="2"><val type="4" number="1"/></vnvar>)"},
      {"list without content", R"(<vnvar range="2"><value type="9"><hashmap_content/></value></vnvar>)"},
      {"hash map without content", R"(<vnvar range="2"><value type="10"><list_content/></value></vnvar>)"},
      {"list element of another name",
       R"(<vnvar range="2"><value type="9"><list_content><value type="4" number="1"/><item type="4"/></list_content></value></vnvar>)"},
      {"pair without name",
       R"(<vnvar range="2"><value type="10"><hashmap_content><pair><value type="4"/></pair></hashmap_content></value></vnvar>)"},
      {"pair without value",
       R"(<vnvar range="2"><value type="10"><hashmap_content><pair name="a"/></hashmap_content></value></vnvar>)"},
      {"hash map child not a pair",
       R"(<vnvar range="2"><value type="10"><hashmap_content><value type="4"/></hashmap_content></value></vnvar>)"},
      {"damage deep inside",
       R"(<vnvar range="2"><value type="9"><list_content><value type="9"><list_content><value type="10"/></list_content></value></list_content></value></vnvar>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const VNVar var = ReadXml(c.xml);
    ASSERT_TRUE(var.value);
    EXPECT_EQ(var.value->type, TokenType::undefined);
    EXPECT_EQ(var.range, VNVarRange::TEMP_LOCAL);
  }
}

TEST(VNVarSaveChecks, AttributesMissingReadAsDefaults) {
  // A value element without attributes is not damage: each missing attribute falls back to its
  // default, and range reads as 0, TEMP_LOCAL.
  const VNVar var = ReadXml(R"(<vnvar><value/></vnvar>)");
  EXPECT_EQ(var.range, VNVarRange::TEMP_LOCAL);
  EXPECT_EQ(var.value->type, TokenType::undefined);
  EXPECT_EQ(var.value->literal, L"");
}

// An edited file may hold the attributes in any order, other attributes among them, or one name twice: the first
// of each name counts.
TEST(VNVarSaveChecks, AttributesInAnyOrderAndRepeatedReadTheFirstOfEachName) {
  // pugixml keeps repeated attributes instead of rejecting them, so the reader has to choose. Type
  // 6 comes before 4 and number 5 before 6, giving a STRING with number 5; note is passed over,
  // and the escaped quotes become part of the literal.
  const VNVar var = ReadXml(
      R"(<vnvar range="2"><value note="x" number="5" literal="&quot;b&quot;" type="6" number="6" type="4"/></vnvar>)");
  EXPECT_EQ(var.value->type, TokenType::STRING);
  EXPECT_EQ(var.value->literal, L"\"b\"");
  EXPECT_EQ(var.value->number, 5.0);
}

TEST(VNVarSaveChecks, OutOfTableRangeIsKeptAndNamedUndefined) {
  // 7 is past the last named range, 5. It is neither refused nor corrected, so code that switches
  // on a range read from a file must expect such values.
  const VNVar var = ReadXml(R"(<vnvar range="7"><value type="4" number="5"/></vnvar>)");
  EXPECT_EQ(static_cast<int>(var.range), 7);
  EXPECT_EQ(var.GetRangeString(), L"undefined");
  EXPECT_EQ(var.GetNumber(), 5.0);
}

// The writer only writes whole numbers for an INTEGER; an edited file's number is still taken as written.
TEST(VNVarSaveChecks, EditedIntegerKeepsItsNumberAsWritten) {
  struct Case {
    const char* number;
    double expected;
  };
  // 3.7 and -2.75 would lose their fraction if read as integers, and 1e20 is beyond what 64 bits
  // hold. All must come back as doubles while the type stays INTEGER, so that type alone does not
  // prove a whole number.
  const std::vector<Case> cases = {{"3.7", 3.7}, {"-2.75", -2.75}, {"1e20", 1e20}, {"-123", -123}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    const std::string xml = std::string(R"(<vnvar range="2"><value type="4" number=")") + c.number + R"("/></vnvar>)";
    const VNVar var = ReadXml(xml.c_str());
    EXPECT_EQ(var.value->type, TokenType::INTEGER);
    EXPECT_EQ(var.value->number, c.expected);
  }
}

TEST(VNVarSaveChecks, FirstOfTwoPairsWithOneNameStays) {
  // Both pairs are well formed, so the repeated key is no damage: the variable is read, the second
  // pair is ignored, and k stays 1.
  const VNVar var =
      ReadXml(R"(<vnvar range="2"><value type="10"><hashmap_content>)"
              R"(<pair name="k"><value type="4" number="1"/></pair><pair name="k"><value type="4" number="2"/></pair>)"
              R"(</hashmap_content></value></vnvar>)");
  ASSERT_EQ(var.value->type, TokenType::HASH_MAP);
  const auto& content = static_cast<const Calc::HashMapToken&>(*var.value)._content;
  ASSERT_EQ(content.size(), 1u);
  EXPECT_EQ(content.at(L"k")->number, 1.0);
}

TEST(VNVarSaveChecks, NestingBeyondTheLimitIsRefused) {
  std::string xml = R"(<vnvar range="2">)";
  // Far deeper than the reader allows; the exact limit is not checked here. The XML itself is
  // correct down to the empty innermost list, so the depth alone causes the refusal.
  constexpr int depth = 1000;
  for (int i = 0; i < depth; ++i) xml += R"(<value type="9"><list_content>)";
  for (int i = 0; i < depth; ++i) xml += "</list_content></value>";
  xml += "</vnvar>";
  EXPECT_EQ(ReadXml(xml.c_str()).value->type, TokenType::undefined);
}

TEST(VNVarSaveChecks, DamagedVariableLeavesItsNeighboursReadable) {
  pugi::xml_document doc;
  pugi::xml_node vars = doc.append_child("Variables");
  VNVar(3.0f, VNVarRange::DATA).SaveObjToData(vars, L"before");
  // Has a name but no value element, which makes it damaged, placed between two good variables.
  vars.append_child("vnvar").append_attribute("name").set_value("broken");
  VNVar(tstring(L"後"), VNVarRange::DATA).SaveObjToData(vars, L"after");

  std::vector<std::pair<std::string, VNVar>> read;
  // Each variable is read from its own node, so a failure in one does not move the place where the
  // next begins.
  for (pugi::xml_node node : vars.children("vnvar"))
    read.emplace_back(node.attribute("name").value(), VNVar::CreateFromData(node));
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].second.GetNumber(), 3.0);
  EXPECT_EQ(read[1].second.value->type, TokenType::undefined);
  EXPECT_EQ(read[2].second.GetString(), L"後");
}

TEST(VNVarSaveChecks, MissingTokenStopsTheSave) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("root");
  VNVar var;
  // The null stands in the middle to show where the save stops: 1 is written, the null ends it,
  // and 3 is not reached, which leaves one element. A caller who gets false therefore has a partly
  // written node in the document.
  var.value = List({Num(1), nullptr, Num(3)});
  EXPECT_FALSE(var.SaveObjToData(root, L"l"));
  // What was written before the failure stays.
  EXPECT_EQ(std::distance(root.child("vnvar").child("value").child("list_content").begin(),
                          root.child("vnvar").child("value").child("list_content").end()),
            1);
  // A variable with no token at all is refused in the same way as one missing inside a list.
  var.value.reset();
  EXPECT_FALSE(var.SaveObjToData(root, L"none"));
}

}  // namespace
