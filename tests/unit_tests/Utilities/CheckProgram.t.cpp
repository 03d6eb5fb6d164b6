// Checks of the check program itself: the runner's exit code and clean-up, the check stream manager's
// in-memory files and compiled-in data, the recorded errors, the check managers, and the fixtures'
// creation and tear-down (a manager left behind fails the scenario).
#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_SIMD
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/ExternScriptMgr/ExternScriptMgr.h"
#include "88.Managers/TweenMgr/TweenMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/88.ManagersOverride/RenderMgr/RenderMgr.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/88.ManagersOverride/VNLayerMgr/VNLayerMgr.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/RunManagers.h"
#include "Utilities/TestData/TestDataGroup.h"

// Checks the program from two sides. RunSelf starts the same executable as a child process and
// returns its exit code and output; the disabled RunnerProbe scenarios exist for such children and
// run only when asked for by flag and filter. The other checks work inside this process on the
// shared stream, log and engine managers, so whatever a scenario adds must be undone by
// ClearVirtualFiles or by a fixture's tear-down. ProbeFixture lets a scenario call set-up and
// tear-down itself and inspect what they leave.
extern char** environ;

namespace {

using GetPath = CStreamLoadMgr::GetPath;

// The cast is unchecked: it holds only while the run has the check version installed as the stream
// manager, which RunInstallsTheCheckVersions verifies.
qortests::CStreamLoadMgr& CheckStreams() {
  return static_cast<qortests::CStreamLoadMgr&>(CStreamLoadMgr::GetInstance());
}

std::string Load(const tstring& path) {
  const std::shared_ptr<NStream> stream = CheckStreams().load_stream(path, GetPath::read_data_dir);
  return stream ? stream->getData() : "<none>";
}

// ---- the runner ----

struct ChildRun {
  // Stays -1 when the child could not be started, and is -1 too when a signal ended it, so neither
  // case can pass for the 0 or 1 that the checks expect.
  int exit_code = -1;
  std::string output;
};

// Runs this program again with the arguments (and SDL_VIDEODRIVER set to `video_driver` when given), in the folder
// given or in this one.
ChildRun RunSelf(const std::vector<std::string>& args, const char* video_driver = nullptr,
                 const std::filesystem::path& folder = {}) {
  // The link is resolved in this process, where "self" is the check program. It yields an absolute
  // path, so the program is still found when the child changes its folder.
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  // The process id keeps parallel runs of the program apart. Within one run the name is reused,
  // which works because RunSelf waits for its child and removes the file before it returns.
  const std::filesystem::path out =
      std::filesystem::temp_directory_path() / ("corvane_child_" + std::to_string(getpid()));
  // All argument texts are in place before any pointer to them is taken. Adding a text afterwards
  // could move the strings and leave argv pointing at freed memory. The executable's path comes
  // first, as argv[0].
  std::vector<std::string> arg_texts{exe};
  arg_texts.insert(arg_texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : arg_texts) argv.push_back(a.data());
  // posix_spawn finds the end of the argument list by this null pointer; the environment list
  // below needs one as well.
  argv.push_back(nullptr);

  // With a video driver of its own the child also loses the display, so no message box can wait for a click.
  auto dropped = [video_driver](std::string_view entry) {
    // Without a video driver nothing is dropped and the child gets this process's environment
    // unchanged.
    return video_driver && (entry.starts_with("SDL_VIDEODRIVER=") || entry.starts_with("DISPLAY=") ||
                            entry.starts_with("WAYLAND_DISPLAY="));
  };
  // Same rule as for the arguments: first every text, then the pointers. The texts are copies, so
  // this process's own environment is not touched.
  std::vector<std::string> env_texts;
  for (char** e = environ; *e; ++e)
    if (!dropped(*e)) env_texts.emplace_back(*e);
  // The inherited SDL_VIDEODRIVER entry was dropped above, so the child sees just this one and not
  // two with the same name.
  if (video_driver) env_texts.push_back(std::string("SDL_VIDEODRIVER=") + video_driver);
  std::vector<char*> envp;
  for (std::string& e : env_texts) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The child carries out these actions in the order they are added: standard output goes to the
  // file first, then standard error is made a copy of it. Swapping the two would leave standard
  // error on the old output. Input comes from /dev/null, so a read ends at once instead of
  // waiting.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Changes the folder in the child only; this process, and the checks that run after it, stay
  // where they are.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  ChildRun run;
  if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    // Blocks until the child has ended, so the output file is complete when it is read below.
    waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream in(out);
  // The empty braces make the default stream iterator, which marks the end of the input; the whole
  // file is taken, line ends included.
  run.output.assign(std::istreambuf_iterator<char>(in), {});
  std::filesystem::remove(out);
  return run;
}

// Scenarios that only the runner's checks start (googletest skips disabled ones in a normal run).
TEST(RunnerProbe, DISABLED_Fails) { FAIL() << "a failing scenario"; }
// Gives the children a run that succeeds, and for the missing-window check a scenario that would
// pass if it were ever started.
TEST(RunnerProbe, DISABLED_Passes) { SUCCEED(); }
// Leaves the global variables file behind on purpose. The ASSERT turns a failed write into a
// non-zero exit code, which the parent checks before it looks for the file.
TEST(RunnerProbe, DISABLED_WritesGlobalVariables) {
  const tstring file = NHelperXML::GetSaveFilepath(NHelperXML::GetTestGlobalSaveFilepath());
  ASSERT_TRUE(CStreamLoadMgr::GetInstance().write(file, GetPath::write_dir, "<GlobalVars/>"));
}

// The failing child's message is checked besides its code, because an exit code of 1 alone could
// also come from a failed start. In the last check rfind with position 0 can match only at the
// very beginning, so a result of 0 means that the output starts with the version text.
TEST(RunnerTest, ExitCodeFollowsTheScenarios) {
  const ChildRun failing = RunSelf({"--gtest_also_run_disabled_tests", "--gtest_filter=RunnerProbe.DISABLED_Fails"});
  EXPECT_EQ(failing.exit_code, 1) << failing.output;
  EXPECT_NE(failing.output.find("a failing scenario"), std::string::npos);
  const ChildRun passing = RunSelf({"--gtest_also_run_disabled_tests", "--gtest_filter=RunnerProbe.DISABLED_Passes"});
  EXPECT_EQ(passing.exit_code, 0) << passing.output;
  // The version lines come first, before any window exists.
  EXPECT_EQ(passing.output.rfind("core version: " + NHelperXML::GetCoreVersion(), 0), 0u) << passing.output;
}

// The made-up driver name makes the window creation fail. The chosen scenario would pass if it
// ran, so the exit code 1 must come from the missing window, and the absent "[ RUN" shows that no
// scenario was started.
TEST(RunnerTest, NoGraphicsContextEndsWithOneAndRunsNothing) {
  const ChildRun run = RunSelf({"--gtest_also_run_disabled_tests", "--gtest_filter=RunnerProbe.DISABLED_Passes"},
                               "no-such-video-driver");
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("tryCreate window failed: most likely graphics card too old"), std::string::npos);
  EXPECT_EQ(run.output.find("[ RUN"), std::string::npos) << run.output;
}

// The build lists the scenarios for CTest where no display may exist: the list needs no window.
TEST(RunnerTest, ListingNeedsNoGraphicsContext) {
  const ChildRun run = RunSelf({"--gtest_list_tests", "--gtest_filter=RunnerTest.*"}, "no-such-video-driver");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // googletest prints the suite's name with a dot and then its scenarios, indented by two spaces,
  // in the order they are defined. ExitCodeFollowsTheScenarios must therefore stay the first
  // RunnerTest in this file.
  EXPECT_NE(run.output.find("RunnerTest.\n  ExitCodeFollowsTheScenarios\n"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("tryCreate window failed"), std::string::npos) << run.output;
}

TEST(RunnerTest, GlobalVariablesFileIsRemovedAfterTheRun) {
  // Parent and child build the path with the same calls and run in the same folder, so both mean
  // the same file.
  const tstring file = NHelperXML::GetSaveFilepath(NHelperXML::GetTestGlobalSaveFilepath());
  const ChildRun run =
      RunSelf({"--gtest_also_run_disabled_tests", "--gtest_filter=RunnerProbe.DISABLED_WritesGlobalVariables"});
  // Must stop here on failure: if the child never wrote the file, the empty read below would prove
  // nothing about its removal.
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(CStreamLoadMgr::GetInstance().read(file, GetPath::write_dir).empty());
}

// The checks that read the sample game and the examples from the source tree pass when the program is started from
// another folder than its own.
TEST(RunnerTest, ChecksOfTheSourceTreesFilesPassWhenStartedElsewhere) {
  // A folder of this run's own, named by the process id, so that removing it at the end cannot
  // touch another run's.
  const std::filesystem::path elsewhere =
      std::filesystem::temp_directory_path() / ("corvane_elsewhere_" + std::to_string(getpid()));
  std::filesystem::create_directories(elsewhere);
  // The filter picks four scenarios in all. googletest also succeeds when a filter matches
  // nothing, so the "4 tests" check below is what notices a renamed or missing one; adding a
  // scenario to one of the three suites changes that number.
  const ChildRun run = RunSelf({"--gtest_filter=SampleMenuScript.*:LinesExampleScript.*:VariablesExampleScript.*:"
                                "CmdHandlerMediaTest.TheSampleMusicLoopsAndFadesIn"},
                               nullptr, elsewhere);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("[  PASSED  ] 4 tests"), std::string::npos) << run.output;
  std::filesystem::remove_all(elsewhere);
}

// ---- the check stream manager ----

TEST(CheckStreamLoadMgrTest, RunInstallsTheCheckVersions) { EXPECT_TRUE(corvane_check::RunManagersInPlace()); }

// The text is compared with its \r\n line ends, so any conversion on the way from the group to the
// stream fails here.
TEST(CheckStreamLoadMgrTest, GroupFilesAreServedAsTheyAre) {
  EXPECT_EQ(
      Load(L"/test_data/random_script.txt"),
      "// do nothing.\r\nwait\r\nbookmark random_bookmark\r\nwait\r\nbookmark random_bookmark2\r\nscript_fin\r\n");
  EXPECT_EQ(Load(L"/test_data/hashmaptest_invalid.json"), "{");
  EXPECT_EQ(Load(L"/test_data/hashmaptest_empty.json"), "{\n}");
  EXPECT_NE(Load(L"/test_data/map_sub/dmap6-3.png"), "<none>");
  EXPECT_EQ(Load(L"/test_data/none.png"), "<none>") << "a name the group does not hold fails like a missing file";
  EXPECT_EQ(Load(L"/Images/test_data/texture_5_r.png"), "<none>") << "only the prefix at the start counts";
  EXPECT_EQ(Load(L"test_data/texture_5_r.png"), "<none>") << "only the prefix at the start counts";
}

// Pins the number of files and the first and last name, so adding, removing or reordering test
// data means changing this scenario too.
TEST(CheckStreamLoadMgrTest, GroupHoldsItsFilesInOrderWithTheirSizes) {
  struct Picture {
    const char* name;
    int width;
    int height;
  };
  const Picture pictures[] = {
      {"dmap6-2.png", 2560, 1440},
      {"mirel_01.png", 407, 500},
      {"mirel_h01.png", 569, 500},
      {"mirel_h02.png", 569, 500},
      {"mirel_r01.png", 569, 500},
      {"mirel_r02.png", 569, 500},
      {"icon.png", 270, 270},
      {"icon_small.png", 150, 150},
      {"map_sub/dmap6-3.png", 2560, 1440},
      {"sheet_lam.png", 128, 384},
      {"texture_5_b.png", 5, 5},
      {"texture_5_g.png", 5, 5},
      {"texture_5_r.png", 5, 5},
      {"txt_input.png", 320, 80},
      {"tilemaps/tiles.png", 32, 16},
      {"tilemaps/sub/items.png", 16, 8},
      {"walkmaps/tiles.png", 32, 16},
      {"tiled_refs/wide.png", 64, 16},
      {"tiled_refs/tall.png", 32, 32},
      {"tiled_refs/fields_a.png", 34, 23},
      {"tiled_refs/fields_b.png", 23, 12},
      {"tiled_refs/wide_reference.png", 256, 48},
      {"tiled_refs/tall_reference.png", 128, 96},
      {"tiled_refs/oversized_reference.png", 96, 96},
      {"tiled_refs/fields_reference.png", 53, 43},
  };
  EXPECT_EQ(corvane_check::TestDataGroup::Files().size(), 58u);
  EXPECT_STREQ(corvane_check::TestDataGroup::Files().front().name, "KozMinPro-Light_0.otf");
  EXPECT_STREQ(corvane_check::TestDataGroup::Files().back().name, "steps.glb");
  for (const Picture& picture : pictures) {
    // Asks the group directly and not through the stream manager, so a virtual file of the same
    // name cannot hide the compiled-in one.
    const std::optional<std::string_view> bytes = corvane_check::TestDataGroup::Find(picture.name);
    ASSERT_TRUE(bytes) << picture.name;
    int width = 0, height = 0, channels = 0;
    // Reads only the picture's header, which is enough for size and channels and avoids decoding
    // the large maps.
    ASSERT_TRUE(stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes->data()), static_cast<int>(bytes->size()),
                                      &width, &height, &channels))
        << picture.name;
    EXPECT_EQ(width, picture.width) << picture.name;
    EXPECT_EQ(height, picture.height) << picture.name;
    // This is the channel count stored in the file, so a picture saved without alpha (3) fails.
    EXPECT_EQ(channels, 4) << picture.name;
  }
}

TEST(CheckStreamLoadMgrTest, TexturesAreSolidColours) {
  struct Texture {
    const char* name;
    unsigned char rgba[4];
  };
  const Texture textures[] = {{"texture_5_r.png", {255, 0, 0, 255}},
                              {"texture_5_g.png", {0, 255, 0, 255}},
                              {"texture_5_b.png", {0, 0, 255, 255}}};
  for (const Texture& texture : textures) {
    const std::string bytes = Load(NHelper::s2ws(std::string("/test_data/") + texture.name));
    int width = 0, height = 0, channels = 0;
    // The last argument forces four bytes per pixel whatever the file holds, which the index
    // arithmetic below depends on.
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                            static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    ASSERT_TRUE(pixels) << texture.name;
    // The bytes run pixel by pixel as r, g, b, a, so i % 4 is the channel. Byte 6 is the blue of
    // the second pixel and is compared with rgba[2]; a 5 by 5 picture gives 100 comparisons.
    for (int i = 0; i < width * height * 4; ++i) EXPECT_EQ(pixels[i], texture.rgba[i % 4]) << texture.name << " " << i;
    // stb allocated the pixels and the caller must free them. The EXPECTs above do not leave the
    // function, so this line is reached even when colours differ.
    stbi_image_free(pixels);
  }
}

// Uses a name that the group holds too, so the result shows which source wins. The second text for
// the same name is refused and the first stays.
TEST(CheckStreamLoadMgrTest, VirtualFilesComeFirstAndTheFirstTextStays) {
  qortests::CStreamLoadMgr& streams = CheckStreams();
  // This scenario has no fixture to clean up for it, so it starts from an empty list itself and
  // clears the list again at the end.
  streams.ClearVirtualFiles();
  EXPECT_TRUE(streams.AddVirtualFile(L"/test_data/random_script.txt", L"// 仮のスクリプト\nwait\n"));
  EXPECT_FALSE(streams.AddVirtualFile(L"/test_data/random_script.txt", L"other"));
  // The wide text comes out as UTF-8: its first Japanese character becomes the three bytes E4 BB
  // AE. The \n stays a single byte.
  EXPECT_EQ(Load(L"/test_data/random_script.txt"),
            "// \xE4\xBB\xAE\xE3\x81\xAE\xE3\x82\xB9\xE3\x82\xAF\xE3\x83\xAA"
            "\xE3\x83\x97\xE3\x83\x88\nwait\n");
  // The stream cache and every loader see it.
  const std::shared_ptr<NStream> cached =
      streams.get_stream_overwriteIfExists(L"/test_data/random_script.txt", StreamLifetime::dont_cache);
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->GetWText(), L"// 仮のスクリプト\nwait\n");

  // None of these begins with "/test_data/": one lies in another folder, one has the prefix in the
  // middle, and one lacks the leading slash.
  for (const tstring& outside :
       {tstring(L"Scripts/a.txt"), tstring(L"/Scripts/test_data/a.txt"), tstring(L"test_data/a.txt")})
    EXPECT_FALSE(streams.AddVirtualFile(outside, L"x")) << NHelper::ws2s(outside);

  EXPECT_TRUE(streams.ClearVirtualFiles());
  EXPECT_TRUE(streams._virtual_files.empty());
  // 16 is the length of the first line: 14 characters and the \r\n.
  EXPECT_EQ(Load(L"/test_data/random_script.txt").substr(0, 16), "// do nothing.\r\n") << "the group's file again";
}

// ---- the fixtures and the check managers ----

TEST_F(SysVarsFixture, EngineErrorsAreRecordedNotShown) {
  EXPECT_TRUE(CheckLogMgr()._error_logs.empty());
  LogOrConsole(kLogError, L"a recorded error");
  ASSERT_EQ(CheckLogMgr()._error_logs.size(), 1u);
  EXPECT_NE(CheckLogMgr()._error_logs[0].find(L"a recorded error"), tstring::npos);
}

TEST_F(SysVarsFixture, CoreRunsInCheckModeWithTheCommandTable) {
  EXPECT_EQ(qor::CoreHelper::CoreVars().run_mode, 3);
  EXPECT_FALSE(qor::CoreHelper::CoreVars().gameplaymode);
  EXPECT_EQ(qor::CoreHelper::VNStateCount(), 1u);
  EXPECT_FALSE(qor::CCommandMgr::GetInstance().GetData().command_equal_map.empty());
  // SetUp has already called Init but ignores its result, so it is called once more here to see it
  // succeed.
  EXPECT_TRUE(qor::CCommandMgr::GetInstance().Init()) << "the check program's folder holds settings and command file";
  EXPECT_TRUE(CheckLogMgr()._error_logs.empty());
  const qor::VNVarTable& vars = qor::CoreHelper::SysVars().user_vars.getCurVal().el;
  ASSERT_TRUE(vars.contains(L"vn_sysTextSkipOn"));
  EXPECT_FALSE(vars.at(L"vn_sysTextSkipOn").GetBool());
  // The range tells which set-up wrote the flag: SysVarsFixture uses TEMP_LOCAL, while
  // SetupNormalRead, which runs only for ObjCreationFixture, uses SYSTEM.
  EXPECT_EQ(vars.at(L"vn_sysTextSkipOn").range, qor::VNVarRange::TEMP_LOCAL);
}

// These two run in this order: what the first stores is gone in the second.
TEST_F(SysVarsFixture, VariablesOfOneScenario) {
  qor::CoreHelper::SysVars().user_vars.getCurValToModify().el[L"left_over"] = qor::VNVar(true, qor::VNVarRange::DATA);
  CheckStreams().AddVirtualFile(L"/test_data/left_over.txt", L"x");
  LogOrConsole(kLogError, L"left over error");
}

// Also passes when run alone, but it proves something only after VariablesOfOneScenario has left a
// variable, a virtual file and an error behind.
TEST_F(SysVarsFixture, AreGoneInTheNext) {
  EXPECT_FALSE(qor::CoreHelper::SysVars().user_vars.getCurVal().el.contains(L"left_over"));
  EXPECT_TRUE(CheckStreams()._virtual_files.empty());
  EXPECT_TRUE(CheckLogMgr()._error_logs.empty());
}

TEST_F(ObjCreationFixture, StartsFromOneTestParserAndNormalReading) {
  EXPECT_TRUE(CheckLogMgr()._error_logs.empty()) << "the set-up reported nothing";
  // A dynamic_cast gives null if the engine's own time manager is installed, so this checks the
  // replacement and not just that a manager exists.
  auto* time = dynamic_cast<qortests::CTimeMgr*>(&qor::CTimeMgr::GetInstance());
  ASSERT_TRUE(time);
  EXPECT_TRUE(dynamic_cast<qortests::CRenderMgr*>(&qor::CRenderMgr::GetInstance()));
  time->SetDeltaUpdateMs(12.5f);
  // 12.5 is exact in both float and double, so comparing for equality is sound; a value such as
  // 0.1 would differ after the widening.
  EXPECT_EQ(time->GetDeltaUpdateMs(), 12.5);

  std::deque<std::shared_ptr<qor::Parser>>& parsers = qor::CParserMgr::GetInstance().GetParsers();
  ASSERT_EQ(parsers.size(), 1u);
  EXPECT_EQ(parsers[0]->GetCustomId(), L"test");
  EXPECT_EQ(qor::CParserMgr::GetInstance().CurParser().getParserState(), qor::ParserState::PARSE_CONT);

  const qor::VNVarTable& vars = qor::CoreHelper::SysVars().user_vars.getCurVal().el;
  struct Expected {
    const wchar_t* name;
    qor::VNVar value;
  };
  const Expected expected[] = {
      {L"vn_sysTextNormalForce", qor::VNVar(false, qor::VNVarRange::SYSTEM)},
      {L"vn_sysTextReadVersion", qor::VNVar(0.0f, qor::VNVarRange::SYSTEM)},
      {L"vn_sysTextSkipOn", qor::VNVar(false, qor::VNVarRange::SYSTEM)},
      {L"vn_sysTextAutoOn", qor::VNVar(false, qor::VNVarRange::SYSTEM)},
      {L"vn_sysAutoWait", qor::VNVar(0.0f, qor::VNVarRange::TEMP_LOCAL)},
      {L"vn_sysMasterVolumeOn", qor::VNVar(true, qor::VNVarRange::TEMP_LOCAL)},
      {L"vn_sysBgmVolumeOn", qor::VNVar(true, qor::VNVarRange::TEMP_LOCAL)},
      {L"vn_sysSfxVolumeOn", qor::VNVar(true, qor::VNVarRange::TEMP_LOCAL)},
      {L"vn_sysVoiceVolumeOn", qor::VNVar(true, qor::VNVarRange::TEMP_LOCAL)},
      {L"vn_sysMasterVolume", qor::VNVar(0.0f, qor::VNVarRange::TEMP_LOCAL)},
      {L"vn_sysBgmVolume", qor::VNVar(0.0f, qor::VNVarRange::TEMP_LOCAL)},
      {L"vn_sysSfxVolume", qor::VNVar(0.0f, qor::VNVarRange::TEMP_LOCAL)},
      {L"vn_sysVoiceVolume", qor::VNVar(0.0f, qor::VNVarRange::TEMP_LOCAL)},
  };
  for (const Expected& e : expected) {
    // The table is const, so it is searched with find; a missing name then stops the scenario
    // instead of being dereferenced.
    const auto it = vars.find(e.name);
    ASSERT_NE(it, vars.end()) << NHelper::ws2s(e.name);
    EXPECT_EQ(it->second, e.value) << NHelper::ws2s(e.name);
  }
}

TEST_F(ObjCreationFixture, ResetWithParserKeepsOnlyTheGivenParser) {
  auto& parsers = static_cast<qortests::CParserMgr&>(qor::CParserMgr::GetInstance());
  // Holding the pointer keeps this parser alive, so the comparison below cannot match a new parser
  // that happens to get the same address.
  const std::shared_ptr<qor::Parser> before = parsers.GetParsers().front();
  EXPECT_FALSE(parsers.ResetWithParser(nullptr));
  ASSERT_EQ(parsers.GetParsers().size(), 1u);
  EXPECT_EQ(parsers.GetParsers().front(), before);

  // Puts a second parser beside the first, so that the reset has more than one to remove.
  ASSERT_TRUE(
      parsers.PushParser(qor::Parser::CreateWithContent(L"sub", L"wait\n", qor::ScriptType::MAIN_STACK_SCRIPT)));
  const std::shared_ptr<qor::Parser> own =
      qor::Parser::CreateWithContent(L"own", L"wait\n", qor::ScriptType::MAIN_STACK_SCRIPT);
  EXPECT_TRUE(parsers.ResetWithParser(own));
  ASSERT_EQ(parsers.GetParsers().size(), 1u);
  EXPECT_EQ(parsers.GetParsers().front(), own);
  // Besides being the only one in the list, the given parser must also be the current one.
  EXPECT_EQ(&parsers.CurParser(), own.get());
}

// Drives a fixture by hand, so that its tear-down's verdict on a scenario can itself be checked.
class ProbeFixture : public ObjCreationFixture {
 public:
  // googletest declares TestBody as pure virtual; the empty body makes the class usable as a plain
  // object outside TEST_F.
  void TestBody() override {}
  void RunSetUp() { SetUp(); }
  void RunTearDown() { TearDown(); }
};

TEST(FixtureTearDownTest, ManagerLeftBehindFailsTheScenarioAndIsRemoved) {
  {
    ProbeFixture probe;
    probe.RunSetUp();
    // HasFailure looks at the scenario that googletest is running, so failures raised inside the
    // probe count for this one.
    ASSERT_FALSE(HasFailure());
    // The scenario destroys a manager it does not own and makes one the fixture never creates.
    qor::CTweenMgr::DestroyInstance();
    qor::CExternScriptMgr::CreateInstance();
    // Expects exactly one non-fatal failure containing this text. The tween manager destroyed
    // early must therefore add none: removing a manager that is already gone is no error, only one
    // left behind is.
    EXPECT_NONFATAL_FAILURE(probe.RunTearDown(), "manager left installed after the scenario: CExternScriptMgr");
  }
  EXPECT_FALSE(qor::CExternScriptMgr::Exists());
  EXPECT_FALSE(qor::CoreMgr::Exists());
  // The tear-down has already removed what it reported, so a second sweep finds nothing. The run's
  // own managers must have survived it, as the next line checks.
  EXPECT_TRUE(corvane_check::DestroyLeftoverManagers().empty());
  EXPECT_TRUE(corvane_check::RunManagersInPlace());
}

// The counterpart to the scenario above: with nothing added or removed, the tear-down must report
// no failure.
TEST(FixtureTearDownTest, CleanScenarioLeavesNothing) {
  {
    ProbeFixture probe;
    probe.RunSetUp();
    probe.RunTearDown();
  }
  EXPECT_FALSE(HasFailure());
  EXPECT_TRUE(corvane_check::DestroyLeftoverManagers().empty());
}

}  // namespace
