// Checks of the tween record: the recorded round trip of a default record, the cycle length the constructor
// computes, repeat counts, equality, the save element's form, and damaged save elements.
#include "88.Managers/TweenMgr/Tween/TweenInfo.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <sstream>
#include <string>

#include "Utilities/ConsoleLog.h"

namespace {

using namespace qor;
using Duration = TweenInfo::Duration;
using DurationType = TweenInfo::DurationType;

// Saves the record under a throwaway root and loads the element back. The nodes are handed over in
// memory and are not written out as text, so XML escaping plays no part. The document is destroyed
// on return, so the loaded record has to hold its own copies of the strings.
std::unique_ptr<TweenInfo> RoundTrip(const TweenInfo& tween) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("root");
  tween.SaveToData(root);
  return TweenInfo::CreateFromData(root.first_child());
}

// Loads a record from handwritten XML, for elements that SaveToData would not produce. A parse
// error marks the test as failed but does not stop it, and the result can be null, so callers
// check it before use.
std::unique_ptr<TweenInfo> LoadText(const char* xml) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(xml));
  return TweenInfo::CreateFromData(doc.first_child());
}

TEST(TweenInfoTest, Basic) {
  TweenInfo tween;
  tween.screenspace_name = L"component";
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("root");
  tween.SaveToData(root);
  const std::unique_ptr<TweenInfo> loaded = TweenInfo::CreateFromData(root.first_child());
  // An ASSERT rather than an EXPECT, because the next line dereferences the pointer.
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(*loaded == tween);
}

TEST(TweenInfoTest, DefaultRecord) {
  const TweenInfo tween;
  EXPECT_TRUE(std::holds_alternative<std::monostate>(tween.target));
  EXPECT_EQ(tween.tweenType, TweenType::none);
  // The save texts in these tests give tweenType as a number, so the value of none matters as well
  // as its name: a type inserted before it would shift the meaning of stored numbers. The loop
  // over all types further down also ends at 27.
  EXPECT_EQ(static_cast<int>(tween.tweenType), 27);
  EXPECT_EQ(tween.method, TweenMethod::unknown);
  EXPECT_EQ(tween.source_script_id, -1);
  EXPECT_EQ(tween.trigger_line, -1);
  EXPECT_EQ(tween.tween_reps_dest, -1);
  EXPECT_EQ(tween.tween_reps_cur, -1);
  EXPECT_EQ(tween._duration_ms, 0);
  EXPECT_EQ(tween.duration.type, DurationType::total_time_ms);
}

TEST(TweenInfoTest, CycleLengthFromTheDuration) {
  struct Case {
    const char* label;
    TweenMethod method;
    Duration duration;
    std::vector<float> init;
    std::vector<float> dest;
    double expected_ms;
    bool logs_refusal;
  };
  // With a speed, the length is distance / speed * 1000: 50 units at 100 per second take 500 ms.
  // Several channels count as one straight line, so (0, 0) to (30, 40) is 50 units and also 500
  // ms, not the 700 ms that adding the channels would give. Direction does not matter. A speed or
  // time that is not positive gives 0, and so does an endless speed, whereas an endless time keeps
  // its 300 ms.
  const Case cases[] = {
      {"time", TweenMethod::QuadIn, {DurationType::total_time_ms, 750, false}, {0}, {1}, 750, false},
      {"endless time", TweenMethod::Linear, {DurationType::total_time_ms_endless, 300, false}, {0}, {1}, 300, false},
      {"speed", TweenMethod::Linear, {DurationType::unit_per_sec, 100, false}, {0}, {50}, 500, false},
      {"speed over two channels",
       TweenMethod::Linear,
       {DurationType::unit_per_sec, 100, false},
       {0, 0},
       {30, 40},
       500,
       false},
      {"speed backwards", TweenMethod::Linear, {DurationType::unit_per_sec, 100, false}, {50}, {0}, 500, false},
      {"speed, eased", TweenMethod::QuadIn, {DurationType::unit_per_sec, 100, false}, {0}, {50}, 0, true},
      {"speed, no distance", TweenMethod::Linear, {DurationType::unit_per_sec, 100, false}, {7}, {7}, 0, false},
      {"negative speed", TweenMethod::Linear, {DurationType::unit_per_sec, -100, false}, {0}, {50}, 0, false},
      {"zero speed", TweenMethod::Linear, {DurationType::unit_per_sec, 0, false}, {0}, {50}, 0, false},
      {"endless speed", TweenMethod::Linear, {DurationType::unit_per_sec_endless, 100, false}, {0}, {50}, 0, false},
      {"negative time", TweenMethod::Linear, {DurationType::total_time_ms, -20, false}, {0}, {1}, 0, false},
  };
  for (const Case& c : cases) {
    // The refusal is written while the record is being constructed, so the log must exist before
    // the record does.
    corvane_test::ConsoleLog log;
    const TweenInfo tween(L"var", TweenType::VarChange, c.method, c.duration, c.init, c.dest, false, false);
    EXPECT_DOUBLE_EQ(tween._duration_ms, c.expected_ms) << c.label;
    // Compared with a flag instead of expected outright, so the rows that end at 0 without a
    // refusal are also checked for silence.
    EXPECT_EQ(log.Took("cannot use unit_per_sec tween on acceleration != TweenMethod::Linear"), c.logs_refusal)
        << c.label;
  }
}

TEST(TweenInfoTest, ConstructorFields) {
  // The variable gives the null pointer a type, which is what selects the object target. No object
  // is needed, since the test asks which alternative is held and does not use the pointer.
  NObj* const obj = nullptr;
  const TweenInfo tween(obj, TweenType::MoveX, TweenMethod::BackIn, {DurationType::total_time_ms, 100, true}, {1}, {2},
                        true, true);
  // A null object pointer still counts as an object target and is distinct from the monostate of a
  // default record.
  EXPECT_TRUE(std::holds_alternative<NObj*>(tween.target));
  EXPECT_EQ(tween.tweenType, TweenType::MoveX);
  EXPECT_EQ(tween.method, TweenMethod::BackIn);
  EXPECT_TRUE(tween.isSyncCmd);
  EXPECT_TRUE(tween.killEntityWhenDone);
  EXPECT_TRUE(tween.duration.one_frame_only);
  EXPECT_EQ(tween.tween_play_type, 0);
  // The constructor leaves the repeat fields at their defaults; a repeat count is set afterwards
  // through SetReps.
  EXPECT_EQ(tween.tween_reps_dest, -1);
  EXPECT_EQ(tween.skip_condition, 0);
  EXPECT_TRUE(tween.extra_data.empty());
  // Without a script interpreter or a game state there is no source and no screen space.
  EXPECT_TRUE(tween.screenspace_name.empty());
}

TEST(TweenInfoTest, SetRepsByPlayType) {
  struct Case {
    int play_type;
    int reps;
    int dest;
    int cur;
  };
  // Play type 1 takes the count as it is and play type 2 doubles it, so 3 becomes 6. The other
  // types tried, 0 and 7, ignore the count and store -1. In all of these the current count
  // restarts at 0. A count of 0 is stored as 0, but -1 changes neither field.
  const Case cases[] = {{1, 3, 3, 0}, {2, 3, 6, 0}, {0, 3, -1, 0}, {7, 3, -1, 0}, {1, 0, 0, 0}, {1, -1, 5, 2}};
  for (const Case& c : cases) {
    TweenInfo tween;
    tween.tween_play_type = c.play_type;
    // The starting values 5 and 2 match no result that SetReps writes in these cases, so a row
    // expecting them proves that the fields were left alone.
    tween.tween_reps_dest = 5;
    tween.tween_reps_cur = 2;
    tween.SetReps(c.reps);
    EXPECT_EQ(tween.GetRepsDest(), c.dest) << c.play_type << " x " << c.reps;
    EXPECT_EQ(tween.tween_reps_cur, c.cur) << c.play_type << " x " << c.reps;
  }
}

TEST(TweenInfoTest, EqualityIgnoresTargetAndCycleLength) {
  TweenInfo a;
  a.initVals = {1, 2};
  a.destVals = {3, 4};
  TweenInfo b = a;
  b.target = tstring(L"other");
  b._duration_ms = 999;
  EXPECT_TRUE(a == b);
  // The target and cycle length still differ from the lines above, but they have just been shown
  // not to count, so passed_ms alone decides here. The later checks start again from a fresh copy
  // of a.
  b.passed_ms = 1;
  EXPECT_FALSE(a == b);
  b = a;
  // The remaining value equals the first one in a, so a comparison that stopped at the shorter
  // list would wrongly find them equal.
  b.destVals = {3};
  EXPECT_FALSE(a == b);
  b = a;
  b.duration.time = 0.5;
  EXPECT_FALSE(a == b);
  b = a;
  // A list holding one 0 is not the same as an empty list.
  b.extra_data = {0};
  EXPECT_FALSE(a == b);
}

TEST(TweenInfoTest, FixedStepTweens) {
  TweenInfo tween;
  tween.method = TweenMethod::QuadIn;
  tween.duration.type = DurationType::total_time_ms;
  EXPECT_FALSE(tween.IsFixedStepTween());
  // Two conditions have to hold together: an endless speed and a method other than Linear. The
  // check above fails the first and the one below fails the second.
  tween.duration.type = DurationType::unit_per_sec_endless;
  EXPECT_TRUE(tween.IsFixedStepTween());
  tween.method = TweenMethod::Linear;
  EXPECT_FALSE(tween.IsFixedStepTween());
  // Method number 0 counts as not Linear too, so the method cannot be tested simply for being
  // nonzero.
  tween.method = static_cast<TweenMethod>(0);
  EXPECT_TRUE(tween.IsFixedStepTween());
}

// A record of every type, with values that need every digit the element keeps.
TEST(TweenInfoTest, EveryTypeSurvivesItsSaveElement) {
  // The different divisors mix the fields from one record to the next: type 23, for example, gets
  // method 1, duration type 3 and play type 2.
  for (int type = 0; type <= 27; ++type) {
    TweenInfo tween;
    tween.tweenType = static_cast<TweenType>(type);
    tween.method = static_cast<TweenMethod>(type % 22);
    tween.killEntityWhenDone = type % 2 == 0;
    // The ü makes the text depend on the conversion between wide strings and the UTF-8 that
    // pugixml holds.
    tween.source_script_custom_id = L"script \"ü\" <&>";
    tween.source_script_id = type * 3;
    tween.trigger_line = 100 + type;
    tween.isSyncCmd = type % 3 == 0;
    tween.screenspace_name = L"vn_screen_space_main";
    tween.skip_condition = type % 3;
    tween.passed_ms = 1.0 / 3.0 * type;
    tween.duration = {static_cast<DurationType>(type % 4), 0.1 + type, type % 5 == 0};
    tween.tween_loop_cmd = L"move2 obj 10 0 500";
    tween.tween_play_type = type % 3;
    tween.tween_reps_dest = type - 5;
    tween.tween_reps_cur = type / 2;
    // The markers are stored in the list among ordinary floats, so they must come back exactly or
    // a loaded tween would no longer recognise them.
    tween.initVals = {0.1f, 1.0f / 3.0f, TweenValueMarker::current, TweenValueMarker::untouched};
    // The last two values lie near the top of the float range and at its smallest normal number,
    // where a fixed count of decimals would lose them.
    tween.destVals = {-2.5e-7f, 255, 3.4e38f, 1.17549435e-38f};
    // One record goes through with both lists empty; the comma puts both calls under the if.
    if (type == 26) tween.initVals.clear(), tween.destVals.clear();
    tween.extra_data = {static_cast<float>(type), 1.0f / 7.0f};
    tween._duration_ms = 1234.5678901234567;

    const std::unique_ptr<TweenInfo> loaded = RoundTrip(tween);
    ASSERT_NE(loaded, nullptr) << type;
    EXPECT_TRUE(*loaded == tween) << type;
    // Equality skips the cycle length and the target, so the comparison above would not notice a
    // loss in either, and they are checked separately.
    EXPECT_EQ(loaded->_duration_ms, tween._duration_ms) << type;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(loaded->target)) << type;
  }
}

TEST(TweenInfoTest, SaveElementForm) {
  TweenInfo tween;
  tween.passed_ms = 0.1;
  tween.initVals = {0.1f};
  tween.destVals = {};
  pugi::xml_document doc;
  tween.SaveToData(doc.append_child("root"));
  const pugi::xml_node node = doc.child("root").child("TweenInfo");
  ASSERT_TRUE(node);
  // Names and order are both fixed. An attribute added to the element has to be added here at the
  // same position.
  const char* expected[] = {
      "tweenType",    "method",           "killEntityWhenDone", "source_script_custom_id", "source_script_id",
      "isSyncCmd",    "passed_ms",        "duration.type",      "duration.time",           "duration.one_frame_only",
      "_duration_ms", "tween_loop_cmd",   "tween_play_type",    "tween_reps_dest",         "tween_reps_cur",
      "trigger_line", "screenspace_name", "skip_condition"};
  size_t i = 0;
  for (pugi::xml_attribute attribute : node.attributes()) {
    // Stops before the array is read past its end if the element has more attributes than
    // expected. The count after the loop catches the opposite case, where attributes are missing
    // at the end.
    ASSERT_LT(i, std::size(expected));
    EXPECT_STREQ(attribute.name(), expected[i++]);
  }
  EXPECT_EQ(i, std::size(expected));
  // Seventeen significant digits bring any finite double back unchanged, and the nine digits used
  // for the list values below do the same for a float.
  EXPECT_STREQ(node.attribute("passed_ms").value(), "0.10000000000000001");
  EXPECT_STREQ(node.attribute("isSyncCmd").value(), "false");
  EXPECT_STREQ(node.attribute("source_script_id").value(), "-1");
  EXPECT_STREQ(node.child("initVals").child("val").attribute("val").value(), "0.100000001");
  // Empty lists still write their element, in the fixed order.
  std::vector<std::string> children;
  for (pugi::xml_node child : node.children()) children.emplace_back(child.name());
  EXPECT_EQ(children, (std::vector<std::string>{"initVals", "destVals", "extra_data"}));
}

TEST(TweenInfoTest, LoadWithMissingParts) {
  // Missing attributes read as 0, false or empty, not as the default record's -1.
  const std::unique_ptr<TweenInfo> bare = LoadText("<TweenInfo/>");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->source_script_id, 0);
  EXPECT_EQ(bare->tween_reps_dest, 0);
  EXPECT_EQ(static_cast<int>(bare->tweenType), 0);
  EXPECT_TRUE(bare->initVals.empty());

  // A list element's children are read whatever their name; a missing "val" reads 0.
  const std::unique_ptr<TweenInfo> lists =
      LoadText("<TweenInfo tweenType='8'><initVals><val val='1'/><x val='2'/><val/></initVals></TweenInfo>");
  ASSERT_NE(lists, nullptr);
  EXPECT_EQ(lists->initVals, (std::vector<float>{1, 2, 0}));
  EXPECT_TRUE(lists->destVals.empty());

  // The element name is checked before anything is read: another name gives null even when the
  // attributes would fit.
  EXPECT_EQ(LoadText("<Tween tweenType='8'/>"), nullptr);
}

// Damaged records load without a failure, and with a cycle length that ends them at their next step rather than
// one that runs backwards or never ends; their value lists are kept for the manager to refuse.
TEST(TweenInfoTest, DamagedRecordsLoad) {
  struct Case {
    const char* label;
    const char* xml;
    double duration_ms;
    double passed_ms;
    size_t init_count;
    size_t dest_count;
  };
  // NaN compares false with everything, so a check for negative lengths alone would let it
  // through, and infinity too; both must end as 0. Text that is not a number reads as 0. Length
  // and passed time are corrected separately: a passed time of -30 becomes 0 while the length
  // stays 100.
  const Case cases[] = {
      {"negative length", "<TweenInfo _duration_ms='-500' passed_ms='10'/>", 0, 10, 0, 0},
      {"length not a number", "<TweenInfo _duration_ms='nan'/>", 0, 0, 0, 0},
      {"endless length", "<TweenInfo _duration_ms='inf'/>", 0, 0, 0, 0},
      {"text for a length", "<TweenInfo _duration_ms='long' passed_ms='x'/>", 0, 0, 0, 0},
      {"negative passed time", "<TweenInfo _duration_ms='100' passed_ms='-30'/>", 100, 0, 0, 0},
      {"unequal lists", "<TweenInfo _duration_ms='100'><initVals><val val='1'/></initVals><destVals/></TweenInfo>", 100,
       0, 1, 0},
      {"empty lists", "<TweenInfo tweenType='8' _duration_ms='100'><initVals/><destVals/></TweenInfo>", 100, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<TweenInfo> tween = LoadText(c.xml);
    ASSERT_NE(tween, nullptr) << c.label;
    EXPECT_EQ(tween->_duration_ms, c.duration_ms) << c.label;
    EXPECT_EQ(tween->passed_ms, c.passed_ms) << c.label;
    // The sizes are compared one by one because loading does not even them out: one start value
    // with no end value stays 1 and 0.
    EXPECT_EQ(tween->initVals.size(), c.init_count) << c.label;
    EXPECT_EQ(tween->destVals.size(), c.dest_count) << c.label;
  }
}

}  // namespace
