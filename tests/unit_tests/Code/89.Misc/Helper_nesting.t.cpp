// Checks of the nesting limits for JSON texts and XML documents: the limit itself, brackets inside strings, and a
// document far deeper than the limit.
#include "89.Misc/Helper_nesting.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>

namespace {

std::string NestedJson(int levels, const std::string& inside = "") {
  std::string text;
  for (int i = 0; i < levels; ++i) text += i % 2 == 0 ? "[" : "{\"k\":";
  text += inside.empty() ? "0" : inside;
  for (int i = levels - 1; i >= 0; --i) text += i % 2 == 0 ? "]" : "}";
  return text;
}

std::string NestedXml(int levels) {
  std::string text = "<?xml version=\"1.0\"?>";
  for (int i = 0; i < levels; ++i) text += "<a x=\"]>\">";
  text += "text";
  for (int i = 0; i < levels; ++i) text += "</a>";
  return text;
}

TEST(HelperNesting, JsonDeeperThanTheLimitIsRefused) {
  const int limit = NHelper::kMaxNesting;
  struct Case {
    std::string json;
    bool within;
  };
  const Case cases[] = {
      {"", true},
      {"{}", true},
      {NestedJson(limit), true},
      {NestedJson(limit + 1), false},
      {NestedJson(20000), false},
      // Brackets in strings, escaped quotes among them, do not count.
      {NestedJson(limit, "\"" + std::string(5000, '[') + "\""), true},
      {NestedJson(limit, "\"\\\"" + std::string(5000, '{') + "\""), true},
      {NestedJson(limit - 1, "\"\\\\\"," + NestedJson(2)), false},
      // Closing brackets without their openers lower nothing below the top.
      {std::string(5000, ']') + NestedJson(limit), true},
  };
  for (const Case& c : cases) EXPECT_EQ(NHelper::JsonNestsWithinLimit(c.json), c.within) << c.json.substr(0, 60);
}

TEST(HelperNesting, XmlDeeperThanTheLimitIsRefused) {
  struct Case {
    int levels;
    bool within;
  };
  // The text inside the innermost element is one level more.
  const int limit = NHelper::kMaxNesting;
  const Case cases[] = {{1, true}, {limit - 1, true}, {limit, false}, {20000, false}};
  for (const Case& c : cases) {
    pugi::xml_document doc;
    const std::string text = NestedXml(c.levels);
    ASSERT_TRUE(doc.load_buffer(text.data(), text.size())) << c.levels;
    EXPECT_EQ(NHelper::XmlNestsWithinLimit(doc), c.within) << c.levels;
  }
  // Siblings and their subtrees are all looked at.
  pugi::xml_document doc;
  const std::string text = "<root><a/><b><c/></b>" + NestedXml(limit + 1).substr(21) + "<d/></root>";
  ASSERT_TRUE(doc.load_buffer(text.data(), text.size()));
  EXPECT_FALSE(NHelper::XmlNestsWithinLimit(doc));
  EXPECT_TRUE(NHelper::XmlNestsWithinLimit(doc.child("root").child("b")));
}

}  // namespace
