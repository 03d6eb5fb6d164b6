// Checks of the table of plans kept by their text: when a text gets a plan, when the plan is worked out again and
// when the table lets its plans go.
#include "88.Managers/ParserMgr/TextPlans.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace {

// A plan that counts how often it was worked out, and from what.
struct CountedPlan {
  std::wstring text;
  int made = 0;
};

// Counts the plans it works out, over every table that uses it.
struct MakeCounted {
  int* calls;
  void operator()(std::wstring_view text, CountedPlan& plan) const {
    plan.text.assign(text);
    ++plan.made;
    ++*calls;
  }
};

using ParseHandler::TextPlanRules;
using KeptFirstTime = ParseHandler::TextPlans<CountedPlan, MakeCounted, TextPlanRules{.plans_long_texts = true}>;
using KeptSecondTime = ParseHandler::TextPlans<CountedPlan, MakeCounted, TextPlanRules{.waits_for_second_run = true}>;
using KeptByPlace =
    ParseHandler::TextPlans<CountedPlan, MakeCounted, TextPlanRules{.plans_long_texts = true, .keyed_by_place = true}>;

const std::wstring long_text(513, L'x');

TEST(TextPlansTest, AKeptTextIsWorkedOutOnceAndGivenAgain) {
  int calls = 0;
  KeptFirstTime plans(MakeCounted{&calls});
  const std::shared_ptr<CountedPlan> first = plans.Get(L"var x = x + 1");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text, L"var x = x + 1");
  ASSERT_TRUE(plans.Get(L"var y = 2"));
  // The same text again, right after and after another text.
  EXPECT_EQ(plans.Get(L"var y = 2")->text, L"var y = 2");
  EXPECT_EQ(plans.Get(L"var x = x + 1"), first);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(first->made, 1);
}

TEST(TextPlansTest, ATextWaitsForItsSecondRunWhenTheRulesSaySo) {
  int calls = 0;
  KeptSecondTime plans(MakeCounted{&calls});
  EXPECT_FALSE(plans.Get(L"var x = 1"));
  EXPECT_EQ(calls, 0);
  const std::shared_ptr<CountedPlan> second = plans.Get(L"var x = 1");
  ASSERT_TRUE(second);
  EXPECT_EQ(plans.Get(L"var x = 1"), second);
  EXPECT_EQ(calls, 1);
}

// A loop of lines that differ only at their end (a counter's step, an index): the texts seen once are told apart
// by their hashes, so nearly every one gets its plan at its second run (two texts whose hashes share a slot of the
// filter of texts seen once both wait; a hash that spreads the texts well lets a few of 100 wait).
TEST(TextPlansTest, TextsThatDifferOnlyAtTheirEndGetTheirPlansAtTheirSecondRun) {
  for (const std::wstring head : {L"var a = b + ", L"if (a > 3) var c = ", L"x"}) {
    int calls = 0;
    KeptSecondTime plans(MakeCounted{&calls});
    constexpr int texts = 100;
    for (int i = 0; i < texts; ++i) plans.Get(head + std::to_wstring(i));
    int planned = 0;
    for (int i = 0; i < texts; ++i) {
      const std::shared_ptr<CountedPlan> plan = plans.Get(head + std::to_wstring(i));
      if (!plan) continue;
      EXPECT_EQ(plan->text, head + std::to_wstring(i));
      ++planned;
    }
    EXPECT_GE(planned, 90) << "head: " << std::string(head.begin(), head.end());
  }
}

// The texts a table keyed by place is asked for stand in strings that may be written over: a text found at a place
// is the plan of what stands there now, never of what stood there before.
TEST(TextPlansTest, ATextKeptByItsPlaceIsTheTextThatStandsThereNow) {
  int calls = 0;
  KeptByPlace plans(MakeCounted{&calls});
  std::wstring line;
  line.reserve(32);  // written over in place below
  line = L"var a = 1";
  const std::shared_ptr<CountedPlan> first = plans.Get(line);
  ASSERT_TRUE(plans.Get(L"var b = 2"));
  EXPECT_EQ(plans.Get(line), first);
  // Written over in place, with the same length and then another.
  const wchar_t* const place = line.data();
  line[8] = L'5';
  ASSERT_EQ(line.data(), place);
  EXPECT_EQ(plans.Get(L"var b = 2")->text, L"var b = 2");
  EXPECT_EQ(plans.Get(line)->text, L"var a = 5");
  line = L"var a = 12";
  ASSERT_EQ(line.data(), place);
  EXPECT_EQ(plans.Get(L"var b = 2")->text, L"var b = 2");
  EXPECT_EQ(plans.Get(line)->text, L"var a = 12");
  // The first text again, in its own place and in the line's.
  EXPECT_EQ(plans.Get(std::wstring(L"var a = 1")), first);
  line = L"var a = 1";
  EXPECT_EQ(plans.Get(L"var b = 2")->text, L"var b = 2");
  EXPECT_EQ(plans.Get(line), first);
  EXPECT_EQ(calls, 4);

  // A table that lets its plans go forgets their places: the text is worked out again.
  const std::shared_ptr<CountedPlan> held = plans.Get(line);
  for (int i = 0; i < 4096; ++i) ASSERT_TRUE(plans.Get(L"text " + std::to_wstring(i)));
  const std::shared_ptr<CountedPlan> again = plans.Get(line);
  EXPECT_NE(again, held);
  EXPECT_EQ(again->text, L"var a = 1");
  EXPECT_EQ(again->made, 1);
}

TEST(TextPlansTest, ALongTextIsWorkedOutEachTimeOrGetsNone) {
  int calls = 0;
  KeptFirstTime each_time(MakeCounted{&calls});
  const CountedPlan* spare = each_time.Get(long_text).get();
  ASSERT_NE(spare, nullptr);
  EXPECT_EQ(spare->text, long_text);
  // Not held: the spare is worked out again in place.
  EXPECT_EQ(each_time.Get(long_text).get(), spare);
  EXPECT_EQ(spare->made, 2);
  // Held by a line that runs: the next long text gets a spare of its own.
  const std::shared_ptr<CountedPlan> held = each_time.Get(long_text);
  const std::shared_ptr<CountedPlan> other = each_time.Get(long_text);
  EXPECT_NE(other, held);
  EXPECT_EQ(held->made, 3);
  EXPECT_EQ(other->made, 1);

  KeptSecondTime none(MakeCounted{&calls});
  calls = 0;
  EXPECT_FALSE(none.Get(long_text));
  EXPECT_FALSE(none.Get(long_text));
  EXPECT_EQ(calls, 0);
}

TEST(TextPlansTest, AFullTableLetsItsPlansGoAndAHeldPlanStays) {
  int calls = 0;
  KeptFirstTime plans(MakeCounted{&calls});
  const std::shared_ptr<CountedPlan> held = plans.Get(L"text 0");
  // 4096 texts fill the table; the next one empties it first.
  for (int i = 1; i <= 4096; ++i) ASSERT_TRUE(plans.Get(L"text " + std::to_wstring(i)));
  EXPECT_EQ(calls, 4097);
  EXPECT_EQ(held->text, L"text 0");
  const std::shared_ptr<CountedPlan> again = plans.Get(L"text 0");
  EXPECT_NE(again, held);
  EXPECT_EQ(calls, 4098);

  // Texts of 512 characters: 512 of them fill the table's characters, the next one empties it.
  calls = 0;
  KeptFirstTime by_length(MakeCounted{&calls});
  const auto text_of = [](int i) { return std::wstring(508, L'y') + std::to_wstring(1000 + i); };
  const std::shared_ptr<CountedPlan> first = by_length.Get(text_of(0));
  for (int i = 1; i <= 512; ++i) ASSERT_TRUE(by_length.Get(text_of(i)));
  EXPECT_NE(by_length.Get(text_of(0)), first);
  EXPECT_EQ(calls, 514);
}

}  // namespace
