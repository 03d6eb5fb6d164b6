// The stage that the examples of docs/ run on (the sample game's files, the few files the examples name, the
// sample's option words; or, for a page that names another game's folder, that folder's files and option words
// alone) and the table of claims: an entry's words, a script, and the effect it shows. Any check
// file may declare rows of its own and run them with DocsClaims::CheckClaims.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <span>
#include <string>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/System/StateLoop/NStateLoop.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/ColliderMgr/ColliderMgr.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/ExternScriptMgr/ExternScriptMgr.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "Code/88.Managers/ParserMgr/ScriptChecks.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/88.ManagersOverride/RenderMgr/RenderMgr.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/PixelReadback.h"
#include "Utilities/SourceTree.h"
#include "Utilities/UserShader.h"

namespace docs_check {

namespace fs = std::filesystem;

// The source tree's top.
inline fs::path SourceTop() { return corvane_check::SourceTreePath(""); }

inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ExampleBlock {
  int line = 0;  // the line of the fence that opens it
  std::string text;
};

// The page's words with every run of white space as one blank, as a reader sees them however the page wraps.
inline std::string PageWords(const std::string& page) {
  std::string words;
  for (const char c : ReadAll(SourceTop() / "docs" / page)) {
    const bool blank = c == ' ' || c == '\n' || c == '\t';
    if (!blank)
      words += c;
    else if (!words.empty() && words.back() != ' ')
      words += ' ';
  }
  return words;
}

// The game folder a page's examples run on, from the top of the source tree: the page says so in its opening.
// Every other page runs on the sample's.
inline const char* GameFolderOfPage(const std::string& page) {
  return page == "from-other-engines.md" ? "examples/starter" : "sample";
}

// The examples' world: the engine with the sample's files, the files the examples name and the sample's option
// words; a block is read as a script to its end, or played frame by frame as the player runs it.
class DocsStage : public corvane_test::ScriptChecks<ObjCreationFixture> {
 protected:
  // Before SetUp: the stage holds this game folder's files and option words, and nothing beside them.
  void UseGameFolder(const std::string& folder) {
    _game_folder = folder;
    _example_files = folder == "sample";
  }

  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    // Gameplay mode, and the Lua manager: the `lua` examples run their code.
    SetUpScripts({});
    qor::CCameraMgr::GetInstance().SetViewportSize({1280, 720});
    qor::CCameraMgr::GetInstance().RecalculateMatrices();
    // The game area as the player holds it: a camera made again (a load, `cameraReset`) takes its size.
    qor::CoreHelper::CoreVars().viewport_size = {1280, 720};
    // The collision commands run, as in the player (the fixture's check version only records them).
    qor::CColliderMgr::DestroyInstance();
    qor::CColliderMgr::SetInstance(std::make_unique<qor::CColliderMgr>());
    // A line no command takes is an error here, whatever a game chooses.
    qor::CoreHelper::SysVars().errorOnNoCommandMatch.PushNewVal(true);
    StartClock();
    // The player leaves a frame that would be drawn as the last one undrawn.
    qor::CRenderMgr::skip_unchanged_frames = true;
    AddGameFiles();
    if (_example_files) AddExampleFiles();
    AddGameCommandOptions();
    AddSystemVariables();
  }

  void TearDown() override {
    qor::CRenderMgr::skip_unchanged_frames = false;
    corvane_test::ScriptChecks<ObjCreationFixture>::TearDown();
  }

  // The check's time manager on the stage's own clock, which only the frames move, at the player's rates.
  void StartClock() {
    qor::CTimeMgr::DestroyInstance();
    qor::CTimeMgr& time = qor::CTimeMgr::SetInstance(std::make_unique<qortests::CTimeMgr>([this] { return _now; }));
    time.SetRenderFPS(120);
    time.SetUpdateFPS(500);
    time.SetFixedUpdateFPS(50);
  }

  // The few files the examples name beyond the sample's: a sound effect, a numbered voice, a user shader,
  // numbered frames, a dialogue table, a state loop's script, a JSON file, a dialogue box's script and a script
  // for after a load.
  static void AddExampleFiles() {
    qortests::CStreamLoadMgr& streams = CheckStreamLoadMgr();
    streams.AddVirtualBinaryFile(L"/SFX/bell.ogg", ReadAll(SourceTop() / "tests/data/audio/tone.ogg"));
    const std::string frame = ReadAll(SourceTop() / "sample/Data/Images/petal.png");
    streams.AddVirtualBinaryFile(L"/Voices/narrator_1.wav",
                                 ReadAll(SourceTop() / "sample/Data/Voices/tomas_hello.wav"));
    streams.AddVirtualBinaryFile(L"/Images/walk_01.png", frame);
    streams.AddVirtualBinaryFile(L"/Images/walk_02.png", frame);
    streams.AddVirtualBinaryFile(L"/Shaders/tint.frag", corvane_check::UserFragmentShader(
                                                            "vec4(p.rgb * mix(1.0, var0, time_passed_fraction), p.a)"));

    streams.AddVirtualBinaryFile(L"/Scripts/lines.csv", "en,fr\nGood morning.,Bonjour.\nGood night.,Bonne nuit.\n");
    streams.AddVirtualBinaryFile(
        L"/Scripts/states.txt",
        "bookmark state_idle\nwait 1000\nscript_fin\nbookmark state_walk\nwait 100\nscript_fin\n");
    streams.AddVirtualBinaryFile(L"/Scripts/items.json", R"({"lantern": {"price": 3}, "petals": [1, 2, 3]})");
    // The script of the `event load` example, as a plain game writes it (the sample's reads the sample's variables).
    streams.AddVirtualBinaryFile(L"/Scripts/loaded.txt", "allowRender true\ninputLock false\n");
    // The dialogue box a scene change makes again (from-other-engines.md shows it).
    streams.AddVirtualBinaryFile(
        L"/Scripts/box.txt",
        "textbox dialogue_box 108 578 10 1064 110 sample_serif.otf 36\ntextWordWrap dialogue_box true\n"
        "useTextbox dialogue_box\n");
  }

  // Every file of the game's Data/ under its project path ("/Images/meadow.png"), held loaded.
  void AddGameFiles() const {
    const fs::path data = SourceTop() / _game_folder / "Data";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(data)) {
      if (!entry.is_regular_file()) continue;
      const tstring path = L"/" + NHelper::s2ws(fs::relative(entry.path(), data).generic_string());
      CheckStreamLoadMgr().AddVirtualBinaryFile(path, ReadAll(entry.path()));
    }
  }

  // The player's settings as a first start makes them: the system variables at their defaults (`vn_sysTextSpeed`,
  // `vn_sysBgmVolume` ...), which `systemvar` changes.
  static void AddSystemVariables() {
    pugi::xml_document none;
    qor::CVNLayerMgr::GetInstance().LoadGameSettingVars(
        none.append_child("GameSettings"), qor::CoreHelper::SysVars().user_vars.getCurValToModify().el, false);
  }

  // The option words of the game's command file, which the pages assume.
  void AddGameCommandOptions() const {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((SourceTop() / _game_folder / "Config" / "commands.xml").c_str()));
    auto& options = qor::CCommandMgr::GetInstance().GetDataToModify().cmdOptionMap;
    for (const pugi::xml_node option : doc.child("ScriptStrings").child("Keywords").child("CmdOptions").children())
      options.insert_or_assign(NHelper::s2ws(option.attribute("name").value()),
                               NHelper::s2ws(option.child("word").attribute("value").value()));
  }

 public:
  // Reads the block as a script to its end: whatever waits (the player, a time, a button) is let go at once.
  void RunBlock(const ExampleBlock& block) {
    RunParser(qor::Parser::CreateWithContent(L"docs", NHelper::s2ws(block.text), qor::ScriptType::MAIN_STACK_SCRIPT));
  }
  // Reads the text as the script file Scripts/<name>, so that a save made in it records the file and a load resumes
  // it there.
  void RunScriptFile(const std::string& name, const std::string& text) {
    const tstring path = L"/Scripts/" + NHelper::s2ws(name);
    CheckStreamLoadMgr().AddVirtualBinaryFile(path, text);
    RunParser(qor::Parser::Create(L"main", path, qor::ScriptType::MAIN_STACK_SCRIPT));
  }
  void RunParser(std::shared_ptr<qor::Parser> parser) {
    ASSERT_TRUE(FreshStack().ResetWithParser(std::move(parser)));
    StartSideScripts();
    ReadToTheEnd();
  }
  // The check version of the parser manager for a row's new stack. A load (a row's, as the game's) replaces the
  // manager by the engine's own, whose stack the row is about to drop anyway; the check version is put back first,
  // so that it is never reached through a cast to what it is not.
  static qortests::CParserMgr& FreshStack() {
    if (auto* check = dynamic_cast<qortests::CParserMgr*>(&qor::CParserMgr::GetInstance())) return *check;
    qor::CParserMgr::DestroyInstance();
    return static_cast<qortests::CParserMgr&>(qor::CParserMgr::SetInstance(std::make_unique<qortests::CParserMgr>()));
  }
  // Reads the parsers that are set up to their end, letting every wait go at once.
  void ReadToTheEnd() {
    for (int step = 0; step < 200; ++step) {
      // Lines handed on to run later (forRun's, Lua's qoCmd, object callbacks) run as the frame would run them,
      // before the block counts as read.
      const bool ran = qor::CoreMgr::GetInstance().RunEventFunctions();
      // Whichever manager is installed: a load in the block puts the engine's own in place.
      qor::CParserMgr& parsers = qor::CParserMgr::GetInstance();
      if (!ran && OnlySideScriptsAboveMain() && parsers.MainParser().IsAtEndOfScript()) break;
      // A `breakpoint` pauses the engine, as in an editor's play mode: the stage goes on as the editor's continue.
      if (qor::CoreHelper::CoreVars().engineState == qor::EngineState::paused)
        qor::CoreHelper::CoreVars().engineState = qor::EngineState::normal;
      for (const std::shared_ptr<qor::Parser>& parser : parsers.GetParsers())
        if (parser->getParserState() != qor::ParserState::PARSE_CONT)
          parser->setParserState(qor::ParserState::PARSE_CONT);
      parsers.Continue();
    }
  }

  // ---- frames as the player runs them ----
  // One frame's time: the player's update, fixed and render steps fall due in it as they would at 100 drawn frames
  // a second (a fixed step every other frame).
  static constexpr int kFrameMs = 10;

  // The script becomes the main script, read by the frames that follow, not at once.
  void Play(const std::string& script) {
    ASSERT_TRUE(FreshStack().ResetWithParser(
        qor::Parser::CreateWithContent(L"docs", NHelper::s2ws(script), qor::ScriptType::MAIN_STACK_SCRIPT)));
    qor::CParserMgr::GetInstance().MainParser().setParserState(qor::ParserState::PARSE_CONT);
    StartSideScripts();
  }
  // Frames for that long: the core's tick (input window, objects, picking, colliders, the scripts, the fixed steps
  // with the tweens and the colliders' moves, the queued work) and its render step, as the player's loop calls
  // them, the clock moved on by a frame (of `frame_ms`, 10 unless given) before each. The frame goes to the stage's
  // window.
  void PlayFor(int ms, int frame_ms = kFrameMs) {
    qor::CRenderMgr& renderer = qor::CRenderMgr::GetInstance();
    if (!_window) {
      (void)renderer.Init(1280, 720);
      qor::CoreHelper::CoreVars().viewport_size = {1280, 720};
      _window = std::make_unique<corvane_check::OffscreenTarget>(1280, 720);
      static_cast<qortests::CRenderMgr&>(renderer).PresentInto(_window->framebuffer);
    }
    qor::CoreMgr& core = qor::CoreMgr::GetInstance();
    side_played_ms += ms;
    for (int passed = 0; passed < ms; passed += frame_ms) {
      _now += qor::CTimeMgr::TimePoint{frame_ms} * 1'000'000;
      core.Tick();
      core.Render(false);
    }
  }
  // A click at a point of the game area as the player's window hands it on (in the check program the window is the
  // game area): the pointer there and the left button pressed, two frames, released, two frames.
  void Click(float x, float y) {
    qor::CInputMgr& input = qor::CInputMgr::GetInstance();
    input.UpdateMouseQorPosition({x, y});
    input.UpdateQorKeyState(L"l.click", false);
    PlayFor(2 * kFrameMs);
    input.UpdateQorKeyState(L"l.click", true);
    PlayFor(2 * kFrameMs);
  }
  // What the window shows after the frames played: the frame with what lies over it on its way there (a wipe).
  corvane_check::Pixels Window() const {
    EXPECT_TRUE(_window) << "no frame was played";
    return _window ? _window->read() : corvane_check::Pixels(qor::GL::Image{});
  }

  // ---- side by side ----
  // A side script that loops on its own: its own variables (one named as the examples' `total`), a wait, a jump.
  static constexpr const char* kSideScript =
      "var side_steps = 0\nvar total = 100\nbookmark side_again\nvar side_steps += 1\nwait 0\njump side_again\n";
  // The state loop's script: its one state sets a variable of its own and waits.
  static constexpr const char* kSideWalker =
      "empty side_walker 0 0 0\nstateLoop side_walker side_states.txt side_ idle\n";
  static constexpr const char* kSideLoop = "stateLoop side_walker side_states.txt side_ idle\n";
  static constexpr const char* kSideStates = "bookmark side_idle\nvar side_loop_ran = 1\nwait 0\nscript_fin\n";

  // From now on every script the stage starts runs with the side script beside it (started by `parallel_script`)
  // and an object's state loop.
  void RunSideBySide() {
    CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Scripts/side_loop.txt", kSideScript);
    CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Scripts/side_states.txt", kSideStates);
    RunBlock({0, kSideWalker});
    side_by_side = true;
  }
  // The side script, while it runs.
  static std::shared_ptr<qor::Parser> SideScript() {
    for (const std::shared_ptr<qor::Parser>& parser : qor::CParserMgr::GetInstance().GetParsers())
      if (parser->getCurScriptFilepath().find(L"side_loop.txt") != tstring::npos) return parser;
    return nullptr;
  }
  static std::shared_ptr<qor::Parser> SideStateLoop() {
    return qor::CParserMgr::GetInstance().FindParserByScriptId(L"side_walker");
  }
  // A script's own variable as a script shows it, "<none>" when it has none.
  static std::string LocalOf(const std::shared_ptr<qor::Parser>& parser, const tstring& name) {
    if (!parser) return "<no script>";
    const qor::VNVarTable& locals = parser->_vars.getCurVal(true);
    const auto it = locals.find(name);
    return it == locals.end() ? "<none>" : NHelper::ws2s(it->second.value->ToString());
  }

  // After a script ran side by side: the side script runs on, with its own variables as it set them, a step for
  // each frame played; the state loop is still there.
  // `clearVars` forgets every script's variables, the side script's too, as its entry says.
  void ExpectTheSideScriptWentOn(const std::string& script = "") {
    // A played script whose row played no frame has not started yet, nor has the side script.
    if (!side_by_side || (side_played_ms == 0 &&
                          qor::CParserMgr::GetInstance().MainParser().getParserState() == qor::ParserState::PARSE_CONT))
      return;
    const std::shared_ptr<qor::Parser> side = SideScript();
    EXPECT_TRUE(side) << "the side script ended";
    if (script.find("clearVars") != std::string::npos) return;
    EXPECT_EQ(LocalOf(side, L"total"), "100") << "the side script's own total";
    const std::string steps = LocalOf(side, L"side_steps");
    const int count = steps.find_first_not_of("0123456789") == std::string::npos ? std::stoi(steps) : -1;
    // Its wait of 0 ms ends at the next frame; read at once, the script took at least a step.
    if (side_played_ms > 0)
      EXPECT_NEAR(count, side_played_ms / kFrameMs, 2) << "the side script's steps after " << side_played_ms << " ms";
    else
      EXPECT_GE(count, 1) << "the side script took no step";
    // A fade's end removes every object, the walker too: it is made again, as a game makes it after a fade.
    if (!qor::CObjHelper::getObjWithName(L"side_walker") || !qor::CObjHelper::getObjWithName(L"side_walker_loop")) {
      side_by_side = false;
      RunBlock({0, qor::CObjHelper::getObjWithName(L"side_walker") ? kSideLoop : kSideWalker});
      side_by_side = true;
    }
  }

  bool side_by_side = false;
  int side_played_ms = 0;

 private:
  // The side script and the state loop's script start as the game starts them: as lines handed on, run with the
  // frame's queued work.
  void StartSideScripts() {
    side_played_ms = 0;
    if (!side_by_side) return;
    ParseHandler::ParseCmdLineFromCallback(ParseHandler::ParseInfo::CreateWithLine(L"parallel_script side_loop.txt"));
    const auto loop = std::dynamic_pointer_cast<qor::NStateLoop>(qor::CObjHelper::getObjWithName(L"side_walker_loop"));
    if (loop) loop->Update_Fixed();
  }
  // Whether every script above the main one is a side script.
  bool OnlySideScriptsAboveMain() {
    const std::deque<std::shared_ptr<qor::Parser>>& parsers = qor::CParserMgr::GetInstance().GetParsers();
    for (size_t i = 1; i < parsers.size(); ++i)
      if (parsers[i] != SideScript() && parsers[i] != SideStateLoop()) return false;
    return true;
  }

  std::string _game_folder = "sample";
  // The few files the sample's pages name beyond the sample's own.
  bool _example_files = true;
  qor::CTimeMgr::TimePoint _now = qor::CTimeMgr::TimePoint{100'000} * 1'000'000;
  std::unique_ptr<corvane_check::OffscreenTarget> _window;
};

class DocsClaims;

// What an entry says a line does, and the line run to show it: the page must still say it and the engine still do
// it. A changed entry or a changed engine fails here, with the claim named.
struct DocsClaim {
  // How the script runs: read to its end at once (every wait let go), or played: made the main script, which the
  // frames `holds` plays (PlayFor, Click) read.
  enum class Run { read, played };

  const char* page;
  const char* says;                        // the entry's words, white space as one blank
  const char* script;                      // run as an example block
  std::function<void(DocsClaims&)> holds;  // asserts the effect after the script has run
  const char* file = nullptr;              // when set, the script is read as the script file Scripts/<file>
  Run run = Run::read;
};

class DocsClaims : public DocsStage {
 public:
  // For the tables of rows, which stand outside the checks.
  using DocsStage::CheckLogMgr;
  using DocsStage::CheckStreamLoadMgr;

 private:
  // While alive, the main script is the one variables are looked up for.
  struct MainScope {
    qor::CParserMgr::CurParserScope scope{qor::CParserMgr::GetInstance().HasMainParser()
                                              ? qor::CParserMgr::GetInstance().MainParser().GetData().unique_id
                                              : -1};
  };

 public:
  // The text a box holds, "" when there is no such box.
  static std::wstring BoxText(const wchar_t* name) {
    const auto box = std::dynamic_pointer_cast<qor::NTextbox>(qor::CObjHelper::getObjWithName(name));
    return box ? box->GetState().text : std::wstring();
  }
  // The variables as the row's script sees them (its own `var`s), whichever script read last.
  static bool Has(const tstring& name) {
    const MainScope scope;
    return qor::CVarParserMgr::GetInstance().HasVariable(name);
  }
  // The number a variable holds, NaN when it holds none.
  static double Number(const tstring& name) {
    const MainScope scope;
    const auto value = qor::CVarParserMgr::GetInstance().getVariableValue(name, false);
    return value ? value->GetNumber() : std::numeric_limits<double>::quiet_NaN();
  }
  // A variable's value as a script shows it ("true", "Mira", "3"), "<none>" when there is no such variable.
  static std::string Value(const tstring& name) {
    if (!Has(name)) return "<none>";
    const MainScope scope;
    const auto value = qor::CVarParserMgr::GetInstance().getVariableValue(name, false);
    return value ? NHelper::ws2s(value->ToString()) : "<none>";
  }
  // Every line logged while the row's script ran, so far.
  static const std::string& RowLog() {
    if (_live_log) _row_log += _live_log->Take();
    return _row_log;
  }
  // Whether a line logged while the row's script ran (any level) holds the words.
  static bool Logged(const char* words) {
    if (RowLog().find(words) != std::string::npos) return true;
    if (!::CLogMgr::Exists()) return false;
    for (const tstring& line : CheckLogMgr()._error_logs)
      if (NHelper::ws2s(line).find(words) != std::string::npos) return true;
    return false;
  }
  // The pop-ups the host was asked to show since the last call that hold the text.
  size_t Shown(const char* words) {
    size_t count = 0;
    for (const std::string& message : _app.TakeMessages()) count += message.find(words) != std::string::npos;
    return count;
  }
  // The windows the host was asked for (its mode and the size), in order.
  std::vector<std::pair<int, CoreApp::MyAppAbstract::Size>>& AppWindowRequests() { return _app.window_requests; }
  // The frame the scene draws now, at the examples' game size (drawn twice: the first one uploads new pictures).
  static corvane_check::Pixels Frame() {
    qor::CRenderMgr& renderer = qor::CRenderMgr::GetInstance();
    if (renderer.GetFrameBuffer()->viewport().size != glm::ivec2(1280, 720)) (void)renderer.Init(1280, 720);
    qor::CoreMgr::GetInstance().Render(true);
    qor::CoreMgr::GetInstance().Render(true);
    return corvane_check::ReadPixels(*renderer.GetFrameBuffer());
  }
  // How many pixels of the frame are not black.
  static int LitPixels(const corvane_check::Pixels& frame) {
    int lit = 0;
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x) {
        const corvane_check::Rgba c = frame.at(x, y);
        lit += c.r + c.g + c.b > 0;
      }
    return lit;
  }
  static bool SameFrame(const corvane_check::Pixels& a, const corvane_check::Pixels& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x)
        if (!(a.at(x, y) == b.at(x, y))) return false;
    return true;
  }

  // Each row in turn on this one stage: the page must hold the words, and the effect must follow the script.
  void CheckClaims(std::span<const DocsClaim> claims) {
    std::map<std::string, std::string> pages;
    for (const DocsClaim& claim : claims) {
      SCOPED_TRACE(std::string("docs/") + claim.page + ": " + claim.says);
      if (!pages.contains(claim.page)) pages[claim.page] = PageWords(claim.page);
      EXPECT_NE(pages[claim.page].find(claim.says), std::string::npos) << "the entry no longer says so";
      CheckLogMgr()._error_logs.clear();
      _app.TakeMessages();
      if (claim.run == DocsClaim::Run::played) {
        // The lines come while the frames play, inside `holds`.
        corvane_test::ConsoleLog log;
        _live_log = &log;
        _row_log.clear();
        Play(claim.script);
        claim.holds(*this);
        ExpectTheSideScriptWentOn(claim.script);
        _live_log = nullptr;
        continue;
      }
      {
        // Every line the script logs, warnings and notes too, through the console while the run's log steps aside.
        corvane_test::ConsoleLog log;
        if (claim.file)
          RunScriptFile(claim.file, claim.script);
        else
          RunBlock({0, claim.script});
        _row_log = log.Take();
      }
      claim.holds(*this);
      ExpectTheSideScriptWentOn(claim.script);
    }
    CheckLogMgr()._error_logs.clear();
    _row_log.clear();
  }

 private:
  inline static std::string _row_log;
  // The capture of a played row, while its frames play.
  inline static corvane_test::ConsoleLog* _live_log = nullptr;
};

}  // namespace docs_check
