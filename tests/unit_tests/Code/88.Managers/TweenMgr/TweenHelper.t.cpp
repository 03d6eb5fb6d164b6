// Checks of the tween commands' token readers, value lists and loop settings.
#include "88.Managers/TweenMgr/TweenHelper.h"

#include <gtest/gtest.h>

#include <vector>

#include "88.Managers/ParserMgr/ParserMgr.h"
#include "89.Misc/Helper.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using namespace qor;
using DurationType = TweenInfo::DurationType;
using Tokens = std::vector<tstring>;

// Adds nothing to its base; deriving gives this suite its own name, and GoogleTest builds a fresh
// fixture object for every test below.
class TweenHelperTest : public SysVarsFixture {};

// Each row reads one token list at one index, so number formats, the "ups" suffix, negatives and a
// missing token all run through the same checks.
TEST_F(TweenHelperTest, Durations) {
  struct Case {
    Tokens tokens;
    // One row uses 3 on a three-token list, one past its end; the reader must answer with no value
    // there instead of indexing the list.
    int index;
    bool found;
    DurationType type;
    // Milliseconds for total_time_ms, units per second for unit_per_sec. "1.5" is cut to 1 as
    // milliseconds, while "1.5ups" keeps its fraction.
    double time;
    bool one_frame_only;
    // A negative duration still counts as found: its time becomes 0 and a log line reports it.
    bool logs_negative;
  };
  // Text after the suffix is tolerated ("2upsabc" gives 2), but a suffix without a number before
  // it ("ups", "xups") is no duration.
  const Case cases[] = {
      {{L"", L"obj", L"500"}, 2, true, DurationType::total_time_ms, 500, false, false},
      {{L"", L"obj", L"1.5"}, 2, true, DurationType::total_time_ms, 1, false, false},
      {{L"", L"obj", L"-500"}, 2, true, DurationType::total_time_ms, 0, false, true},
      {{L"", L"obj", L"120ups"}, 2, true, DurationType::unit_per_sec, 120, false, false},
      {{L"", L"obj", L"1.5ups"}, 2, true, DurationType::unit_per_sec, 1.5, false, false},
      {{L"", L"obj", L"2upsabc"}, 2, true, DurationType::unit_per_sec, 2, false, false},
      {{L"", L"obj", L"-3ups"}, 2, true, DurationType::unit_per_sec, 0, false, true},
      {{L"", L"obj", L"xups"}, 2, false, DurationType::total_time_ms, 0, false, false},
      {{L"", L"obj", L"ups"}, 2, false, DurationType::total_time_ms, 0, false, false},
      {{L"", L"obj", L"ab"}, 2, false, DurationType::total_time_ms, 0, false, false},
      {{L"", L"obj", L"500"}, 3, false, DurationType::total_time_ms, 0, false, false},
      {{L"", L"obj", L"500", L"oneFrameOnly"}, 2, true, DurationType::total_time_ms, 500, true, false},
  };
  for (const Case& c : cases) {
    // The log is made anew for each row, so the complaint about "-500" can't be counted for the
    // row after it.
    corvane_test::ConsoleLog log;
    const auto duration = TweenHelper::getDuration(c.tokens, c.index);
    // For the row with index 3 the label falls back to token 2, because c.tokens[3] would read
    // past the end.
    const std::string label = NHelper::ws2s(c.tokens[c.index < 3 ? c.index : 2]);
    ASSERT_EQ(duration.has_value(), c.found) << label;
    EXPECT_EQ(log.Took("duration: "), c.logs_negative) << label;
    // Rows that expect no value end here; the fields below may be read only when the optional
    // holds something.
    if (!duration) continue;
    EXPECT_EQ(duration->type, c.type) << label;
    EXPECT_EQ(duration->time, c.time) << label;
    EXPECT_EQ(duration->one_frame_only, c.one_frame_only) << label;
  }
  corvane_test::ConsoleLog log;
  TweenHelper::getDuration(Tokens{L"", L"-500"}, 1);
  // The message quotes the number as written, even though the returned time is held at 0.
  EXPECT_TRUE(log.Took("duration: -500 < 0"));
}

TEST_F(TweenHelperTest, SkipConditionTakesTheLastToken) {
  const Tokens tokens{L"", L"obj", L"10", L"skipNone"};
  // The call shortens this view and not the list behind it: tokens is const and keeps its four
  // entries.
  TweenHelper::Tokens view = tokens;
  EXPECT_EQ(TweenHelper::getSkipCondition(view), 2);
  EXPECT_EQ(view.size(), 3u);
  // The first call took "skipNone" off the end, so the last token is now "10": the answer is 0 and
  // nothing more is removed.
  EXPECT_EQ(TweenHelper::getSkipCondition(view), 0);
  EXPECT_EQ(view.size(), 3u);

  // The same word in the middle is an ordinary token; the view keeps all three entries.
  const Tokens elsewhere{L"", L"skipNone", L"10"};
  view = elsewhere;
  EXPECT_EQ(TweenHelper::getSkipCondition(view), 0);
  EXPECT_EQ(view.size(), 3u);
}

// The number after "a" ends up in 8 bits: 300 gives 300 - 256 = 44, -1 gives 255, and 277 gives
// 21, which is then turned into 1.
TEST_F(TweenHelperTest, MethodTokens) {
  struct Case {
    const wchar_t* token;
    bool is_method;
    // Tokens that name no method still expect 1, the linear method, so a caller can use the second
    // value without looking at the flag.
    int method;
  };
  const Case cases[] = {{L"a5", true, 5},
                        {L"a2.5", true, 2},
                        {L"a0", true, 0},
                        {L"a20", true, 20},
                        {L"a300", true, 44},
                        {L"a", false, 1},
                        {L"b5", false, 1},
                        {L"ax", false, 1},
                        {L"5", false, 1},
                        {L"", false, 1},
                        {L"a-1", true, 255},
                        // The number that marks a record without a method eases linearly.
                        {L"a21", true, 1},
                        {L"a277", true, 1}};
  for (const Case& c : cases) {
    const auto [is_method, method] = TweenHelper::getTweenMethod(c.token);
    EXPECT_EQ(is_method, c.is_method) << NHelper::ws2s(c.token);
    EXPECT_EQ(static_cast<int>(method), c.method) << NHelper::ws2s(c.token);
  }
  const Tokens tokens{L"", L"obj", L"a11"};
  EXPECT_EQ(TweenHelper::getTweenMethodAt(tokens, 2), std::make_pair(true, TweenMethod::BackIn));
  // An index past the end answers like a token that is no method, false with Linear.
  EXPECT_EQ(TweenHelper::getTweenMethodAt(tokens, 3), std::make_pair(false, TweenMethod::Linear));
}

// Relative destinations are added to the start values (1 + 10 = 11, 2 + 20 = 22). With lists of
// unequal length the start values come back unchanged.
TEST_F(TweenHelperTest, DestinationValues) {
  EXPECT_EQ(TweenHelper::setTweenDestVals({1, 2}, {10, 20}, false), (std::vector<float>{10, 20}));
  EXPECT_EQ(TweenHelper::setTweenDestVals({1, 2}, {10, 20}, true), (std::vector<float>{11, 22}));
  EXPECT_EQ(TweenHelper::setTweenDestVals({1, 2}, {3}, false), (std::vector<float>{1, 2}));

  // This marker is replaced by the object's present value, whereas the untouched marker must come
  // through as it is, even in a relative tween.
  const float current = TweenValueMarker::current;
  const float untouched = TweenValueMarker::untouched;
  struct Case {
    std::vector<float> init, dest;
    bool relative;
    std::vector<float> cur, expected_init, expected_dest;
  };
  // Relative destinations build on the resolved start: with start 5 and present value 1, a
  // destination of 10 gives 15, not 11. A destination marked current is the present value itself,
  // so it gives 100 and not 200.
  const Case cases[] = {
      {{current}, {30}, true, {100}, {100}, {130}},
      {{current}, {untouched}, true, {100}, {100}, {untouched}},
      {{current}, {current}, true, {100}, {100}, {100}},
      {{5, current}, {current, 7}, false, {1, 2}, {5, 2}, {1, 7}},
      {{5, current}, {10, 7}, true, {1, 2}, {5, 2}, {15, 9}},
      // Lists of different lengths stay as they are.
      {{5}, {6, 7}, true, {1}, {5}, {6, 7}},
  };
  for (const Case& c : cases) {
    // The call rewrites both lists in place, so it works on copies of the const row.
    std::vector<float> init = c.init;
    std::vector<float> dest = c.dest;
    TweenHelper::setTweenInitDestVals(init, dest, c.relative, c.cur);
    EXPECT_EQ(init, c.expected_init);
    EXPECT_EQ(dest, c.expected_dest);
  }
}

TEST_F(TweenHelperTest, AccelerationDistance) {
  // Both results fit the mean of the first two arguments times the third: (0 + 10) / 2 * 2 = 10
  // and (4 + 4) / 2 * 3 = 12.
  EXPECT_EQ(TweenHelper::getAccelDistance(0, 10, 2), 10);
  EXPECT_EQ(TweenHelper::getAccelDistance(4, 4, 3), 12);
}

TEST_F(TweenHelperTest, PendingLoopSettings) {
  TweenInfo tween;
  // No tween is passed here: the helper holds the settings until applyPendingLoopSettings copies
  // them into one.
  TweenHelper::setPendingLoopSettings(2, 3);
  TweenHelper::applyPendingLoopSettings(tween);
  EXPECT_EQ(tween.tween_play_type, 2);
  // Play type 2 goes back and forth, so 3 repetitions are stored as 6 legs.
  EXPECT_EQ(tween.tween_reps_dest, 6);
  EXPECT_EQ(tween.tween_reps_cur, 0);

  // These replace the settings held before. The -1 must arrive as -1, not doubled or otherwise
  // adjusted.
  TweenHelper::setPendingLoopSettings(0, -1);
  TweenInfo outside;
  TweenHelper::applyPendingLoopSettings(outside);
  EXPECT_EQ(outside.tween_play_type, 0);
  EXPECT_EQ(outside.tween_reps_dest, -1);
}

TEST_F(TweenHelperTest, SyncFollowsTheCurrentParser) {
  static_cast<qortests::CParserMgr&>(CParserMgr::GetInstance())
      .ResetWithParser(Parser::CreateWithContent(L"test", L"// a line\n", ScriptType::MAIN_STACK_SCRIPT));
  // Taken after the reset above, which installs a new parser; a reference fetched earlier would
  // not be to the one isSyncCmd looks at.
  Parser& parser = CParserMgr::GetInstance().CurParser();
  parser.setParserState(ParserState::PARSE_CONT);
  EXPECT_FALSE(TweenHelper::isSyncCmd());
  parser.setParserState(ParserState::TRY_WAIT_CMDFIN);
  EXPECT_TRUE(TweenHelper::isSyncCmd());
}

}  // namespace
