// Vector values and their XML attributes "x", "y", "z".
#include "90.Utility/Math/Vector.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <sstream>

using CoreMath::Vector2;
using CoreMath::Vector3;
using CoreMath::Vector3Of;

namespace {

// Raw output puts sibling elements on one line with nothing between them, so a test can compare
// the whole document with a single string.
std::string Written(const pugi::xml_document& document) {
  std::ostringstream text;
  document.save(text, "", pugi::format_raw | pugi::format_no_declaration);
  return text.str();
}

}  // namespace

TEST(Vector, SaveWritesAttributesInOrder) {
  pugi::xml_document document;
  Vector2<int>(3, -4).SaveToData(document.append_child("a"));
  Vector2<float>(0.5f, 2.f).SaveToData(document.append_child("b"));
  Vector3(1.25f, 0.f, -7.f).SaveToData(document.append_child("c"));
  // Booleans are written as words, not as 1 and 0, though reading accepts more forms than these.
  Vector3Of<bool>(true, false, true).SaveToData(document.append_child("d"));
  EXPECT_EQ(Written(document),
            R"(<a x="3" y="-4"/><b x="0.5" y="2"/><c x="1.25" y="0" z="-7"/><d x="true" y="false" z="true"/>)");
}

TEST(Vector, LoadReadsMissingAttributesAsZero) {
  pugi::xml_document document;
  // The value of "big" is 2^32 + 1, which does not fit in 32 bits; its low 32 bits are 1, and that
  // is what the narrowed result shows.
  ASSERT_TRUE(
      document.load_string(R"(<v x="12" /><f y="2.5" z="-1" /><b x="1" y="yes" z="0" /><big x="4294967297" />)"));
  EXPECT_EQ(Vector2<int>::CreateFromData(document.child("v")), Vector2<int>(12, 0));
  // The same element serves both sizes: x is missing and reads as 0, and the two-axis vector
  // ignores z.
  EXPECT_EQ(Vector2<float>::CreateFromData(document.child("f")), Vector2<float>(0.f, 2.5f));
  EXPECT_EQ(Vector3::CreateFromData(document.child("f")), Vector3(0.f, 2.5f, -1.f));
  EXPECT_EQ(Vector3Of<bool>::CreateFromData(document.child("b")), Vector3Of<bool>(true, true, false));
  // Integers are read in 64 bits and narrowed.
  EXPECT_EQ(Vector3Of<int>::CreateFromData(document.child("big")), Vector3Of<int>(1, 0, 0));
}

// A hand-edited element: the first attribute of an axis name counts, other names (longer, empty, capital) do not.
TEST(Vector, LoadTakesTheFirstAttributeOfEachAxis) {
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(
      R"(<v z="3" xx="9" y="2" X="8" x="1" x="7" y="6" zz="5" /><w a="1" b="2" /><u y="" x="-0.5" />)"));
  // The axes are found by name, whatever their order: z comes first here, and the later x="7" and
  // y="6" lose to x="1" and y="2".
  EXPECT_EQ(Vector3::CreateFromData(document.child("v")), Vector3(1.f, 2.f, 3.f));
  EXPECT_EQ(Vector2<int>::CreateFromData(document.child("v")), Vector2<int>(1, 2));
  // An element that exists but names no axis gives zeros, unlike the null node in
  // EmptyElementLeavesTheVector.
  EXPECT_EQ(Vector3::CreateFromData(document.child("w")), Vector3(0.f, 0.f, 0.f));
  // An empty attribute value reads as 0.
  EXPECT_EQ(Vector3::CreateFromData(document.child("u")), Vector3(-0.5f, 0.f, 0.f));
  // An attribute with no name (built in memory) is skipped.
  pugi::xml_node built = document.append_child("built");
  // Parsed text cannot hold a nameless attribute, so it is added through the API, ahead of x, to
  // show that the search goes on past it.
  built.append_attribute("");
  built.append_attribute("x").set_value(4);
  EXPECT_EQ(Vector2<int>::CreateFromData(built), Vector2<int>(4, 0));
}

TEST(Vector, EmptyElementLeavesTheVector) {
  Vector3 position(1.f, 2.f, 3.f);
  pugi::xml_document document;
  // Looking up a child that does not exist gives a null node, which must leave all three values
  // alone.
  position.LoadFromData(document.child("missing"));
  EXPECT_EQ(position, Vector3(1.f, 2.f, 3.f));
  Vector2<int> size(5, 6);
  size.LoadFromData(pugi::xml_node());
  EXPECT_EQ(size, Vector2<int>(5, 6));
  // There is no earlier value to keep here, so the result is the zero vector.
  EXPECT_EQ(Vector2<float>::CreateFromData(pugi::xml_node()), Vector2<float>(0.f, 0.f));
}

TEST(Vector, RoundTrip) {
  pugi::xml_document document;
  // None of these floats has a short exact decimal form, and the comparison is exact, so the text
  // must carry enough digits (nine are enough for a float) to give back the same bits.
  const Vector3 saved(-0.1f, 123456.78f, 1e-7f);
  saved.SaveToData(document.append_child("v"));
  EXPECT_EQ(Vector3::CreateFromData(document.child("v")), saved);
}

TEST(Vector, Arithmetic) {
  EXPECT_EQ(Vector2<int>(1, 2) + Vector2<int>(3, 4), Vector2<int>(4, 6));
  EXPECT_EQ(Vector2<int>(1, 2) - Vector2<int>(3, 4), Vector2<int>(-2, -2));
  EXPECT_EQ(Vector3(1.f, 2.f, 3.f) * 2.f, Vector3(2.f, 4.f, 6.f));
  // A default vector is all zeros and not uninitialised.
  EXPECT_EQ(Vector3(), Vector3(0.f, 0.f, 0.f));
}
