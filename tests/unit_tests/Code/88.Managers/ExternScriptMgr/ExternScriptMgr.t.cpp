// Checks of the Lua bridge: each engine function seen from Lua, wrong arguments, failed runs and the restart,
// the sandbox (no files, programs, native code or bytecode), the stop of scripts that run too long and of library
// calls that would.
#include "88.Managers/ExternScriptMgr/ExternScriptMgr.h"

#include <fmt/xchar.h>
#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "87.CmdHandlers/CmdHandlerScript.h"
#include "88.Managers/ExternScriptMgr/LuaState.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/VarParserMgr/VNVar.h"
#include "89.Misc/Helper.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using qor::CExternScriptMgr;
using qor::VNVarRange;

class LuaBridgeTest : public SysVarsFixture {
 protected:
  void SetUp() override {
    SysVarsFixture::SetUp();
    if (HasFatalFailure()) return;
    qor::CoreHelper::CoreVars().gameplaymode = false;
    parser = qor::Parser::CreateWithContent(L"main", L"// 1\n// 2\n", qor::ScriptType::MAIN_STACK_BASE_SCRIPT);
    ASSERT_TRUE(static_cast<qortests::CParserMgr&>(qor::CParserMgr::GetInstance()).ResetWithParser(parser));
    qor::VNVarTable& locals = parser->_vars.getCurValToModify();
    locals[L"s"] = qor::VNVar(tstring(L"a \"quoted\" text"), VNVarRange::TEMP_LOCAL);
    locals[L"i"] = qor::VNVar(5.0f, VNVarRange::TEMP_LOCAL);
    locals[L"f"] = qor::VNVar(1.5f, VNVarRange::TEMP_LOCAL);
    locals[L"b"] = qor::VNVar(true, VNVarRange::TEMP_LOCAL);
    CExternScriptMgr::CreateInstance();
    // Every line from here on is read from the console capture (the run's log manager steps aside).
    _log.emplace();
  }
  void TearDown() override {
    _log.reset();
    CExternScriptMgr::DestroyInstance();
    parser.reset();
    SysVarsFixture::TearDown();
  }

  static bool Run(const tstring& code) { return CExternScriptMgr::GetInstance().Load(code, L""); }
  // For checks whose scripts move megabytes and whose subject is not the time they take: a fresh state with a
  // minute to run, so that a loaded machine (or an instrumented build) never stops them at the time limit.
  static void GiveTheRunTimeEnough() {
    CExternScriptMgr& mgr = CExternScriptMgr::GetInstance();
    mgr.SetLimits(CExternScriptMgr::kDefaultInstructionLimit, CExternScriptMgr::kDefaultMemoryLimit,
                  std::chrono::seconds(60));
    mgr.Init();
  }
  const qor::VNVar* Local(const tstring& name) const {
    const qor::VNVarTable& locals = parser->_vars.getCurVal(true);
    const auto it = locals.find(name);
    return it == locals.end() ? nullptr : &it->second;
  }
  static const qor::VNVar* Game(const tstring& name) {
    const qor::VNVarTable& game = qor::CoreHelper::SysVars().user_vars.getCurVal(true).el;
    const auto it = game.find(name);
    return it == game.end() ? nullptr : &it->second;
  }

  std::shared_ptr<qor::Parser> parser;
  corvane_test::ConsoleLog& Log() { return *_log; }
  std::optional<corvane_test::ConsoleLog> _log;
};

TEST_F(LuaBridgeTest, VariableSettersRunTheVariableCommands) {
  EXPECT_TRUE(Run(L"qoSetVar('x', '5') qoSetGlobalVar('y', '5') qoSetDataVar('d', '\"hi\"')"));
  ASSERT_NE(Local(L"x"), nullptr);
  EXPECT_EQ(Local(L"x")->range, VNVarRange::TEMP_LOCAL);
  EXPECT_EQ(Local(L"x")->value->type, Calc::TokenType::INTEGER);
  EXPECT_EQ(Local(L"x")->value->number, 5.0);
  ASSERT_NE(Game(L"y"), nullptr);
  EXPECT_EQ(Game(L"y")->range, VNVarRange::GLOBAL);
  EXPECT_EQ(Game(L"y")->value->number, 5.0);
  ASSERT_NE(Game(L"d"), nullptr);
  EXPECT_EQ(Game(L"d")->range, VNVarRange::DATA);
  EXPECT_EQ(Game(L"d")->value->ToString(), L"hi");

  // A name the variable rule refuses sets nothing; the command reports it, Lua goes on.
  EXPECT_TRUE(Run(L"qoSetVar('1bad', '5')"));
  EXPECT_EQ(Local(L"1bad"), nullptr);
  EXPECT_EQ(Game(L"1bad"), nullptr);
}

TEST_F(LuaBridgeTest, GetVarReadsValuesAsText) {
  const struct {
    const wchar_t* name;
    const wchar_t* text;
  } cases[] = {
      {L"s", L"a \"quoted\" text"}, {L"i", L"5"},        {L"f", L"1.500000"}, {L"b", L"true"},
      {L"missing", L"undefined"},   {L"", L"undefined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << NHelper::ws2s(c.name));
    EXPECT_TRUE(Run(fmt::format(L"local v = qoGetVar([[{}]]) assert(v == [[{}]], v)", c.name, c.text)));
  }
  Log().Take();
  EXPECT_TRUE(Run(L"assert(qoGetVar('') == 'undefined')"));
  EXPECT_NE(Log().Take().find("[getVariableValue] var name is empty"), std::string::npos);
}

TEST_F(LuaBridgeTest, CmdRunsAtOnceOutsideGameplayAndQueuedInGameplay) {
  EXPECT_TRUE(Run(L"qoCmd('var z = 3') assert(qoGetVar('z') == '3')"));
  qor::CoreHelper::CoreVars().gameplaymode = true;
  EXPECT_TRUE(Run(L"qoCmd('var q = 4') assert(qoGetVar('q') == 'undefined')"));
  EXPECT_EQ(Local(L"q"), nullptr);
}

TEST_F(LuaBridgeTest, LogFileExistsAndSystemMessages) {
  ASSERT_TRUE(CheckStreamLoadMgr().AddVirtualFile(L"/test_data/here.lua", L"-- present"));
  EXPECT_TRUE(Run(L"qoLog('hello from lua')"));
  EXPECT_NE(Log().Take().find("hello from lua"), std::string::npos);
  EXPECT_TRUE(Run(L"assert(qoFileExists('/test_data/here.lua'))"));
  EXPECT_TRUE(Run(L"assert(not qoFileExists('')) assert(not qoFileExists('/test_data/absent.lua'))"));
  EXPECT_TRUE(Run(L"assert(not qoFileExists('../../etc/passwd'))"));
  // Outside gameplay the messages show nothing; the calls return normally.
  EXPECT_TRUE(Run(L"qoSystemMessage('note {{1+1}}') qoSystemError('bad')"));
}

TEST_F(LuaBridgeTest, FailedRunsAreLoggedAndRestartTheState) {
  const struct {
    const wchar_t* code;
    const char* logged;
  } cases[] = {
      {L"error('boom')", "boom"},
      {L"x = = 1", "unexpected symbol"},
      {L"qoLog({})", "bad argument #1 to 'qoLog' (string expected, got table)"},
      {L"qoSetVar('x')", "bad argument #2 to 'qoSetVar' (string expected, got no value)"},
      {L"qoCmd()", "bad argument #1 to 'qoCmd'"},
      {L"qoFileExists(nil)", "bad argument #1 to 'qoFileExists'"},
      {L"error({})", "(error object is a table value)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.code));
    EXPECT_TRUE(Run(L"kept = 1"));
    Log().Take();
    EXPECT_FALSE(Run(c.code));
    const std::string lines = Log().Take();
    EXPECT_NE(lines.find(c.logged), std::string::npos) << lines;
    EXPECT_NE(lines.find("is not valid."), std::string::npos);
    EXPECT_NE(lines.find("[WARNING: will restart lua VM]"), std::string::npos);
    EXPECT_NE(lines.find("Lua memory used:"), std::string::npos);
    EXPECT_TRUE(Run(L"assert(kept == nil)"));
  }
  // A named run shows the name instead of the source.
  EXPECT_FALSE(CExternScriptMgr::GetInstance().Load(L"error('x')", L"named.lua"));
  EXPECT_NE(Log().Take().find("script:\n'named.lua'"), std::string::npos);
}

TEST_F(LuaBridgeTest, GlobalsSurviveSuccessfulRuns) {
  EXPECT_TRUE(Run(L"counter = 1"));
  EXPECT_TRUE(Run(L"counter = counter + 1"));
  EXPECT_TRUE(Run(L"assert(counter == 2)"));
}

TEST_F(LuaBridgeTest, SandboxReachesNothingOfTheSystem) {
  const wchar_t* refused[] = {
      L"assert(io == nil)",
      L"assert(package == nil and require == nil)",
      L"assert(debug == nil)",
      L"assert(dofile == nil and loadfile == nil)",
      L"assert(os.execute == nil and os.remove == nil and os.rename == nil and os.getenv == nil)",
      L"assert(os.exit == nil and os.tmpname == nil and os.setlocale == nil)",
      L"local f, err = load(string.dump(function() return 1 end)) assert(f == nil and err:find('binary'))",
      L"local f = load(string.dump(function() return 1 end), 'x', 'b') assert(f == nil)",
      L"assert(not pcall(setmetatable, {}, {__gc = function() while true do end end}))",
      L"local parts = {string.dump(function() return 1 end)} "
      L"local f = load(function() return table.remove(parts) end) assert(f == nil)",
  };
  for (const wchar_t* code : refused) {
    SCOPED_TRACE(NHelper::ws2s(code));
    EXPECT_TRUE(Run(code));
  }
  const wchar_t* kept[] = {
      L"assert(type(os.time()) == 'number' and type(os.clock()) == 'number')",
      L"assert(os.date('!%Y', 0) == '1970' and os.difftime(2, 1) == 1)",
      L"assert(load('return 1 + 1')() == 2)",
      L"local env = {v = 7} assert(load('return v', 'c', 'b', env)() == 7)",
      L"assert(load('return v')() == nil)",
      L"assert(utf8.len('\u3042\u3044') == 2 and math.max(1, 2) == 2 and table.concat({'a', 'b'}) == 'ab')",
      L"local co = coroutine.wrap(function() coroutine.yield(1) end) assert(co() == 1)",
      L"local t = setmetatable({}, {__index = function() return 5 end}) assert(t.x == 5)",
  };
  for (const wchar_t* code : kept) {
    SCOPED_TRACE(NHelper::ws2s(code));
    EXPECT_TRUE(Run(code));
  }
}

TEST_F(LuaBridgeTest, ScriptsThatRunTooLongOrTooBigAreStopped) {
  CExternScriptMgr& mgr = CExternScriptMgr::GetInstance();
  // The endless loops end at the instruction limit and the big table at the memory limit; the time limit is left
  // far away so that a slow or loaded machine does not stop the table first.
  mgr.SetLimits(2'000'000, size_t{8} << 20, std::chrono::seconds(60));
  mgr.Init();
  const wchar_t* endless[] = {
      L"while true do end",
      L"while true do pcall(function() while true do end end) end",
      L"pcall(function() while true do end end)",
      L"local co = coroutine.wrap(function() while true do end end) co()",
      L"xpcall(function() error('a') end, function(e) while true do end end)",
      L"xpcall(function() while true do end end, function(e) while true do end end)",
  };
  for (const wchar_t* code : endless) {
    SCOPED_TRACE(NHelper::ws2s(code));
    Log().Take();
    EXPECT_FALSE(Run(code));
    const std::string lines = Log().Take();
    EXPECT_NE(lines.find("ran too long and was stopped"), std::string::npos) << lines;
    // The fresh state runs normally again.
    EXPECT_TRUE(Run(L"local n = 0 for i = 1, 1000 do n = n + i end assert(n == 500500)"));
  }
  EXPECT_FALSE(Run(L"local t = {} for i = 1, 1e7 do t[i] = ('x'):rep(64) .. i end"));
  EXPECT_NE(Log().Take().find("not enough memory"), std::string::npos);
  EXPECT_FALSE(Run(L"local s = ('x'):rep(1 << 40)"));
  EXPECT_TRUE(Run(L"assert(('x'):rep(10) == 'xxxxxxxxxx')"));
}

// A message handler runs inside the error it handles, and the stop is raised where Lua has switched the hooks off:
// a handler called for the stop would run unbounded. Each handler below would end (a fixed loop, a fixed number of
// tables) and then leave a global behind; stopped, it leaves none.
TEST_F(LuaBridgeTest, MessageHandlersEndWithTheRunTheyHandle) {
  const char* handled[] = {
      "xpcall(function() error('a') end, function(e) local i = 0 while i < 3e6 do i = i + 1 end reached = 1 end)",
      "xpcall(function() while true do end end, function(e) local i = 0 while i < 3e6 do i = i + 1 end reached = 1 "
      "end)",
      "xpcall(function() error('a') end, function(e) local t = {} for i = 1, 3e5 do t[i] = {} end reached = 1 end)",
      "xpcall(function() error('a') end, function(e) error(e) end) while true do end",
      "local co = coroutine.wrap(function() xpcall(function() coroutine.yield() error('a') end, function(e) "
      "local i = 0 while i < 3e6 do i = i + 1 end reached = 1 end) end) co() co()",
  };
  for (const char* code : handled) {
    SCOPED_TRACE(code);
    qor::LuaState state(100'000, size_t{64} << 20, std::chrono::seconds(60));
    std::string error;
    EXPECT_EQ(state.Run(code, "=handled", error), qor::LuaState::RunResult::too_long) << error;
    EXPECT_EQ(state.Run("assert(reached == nil, 'the handler ran on')", "=after", error), qor::LuaState::RunResult::ok)
        << error;
  }
  // Before any stop the handler runs as Lua runs it, also for a body that yields.
  qor::LuaState state(CExternScriptMgr::kDefaultInstructionLimit, size_t{64} << 20, std::chrono::seconds(60));
  std::string error;
  EXPECT_EQ(state.Run("local ok, m = xpcall(function() error('a', 0) end, function(e) return e .. '!' end) "
                      "assert(not ok and m == 'a!') "
                      "local co = coroutine.wrap(function() return xpcall(function() coroutine.yield(1) return 2 end, "
                      "print) end) assert(co() == 1) local ok2, v = co() assert(ok2 and v == 2) "
                      "assert(not pcall(xpcall, print))",
                      "=kept", error),
            qor::LuaState::RunResult::ok)
      << error;
}

// A script's error message can be as long as its memory allows; the log keeps its beginning and its length.
TEST_F(LuaBridgeTest, LongErrorMessagesAreCut) {
  // Sixteen megabytes of message are made and cut.
  GiveTheRunTimeEnough();
  Log().Take();
  EXPECT_FALSE(Run(L"error(string.rep('E', 1 << 24), 0)"));
  const std::string lines = Log().Take();
  EXPECT_LT(lines.size(), 64u << 10);
  std::string kept_part(4096, 'E');
  kept_part += "... (the message has 16777216 bytes)";
  EXPECT_NE(lines.find(kept_part), std::string::npos);
  EXPECT_EQ(lines.find(std::string(4097, 'E')), std::string::npos);
  EXPECT_NE(lines.find("[WARNING: will restart lua VM]"), std::string::npos);
  // A cut never splits a character.
  qor::LuaState state(CExternScriptMgr::kDefaultInstructionLimit, size_t{64} << 20, std::chrono::seconds(60));
  std::string error;
  EXPECT_EQ(state.Run("error('xy' .. string.rep('\\u{3042}', 5000), 0)", "=cut", error),
            qor::LuaState::RunResult::error);
  std::string kept = "xy";
  for (int i = 0; i < 1364; ++i) kept += "\xE3\x81\x82";
  EXPECT_EQ(error, kept + "... (the message has 15002 bytes)");
}

// `print` writes what Lua's own writes, but of one line only its first 4 KiB (never a part of a character) and its
// length, and of one frame's prints together 256 KiB, the rest dropped with one line: standard output may be a
// file or a terminal, and a script's texts can be hundreds of megabytes.
TEST_F(LuaBridgeTest, PrintedOutputIsHeldToALineAndAFramesShare) {
  using testing::internal::CaptureStdout;
  using testing::internal::GetCapturedStdout;
  GiveTheRunTimeEnough();
  CaptureStdout();
  EXPECT_TRUE(
      Run(L"print('a', 1, nil, true, 2.5) print() "
          L"print(setmetatable({}, {__tostring = function() return 'T' end}), 'b')"));
  EXPECT_EQ(GetCapturedStdout(), "a\t1\tnil\ttrue\t2.5\n\nT\tb\n");
  CaptureStdout();
  EXPECT_TRUE(Run(L"print(string.rep('x', 1 << 24))"));
  EXPECT_EQ(GetCapturedStdout(), std::string(4096, 'x') + "... (the line has 16777216 bytes)\n");
  CaptureStdout();
  EXPECT_TRUE(Run(L"print('xy', string.rep('\\u{3042}', 5000))"));
  std::string kept = "xy\t";
  for (int i = 0; i < 1364; ++i) kept += "\xE3\x81\x82";
  EXPECT_EQ(GetCapturedStdout(), kept + "... (the line has 15003 bytes)\n");

  CExternScriptMgr& mgr = CExternScriptMgr::GetInstance();
  mgr.StartFrame();
  CaptureStdout();
  EXPECT_TRUE(Run(L"for i = 1, 1000 do print(string.rep('y', 1000)) end"));
  EXPECT_TRUE(Run(L"print('later in the frame')"));
  const std::string frame = GetCapturedStdout();
  EXPECT_LT(frame.size(), (size_t{256} << 10) + 200);
  const std::string dropped = "the rest of this frame's output is dropped: a frame prints at most 262144 bytes";
  EXPECT_NE(frame.find(dropped), std::string::npos);
  EXPECT_EQ(frame.find(dropped), frame.rfind(dropped));
  EXPECT_EQ(frame.find("later in the frame"), std::string::npos);
  mgr.StartFrame();
  CaptureStdout();
  EXPECT_TRUE(Run(L"print('the next frame')"));
  EXPECT_EQ(GetCapturedStdout(), "the next frame\n");
}

// Once frames are counted, the Lua runs of one frame share one time limit from the first run's start: a chain of
// loops on one line (or from timers, checkers and keys of one frame) holds the frame no longer than one run may.
// A run that begins after its frame's time is used up is stopped at its first library call, with a line that
// says the frame's runs took the time; the next frame's first run has the whole limit again.
TEST_F(LuaBridgeTest, TheRunsOfOneFrameShareOneTimeLimit) {
  CExternScriptMgr& mgr = CExternScriptMgr::GetInstance();
  mgr.SetLimits(CExternScriptMgr::kDefaultInstructionLimit, size_t{64} << 20, std::chrono::milliseconds(100));
  mgr.Init();
  // Without frames each run has the limit to itself.
  EXPECT_FALSE(Run(L"while true do end"));
  EXPECT_TRUE(Run(L"ran = os.time()"));

  mgr.StartFrame();
  Log().Take();
  EXPECT_FALSE(Run(L"while true do end"));
  EXPECT_NE(Log().Take().find("ran longer than 100 ms"), std::string::npos);
  EXPECT_FALSE(Run(L"ran = os.time()"));
  EXPECT_NE(Log().Take().find("script stopped: the Lua runs of one frame took longer than 100 ms together"),
            std::string::npos);

  mgr.StartFrame();
  EXPECT_TRUE(Run(L"ran = os.time()"));
}

// The count hook fires only between instructions: work inside one library call, or a loop of costly calls on a
// small instruction budget, is bounded by the run's deadline and by the pattern functions' own limit.
TEST_F(LuaBridgeTest, WorkInsideLibraryCallsIsBoundedInTime) {
  CExternScriptMgr& mgr = CExternScriptMgr::GetInstance();
  mgr.SetLimits(10'000, size_t{64} << 20, std::chrono::milliseconds(200));
  mgr.Init();
  struct Case {
    const wchar_t* code;
    const char* logged;
  };
  const Case stopped[] = {
      {L"string.find(string.rep('a', 3000), '.-.-.-.-.-.-.-.-b')", "the pattern could take too long"},
      {L"local s = string.rep('a', 20000) s:match('(.-)(.-)x')", "the pattern could take too long"},
      {L"string.gsub(string.rep('(', 100000), '%b()', '')", "the pattern could take too long"},
      {L"for w in string.gmatch(string.rep('a', 50000), 'a*b') do end", "the pattern could take too long"},
      {L"string.find(string.rep('x', 20000), string.rep('x', 5000) .. '.y')", "the pattern could take too long"},
      {L"string.find(string.rep('x', 20000), '[' .. string.rep('a', 5000) .. ']')", "the pattern could take too long"},
      {L"string.gsub(string.rep('x', 20000), '[' .. string.rep('a', 5000) .. ']', '')",
       "the pattern could take too long"},
      {L"local s = ('x'):rep(8 << 20) for i = 1, 1e9 do s:upper() end", "ran longer than 200 ms"},
      {L"local s = ('x'):rep(8 << 20) while true do pcall(string.upper, s) end", "ran longer than 200 ms"},
  };
  for (const Case& c : stopped) {
    SCOPED_TRACE(NHelper::ws2s(c.code));
    Log().Take();
    EXPECT_FALSE(Run(c.code));
    const std::string lines = Log().Take();
    EXPECT_NE(lines.find(c.logged), std::string::npos) << lines;
  }
  mgr.SetLimits(CExternScriptMgr::kDefaultInstructionLimit, size_t{64} << 20, std::chrono::milliseconds(2000));
  mgr.Init();
  const wchar_t* kept[] = {
      L"assert(string.rep('', math.maxinteger) == '' and string.rep('', 1 << 40, '') == '')",
      L"assert(('x'):rep(3, ',') == 'x,x,x' and ('ab'):rep(0) == '')",
      L"assert(select(2, ('a b  c'):gsub('%s+', '_')) == 2)",
      L"local n = 0 for w in string.rep('word ', 20000):gmatch('%a+') do n = n + 1 end assert(n == 20000)",
      L"assert(string.find(string.rep('a', 100000), 'b', 1, true) == nil)",
      L"assert(string.rep('a', 100000):find('^a*$') == 1)",
      L"assert(string.rep('x', 1000):find(string.rep('x', 500) .. '.y') == nil)",
      L"assert(('key = value'):match('^(%w+)%s*=%s*(%w+)$') == 'key')",
      L"local ok, err = pcall(string.upper) assert(not ok and err:find('bad argument #1 to', 1, true) and "
      L"err:find('upper', 1, true), err)",
      L"local ok, err = pcall(string.find) assert(not ok and err:find('bad argument #1 to', 1, true) and "
      L"err:find('find', 1, true), err)",
  };
  for (const wchar_t* code : kept) {
    SCOPED_TRACE(NHelper::ws2s(code));
    EXPECT_TRUE(Run(code)) << Log().Take();
  }
}

// A library call runs in C, where the count hook never fires: the work its arguments ask for is charged to the run's
// time before it starts, and a call that would pass the limit is stopped then, with the limit's line, and holds its
// frame no longer. Each call below would show itself the moment it began (an element read through __index, a write
// through __newindex, a comparison through __lt, a table made into text through __tostring), so the global it leaves
// tells whether it ran; a second run in the same frame tells that the estimate was not kept against the frame.
// The proxies' length comes from __len.
TEST_F(LuaBridgeTest, LibraryCallsThatWouldPassTheLimitAreStoppedBeforeTheyRun) {
  CExternScriptMgr& mgr = CExternScriptMgr::GetInstance();
  mgr.SetLimits(CExternScriptMgr::kDefaultInstructionLimit, CExternScriptMgr::kDefaultMemoryLimit,
                std::chrono::seconds(1));
  mgr.Init();
  // The last three build their arguments first (a million strings, a hundred long texts, 30 MB), which takes real
  // time of the frame; how much is left after them depends on the machine's load, so the run after them starts a
  // frame of its own. The others build nothing, and the run after them shares their frame.
  struct Call {
    const wchar_t* code;
    bool builds_its_arguments;
  };
  const Call calls[] = {
      {L"table.sort(proxy(1e9))", false},
      {L"table.sort(proxy(1e9), function(a, b) return a < b end)", false},
      {L"table.concat(proxy(1e9))", false},
      {L"table.insert(proxy(1e12), 1, 0)", false},
      {L"table.remove(proxy(1e12), 1)", false},
      {L"table.move({}, 1, 1 << 40, 1, setmetatable({}, {__newindex = touch}))", false},
      // A million strings, and a table compared through __lt.
      {L"local t = {} for i = 1, 1e6 do t[i] = 'a' end t[#t + 1] = setmetatable({}, {__lt = touch}) table.sort(t)",
       true},
      // A hundred times one text of 16 MB (each comparison reads all of it), and the table.
      {L"local s, t = ('x'):rep(1 << 24), {} for i = 1, 100 do t[i] = s end t[101] = setmetatable({}, {__lt = touch}) "
       L"table.sort(t)",
       true},
      // %q of 30 MB of control characters (each written as a decimal escape), then a table made into text.
      {L"string.format('%q%s', string.rep('\\0', 30e6), setmetatable({}, {__tostring = touch}))", true},
  };
  for (size_t i = 0; i < std::size(calls); ++i) {
    SCOPED_TRACE(NHelper::ws2s(calls[i].code));
    const tstring touched = fmt::format(L"touched{}", i);
    const tstring prelude = fmt::format(
        L"local function touch() qoSetGlobalVar('{}', '1') return '' end "
        L"local function proxy(n) return setmetatable({{}}, {{__len = function() return n end, __index = touch}}) end ",
        touched);
    mgr.StartFrame();
    Log().Take();
    EXPECT_FALSE(Run(prelude + calls[i].code));
    const std::string lines = Log().Take();
    EXPECT_NE(lines.find("ran too long and was stopped"), std::string::npos) << lines;
    EXPECT_NE(lines.find("script stopped: it ran longer than 1000 ms"), std::string::npos) << lines;
    EXPECT_EQ(Game(touched), nullptr);
    // The stopped call's estimate is not kept against the frame, and the fresh state runs.
    if (calls[i].builds_its_arguments) mgr.StartFrame();
    const tstring later = fmt::format(L"later{}", i);
    EXPECT_TRUE(Run(fmt::format(L"qoSetGlobalVar('{}', '1')", later))) << Log().Take();
    EXPECT_NE(Game(later), nullptr);
  }
}

// Calls within the limit give what they gave: results, errors, and a proxy's __len asked as often as before.
TEST_F(LuaBridgeTest, ChargedLibraryCallsGiveTheirResults) {
  const wchar_t* kept[] = {
      LR"lua(local t = {3, 1, 2} table.sort(t) assert(table.concat(t, ',') == '1,2,3')
          table.sort(t, function(a, b) return a > b end) assert(table.concat(t, ',') == '3,2,1'))lua",
      LR"lua(local data, calls = {5, 4, 3}, 0
          local p = setmetatable({}, {__len = function() calls = calls + 1 return 3 end, __index = data,
                                      __newindex = data})
          table.sort(p) assert(table.concat(data, ',') == '3,4,5' and calls == 1)
          assert(table.concat(p, '-') == '3-4-5' and calls == 2)
          table.insert(p, 1, 9) assert(table.concat(data, ',') == '9,3,4,5' and calls == 3 and rawlen(p) == 0)
          assert(table.remove(p, 1) == 9 and data[1] == 3 and data[2] == 4 and data[3] == nil and data[4] == 5
                 and calls == 4))lua",
      LR"lua(local function message(...) return select(2, pcall(...)) end
          assert(message(table.sort, {3, 2, 1}, 5) == "bad argument #2 to 'table.sort' (function expected, got number)")
          assert(message(table.insert, {}, 5, 1) == "bad argument #2 to 'table.insert' (position out of bounds)")
          assert(message(table.insert, {}, 1, 2, 3) == "wrong number of arguments to 'insert'")
          assert(message(table.sort, setmetatable({}, {__len = function() return 1.5 end})) ==
                 "object length is not an integer")
          assert(message(table.sort, 'abc') == "bad argument #1 to 'table.sort' (table expected, got string)")
          assert(message(table.move, {}, 1, math.maxinteger, 2) ==
                 "bad argument #4 to 'table.move' (destination wrap around)")
          assert(message(table.concat, {1, {}, 3}) == "invalid value (table) at index 2 in table for 'concat'")
          assert(message(string.rep, 'x', 1 << 40) == 'resulting string too large')
          assert(message(string.gsub, 'abc', 'b', '%2') == 'invalid capture index %2'))lua",
      LR"lua(assert(string.format('%q', 'a\0b\n"\\\r1') == '"a\\0b\\\n\\"\\\\\\0131"')
          assert(string.format('%5.1f|%s|%d|%-3s|%x', 1.25, 'x', 3, 'ab', 255) == '  1.2|x|3|ab |ff')
          assert(utf8.len('a\u{F1}b') == 3 and utf8.len('\xff') == nil and utf8.len('abc', 2) == 2 and
                 utf8.len('abc', -1) == 1)
          assert(os.date('!%Y-%m-%d %%', 0) == '1970-01-01 %')
          assert(select(2, string.unpack('<i4 s1', string.pack('<i4 s1', 7, 'hi'))) == 'hi')
          assert(string.packsize('<i4i8') == 12)
          assert(('Ab'):upper() == 'AB' and ('Ab'):lower() == 'ab' and ('Ab'):reverse() == 'bA'))lua",
      LR"lua(local s, n = string.gsub('hello world', '(%w+)', '<%1>') assert(s == '<hello> <world>' and n == 2)
          s, n = string.gsub('abc', '', '-') assert(s == '-a-b-c-' and n == 4)
          s, n = string.gsub('abc', '%w', '%0%0', 2) assert(s == 'aabbc' and n == 2)
          assert(string.find('a.b', '.', 1, true) == 2 and select(3, string.find('abc', 'b()')) == 3)
          assert(table.concat({1, 2.5, 'x'}, ', ', 2, 3) == '2.5, x')
          local t = {1, 2, 3} table.move(t, 1, 3, 2) assert(table.concat(t, ',') == '1,1,2,3')
          assert(load('return 1 + 1')() == 2))lua",
  };
  for (const wchar_t* code : kept) {
    SCOPED_TRACE(NHelper::ws2s(code));
    EXPECT_TRUE(Run(code)) << Log().Take();
  }
}

// The state's memory counts in the game's total for script values beside its own cap: an allocation the total has no
// room for is refused as one past the cap, with the total's line, and a closed state gives its part back.
TEST_F(LuaBridgeTest, LuaMemoryCountsInTheScriptValuesTotal) {
  using qor::DecodeBudget::Kind;
  struct RestoreBudget {
    uint64_t bytes = qor::DecodeBudget::Bytes(Kind::script_values);
    ~RestoreBudget() { qor::DecodeBudget::SetBytes(Kind::script_values, bytes); }
  } restore;
  // Room for the state and four megabytes more.
  qor::DecodeBudget::SetBytes(Kind::script_values, qor::DecodeBudget::InUse(Kind::script_values) + (uint64_t{4} << 20));
  Log().Take();
  EXPECT_FALSE(Run(L"local s = ('x'):rep(16 << 20)"));
  const std::string lines = Log().Take();
  EXPECT_NE(lines.find("not enough memory"), std::string::npos) << lines;
  EXPECT_NE(lines.find("script values would take"), std::string::npos) << lines;
  EXPECT_NE(lines.find("the values of the Lua state"), std::string::npos) << lines;
  EXPECT_TRUE(Run(L"local s = ('x'):rep(1 << 20)")) << Log().Take();

  const uint64_t with_state = qor::DecodeBudget::InUse(Kind::script_values);
  CExternScriptMgr::DestroyInstance();
  EXPECT_LT(qor::DecodeBudget::InUse(Kind::script_values), with_state);
  CExternScriptMgr::CreateInstance();
}

// A full collection after a run reads the whole heap: when it would end past the frame's Lua time it waits for Lua's
// own collector. A million tables (some 70 MB, half of them garbage) take more than a millisecond to collect.
TEST_F(LuaBridgeTest, FullCollectionWaitsWhenTheFrameHasNoTimeForIt) {
  qor::LuaState state(CExternScriptMgr::kDefaultInstructionLimit, size_t{128} << 20, std::chrono::seconds(60));
  std::string error;
  ASSERT_EQ(state.Run("keep, garbage = {}, {} for i = 1, 5e5 do keep[i] = {} garbage[i] = {} end garbage = nil",
                      "=heap", error),
            qor::LuaState::RunResult::ok)
      << error;
  const size_t with_garbage = state.MemoryUsed();
  EXPECT_FALSE(state.CollectGarbage(qor::SteadyNow() + std::chrono::milliseconds(1)));
  EXPECT_EQ(state.MemoryUsed(), with_garbage);
  EXPECT_TRUE(state.CollectGarbage(qor::SteadyNow() + std::chrono::seconds(60)));
  EXPECT_LT(state.MemoryUsed(), with_garbage * 3 / 4);
}

// Texts crossing from Lua into the engine obey the length of a script line.
TEST_F(LuaBridgeTest, TextsLongerThanALineAreRefused) {
  // Two megabytes of text go through every function.
  GiveTheRunTimeEnough();
  Log().Take();
  EXPECT_TRUE(
      Run(L"local big = '\"' .. ('x'):rep(2 << 20) .. '\"' "
          L"qoSetGlobalVar('big', big) qoSetVar('big', big) qoCmd(big) qoLog(big) "
          L"assert(qoGetVar(big) == '') assert(qoFileExists(big) == false) "
          L"qoSetGlobalVar('small', '\"' .. ('x'):rep(1000) .. '\"')"));
  const std::string lines = Log().Take();
  for (const char* function : {"qoSetGlobalVar", "qoSetVar", "qoCmd", "qoLog", "qoGetVar", "qoFileExists"}) {
    EXPECT_NE(lines.find(fmt::format("{}: text refused: 2097154 characters", function)), std::string::npos) << function;
  }
  EXPECT_EQ(Game(L"big"), nullptr);
  EXPECT_EQ(Local(L"big"), nullptr);
  ASSERT_NE(Game(L"small"), nullptr);
  EXPECT_EQ(Game(L"small")->value->literal.size(), 1002u);
}

TEST_F(LuaBridgeTest, FilesLoadFromScriptsFolder) {
  ASSERT_TRUE(CheckStreamLoadMgr().AddVirtualFile(L"/test_data/set.lua", L"qoSetGlobalVar('from_file', '7')"));
  CExternScriptMgr& mgr = CExternScriptMgr::GetInstance();
  EXPECT_TRUE(mgr.LoadFile(L"/test_data/set.lua"));
  EXPECT_TRUE(mgr.LoadFile(L"\"/test_data/set.lua\""));
  ASSERT_NE(Game(L"from_file"), nullptr);
  EXPECT_EQ(Game(L"from_file")->value->number, 7.0);
  Log().Take();
  EXPECT_FALSE(mgr.LoadFile(L"absent.lua"));
  EXPECT_NE(Log().Take().find("[CExternScriptMgr::LoadFile] FAILED! dest-script: /Scripts/absent.lua"),
            std::string::npos);
  // A path refused as outside the project is named as the line gave it.
  EXPECT_FALSE(mgr.LoadFile(L"\"../../secret.lua\""));
  const std::string refused = Log().Take();
  EXPECT_NE(refused.find("[CExternScriptMgr::LoadFile] FAILED! dest-script: ../../secret.lua"), std::string::npos)
      << refused;
}

TEST_F(LuaBridgeTest, ScriptCommandStartsALuaFile) {
  ASSERT_TRUE(CheckStreamLoadMgr().AddVirtualFile(L"/test_data/story.lua", L"qoCmd('var started = 1')"));
  ParseInfo info;
  info.tokens = {L"script", L"/test_data/story.lua"};
  info.line = L"script /test_data/story.lua";
  info.line_non_parsed = info.line;
  info.source_parser_unique_id = parser->GetData().unique_id;
  EXPECT_EQ(NCommands::Execute_script(info), CommandResult::success);
  ASSERT_NE(Local(L"started"), nullptr);
  EXPECT_EQ(Local(L"started")->value->number, 1.0);
}

TEST_F(LuaBridgeTest, InnerRunThatFailsLeavesTheOuterRunItsState) {
  // The inner `lua` line fails and replaces the state; the outer script finishes in the state it began in.
  EXPECT_TRUE(Run(L"outer = 1 qoCmd([[lua error('inner')]]) assert(outer == 1) qoSetGlobalVar('outer_done', '1')"));
  ASSERT_NE(Game(L"outer_done"), nullptr);
  EXPECT_TRUE(Run(L"assert(outer == nil)"));
}

}  // namespace
