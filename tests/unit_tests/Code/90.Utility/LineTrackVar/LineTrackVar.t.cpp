// Checks of qor::LineTrackVar: where values are recorded and what reads return while editing
// (main parser line) and while the game plays (trigger line + 1, nothing dropped).
#include "90.Utility/LineTrackVar/LineTrackVar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "90.Utility/Platform/DebugStream.h"
#include "Utilities/RunManagers.h"

namespace {

using qor::LineTrackVar;

int32_t g_parser_line = 0;
int32_t ParserLine() { return g_parser_line; }

// Puts the engine in editing or gameplay mode at a given line, and restores the run variables after.
class LineTrackVarTest : public testing::Test {
 protected:
  void SetUp() override {
    _saved = qor::CoreHelper::CoreVars();
    qor::LineTrackHelper::SetMainParserLineSource(&ParserLine);
  }
  void TearDown() override {
    qor::LineTrackHelper::SetMainParserLineSource(nullptr);
    qor::CoreHelper::CoreVars() = _saved;
    g_parser_line = 0;
  }

  static void Editing(int32_t parser_line) {
    qor::CoreHelper::CoreVars().gameplaymode = false;
    qor::CoreHelper::CoreVars().gamemode_triggerline = -1;
    g_parser_line = parser_line;
  }
  // The parser line is left at 0, so any drop during play would empty the history.
  static void Gameplay(int32_t trigger_line) {
    qor::CoreHelper::CoreVars().gameplaymode = true;
    qor::CoreHelper::CoreVars().gamemode_triggerline = trigger_line;
    g_parser_line = 0;
  }

 private:
  qor::CoreVariables _saved;
};

// One store: the mode it is made in, the line (parser line while editing, trigger line in play).
struct Step {
  bool gameplay;
  int32_t line;
  int value;
};

struct ReadCase {
  const char* what;
  std::vector<Step> pushes;
  Step read;  // mode and line of the read; value unused
  int expected_value;
  int32_t expected_cur_line;
  size_t expected_entries;
};

constexpr bool E = false;  // editing
constexpr bool G = true;   // gameplay

const std::vector<ReadCase> kReadCases = {
    {"never written reads the initial value", {}, {E, 0, 0}, 5, -1, 0},
    {"two pushes at one line leave one entry", {{E, 4, 1}, {E, 4, 2}}, {E, 4, 0}, 2, 4, 1},
    {"a later line adds an entry", {{E, 4, 1}, {E, 4, 2}, {E, 7, 3}}, {E, 7, 0}, 3, 7, 2},
    {"parser back to 5 drops line 7", {{E, 4, 1}, {E, 4, 2}, {E, 7, 3}}, {E, 5, 0}, 2, 4, 1},
    {"parser before the first line drops all", {{E, 4, 1}, {E, 4, 2}, {E, 7, 3}}, {E, 2, 0}, 5, -1, 0},
    {"play stores at trigger line + 1", {{G, 2, 9}}, {G, 2, 0}, 9, 3, 1},
    {"play never drops and reads the newest", {{E, 4, 1}, {E, 7, 3}, {G, 2, 9}}, {G, 2, 0}, 3, 7, 3},
    {"player keeps every value at line 1", {{G, 0, 1}, {G, 0, 2}}, {G, 0, 0}, 2, 1, 1},
    {"play started at line 2 records at 3", {{E, 2, 1}, {G, 2, 2}}, {G, 2, 0}, 2, 3, 2},
    {"editing resumed at line 2 is back at 2", {{E, 2, 1}, {G, 2, 2}}, {E, 2, 0}, 1, 2, 1},
};

TEST_F(LineTrackVarTest, ReadsByModeAndLine) {
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(c.what);
    LineTrackVar<int> var(5);
    for (const Step& push : c.pushes) {
      push.gameplay ? Gameplay(push.line) : Editing(push.line);
      var.PushNewVal(push.value);
    }
    c.read.gameplay ? Gameplay(c.read.line) : Editing(c.read.line);
    EXPECT_EQ(var.getCurVal(), c.expected_value);
    EXPECT_EQ(var.getCurLine(), c.expected_cur_line);
    EXPECT_EQ(var.getNumEntries(), c.expected_entries);
  }
}

// Whether a store would change nothing: only an entry at the very line the store writes, holding that value.
struct HoldsCase {
  const char* what;
  std::vector<Step> pushes;
  Step ask;  // mode and line of the question, and the value asked about
  bool expected;
};

const std::vector<HoldsCase> kHoldsCases = {
    {"no entry at all", {}, {E, 4, 1}, false},
    {"the initial value is not an entry", {}, {E, 4, 5}, false},
    {"same value at the line", {{E, 4, 1}}, {E, 4, 1}, true},
    {"another value at the line", {{E, 4, 1}}, {E, 4, 2}, false},
    {"same value at an earlier line only", {{E, 4, 1}}, {E, 6, 1}, false},
    {"play writes at trigger line + 1", {{G, 2, 9}}, {G, 2, 9}, true},
    {"editing at the trigger line is another line", {{G, 2, 9}}, {E, 2, 9}, false},
    {"a later entry does not count", {{E, 4, 1}, {E, 7, 1}}, {E, 5, 1}, false},
};

TEST_F(LineTrackVarTest, HoldsAtWriteLineOnlyWhenAStoreWouldChangeNothing) {
  for (const HoldsCase& c : kHoldsCases) {
    SCOPED_TRACE(c.what);
    LineTrackVar<int> var(5);
    for (const Step& push : c.pushes) {
      push.gameplay ? Gameplay(push.line) : Editing(push.line);
      var.PushNewVal(push.value);
    }
    c.ask.gameplay ? Gameplay(c.ask.line) : Editing(c.ask.line);
    const size_t entries = var.getNumEntries();
    const uint64_t changes = qor::LineTrackHelper::GetChangeCount();
    EXPECT_EQ(var.HoldsAtWriteLine(c.ask.value), c.expected);
    EXPECT_EQ(var.getNumEntries(), entries) << "asking stores nothing";
    EXPECT_EQ(qor::LineTrackHelper::GetChangeCount(), changes) << "asking changes nothing";
  }
}

TEST_F(LineTrackVarTest, ReadWithoutRevertKeepsLaterEntries) {
  LineTrackVar<int> var;
  Editing(7);
  var.PushNewVal(3);
  Editing(2);
  EXPECT_EQ(var.getCurVal(false), 3);
  EXPECT_EQ(var.getNumEntries(), 1u);
}

TEST_F(LineTrackVarTest, ModifyCopiesTheValueValidAtTheLine) {
  LineTrackVar<std::string> var("init");
  Editing(4);
  var.PushNewVal("four");
  Editing(6);
  std::string& at6 = var.getCurValToModify();
  EXPECT_EQ(at6, "four");
  at6 = "six";
  EXPECT_EQ(&var.getCurValToModify(), &at6);  // the same entry on a second call
  EXPECT_EQ(var.getCurVal(), "six");
  Editing(5);
  EXPECT_EQ(var.getCurVal(), "four");  // the older entry was left unchanged
}

TEST_F(LineTrackVarTest, ModifyStartsFromTheInitialValue) {
  LineTrackVar<std::string> var("init");
  Editing(3);
  var.getCurValToModify() += "+";
  EXPECT_EQ(var.getCurVal(), "init+");
  EXPECT_EQ(var.getDefaultVal(), "init");
}

TEST_F(LineTrackVarTest, ModifyWhileEditingDropsLaterEntriesFirst) {
  LineTrackVar<int> var;
  Editing(4);
  var.PushNewVal(1);
  Editing(7);
  var.PushNewVal(3);
  Editing(4);  // the parser went back; the entry at 7 belongs to a future that is gone
  var.getCurValToModify() = 10;
  EXPECT_EQ(var.getCurVal(), 10);
  EXPECT_EQ(var.getNumEntries(), 1u);
}

TEST_F(LineTrackVarTest, ModifyDuringPlayWorksOnTheNewestEntry) {
  LineTrackVar<int> var;
  Gameplay(2);
  var.PushNewVal(1);
  int& first = var.getCurValToModify();
  first = 2;
  EXPECT_EQ(var.getCurVal(), 2);
  EXPECT_EQ(var.getCurLine(), 3);
}

TEST_F(LineTrackVarTest, DiscardReportsWhetherAnythingWent) {
  LineTrackVar<int> var;
  Editing(4);
  var.PushNewVal(1);
  EXPECT_FALSE(var.DiscardFutureEntries());  // nothing after line 4
  Editing(8);
  var.PushNewVal(2);
  Gameplay(0);
  EXPECT_FALSE(var.DiscardFutureEntries());  // never while playing
  Editing(5);
  EXPECT_TRUE(var.DiscardFutureEntries());
  EXPECT_EQ(var.getNumEntries(), 1u);
}

TEST_F(LineTrackVarTest, ValueAtLineIsGetCurValWithoutTheDrop) {
  LineTrackVar<int> var(5);
  EXPECT_EQ(var.ValueAtLine(), 5) << "nothing stored";
  Editing(2);
  var.PushNewVal(1);
  Editing(6);
  var.PushNewVal(2);
  const struct {
    int line;
    int value;
  } cases[] = {{1, 5}, {2, 1}, {4, 1}, {6, 2}, {9, 2}};
  for (const auto& c : cases) {
    Editing(c.line);
    const LineTrackVar<int>& reader = var;
    EXPECT_EQ(reader.ValueAtLine(), c.value) << "line " << c.line;
    EXPECT_EQ(var.getNumEntries(), 2u) << "line " << c.line << ": nothing dropped";
  }
  Gameplay(0);
  EXPECT_EQ(var.ValueAtLine(), 2) << "the newest while playing";
  Editing(4);
  EXPECT_EQ(var.ValueAtLine(), var.getCurVal());
  EXPECT_EQ(var.getNumEntries(), 1u);
}

TEST_F(LineTrackVarTest, EmptiedHistoryIsLogged) {
  corvane_check::WithoutRunLogMgr without_run_log;
  LineTrackVar<int> var;
  Editing(4);
  var.PushNewVal(1);
  Editing(1);
  qor::DebugCapture capture;
  qor::DebugRedirect debug(qor::DebugChannel::debug, &capture);
  qor::DebugRedirect warning(qor::DebugChannel::warning, &capture);
  qor::DebugRedirect error(qor::DebugChannel::error, &capture);
  EXPECT_TRUE(var.DiscardFutureEntries());
  EXPECT_EQ(var.getNumEntries(), 0u);
  // Without a logger the line goes to the console streams, which this test captures.
  if (!CLogMgr::Exists()) {
    EXPECT_NE(capture.Take().find("linetrackvar empty"), std::string::npos);
  }
  EXPECT_FALSE(var.DiscardFutureEntries());  // already empty: no second line
  if (!CLogMgr::Exists()) {
    EXPECT_EQ(capture.Take(), "");
  }
}

TEST_F(LineTrackVarTest, CopyHoldsTheWholeHistory) {
  LineTrackVar<int> source(5);
  Editing(2);
  source.PushNewVal(1);
  Editing(6);
  source.PushNewVal(2);
  LineTrackVar<int> copy(source);
  Editing(3);
  EXPECT_EQ(copy.getCurVal(), 1);
  EXPECT_EQ(copy.getNumEntries(), 1u);
  EXPECT_EQ(source.getNumEntries(), 2u);
  EXPECT_EQ(source.getCurVal(false), 2);
  EXPECT_EQ(copy.getDefaultVal(), 5);
}

TEST_F(LineTrackVarTest, HolderOperations) {
  LineTrackVar<int> var(5);
  EXPECT_EQ(var.getFirstLine(), -1);
  Editing(3);
  EXPECT_EQ(var.PushNewVal(), 5);  // stores the default value
  Editing(9);
  var.PushNewVal(7);
  EXPECT_EQ(var.getFirstLine(), 3);
  EXPECT_EQ(var.getNumEntries(), 2u);
  var.setDefaultVal(11);
  var.ClearHistory();
  EXPECT_EQ(var.getNumEntries(), 0u);
  EXPECT_EQ(var.getCurVal(), 11);
}

// Counts copies of itself, to show that reads hand out the stored value without copying it.
struct CopyCounter {
  static inline int copies = 0;
  CopyCounter() = default;
  CopyCounter(const CopyCounter&) { ++copies; }
  CopyCounter& operator=(const CopyCounter&) {
    ++copies;
    return *this;
  }
};

TEST_F(LineTrackVarTest, ReadsDoNotCopyTheValue) {
  LineTrackVar<CopyCounter> var;
  Editing(2);
  var.PushNewVal();
  Editing(4);
  var.PushNewVal();
  CopyCounter::copies = 0;
  for (int i = 0; i < 100; ++i) {
    (void)var.getCurVal();
    (void)var.getCurLine();
  }
  EXPECT_EQ(CopyCounter::copies, 0);
}

}  // namespace
