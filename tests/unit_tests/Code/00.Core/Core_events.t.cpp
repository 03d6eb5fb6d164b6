// The event-function queues: merging per queue, the drops outside gameplay and of gone objects, the
// clean-ups by type, the update budget, work pushed during a pass, pushes from another thread, and what the queued
// work counts in the script-values total.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "CoreTestHost.h"
#include "Utilities/ConsoleLog.h"

namespace corvane_core_test {
namespace {

enum class Queue { normal, immediate };

// One push: into which queue, the work's type and name, and the letter its function appends.
struct Push {
  Queue queue;
  int32_t type;
  const wchar_t* name;
  char letter;
  bool requires_object = false;
};

struct QueueCase {
  const char* what;
  bool gameplaymode;
  int32_t line_at_push;
  int32_t line_at_run;
  std::vector<Push> pushes;
  std::string ran;  // the letters in the order their functions ran
};

class CoreMgrEventQueueTest : public CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    ASSERT_TRUE(MakeCore(NConstants::kCheckRunMode).Init());
  }

  qor::EventFunction Appends(char letter, int32_t type = 0, const wchar_t* name = L"") {
    return {type, name, [this, letter] { _ran += letter; }};
  }

  void Push(const corvane_core_test::Push& push) {
    qor::EventFunction e = Appends(push.letter, push.type, push.name);
    e.requires_object = push.requires_object;
    if (push.queue == Queue::normal)
      qor::CoreMgr::GetInstance().PushEventFunction(e);
    else
      qor::CoreMgr::GetInstance().PushEventFunction_Immediate(e);
  }

  std::string RunOnce() {
    _ran.clear();
    qor::CoreMgr::GetInstance().RunEventFunctions();
    return _ran;
  }

  std::string _ran;
};

TEST_F(CoreMgrEventQueueTest, QueueRules) {
  const Queue N = Queue::normal;
  const Queue I = Queue::immediate;
  const std::vector<QueueCase> cases = {
      {"type 0 never merges",
       true,
       0,
       0,
       {{N, 0, L"", 'a'}, {N, 0, L"", 'b'}, {I, 0, L"", 'c'}, {I, 0, L"", 'd'}},
       "abcd"},
      {"normal queue: the later function takes the first place",
       true,
       0,
       0,
       {{N, 2, L"x", 'a'}, {N, 0, L"", 'b'}, {N, 2, L"x", 'c'}},
       "cb"},
      {"immediate queue: the first function stays",
       true,
       0,
       0,
       {{I, 7, L"key:x", 'a'}, {I, 0, L"", 'b'}, {I, 7, L"key:x", 'c'}},
       "ab"},
      {"same name, other type: no merge", true, 0, 0, {{N, 2, L"x", 'a'}, {N, 5, L"x", 'b'}}, "ab"},
      {"same type, other name: no merge", true, 0, 0, {{N, 5, L"x", 'a'}, {N, 5, L"y", 'b'}}, "ab"},
      {"the queues do not merge with each other", true, 0, 0, {{N, 4, L"x", 'a'}, {I, 4, L"x", 'b'}}, "ab"},
      {"normal queue first, then the immediate one", true, 0, 0, {{I, 0, L"", 'a'}, {N, 0, L"", 'b'}}, "ba"},
      {"editing: work queued after the parser's line is dropped",
       false,
       10,
       5,
       {{N, 0, L"", 'a'}, {I, 0, L"", 'b'}},
       ""},
      {"editing: work queued at the parser's line runs", false, 5, 5, {{N, 0, L"", 'a'}, {I, 0, L"", 'b'}}, "ab"},
      {"playing: the line does not matter", true, 10, 5, {{N, 0, L"", 'a'}, {I, 0, L"", 'b'}}, "ab"},
      {"object work for a gone object is dropped, unless it does not require it",
       true,
       0,
       0,
       {{N, 4, L"gone", 'a', true}, {I, 4, L"gone2", 'b', true}, {N, 4, L"gone3", 'c', false}},
       "c"},
      {"object work for an existing object runs", true, 0, 0, {{N, 4, L"vn_root", 'a', true}}, "a"},
      {"only type 4 asks for its object", true, 0, 0, {{N, 5, L"gone", 'a', true}}, "a"},
  };
  for (const QueueCase& c : cases) {
    qor::CoreHelper::CoreVars().gameplaymode = c.gameplaymode;
    TestParserLine() = c.line_at_push;
    for (const corvane_core_test::Push& push : c.pushes) Push(push);
    TestParserLine() = c.line_at_run;
    EXPECT_EQ(RunOnce(), c.ran) << c.what;
    EXPECT_EQ(RunOnce(), "") << c.what << ": the queues are empty after a pass";
  }
}

TEST_F(CoreMgrEventQueueTest, RemoveByTypeErasesEveryEntryOfTheTypesInBothQueues) {
  qor::CoreMgr& core = qor::CoreMgr::GetInstance();
  int serial = 0;
  // Each entry its own name, so that none merges; the type-4 entries follow each other.
  for (const int32_t type : {0, 4, 4, 4, 6, 1, 4}) {
    const std::wstring name = std::to_wstring(++serial);
    core.PushEventFunction(Appends(char('0' + type), type, name.c_str()));
  }
  for (const int32_t type : {4, 4, 7}) {
    const std::wstring name = std::to_wstring(++serial);
    core.PushEventFunction_Immediate(Appends(char('0' + type), type, name.c_str()));
  }
  core.RemoveEventFunctionsOfTypes({qor::kEventButton});
  EXPECT_TRUE(core.HasEventFunctionOfType6());
  EXPECT_EQ(RunOnce(),
            "061"
            "7");

  core.PushEventFunction_Immediate(Appends('6', 6));
  EXPECT_TRUE(core.HasEventFunctionOfType6()) << "also in the immediate queue";
  core.RemoveEventFunctionsOfTypes({qor::kEventWaitedFor, qor::kEventKeyTrigger});
  EXPECT_FALSE(core.HasEventFunctionOfType6());
}

TEST_F(CoreMgrEventQueueTest, KeepWithEmptySetLeavesOnlyType1) {
  qor::CoreMgr& core = qor::CoreMgr::GetInstance();
  int serial = 0;
  for (const int32_t type : {0, 1, 2, 4, 5, 6, 7, 1}) {
    const std::wstring name = std::to_wstring(++serial);
    core.PushEventFunction(Appends(char('0' + type), type, name.c_str()));
    core.PushEventFunction_Immediate(Appends(char('0' + type), type, name.c_str()));
  }
  core.KeepEventFunctionsOfTypes({});
  EXPECT_FALSE(core.HasEventFunctionOfType6());
  EXPECT_EQ(RunOnce(), "1111");

  for (const int32_t type : {2, 5, 6}) core.PushEventFunction(Appends(char('0' + type), type));
  core.KeepEventFunctionsOfTypes({5});
  EXPECT_EQ(RunOnce(), "5");
}

TEST_F(CoreMgrEventQueueTest, WorkPushedDuringAPass) {
  qor::CoreMgr& core = qor::CoreMgr::GetInstance();
  core.PushEventFunction({qor::kEventPlain, L"", [&] {
                            _ran += 'a';
                            core.PushEventFunction(Appends('n'));
                            core.PushEventFunction_Immediate(Appends('i'));
                          }});
  EXPECT_EQ(RunOnce(), "ai") << "the immediate queue's pass comes second";
  EXPECT_EQ(RunOnce(), "n") << "the running queue takes new work on the next pass";
}

TEST_F(CoreMgrEventQueueTest, OverBudgetMovesTheRestOfTheNormalQueueToTheNextFrame) {
  int64_t now_ns = 1'000'000'000;
  qor::CTimeMgr::CreateInstance([&now_ns] { return now_ns; });
  qor::CTimeMgr::GetInstance().AddUpdateFrame();
  qor::CoreHelper::CoreVars().gameplaymode = true;

  qor::CoreMgr& core = qor::CoreMgr::GetInstance();
  core.PushEventFunction({qor::kEventPlain, L"", [&] {
                            _ran += 'a';
                            now_ns += 10'000'000;  // the update frame has used its budget
                          }});
  core.PushEventFunction(Appends('b'));
  core.PushEventFunction(Appends('c', 2, L"key"));
  core.PushEventFunction_Immediate(Appends('x'));
  core.PushEventFunction_Immediate(Appends('y'));

  EXPECT_EQ(RunOnce(), "axy");
  // The moved work still merges with new work of the same kind.
  core.PushEventFunction(Appends('C', 2, L"key"));
  qor::CTimeMgr::GetInstance().AddUpdateFrame();
  EXPECT_EQ(RunOnce(), "bC");
}

// A long queue (a loop that queued thousands of lines) is served a budget's worth per frame; queueing it and moving
// its rest from frame to frame costs the same per entry however long it is, and its work keeps merging.
TEST_F(CoreMgrEventQueueTest, ALongQueueRunsInOrderABudgetPerFrame) {
  constexpr int kLines = 20'000;
  constexpr int64_t kLineCostNs = 100'000;
  int64_t now_ns = 1'000'000'000;
  qor::CTimeMgr::CreateInstance([&now_ns] { return now_ns; });
  qor::CoreHelper::CoreVars().gameplaymode = true;
  qor::CoreMgr& core = qor::CoreMgr::GetInstance();

  std::vector<int> order;
  order.reserve(kLines);
  const auto line = [&](int i) {
    return qor::EventFunction{qor::kEventCallbackLine, L"var x" + std::to_wstring(i) + L" = " + std::to_wstring(i),
                              [&order, &now_ns, i] {
                                order.push_back(i);
                                now_ns += kLineCostNs;
                              }};
  };
  for (int i = 0; i < kLines; ++i) core.PushEventFunction(line(i));
  // The same lines again merge into the queued ones.
  for (int i = 0; i < kLines; i += 2) core.PushEventFunction(line(i));

  const auto budget_ns = static_cast<int64_t>(qor::CTimeMgr::update_budget_ms * 1'000'000);
  const size_t per_frame = static_cast<size_t>(budget_ns / kLineCostNs) + 1;
  int frames = 0;
  while (order.size() < static_cast<size_t>(kLines) && frames < kLines) {
    qor::CTimeMgr::GetInstance().AddUpdateFrame();
    const size_t before = order.size();
    core.RunEventFunctions();
    ++frames;
    ASSERT_LE(order.size() - before, per_frame) << "frame " << frames;
    if (frames == 3) core.PushEventFunction(line(kLines - 1));  // merges into the waiting entry
  }
  ASSERT_EQ(order.size(), static_cast<size_t>(kLines));
  for (int i = 0; i < kLines; ++i) ASSERT_EQ(order[static_cast<size_t>(i)], i);
  EXPECT_EQ(frames, (kLines + static_cast<int>(per_frame) - 1) / static_cast<int>(per_frame));
  EXPECT_EQ(RunOnce(), "");
}

// The update passes before the queue may take the whole frame (colliders by the thousand touching): the queue is
// still served a budget of its own, not one entry a frame, so work queued behind a long list comes within frames.
TEST_F(CoreMgrEventQueueTest, AQueueAfterALongUpdateStillRunsABudget) {
  constexpr int64_t kLineCostNs = 100'000;
  int64_t now_ns = 1'000'000'000;
  qor::CTimeMgr::CreateInstance([&now_ns] { return now_ns; });
  qor::CoreHelper::CoreVars().gameplaymode = true;
  qor::CoreMgr& core = qor::CoreMgr::GetInstance();
  int ran = 0;
  for (int i = 0; i < 1000; ++i)
    core.PushEventFunction({qor::kEventPlain, L"", [&] {
                              ++ran;
                              now_ns += kLineCostNs;
                            }});
  const auto budget_ns = static_cast<int64_t>(qor::CTimeMgr::update_budget_ms * 1'000'000);
  const int per_frame = static_cast<int>(budget_ns / kLineCostNs) + 1;
  for (int frame = 1; frame <= 3; ++frame) {
    qor::CTimeMgr::GetInstance().AddUpdateFrame();
    now_ns += 500'000'000;  // the frame's update passes took half a second
    core.RunEventFunctions();
    EXPECT_EQ(ran, frame * per_frame) << "frame " << frame;
  }
}

// Work pushed again while its earlier entry waits in a cut pass runs once, with the newer function, in the earlier
// entry's place; the waited-for type is still seen while it waits.
TEST_F(CoreMgrEventQueueTest, WorkPushedAgainWhileItsPassIsCutRunsOnce) {
  int64_t now_ns = 1'000'000'000;
  qor::CTimeMgr::CreateInstance([&now_ns] { return now_ns; });
  qor::CTimeMgr::GetInstance().AddUpdateFrame();
  qor::CoreHelper::CoreVars().gameplaymode = true;
  qor::CoreMgr& core = qor::CoreMgr::GetInstance();
  core.PushEventFunction({qor::kEventPlain, L"", [&] {
                            _ran += 'a';
                            core.PushEventFunction(Appends('C', 6, L"key"));
                            core.PushEventFunction(Appends('d'));
                            now_ns += 10'000'000;
                          }});
  core.PushEventFunction(Appends('b'));
  core.PushEventFunction(Appends('c', 6, L"key"));
  EXPECT_EQ(RunOnce(), "a");
  EXPECT_TRUE(core.HasEventFunctionOfType6());
  qor::CTimeMgr::GetInstance().AddUpdateFrame();
  EXPECT_EQ(RunOnce(), "bCd");
  EXPECT_FALSE(core.HasEventFunctionOfType6());
}

TEST_F(CoreMgrEventQueueTest, OutsideGameplayTheBudgetDoesNotCut) {
  int64_t now_ns = 1'000'000'000;
  qor::CTimeMgr::CreateInstance([&now_ns] { return now_ns; });
  qor::CoreHelper::CoreVars().gameplaymode = false;
  qor::CoreMgr& core = qor::CoreMgr::GetInstance();
  core.PushEventFunction({qor::kEventPlain, L"", [&] {
                            _ran += 'a';
                            now_ns += 10'000'000;
                          }});
  core.PushEventFunction(Appends('b'));
  EXPECT_EQ(RunOnce(), "ab");
}

TEST_F(CoreMgrEventQueueTest, PushesFromAnotherThreadWhileTheMainThreadRuns) {
  constexpr int kPushes = 2000;
  std::atomic<int> ran{0};
  std::atomic<bool> done{false};
  qor::CoreMgr& core = qor::CoreMgr::GetInstance();

  std::thread pusher([&] {
    for (int i = 0; i < kPushes; ++i) {
      core.PushEventFunction({qor::kEventPlain, L"", [&ran] { ++ran; }});
      core.PushEventFunction_Immediate({qor::kEventPlain, L"", [&ran] { ++ran; }});
      core.KeepEventFunctionsOfTypes({0});
      (void)core.HasEventFunctionOfType6();
    }
    done = true;
  });
  while (!done) core.RunEventFunctions();
  pusher.join();
  core.RunEventFunctions();
  EXPECT_EQ(ran, 2 * kPushes);
}

// Queued work counts in the script-values total from its push until it runs or is dropped: its texts and what its
// function keeps (a callback line's parse info holds the line a second time). Work that merges counts once.
TEST_F(CoreMgrEventQueueTest, QueuedWorkCountsInTheScriptValuesTotalUntilItRunsOrIsDropped) {
  constexpr auto kTotal = qor::DecodeBudget::Kind::script_values;
  qor::CoreHelper::CoreVars().gameplaymode = true;
  qor::CoreMgr& core = qor::CoreMgr::GetInstance();
  const tstring text(100'000, L'x');
  const uint64_t text_bytes = text.size() * sizeof(wchar_t);
  const struct {
    const char* what;
    std::function<void()> push;
    uint64_t at_least;
    bool merges;
    std::function<void()> leave;
  } cases[] = {
      {"a script's callback line, dropped by type",
       [&] { ParseHandler::ParseCmdLineFromCallback(ParseHandler::ParseInfo::CreateWithLine(L"// " + text)); },
       2 * text_bytes, true, [&] { core.RemoveEventFunctionsOfTypes({qor::kEventCallbackLine}); }},
      {"button work, run",
       [&] {
         core.PushEventFunction({qor::kEventButton, text, [] {}});
       },
       text_bytes, true, [&] { core.RunEventFunctions(); }},
      {"plain work of the immediate queue named by its line, kept out",
       [&] {
         qor::EventFunction work{qor::kEventPlain, L"", [] {}};
         work.line = text;
         core.PushEventFunction_Immediate(std::move(work));
       },
       text_bytes, false, [&] { core.KeepEventFunctionsOfTypes({}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t before = qor::DecodeBudget::InUse(kTotal);
    c.push();
    const uint64_t one = qor::DecodeBudget::InUse(kTotal) - before;
    EXPECT_GE(one, c.at_least);
    c.push();
    EXPECT_EQ(qor::DecodeBudget::InUse(kTotal) - before, c.merges ? one : 2 * one);
    c.leave();
    EXPECT_EQ(qor::DecodeBudget::InUse(kTotal), before);
    EXPECT_FALSE(core.HasQueuedEventFunctions());
  }
}

// A script's callback lines past the script-values total are refused with one line in debug.txt however many are
// refused (a collision check making one line per pair), written again only once the queue has run; the input and
// the engine's own work are still queued.
TEST_F(CoreMgrEventQueueTest, CallbackLinesPastTheScriptValuesTotalAreRefusedWithOneLine) {
  constexpr auto kTotal = qor::DecodeBudget::Kind::script_values;
  struct RestoreBudget {
    uint64_t bytes = qor::DecodeBudget::Bytes(kTotal);
    ~RestoreBudget() { qor::DecodeBudget::SetBytes(kTotal, bytes); }
  } const restore;
  corvane_test::ConsoleLog log;
  qor::CoreHelper::CoreVars().gameplaymode = false;  // no frame budget cuts the pass
  qor::CoreMgr& core = qor::CoreMgr::GetInstance();
  const uint64_t before = qor::DecodeBudget::InUse(kTotal);
  const uint64_t budget = before + (uint64_t{1} << 20);
  qor::DecodeBudget::SetBytes(kTotal, budget);

  constexpr int kLines = 10'000;
  constexpr int kOtherWork = 100;
  int ran_lines = 0;
  int ran_other = 0;
  const tstring padding(200, L'b');
  const auto count_of = [](std::string_view text, std::string_view part) {
    int found = 0;
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++found;
    return found;
  };
  for (int stretch = 1; stretch <= 2; ++stretch) {
    SCOPED_TRACE(stretch);
    for (int i = 0; i < kLines; ++i) {
      core.PushEventFunction({qor::kEventCallbackLine,
                              L"var met = \"a" + std::to_wstring(i) + L"\" + \"" + padding + L"\"",
                              [&] { ++ran_lines; }});
      if (i % (kLines / kOtherWork) != 0) continue;
      core.PushEventFunction_Immediate({qor::kEventKeyTrigger, L"key:" + std::to_wstring(i), [&] { ++ran_other; }});
      core.PushEventFunction({qor::kEventPlain, L"", [&] { ++ran_other; }});
    }
    // The lines stop at the total; the other work, a few hundred bytes an entry, is queued past it.
    EXPECT_LE(qor::DecodeBudget::InUse(kTotal), budget + 2 * kOtherWork * 512);
    const std::string said = log.Take();
    EXPECT_EQ(count_of(said, "script values would take"), 1) << said;
    EXPECT_EQ(count_of(said, "sysMaxScriptValuesMB"), 1) << said;
    EXPECT_EQ(count_of(said, "var met = \"a"), 1) << "names the first line refused: " << said;
    ran_lines = 0;
    ran_other = 0;
    core.RunEventFunctions();
    EXPECT_GT(ran_lines, 0);
    EXPECT_LT(ran_lines, kLines);
    EXPECT_EQ(ran_other, 2 * kOtherWork);
    EXPECT_EQ(qor::DecodeBudget::InUse(kTotal), before);
  }
}

}  // namespace
}  // namespace corvane_core_test
