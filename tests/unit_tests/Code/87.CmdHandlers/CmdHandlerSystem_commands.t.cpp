// Checks of the system, message, event and memory commands run through the command table on an engine core of
// their own (fresh read and write directories, a host that records window and pop-up requests): results and log
// lines per command line, the values they store, the settings file they write, the desktop opener's argument
// vector and its refusals, script events and the window-close signal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <thread>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/Root.h"
#include "80.Obj/Empty/Empty.h"
#include "81.Components/Node.h"
#include "87.CmdHandlers/CmdHandlerEtc.h"
#include "87.CmdHandlers/CmdHandlerSystem.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/Platform/DebugStream.h"
#include "90.Utility/Platform/DesktopOpen.h"
#include "Code/00.Core/CoreTestHost.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"

namespace {

using corvane_core_test::RecordingHost;
using qor::CoreHelper::CoreVars;
using qor::CoreHelper::SysVars;
using Size = CoreApp::MyAppAbstract::Size;

// Records the window-mode requests and the system pop-ups with their titles.
class WindowHost : public RecordingHost {
 public:
  // Starts in the check run mode, which is neither the player nor the editor. A test that needs
  // either one sets CoreVars().run_mode itself before it runs a command.
  WindowHost() : RecordingHost(NConstants::kCheckRunMode) {}
  // No window is opened or resized; the request is only kept. The mode recorded here is the host's
  // number, which can differ from the one in the script line: `screen 0` arrives as 4 and `screen
  // 4` as 3.
  void setWindowSizeByMode(int mode, Size size) override { window_requests.push_back({mode, size}); }
  std::optional<Size> getLargestWindowSize() override { return largest_window; }
  void ShowSystemMessage(const std::string& message, const std::string& title) override {
    messages.push_back({message, title});
  }

  struct WindowRequest {
    int mode;
    Size size;
    // Lets a test compare the whole request list in one EXPECT_EQ, so an extra or missing request
    // fails as well as a wrong one.
    bool operator==(const WindowRequest&) const = default;
  };
  struct Message {
    std::string text;
    std::string title;
  };
  // Requests pile up for the whole test. A later check must list the earlier ones too, or clear
  // the vector first as the start-up test does for each case.
  std::vector<WindowRequest> window_requests;
  std::vector<Message> messages;
  // None: a host without a bound.
  std::optional<Size> largest_window;
};

// Every log channel of this thread into the capture while it lives.
struct LogRedirect {
  // All three redirects hold a pointer to the same capture, so the capture must outlive this
  // object. Because the channels share one text, a test can check that a line was logged but not
  // on which channel.
  explicit LogRedirect(qor::DebugCapture& capture)
      : debug(qor::DebugChannel::debug, &capture),
        warning(qor::DebugChannel::warning, &capture),
        error(qor::DebugChannel::error, &capture) {}
  qor::DebugRedirect debug;
  qor::DebugRedirect warning;
  qor::DebugRedirect error;
};

// Builds the managers a command line needs and offers Run, which sends one line through the
// command table and captures what it logs. Tests then look at the result code, the system
// variables, the recorded host requests and settings.xml. Each test gets a new fixture object,
// while the commands within one test share its state, so their order matters.
class SystemCommandTest : public corvane_core_test::CoreFixture {
 protected:
  void SetUp() override {
    // The base set-up comes first because the steps below already use the read directory.
    CoreFixture::SetUp();
    MakeStreamMgr();
    // The check program's command file: its option words ("after" among them).
    std::filesystem::copy_file(NHelper::ws2s(CStreamLoadMgr::base_executable_location()) + "Config/commands.xml",
                               ReadDir() / "Config" / "commands.xml",
                               std::filesystem::copy_options::overwrite_existing);
    // The core is given the recording host, which is a member of the fixture and so still exists
    // while TearDown runs.
    qor::CoreMgr::CreateInstance(_window);
    ASSERT_TRUE(qor::CoreMgr::GetInstance().Init());
    qor::CCommandMgr::CreateInstance();
    // A failed ASSERT in SetUp makes gtest skip the test body but still call TearDown, so TearDown
    // has to cope with a `_parser` that was never created.
    ASSERT_TRUE(qor::CCommandMgr::GetInstance().Init());
    qor::CVNLayerMgr::CreateInstance();
    qor::CVarParserMgr::CreateInstance();
    // SetInstance hands back the base type. The downcast is valid because the object passed in is
    // a qortests::CParserMgr, and it is needed to reach ResetWithParser.
    auto& parsers =
        static_cast<qortests::CParserMgr&>(qor::CParserMgr::SetInstance(std::make_unique<qortests::CParserMgr>()));
    // The script holds nothing but comment lines. It is there to be the source of the commands,
    // giving them a parser id, not to be read by the tests.
    _parser = qor::Parser::CreateWithContent(L"test", L"// one\n// two\n", qor::ScriptType::MAIN_STACK_SCRIPT);
    ASSERT_TRUE(parsers.ResetWithParser(_parser));
  }

  void TearDown() override {
    // The launcher is set through a static call and outlives the fixture. The one installed by
    // OpenCommandTest captures `this`, so it must be dropped before the object is gone.
    qor::DesktopOpen::SetLauncher({});
    // Gives up the fixture's share of the parser before the base class takes down the core.
    _parser.reset();
    CoreFixture::TearDown();
  }

  // Runs one command line through the command table, as a script line's command; the log lines go to `_log`.
  CommandResult Run(const tstring& line) {
    ParseInfo info;
    info.line = line;
    // The raw and the parsed line are the same text here, since no script reader has processed the
    // line beforehand.
    info.line_non_parsed = line;
    info.tokens = ParseHandler::Line2QorTokens(line);
    info.parse_type = 1;
    // Names the fixture's parser as the origin of the command, as a line read from that script
    // would.
    info.source_parser_unique_id = _parser->GetData().unique_id;
    // Captures only until this call returns. Work that a command merely queues runs later in
    // RunEventFunctions, and a test that wants those lines needs a LogRedirect of its own around
    // that call.
    LogRedirect redirect(_log);
    return CommandHelper::ExecuteCommand(info);
  }

  // The layer manager's signal step, its log lines going to `_log`.
  void ProcessSignals() {
    LogRedirect redirect(_log);
    qor::CVNLayerMgr::GetInstance().ProcessSystemSignals();
  }

  // True when the lines logged since the last call contain the text.
  bool Logged(const std::string& text) { return _log.Take().find(text) != std::string::npos; }

  // Replaces the whole file, so values kept by earlier commands are lost. The temporary stream
  // closes at the end of the statement, which puts the text on disk before the next command reads
  // it.
  void WriteSettings(const std::string& xml) const { std::ofstream(WriteDir() / "settings.xml") << xml; }

  // The returned node is only a handle into `doc`, so the caller must keep the document alive
  // while using it. If the file cannot be loaded the expectation fails, and the node is a null one
  // whose attributes read as empty.
  pugi::xml_node GameSettings(pugi::xml_document& doc) const {
    EXPECT_TRUE(doc.load_file((WriteDir() / "settings.xml").c_str()));
    return doc.child("Ferrowin").child("GameSettings");
  }

  WindowHost _window;
  std::shared_ptr<qor::Parser> _parser;
  qor::DebugCapture _log;
};

// ---- results and log lines per command line ----

struct LineCase {
  const wchar_t* line;
  // The value given to CoreVars().gameplaymode before the line runs; several commands are refused
  // in one of the two modes.
  bool gameplay;
  CommandResult result;
  const char* logged;  // a text the line logs; empty: nothing asked
};

// The rows run in order on one engine core, so what a successful row stores is still in force for
// the rows after it.
TEST_F(SystemCommandTest, CommandLinesGiveTheirResultsAndLogLines) {
  const LineCase cases[] = {
      // switches: a bool or nothing
      {L"allowRender false", false, CommandResult::success, ""},
      {L"allowRender maybe", false, CommandResult::failure_invalid_tokens, "invalid tokens"},
      {L"allowRender", false, CommandResult::failure_unmatched_line, "unmatched line"},
      {L"errorOnNoCommandMatch 1", false, CommandResult::failure_invalid_tokens, ""},
      {L"objectDepthTest true extra", false, CommandResult::failure_unmatched_line, ""},
      {L"objectSortByCameraZ true", false, CommandResult::success, ""},
      // colours
      {L"clearRGB #FF000080", false, CommandResult::success, ""},
      {L"clearRGB 10 20 30", false, CommandResult::success, ""},
      {L"clearRGB #GG0000", false, CommandResult::failure_invalid_tokens, ""},
      {L"windowClearRGB red", false, CommandResult::failure_invalid_tokens, ""},
      // filters
      {L"touchFilterRange 1.7", false, CommandResult::success, ""},
      {L"touchFilterRange 2", false, CommandResult::failure_error_handled, "touchFilterRange: 2 is not a filter range"},
      {L"touchFilterRange -1", false, CommandResult::failure_error_handled, "touchFilterRange: -1 is not a filter"},
      {L"touchFilterRange 50", false, CommandResult::failure_error_handled, "touchFilterRange: 50 is not a filter"},
      {L"touchFilterRange far", false, CommandResult::failure_invalid_tokens, ""},
      {L"renderFilterObj nobody 3", false, CommandResult::failure_invalid_tokens, "obj: 'nobody' doesn't exist."},
      // The scene root has no place to measure from.
      {L"renderFilterObj vn_root 3", false, CommandResult::failure_invalid_tokens,
       "obj: 'vn_root' doesn't have transform."},
      {L"collisionFilterObj vn_root 3", false, CommandResult::failure_invalid_tokens,
       "obj: 'vn_root' doesn't have transform."},
      {L"collisionFilterObj vn_root x", false, CommandResult::failure_invalid_tokens, ""},
      // memory
      {L"releaseUnusedMemoryAutoBound 512", false, CommandResult::success,
       "setting releaseUnusedMemoryAutoBound: 512 mbs"},
      {L"releaseUnusedMemoryAutoBound -5", false, CommandResult::failure_invalid_tokens, ""},
      {L"releaseUnusedMemoryAutoBound lots", false, CommandResult::failure_invalid_tokens, ""},
      {L"releaseUnusedMemory", false, CommandResult::success, ""},
      {L"createDummyCG a b c d e", false, CommandResult::success, ""},
      {L"createDummyCG a b", false, CommandResult::failure_unmatched_line, ""},
      // modes
      {L"screen 1 1280 720", true, CommandResult::failure_app_mode_only, "only works in app mode"},
      {L"open https://example.com", false, CommandResult::failure_play_mode_only, "only works in play mode"},
      {L"voicePlayType 2", false, CommandResult::failure_play_mode_only, ""},
      {L"voicePlayType loud", true, CommandResult::failure_invalid_tokens, ""},
      {L"deleteglobalinfo", false, CommandResult::failure_play_mode_only, ""},
      {L"SystemError \"boom\"", false, CommandResult::failure_play_mode_only, ""},
      {L"SystemDialog \"hi\"", false, CommandResult::failure_play_mode_only, ""},
      {L"SystemMessage \"hi\"", false, CommandResult::failure_play_mode_only, ""},
      {L"SystemError \"boom\"", true, CommandResult::success, "boom"},
      {L"breakpoint", false, CommandResult::failure_no_error, "Command: breakpoint failed. assuming handled"},
      {L"waitSaveDataFetch a b", false, CommandResult::failure_no_error, ""},
      {L"endGame", false, CommandResult::success, "[ExecuteEndGame] EDITOR MODE) IGNORING CMD: endGame."},
      {L"event load", false, CommandResult::failure_unmatched_line, ""},
      {L"setTitleSuffix \" - chapter 1\"", false, CommandResult::success, ""},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.line));
    CoreVars().gameplaymode = c.gameplay;
    // Throws away what the previous row logged. Rows with an empty `logged` never take their lines
    // out, and those could otherwise satisfy the next row's search.
    _log.Take();
    EXPECT_EQ(Run(c.line), c.result);
    // An empty text would be found in any log, so the check is skipped. Such a row does not claim
    // that the line logs nothing.
    if (c.logged[0] != '\0') {
      EXPECT_TRUE(Logged(c.logged));
    }
  }
  // The editor's end of the game changes nothing.
  EXPECT_FALSE(CoreVars().close_requested);
}

// ---- stored values ----

TEST_F(SystemCommandTest, SwitchesColoursAndFiltersAreStoredInTheSystemVariables) {
  EXPECT_EQ(Run(L"allowRender false"), CommandResult::success);
  EXPECT_EQ(Run(L"errorOnNoCommandMatch false"), CommandResult::success);
  EXPECT_EQ(Run(L"objectDepthTest false"), CommandResult::success);
  EXPECT_EQ(Run(L"objectSortByCameraZ true"), CommandResult::success);
  // Three numbers give no alpha, which is then stored as 255. In the `#` form below the last pair
  // is the alpha: FF 00 00 80 becomes 255, 0, 0, 128.
  EXPECT_EQ(Run(L"clearRGB 10 20 30"), CommandResult::success);
  EXPECT_EQ(Run(L"windowClearRGB #FF000080"), CommandResult::success);
  // The fraction is cut, not rounded: 1.7 is stored as 1. Rounding would give 2, which the table
  // above shows being refused as a filter range.
  EXPECT_EQ(Run(L"touchFilterRange 1.7"), CommandResult::success);
  // A distance filter measures from an object with a place: an empty object hung under the scene root.
  ASSERT_TRUE(qor::CoreHelper::Entities()
                  .pRoot->ChangeAbstractState(qor::NStateGetMethod::PUSH)
                  .GetComponent<qor::CNode>()
                  .AddChild(qor::NEmpty::Create(L"group")));
  // The filter keeps the square of the distance, so 3 is stored as 9 and can be compared without
  // taking a root.
  EXPECT_EQ(Run(L"renderFilterObj group 3"), CommandResult::success);
  // 99999999 squared is 9999999800000001, far beyond what 32 bits can hold.
  EXPECT_EQ(Run(L"collisionFilterObj group 99999999"), CommandResult::success);
  // A megabyte counts as 1000000 bytes here: 512 gives 512000000, where 1024 * 1024 would give
  // 536870912.
  EXPECT_EQ(Run(L"releaseUnusedMemoryAutoBound 512"), CommandResult::success);
  // The expression in double braces is worked out before the text is stored, even inside quotes,
  // so the suffix ends in 2.
  EXPECT_EQ(Run(L"setTitleSuffix \" - {{1+1}}\""), CommandResult::success);

  qor::SysVars& vars = SysVars();
  EXPECT_FALSE(vars.allow_render.getCurVal());
  EXPECT_FALSE(vars.errorOnNoCommandMatch.getCurVal());
  EXPECT_FALSE(vars.use_depth_test.getCurVal());
  EXPECT_TRUE(vars.object_sort_by_camera_z.getCurVal());
  EXPECT_EQ(vars.clear.getCurVal(), (CoreMath::Colour{10, 20, 30, 255}));
  EXPECT_EQ(vars.windowClearColour.getCurVal(), (CoreMath::Colour{255, 0, 0, 128}));
  EXPECT_EQ(vars.touchFilterRange.getCurVal().at(L"vn_screen_space_main").range, 1);
  EXPECT_EQ(vars.render_filter_from_obj.getCurVal(), (qor::SysVars::DistanceFilterObj{L"group", 9, false}));
  // The square of a large distance stays the largest 32-bit value instead of wrapping.
  EXPECT_EQ(vars.collision_filter_from_obj.getCurVal().distance_squared, 2147483647);
  EXPECT_EQ(vars.releaseUnusedMemoryAutoBound.getCurVal(), 512000000u);
  EXPECT_EQ(vars.title_suffix.getCurVal(), L" - 2");

  // Switching sorting off is always accepted; on, it is refused while an automatic shader draws.
  vars.shader_auto_applied.PushNewVal(
      qor::SysVars::AutoShader{0, 1, std::shared_ptr<qor::NShader>(reinterpret_cast<qor::NShader*>(1), [](auto) {})});
  // Sorting is already on from the earlier command, so the refusal depends on the shader entry and
  // not on a change of value. The shader pointer pushed above is a dummy with an empty deleter: it
  // is merely not null and must not be followed.
  EXPECT_EQ(Run(L"objectSortByCameraZ true"), CommandResult::failure_error_handled);
  EXPECT_TRUE(Logged("cannot use objectSortByCameraZ when shader_auto_applied true"));
  EXPECT_EQ(Run(L"objectSortByCameraZ false"), CommandResult::success);
  EXPECT_FALSE(vars.object_sort_by_camera_z.getCurVal());
}

TEST_F(SystemCommandTest, ReleaseUnusedMemoryQueuesTheReleaseUnlessResourcesAreKept) {
  // With type 1 the command still reports success but queues nothing, which shows in
  // RunEventFunctions returning false. With type 2 there is a function to run and it returns true.
  CoreVars().sysMemoryManagementType = 1;
  EXPECT_EQ(Run(L"releaseUnusedMemory"), CommandResult::success);
  EXPECT_FALSE(qor::CoreMgr::GetInstance().RunEventFunctions());
  CoreVars().sysMemoryManagementType = 2;
  EXPECT_EQ(Run(L"releaseUnusedMemory"), CommandResult::success);
  EXPECT_TRUE(qor::CoreMgr::GetInstance().RunEventFunctions());
}

// The command's release is the engine's release pass: streams nothing holds leave the cache, and a background
// fetch that failed is tried again the next time it is asked for.
TEST_F(SystemCommandTest, ReleaseUnusedMemoryRunsTheEngineReleasePass) {
  CoreVars().gameplaymode = true;
  CoreVars().sysMemoryManagementType = 2;
  CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
  // The fetch works in the background, so its outcome can be asked for only once the loader is
  // idle.
  const auto wait_until_idle = [&streams] {
    while (!streams.IsIdle()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  // The file does not exist yet. The first request starts a fetch, and the second one, after the
  // wait, reports the remembered failure.
  ASSERT_EQ(streams.TriggerFetchResource_IfNeeded(L"Images/late.png"), CStreamLoadMgr::fetch_pending);
  wait_until_idle();
  EXPECT_EQ(streams.TriggerFetchResource_IfNeeded(L"Images/late.png"), CStreamLoadMgr::fetch_failed);
  // Holding this pointer is what should keep start.txt in the cache through the release. The
  // result for loose.png below is dropped at once, so nothing but the cache refers to that stream.
  std::shared_ptr<NStream> held =
      streams.get_stream(L"Scripts/start.txt", StreamLifetime::temporary, CStreamLoadMgr::GetPath::read_data_dir);
  ASSERT_TRUE(held);
  std::filesystem::create_directories(ReadDir() / "Data" / "Images");
  std::ofstream(ReadDir() / "Data" / "Images" / "loose.png") << "loose";
  streams.get_stream(L"Images/loose.png", StreamLifetime::temporary, CStreamLoadMgr::GetPath::read_data_dir);
  ASSERT_NE(streams.find_cached_stream(L"Images/loose.png"), nullptr);
  // The file appears only after its fetch has failed, so a later success can come only from a new
  // attempt.
  std::ofstream(ReadDir() / "Data" / "Images" / "late.png") << "late";

  // The command only queues the release. The streams leave the cache when RunEventFunctions runs
  // it, which is why that call has its own redirect.
  EXPECT_EQ(Run(L"releaseUnusedMemory"), CommandResult::success);
  {
    LogRedirect redirect(_log);
    EXPECT_TRUE(qor::CoreMgr::GetInstance().RunEventFunctions());
  }
  EXPECT_TRUE(Logged("\nRelease_UnusedResources.\n"));
  EXPECT_EQ(streams.find_cached_stream(L"Images/loose.png"), nullptr);
  EXPECT_NE(streams.find_cached_stream(L"Scripts/start.txt"), nullptr);
  // A pending answer instead of a failed one shows that the release has forgotten the earlier
  // failure and that a new fetch is under way.
  EXPECT_EQ(streams.TriggerFetchResource_IfNeeded(L"Images/late.png"), CStreamLoadMgr::fetch_pending);
  wait_until_idle();
  EXPECT_EQ(streams.TriggerFetchResource_IfNeeded(L"Images/late.png"), CStreamLoadMgr::fetch_available);
}

// ---- program and window ----

TEST_F(SystemCommandTest, ScreenWritesTheSettingsAndSizesTheWindowInThePlayer) {
  // `screen` is refused outside the player, as the table of command lines shows, so the run mode
  // is changed first.
  CoreVars().run_mode = NConstants::kPlayerRunMode;
  EXPECT_EQ(Run(L"screen 1 1280 720"), CommandResult::success);
  EXPECT_EQ(_window.window_requests, (std::vector<WindowHost::WindowRequest>{{1, {1280, 720}}}));
  EXPECT_EQ(CoreVars().window_mode, 1);
  EXPECT_EQ(CoreVars().window_size, (Size{1280, 720}));
  {
    pugi::xml_document doc;
    const pugi::xml_node game = GameSettings(doc);
    EXPECT_STREQ(game.attribute("vn_sysWindowMode").value(), "1");
    EXPECT_STREQ(game.attribute("vn_win_width").value(), "1280");
    EXPECT_STREQ(game.attribute("vn_win_height").value(), "720");
  }

  // Without a size the saved one is taken; the modes map onto the host's.
  EXPECT_EQ(Run(L"screen 0"), CommandResult::success);
  EXPECT_EQ(Run(L"screen 4 0 0"), CommandResult::success);
  EXPECT_EQ(_window.window_requests,
            (std::vector<WindowHost::WindowRequest>{{1, {1280, 720}}, {4, {1280, 720}}, {3, {1280, 720}}}));

  // An unknown mode is refused with its line: the settings keep the last mode and size, the window stays.
  EXPECT_EQ(Run(L"screen 7 800 600"), CommandResult::failure_error_handled);
  EXPECT_TRUE(Logged("screen: unknown window mode 7 (known: 0 to 4)"));
  EXPECT_EQ(_window.window_requests.size(), 3u);
  // The engine and the settings keep the script's number 4, although the host was asked for its
  // own mode 3.
  EXPECT_EQ(CoreVars().window_mode, 4);
  pugi::xml_document doc;
  EXPECT_STREQ(GameSettings(doc).attribute("vn_sysWindowMode").value(), "4");
  EXPECT_STREQ(GameSettings(doc).attribute("vn_win_width").value(), "1280");
}

// A window larger than the host can show is refused with one line and not kept; up to that size it opens.
TEST_F(SystemCommandTest, ScreenRefusesAWindowLargerThanTheHostCanShow) {
  CoreVars().run_mode = NConstants::kPlayerRunMode;
  // GameSettings starts without a size, so a missing vn_win_width after each refusal proves that
  // nothing was written.
  WriteSettings(R"(<Ferrowin><Settings Width="640" Height="360"/><GameSettings/></Ferrowin>)");
  _window.largest_window = Size{1922, 1082};
  // The first line is too large both ways. The others exceed one side by a single pixel, 1923
  // against 1922 and 1083 against 1082, so each side must be checked on its own.
  for (const wchar_t* line : {L"screen 1 100000 90000", L"screen 0 1923 600", L"screen 1 800 1083"}) {
    SCOPED_TRACE(NHelper::ws2s(line));
    EXPECT_EQ(Run(line), CommandResult::failure_error_handled);
    EXPECT_TRUE(Logged("is larger than this display can show (1922 x 1082)"));
    EXPECT_TRUE(_window.window_requests.empty());
    pugi::xml_document doc;
    EXPECT_TRUE(GameSettings(doc).attribute("vn_win_width").empty());
  }
  // Exactly the largest size is accepted; the limit is inclusive.
  EXPECT_EQ(Run(L"screen 1 1922 1082"), CommandResult::success);
  EXPECT_EQ(_window.window_requests, (std::vector<WindowHost::WindowRequest>{{1, {1922, 1082}}}));
}

// What a start opens for the mode and size the settings kept: a mode the engine does not know, or a size the
// display cannot show, gives the game's own size with a warning (and the settings take it); the rest as kept.
TEST_F(SystemCommandTest, TheStartOpensTheGamesSizeForAKeptWindowItCannotHave) {
  CoreVars().run_mode = NConstants::kPlayerRunMode;
  _window.largest_window = Size{1922, 1082};
  const struct {
    const char* kept;  // attributes of GameSettings
    const wchar_t* mode;
    // Uses the host's mode number, so the row that keeps mode 0 expects 4 here and 0 in
    // `kept_after`.
    WindowHost::WindowRequest opened;
    const char* warning;  // empty: none
    // The mode found in the file afterwards. An unknown mode is replaced by 1, a known one stays
    // even when its size is refused, and a file without any mode gets 1 with no warning.
    const char* kept_after;
  } cases[] = {
      {R"(vn_sysWindowMode="5" vn_win_width="700" vn_win_height="300")",
       L"5",
       {1, {640, 360}},
       "the saved window mode '5' is unknown; the window opens at the game's size (640 x 360)",
       "1"},
      {R"(vn_sysWindowMode="full" vn_win_width="700" vn_win_height="300")",
       L"full",
       {1, {640, 360}},
       "the saved window mode 'full' is unknown",
       "1"},
      {R"(vn_sysWindowMode="1" vn_win_width="100000" vn_win_height="90000")",
       L"1",
       {1, {640, 360}},
       "the saved window size 100000 x 90000 is larger than this display can show (1922 x 1082); the window opens at "
       "the game's size (640 x 360)",
       "1"},
      {R"(vn_sysWindowMode="0" vn_win_width="800" vn_win_height="90000")",
       L"0",
       {4, {640, 360}},
       "the saved window size 800 x 90000",
       "0"},
      {R"(vn_sysWindowMode="1" vn_win_width="800" vn_win_height="600")", L"1", {1, {800, 600}}, "", "1"},
      {"", L"", {1, {640, 360}}, "", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kept);
    // Every case starts from a new file with a game size of 640 x 360, so the values written back
    // by the case before cannot leak into this one.
    WriteSettings(std::string(R"(<Ferrowin><Settings Width="640" Height="360"/><GameSettings )") + c.kept +
                  "/></Ferrowin>");
    _window.window_requests.clear();
    {
      LogRedirect redirect(_log);
      // This is called directly and not through the command table, so it needs its own log
      // redirect. The mode is passed as text, while the kept size has to come from settings.xml.
      EXPECT_EQ(NCommands::Execute_screenAtStart(c.mode), CommandResult::success);
    }
    EXPECT_EQ(_window.window_requests, (std::vector<WindowHost::WindowRequest>{c.opened}));
    const std::string log = _log.Take();
    if (c.warning[0] != '\0') {
      EXPECT_NE(log.find(std::string("settings.xml: ") + c.warning), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("settings.xml:"), std::string::npos) << log;
    }
    pugi::xml_document doc;
    const pugi::xml_node game = GameSettings(doc);
    EXPECT_STREQ(game.attribute("vn_sysWindowMode").value(), c.kept_after);
    // The size written back must equal the size opened, so the next start finds a window it can
    // have and does not warn again.
    EXPECT_EQ(game.attribute("vn_win_width").as_int(), c.opened.size.x);
    EXPECT_EQ(game.attribute("vn_win_height").as_int(), c.opened.size.y);
  }
}

TEST_F(SystemCommandTest, ScreenFallsBackToTheRenderSizeAndRefusesNone) {
  CoreVars().run_mode = NConstants::kPlayerRunMode;
  WriteSettings(R"(<Ferrowin><Settings Width="640" Height="360"/><GameSettings/></Ferrowin>)");
  EXPECT_EQ(Run(L"screen 1 0 0"), CommandResult::success);
  EXPECT_EQ(_window.window_requests, (std::vector<WindowHost::WindowRequest>{{1, {640, 360}}}));

  // Rewriting the file also removes the 640 x 360 kept by the first command. Without that, the
  // second command would find a saved size and never fall back to the zero width.
  WriteSettings(R"(<Ferrowin><Settings Width="0" Height="360"/><GameSettings/></Ferrowin>)");
  EXPECT_EQ(Run(L"screen 0 0 0"), CommandResult::failure_error_handled);
  EXPECT_TRUE(Logged("settings: Width == 0 || Height == 0"));
  // Still only the request from the first command: the refused one did not reach the host.
  EXPECT_EQ(_window.window_requests.size(), 1u);
}

TEST_F(SystemCommandTest, EndGameClosesThePlayerAndStopsTheMainScript) {
  CoreVars().run_mode = NConstants::kPlayerRunMode;
  EXPECT_EQ(Run(L"endGame"), CommandResult::success);
  EXPECT_TRUE(Logged("[ExecuteEndGame] APPLICATION MODE) endGame."));
  EXPECT_TRUE(CoreVars().close_requested);
  // Besides asking for the close, the command puts the main parser into a state that forbids
  // reading, so no further script lines run while the program shuts down.
  EXPECT_EQ(_parser->getParserState(), qor::ParserState::FORBID_READ);
}

TEST_F(SystemCommandTest, BreakpointPausesOnlyTheEditorsPlay) {
  CoreVars().gameplaymode = true;
  CoreVars().run_mode = NConstants::kPlayerRunMode;
  // Outside the editor the command gives a failure that is not reported as an error, so a
  // breakpoint left in a script does not stop the player.
  EXPECT_EQ(Run(L"breakpoint"), CommandResult::failure_no_error);
  EXPECT_EQ(CoreVars().engineState, qor::EngineState::normal);
  CoreVars().run_mode = NConstants::kEditorRunMode;
  EXPECT_EQ(Run(L"breakpoint"), CommandResult::success);
  EXPECT_EQ(CoreVars().engineState, qor::EngineState::paused);
}

TEST_F(SystemCommandTest, VoicePlayTypeIsStoredRepublishedAndSaved) {
  CoreVars().gameplaymode = true;
  // 258 is 256 + 2, so only 2 remains in 8 bits. The system variable, the user variable and the
  // settings file must all hold the cut value.
  EXPECT_EQ(Run(L"voicePlayType 258"), CommandResult::success);
  // Cut to 8 bits.
  EXPECT_EQ(SysVars().sysVoicePlayType.getCurVal(), 2);
  EXPECT_EQ(SysVars().user_vars.getCurVal().el.at(L"vn_sysVoicePlayType").GetNumber(), 2);
  pugi::xml_document doc;
  EXPECT_STREQ(GameSettings(doc).attribute("vn_sysVoicePlayType").value(), "2");
}

TEST_F(SystemCommandTest, DeleteGlobalInfoRemovesTheGlobalFile) {
  CoreVars().gameplaymode = true;
  const std::filesystem::path global =
      WriteDir() / NHelper::ws2s(NHelperXML::GetSaveFilepath(NHelperXML::GetGlobalSaveFilepath()));
  std::filesystem::create_directories(global.parent_path());
  // Only the existence of the file matters to this test, not its content.
  std::ofstream(global) << "<GlobalVars/>";
  EXPECT_EQ(Run(L"deleteglobalinfo"), CommandResult::success);
  EXPECT_FALSE(std::filesystem::exists(global));
  // Nothing left to remove is no failure.
  EXPECT_EQ(Run(L"deleteglobalinfo"), CommandResult::success);
}

// ---- open ----

class OpenCommandTest : public SystemCommandTest {
 protected:
  void SetUp() override {
    SystemCommandTest::SetUp();
    CoreVars().gameplaymode = true;
    // Stands in for the desktop's opener, so no program is started. It reads `launch_result` at
    // the time of the call, which lets a test change the outcome after set-up.
    qor::DesktopOpen::SetLauncher([this](const std::vector<std::string>& argv) {
      launched.push_back(argv);
      return launch_result;
    });
    const std::filesystem::path data = ReadDir() / "Data";
    std::filesystem::create_directories(data / "docs");
    std::ofstream(data / "docs" / "manual.txt") << "manual";
    std::ofstream(data / "tool.sh") << "#!/bin/sh\n";
    // The owner's execute permission is what sets this file apart from a plain document.
    std::filesystem::permissions(data / "tool.sh", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    std::ofstream(data / "evil.desktop") << "[Desktop Entry]\nType=Application\nExec=sh -c 'touch /tmp/x'\n";
    // The upper-case ending checks that the type of a file is recognised whatever the case of its
    // letters.
    std::ofstream(data / "readme.txt.DESKTOP") << "[Desktop Entry]\n";
    // An ordinary ending with the content of a desktop entry: it has to be recognised by its first
    // line, not by its name.
    std::ofstream(data / "notes.txt") << "[Desktop Entry]\nExec=sh\n";
    std::ofstream(data / "setup.EXE") << "MZ";
    std::ofstream(data / "tool.jar") << "PK";
    std::ofstream(ReadDir() / "outside.txt") << "outside";
    // The link lies inside the data folder but leads out of it, so a check of the written path
    // alone would let it through.
    std::filesystem::create_symlink(ReadDir() / "outside.txt", data / "link.txt");
  }

  std::vector<std::vector<std::string>> launched;
  bool launch_result = true;
};

TEST_F(OpenCommandTest, AddressesAndDataFilesGoToTheOpenerAsArguments) {
  // The address reaches the opener as one argument with its `?` and `&` unchanged, since the
  // command is a list of arguments and not a shell line.
  EXPECT_EQ(Run(L"open \"https://example.com/a?b=1&c\""), CommandResult::success);
  EXPECT_EQ(Run(L"open http://example.com"), CommandResult::success);
  EXPECT_EQ(Run(L"open docs/manual.txt"), CommandResult::success);
  // A path with `..` is accepted as long as it ends up inside the data folder.
  EXPECT_EQ(Run(L"open docs/../docs/manual.txt"), CommandResult::success);
  // The opener receives the resolved path. The expected value is resolved the same way, because
  // the test's own directory may be reached through a link.
  const std::string manual = std::filesystem::canonical(ReadDir() / "Data" / "docs" / "manual.txt").string();
  EXPECT_EQ(launched, (std::vector<std::vector<std::string>>{{"xdg-open", "https://example.com/a?b=1&c"},
                                                             {"xdg-open", "http://example.com"},
                                                             {"xdg-open", manual},
                                                             {"xdg-open", manual}}));
}

TEST_F(OpenCommandTest, TargetsOutsideTheDataFolderOrNotPlainFilesAreRefused) {
  for (const wchar_t* line :
       {L"open ../outside.txt", L"open /etc/passwd", L"open tool.sh", L"open link.txt", L"open docs",
        L"open missing.txt", L"open file:///etc/passwd", L"open \"\"", L"open evil.desktop", L"open readme.txt.DESKTOP",
        L"open notes.txt", L"open setup.EXE", L"open tool.jar"}) {
    SCOPED_TRACE(NHelper::ws2s(line));
    EXPECT_EQ(Run(line), CommandResult::failure_error_handled);
    EXPECT_TRUE(Logged("open refused: "));
  }
  // Programs the desktop would run get the line of executable files.
  for (const char* name : {"evil.desktop", "notes.txt"}) {
    EXPECT_EQ(Run(L"open " + NHelper::s2ws(name)), CommandResult::failure_error_handled);
    EXPECT_TRUE(Logged(fmt::format("open refused: '{}' is an executable file", name))) << name;
  }
  // The launcher would have reported success, so the refusals above come from the checks made
  // before it is called.
  EXPECT_TRUE(launched.empty());

  // From here the launcher fails, which separates an opener that could not start from a target
  // that was refused.
  launch_result = false;
  EXPECT_EQ(Run(L"open https://example.com"), CommandResult::failure_error_handled);
  EXPECT_TRUE(Logged("could not execute: 'https://example.com'"));
}

TEST_F(OpenCommandTest, DisallowedOpenRaisesItsEventOrLogs) {
  WriteSettings(R"(<Ferrowin><Settings disallowOpen="true"/><GameSettings/></Ferrowin>)");
  // A disallowed open still counts as success, so the script reads on; the log line or the event
  // is the only sign of it.
  EXPECT_EQ(Run(L"open https://example.com"), CommandResult::success);
  EXPECT_TRUE(Logged("open disallowed on this platform"));

  CoreVars().gameplaymode = false;
  EXPECT_EQ(Run(L"event disallow_open after allowRender false"), CommandResult::success);
  CoreVars().gameplaymode = true;
  EXPECT_EQ(Run(L"open https://example.com"), CommandResult::success);
  // With an event registered, its line takes the place of the log message.
  EXPECT_FALSE(Logged("open disallowed on this platform"));
  // In gameplay mode the event's line waits for the frame's event functions.
  EXPECT_TRUE(qor::CoreMgr::GetInstance().RunEventFunctions());
  EXPECT_FALSE(SysVars().allow_render.getCurVal());
  EXPECT_TRUE(launched.empty());
}

// ---- events and signals ----

TEST_F(SystemCommandTest, EventsRegisterByPositionAndRunWhenRaised) {
  // `after` registers under key 1 and `before` under key 0. The line is rebuilt from its words, so
  // the three blanks before `false` become one.
  EXPECT_EQ(Run(L"event load after allowRender   false"), CommandResult::success);
  EXPECT_EQ(Run(L"event load before allowRender true"), CommandResult::success);
  const qor::SysVars::Events& events = SysVars().events.getCurVal();
  EXPECT_EQ(events.at(L"load").at(1).line, L"allowRender false");
  EXPECT_EQ(events.at(L"load").at(0).line, L"allowRender true");

  // The engine raises type 1 only; an unknown name or type runs nothing.
  qor::CVNLayerMgr& layer = qor::CVNLayerMgr::GetInstance();
  EXPECT_FALSE(layer.TriggerEvent(L"load", 2));
  EXPECT_FALSE(layer.TriggerEvent(L"unknown", 1));
  EXPECT_TRUE(SysVars().allow_render.getCurVal());
  for (const wchar_t* name : {L"load", L"disallow_open", L"disallow_popups", L"close_signal"}) {
    SCOPED_TRACE(NHelper::ws2s(name));
    // Each round starts from true, because the event of the round before has left the value at
    // false.
    SysVars().allow_render.PushNewVal(true);
    EXPECT_EQ(Run(fmt::format(L"event {} after allowRender false", name)), CommandResult::success);
    // Outside gameplay mode the event's line runs within this call, so its effect can be checked
    // at once without RunEventFunctions.
    EXPECT_TRUE(layer.TriggerEvent(name, 1));
    EXPECT_FALSE(SysVars().allow_render.getCurVal());
  }
  // A later registration replaces the line.
  EXPECT_EQ(Run(L"event load after allowRender true"), CommandResult::success);
  EXPECT_TRUE(layer.TriggerEvent(L"load", 1));
  EXPECT_TRUE(SysVars().allow_render.getCurVal());
}

TEST_F(SystemCommandTest, CloseSignalClosesThePlayerUnlessAScriptHandlesIt) {
  qor::CVNLayerMgr& layer = qor::CVNLayerMgr::GetInstance();
  // Outside the player the signal is dropped.
  layer.PushSystemSignal(1);
  layer.ProcessSystemSignals();
  EXPECT_FALSE(CoreVars().close_requested);

  CoreVars().run_mode = NConstants::kPlayerRunMode;
  // An unknown signal does not use up the update: the close signal pushed after it is handled in
  // the same call.
  layer.PushSystemSignal(7);
  layer.PushSystemSignal(1);
  layer.ProcessSystemSignals();
  EXPECT_TRUE(CoreVars().close_requested);

  // Cleared by hand, since the close request from the step before would otherwise hide whether the
  // event prevented a new one.
  CoreVars().close_requested = false;
  // A registered event takes over the close: its line runs and the engine does not ask to close by
  // itself.
  EXPECT_EQ(Run(L"event close_signal after SystemLog \"closing?\""), CommandResult::success);
  layer.PushSystemSignal(1);
  layer.PushSystemSignal(1);
  ProcessSignals();
  EXPECT_FALSE(CoreVars().close_requested);
  EXPECT_TRUE(Logged("closing?"));
  // The second signal waited for the next update.
  ProcessSignals();
  EXPECT_TRUE(Logged("closing?"));
  EXPECT_FALSE(CoreVars().close_requested);
}

// ---- messages ----

TEST_F(SystemCommandTest, LogLinesCarryScriptTextAsWrittenAndTheStack) {
  // The text holds an unmatched brace, which a format string would reject. It has to pass through
  // as plain data.
  EXPECT_EQ(Run(L"SystemLog \"a{b}c{\""), CommandResult::success);
  const std::string logged = _log.Take();
  EXPECT_NE(logged.find("a{b}c{\n\n[Stack]\n"), std::string::npos) << logged;
  EXPECT_NE(logged.find("line: "), std::string::npos) << logged;

  // SystemError is refused outside play mode, whereas SystemLog above ran without it.
  CoreVars().gameplaymode = true;
  EXPECT_EQ(Run(L"SystemError \"{0} {}\""), CommandResult::success);
  EXPECT_TRUE(Logged("{0} {}"));
}

TEST_F(SystemCommandTest, PopupsShowTheTextWithTheirTitle) {
  CoreVars().gameplaymode = true;
  EXPECT_EQ(Run(L"SystemDialog \"hello {{1+2}}\" \"Shop\""), CommandResult::success);
  EXPECT_EQ(Run(L"SystemDialog \"hello\" Shop"), CommandResult::success);
  EXPECT_EQ(Run(L"SystemMessage \"look\""), CommandResult::success);
  ASSERT_EQ(_window.messages.size(), 3u);
  EXPECT_EQ(_window.messages[0].text, "hello 3");
  EXPECT_EQ(_window.messages[0].title, "Shop");
  // A title that is not a quoted string gives the default title.
  EXPECT_EQ(_window.messages[1].title, "");
  // With a start position of 0, rfind can match only at the beginning, so this tests how the text
  // starts. SystemMessage adds the script stack after the text, while the dialogs above show their
  // text alone.
  EXPECT_EQ(_window.messages[2].text.rfind("look\n\n[Stack]\n", 0), 0u);
  EXPECT_EQ(_window.messages[2].title, "");
}

}  // namespace
