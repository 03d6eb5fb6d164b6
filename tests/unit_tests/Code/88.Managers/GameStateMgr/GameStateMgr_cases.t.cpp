// Checks of saving and loading slots beyond the recorded scenarios: a whole game round trip, damaged slot files
// refused with the running game untouched, saves that fail leaving the previous slot whole, the queued load and
// its clean-ups, and the save and load commands.
#include <fmt/xchar.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/Obj.h"
#include "80.Obj/Camera/NCamera.h"
#include "80.Obj/Media/Music/NMusic.h"
#include "80.Obj/System/Cursor/NCursor.h"
#include "80.Obj/System/StateLoop/NStateLoop.h"
#include "80.Obj/System/Timer/NTimer.h"
#include "80.Obj/Text/Backlog/Backlog.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/Node.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Terrain/Terrain.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "87.CmdHandlers/CmdHandlerEntities.h"
#include "87.CmdHandlers/CmdHandlerMap.h"
#include "87.CmdHandlers/CmdHandlerSystem.h"
#include "88.Managers/GameStateMgr/GameStateMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/ReadTrackerStore.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/ResourceMgrs/00/EntryScramble.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "88.Managers/TweenMgr/TweenMgr.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser_token.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/Platform/DebugStream.h"
#include "Code/88.Managers/ResourceMgrs/00/DecodeBudgetScope.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using qor::CGameStateMgr;
using qor::EngineState;
using qor::VNVar;
using qor::VNVarRange;
using qor::CoreHelper::CoreVars;
using qor::CoreHelper::SysVars;

// An empty at (0, 0), made by its command.
void MakeEmptyNamed(const tstring& name) {
  ParseInfo info;
  info.tokens = {L"", name, L"0", L"0", L"5"};
  ASSERT_EQ(NCommands::Execute_empty(info), CommandResult::success);
}

// Runs a command line through the command table, as a script line would.
CommandResult RunLine(const tstring& line) {
  return ParseHandler::ParseCmdLine(ParseHandler::ParseInfo::CreateWithLine(line));
}

class GameStateSlotTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    CoreVars().gameplaymode = true;
    // A game with its own script: the main parser reads a real file, a stacked script another.
    qor::CParserMgr::DestroyInstance();
    qor::CParserMgr::SetInstance(std::make_unique<qor::CParserMgr>());
    ASSERT_TRUE(qor::CParserMgr::GetInstance().Init(L"/test_data/random_script.txt"));
    qor::CParserMgr::GetInstance().MainParser().GotoLine(4);
    std::shared_ptr<qor::Parser> stacked = qor::Parser::Create(L"stacked", L"/test_data/random_script_current_test.txt",
                                                               qor::ScriptType::MAIN_STACK_SCRIPT);
    ASSERT_TRUE(stacked);
    stacked->GotoLine(3);
    ASSERT_TRUE(qor::CParserMgr::GetInstance().PushParser(stacked));
    SetVar(L"score", VNVar(42.0f, VNVarRange::DATA));
    SetVar(L"hero", VNVar(tstring(L"Aki"), VNVarRange::DATA));
    MakeEmpty(L"kept_a", L"10");
    MakeEmpty(L"kept_b", L"20");
  }
  void TearDown() override {
    RemoveSlot(stem);
    ObjCreationFixture::TearDown();
  }

  static void SetVar(const tstring& name, const VNVar& value) {
    SysVars().user_vars.getCurValToModify().el[name] = value;
  }
  static std::optional<VNVar> Var(const tstring& name) {
    const qor::VNVarTable& vars = SysVars().user_vars.getCurVal().el;
    const auto found = vars.find(name);
    if (found == vars.end()) return std::nullopt;
    return found->second;
  }
  static void MakeEmpty(const tstring& name, const tstring& x) {
    ParseInfo info;
    info.tokens = {L"", name, x, L"0", L"5"};
    ASSERT_EQ(NCommands::Execute_empty(info), CommandResult::success);
  }
  static bool Exists(const tstring& name) { return qor::CObjHelper::getObjWithName(name) != nullptr; }
  static float XOf(const tstring& name) {
    std::shared_ptr<qor::NObj> obj = qor::CObjHelper::getObjWithName(name);
    return obj ? obj->GetAbstractState().GetComponent<qor::CTransform>().GetPosition().x : -1.0f;
  }
  static std::vector<int32_t> ParserLines() {
    std::vector<int32_t> lines;
    for (const auto& parser : qor::CParserMgr::GetInstance().GetParsers())
      lines.push_back(parser->GetData().readlineno);
    return lines;
  }

  static tstring StoredDocument(const std::string& slot_stem) {
    return NHelperXML::GetSaveFilepath(NHelper::s2ws(slot_stem) + L".xml");
  }
  static std::string ReadFile(const tstring& path) {
    return CStreamLoadMgr::GetInstance().read(path, CStreamLoadMgr::GetPath::write_dir);
  }
  static void WriteFile(const tstring& path, const std::string& bytes) {
    ASSERT_TRUE(CStreamLoadMgr::GetInstance().write(path, CStreamLoadMgr::GetPath::write_dir, bytes));
  }
  // The slot's files, and the copies kept aside of a slot that a load refused.
  static void RemoveSlot(const std::string& slot_stem) {
    CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
    streams.remove(NHelper::s2ws(slot_stem) + L".png", CStreamLoadMgr::GetPath::write_dir);
    streams.remove(StoredDocument(slot_stem), CStreamLoadMgr::GetPath::write_dir);
    for (int copy = 1; copy <= 9; ++copy)
      streams.remove(StoredDocument(slot_stem) + (copy == 1 ? tstring(L".bak") : fmt::format(L".bak{}", copy)),
                     CStreamLoadMgr::GetPath::write_dir);
  }
  // The slot document as the load reads it.
  pugi::xml_document LoadDocument() {
    pugi::xml_document doc;
    EXPECT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(doc, NHelper::s2ws(stem) + L".xml"));
    return doc;
  }
  void SaveDocument(const pugi::xml_document& doc) {
    ASSERT_TRUE(NHelperXML::SaveFile(doc, NHelper::s2ws(stem) + L".xml"));
  }

  bool Save() { return CGameStateMgr::GetInstance().saveSaveData(stem, 4, 3); }
  // Runs a command line through the command table, as a script line would.
  static CommandResult Run(const tstring& line) {
    return ParseHandler::ParseCmdLine(ParseHandler::ParseInfo::CreateWithLine(line));
  }

  const std::string stem = "SaveData/saveslot_check";
};

TEST_F(GameStateSlotTest, ARoundTripRestoresVariablesParsersObjectsMusicTweensAndTheCamera) {
  const std::shared_ptr<qor::NMusic> music = qor::NMusic::Create(L"vn_sysBGM", L"/test_data/snowsnow.ogg", true, 100);
  ASSERT_TRUE(music);
  ASSERT_TRUE(qor::CObjMgr::GetInstance().AddToEntities(music));
  qor::CTweenMgr::GetInstance().pushExternalTween(
      qor::TweenInfo(tstring(L"score"), qor::TweenType::VarChange, qor::TweenMethod::Linear,
                     {qor::TweenInfo::DurationType::total_time_ms, 60000, false}, {0}, {100}, false, false));
  ASSERT_EQ(qor::CTweenMgr::GetInstance().GetTweens().size(), 1u);
  const std::vector<int32_t> saved_lines = ParserLines();
  ASSERT_EQ(saved_lines.size(), 2u);
  ASSERT_TRUE(Save());

  // The game moves on.
  SetVar(L"score", VNVar(7.0f, VNVarRange::DATA));
  SetVar(L"hero", VNVar(tstring(L"Other"), VNVarRange::DATA));
  qor::CObjMgr::GetInstance().RemoveEntities();
  MakeEmpty(L"later", L"1");
  qor::CParserMgr::GetInstance().PopParser();
  qor::CParserMgr::GetInstance().MainParser().GotoLine(6);
  qor::CTweenMgr::RecreateInstance();

  ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData(stem));
  EXPECT_EQ(CoreVars().engineState, EngineState::normal);
  EXPECT_EQ(ParserLines(), saved_lines);
  EXPECT_EQ(qor::CParserMgr::GetInstance().MainParser().getCurScriptFilepath(), L"/test_data/random_script.txt");
  ASSERT_TRUE(Var(L"score"));
  EXPECT_EQ(Var(L"hero")->GetString(), L"Aki");
  EXPECT_TRUE(Exists(L"kept_a"));
  EXPECT_TRUE(Exists(L"kept_b"));
  EXPECT_FALSE(Exists(L"later"));
  EXPECT_EQ(XOf(L"kept_a"), 10.0f);
  EXPECT_EQ(XOf(L"kept_b"), 20.0f);
  const auto loaded_music = std::dynamic_pointer_cast<qor::NMusic>(qor::CObjHelper::getObjWithName(L"vn_sysBGM"));
  ASSERT_TRUE(loaded_music);
  EXPECT_NE(loaded_music, music);
  EXPECT_EQ(loaded_music->GetState().GetPlayFilename(), L"/test_data/snowsnow.ogg");
  ASSERT_EQ(qor::CTweenMgr::GetInstance().GetTweens().size(), 1u);
  EXPECT_TRUE(qor::CoreHelper::Entities().pCamera);
  // A game without a "load" event is shown again by the load itself.
  EXPECT_TRUE(SysVars().allow_render.getCurVal());
  EXPECT_TRUE(SysVars().input_locked_screenspaces.getCurVal().empty());
}

// The variables a load replaces are kept, and the next load builds its own in their tokens rather than making new
// ones; what the game holds is the slot's all the same.
TEST_F(GameStateSlotTest, TheNextLoadBuildsItsVariablesInTheTokensOfTheReplacedOnes) {
  ASSERT_TRUE(Save());
  const std::weak_ptr<Calc::Token> running_hero = SysVars().user_vars.getCurVal().el.at(L"hero").value;
  SetVar(L"later", VNVar(tstring(L"set after the save"), VNVarRange::DATA));
  ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData(stem));
  ASSERT_FALSE(running_hero.expired()) << "the replaced variables were destroyed";
  EXPECT_NE(SysVars().user_vars.getCurVal().el.at(L"hero").value, running_hero.lock());
  ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData(stem));
  EXPECT_EQ(SysVars().user_vars.getCurVal().el.at(L"hero").value, running_hero.lock());
  EXPECT_FALSE(Var(L"later"));
  ASSERT_TRUE(Var(L"hero"));
  EXPECT_EQ(Var(L"hero")->GetString(), L"Aki");
  EXPECT_EQ(Var(L"score")->GetNumber(), 42.0);
}

// A sprite playing a frame animation comes back in a game that has not made the animation (started anew, its
// scripts not yet at the line that makes it): the slot brings the animation's definition with it.
TEST_F(GameStateSlotTest, ASpriteWithAFrameAnimationLoadsWhereTheAnimationWasNeverMade) {
  ASSERT_EQ(Run(L"animation rgbrep 1 /test_data/texture_5_r.png 100 /test_data/texture_5_g.png 100 "
                L"/test_data/texture_5_b.png 100"),
            CommandResult::success);
  ASSERT_EQ(Run(L"cg a1 rgbrep 0 0 1"), CommandResult::success);
  ASSERT_TRUE(Save());
  // The game as a new start finds it: no objects, no animation made yet.
  qor::CObjMgr::GetInstance().RemoveEntities();
  qor::CObjMgr::GetInstance().RemoveDead();
  SysVars().animationRes.ClearHistory();
  ASSERT_FALSE(Exists(L"a1"));

  corvane_test::ConsoleLog log;
  ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData(stem));
  const std::string lines = log.Take();
  EXPECT_EQ(lines.find("saved game"), std::string::npos) << lines;
  const std::shared_ptr<qor::NObj> sprite = qor::CObjHelper::getObjWithName(L"a1");
  ASSERT_TRUE(sprite);
  const qor::SpriteAnimationData& played =
      sprite->GetAbstractState().GetComponent<qor::CSpriteAnimationCtrl>().GetData();
  EXPECT_EQ(played.anim_name, L"rgbrep");
  EXPECT_EQ(played.anim_vec.size(), 3u);
  EXPECT_TRUE(SysVars().animationRes.getCurVal().el.contains(L"rgbrep"));
}

// One rule for every load, a script's `load` or the quick-load key: without a "load" event the load shows the game
// again itself, drawing and taking input; with one, the event's line decides, and drawing and input wait for it.
TEST_F(GameStateSlotTest, WithoutALoadEventTheLoadTurnsDrawingAndInputBackOn) {
  struct Case {
    const wchar_t* event_line;
    bool shown;
  };
  for (const Case& c : {Case{nullptr, true}, Case{L"event load after datavar loaded = 1", false}}) {
    SCOPED_TRACE(c.event_line ? NHelper::ws2s(c.event_line) : "no load event");
    SysVars().events.ClearHistory();
    if (c.event_line) {
      ASSERT_EQ(Run(c.event_line), CommandResult::success);
    }
    ASSERT_TRUE(Save());
    ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData(stem));
    EXPECT_EQ(SysVars().allow_render.getCurVal(), c.shown);
    EXPECT_EQ(SysVars().input_locked_screenspaces.getCurVal().empty(), c.shown);
    EXPECT_EQ(Var(L"loaded").has_value(), c.event_line != nullptr) << "the event's line ran";
  }
}

// A timer half way through its period and a state loop in its second state come back from a whole slot as they
// were saved, and the timer fires when the rest of its period has passed.
TEST_F(GameStateSlotTest, ARunningTimerAndStateLoopGoOnAfterALoad) {
  auto& streams = static_cast<qortests::CStreamLoadMgr&>(CStreamLoadMgr::GetInstance());
  ASSERT_TRUE(streams.AddVirtualFile(L"/test_data/loop.txt", L"bookmark st_idle\nwait\nbookmark st_run\nwait\n"));
  std::shared_ptr<qor::NTimer> timer = qor::NTimer::Create(L"alarm", true, L"1000", L"temp_globalvar rang = 1");
  ASSERT_TRUE(timer);
  ASSERT_TRUE(qor::CObjMgr::GetInstance().AddToEntities(timer));
  timer->ChangeState(qor::NStateGetMethod::PUSH).passed_ms = 600;
  ParseInfo loop_line;
  loop_line.tokens = {L"stateLoop", L"kept_a", L"/test_data/loop.txt", L"st_", L"idle"};
  ASSERT_EQ(NCommands::Execute_stateLoop(loop_line), CommandResult::success);
  const auto loop = std::dynamic_pointer_cast<qor::NStateLoop>(qor::CObjHelper::getObjWithName(L"kept_a_loop"));
  ASSERT_TRUE(loop);
  loop->SetState(L"run");
  ASSERT_TRUE(Save());

  qor::CObjMgr::GetInstance().RemoveEntities();
  qor::CObjMgr::GetInstance().RemoveDead();
  ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData(stem));

  const auto loaded_timer = std::dynamic_pointer_cast<qor::NTimer>(qor::CObjHelper::getObjWithName(L"alarm"));
  ASSERT_TRUE(loaded_timer);
  EXPECT_NE(loaded_timer, timer);
  EXPECT_FLOAT_EQ(loaded_timer->GetState().duration_ms, 1000);
  EXPECT_FLOAT_EQ(loaded_timer->GetState().passed_ms, 600);
  const auto loaded_loop = std::dynamic_pointer_cast<qor::NStateLoop>(qor::CObjHelper::getObjWithName(L"kept_a_loop"));
  ASSERT_TRUE(loaded_loop);
  EXPECT_EQ(loaded_loop->GetState().state, L"run");

  // The rest of the period: 400 ms more and the timer fires.
  SysVars().user_vars.getCurValToModify().el[L"rang"] = VNVar(0.0f, VNVarRange::TEMP_GLOBAL);
  static_cast<qortests::CTimeMgr&>(qor::CTimeMgr::GetInstance()).SetDeltaUpdateMs(300);
  loaded_timer->Update();
  qor::CoreMgr::GetInstance().RunEventFunctions();
  EXPECT_EQ(Var(L"rang")->GetNumber(), 0.0);
  loaded_timer->Update();
  qor::CoreMgr::GetInstance().RunEventFunctions();
  EXPECT_EQ(Var(L"rang")->GetNumber(), 1.0);
}

TEST_F(GameStateSlotTest, TheLoadEventRunsBeforeTheLoadReturns) {
  ParseInfo info;
  info.tokens = {L"", L"load", L"after", L"allowRender true"};
  ASSERT_EQ(NCommands::Execute_event(info), CommandResult::success);
  ASSERT_TRUE(Save());
  ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData(stem));
  EXPECT_TRUE(SysVars().allow_render.getCurVal());
}

// Work the rebuilt objects queue ahead of the event's line (a timed command due at once) does not push the line
// into the next frame, though a load always overruns the frame's budget.
TEST_F(GameStateSlotTest, TheLoadEventRunsBeforeTheLoadReturnsBehindOtherQueuedWork) {
  ParseInfo info;
  info.tokens = {L"", L"load", L"after", L"allowRender true"};
  ASSERT_EQ(NCommands::Execute_event(info), CommandResult::success);
  const std::shared_ptr<qor::NObj> kept = qor::CObjHelper::getObjWithName(L"kept_a");
  ASSERT_TRUE(kept);
  ASSERT_TRUE(kept->ChangeAbstractState(qor::NStateGetMethod::PUSH)
                  .GetComponent<qor::CTweenCtrl>()
                  .PushTimedCommand({0, L"datavar ticked = 1"}));
  ASSERT_TRUE(Save());
  ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData(stem));
  EXPECT_TRUE(SysVars().allow_render.getCurVal());
  EXPECT_TRUE(Var(L"ticked"));
}

// A tween goes on from where it was saved: neither the load nor the first frame drawn after it counts as time
// that passed for it.
TEST_F(GameStateSlotTest, TweensGoOnFromWhereTheyWereSavedAfterALoad) {
  qor::CTimeMgr::TimePoint now = 1'000'000'000'000;
  constexpr qor::CTimeMgr::TimePoint kMs = 1'000'000;
  qor::CTimeMgr::DestroyInstance();
  qor::CTimeMgr::SetInstance(std::make_unique<qortests::CTimeMgr>([&now] { return now; }));
  qor::CTimeMgr& time = qor::CTimeMgr::GetInstance();
  time.ResetClocks();
  time.AddUpdateFrame();
  const std::shared_ptr<qor::NObj> kept = qor::CObjHelper::getObjWithName(L"kept_a");
  ASSERT_TRUE(kept);
  ASSERT_TRUE(kept->ChangeAbstractState(qor::NStateGetMethod::PUSH)
                  .GetComponent<qor::CTweenCtrl>()
                  .PushTween(qor::TweenInfo(kept.get(), qor::TweenType::MoveX, qor::TweenMethod::Linear,
                                            {qor::TweenInfo::DurationType::total_time_ms, 10000, false}, {0}, {1000},
                                            false, false)));
  const auto passed_ms = [] {
    const std::shared_ptr<qor::NObj> obj = qor::CObjHelper::getObjWithName(L"kept_a");
    const std::vector<qor::TweenInfo>& tweens = obj->GetAbstractState().GetComponent<qor::CTweenCtrl>().GetTweens();
    return tweens.empty() ? -1.0 : tweens.front().passed_ms;
  };
  const double saved = passed_ms();
  ASSERT_GE(saved, 0);
  ASSERT_TRUE(Save());
  ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData(stem));
  const double loaded = passed_ms();
  EXPECT_LE(loaded - saved, 1.0);

  // The first frame after the load is drawn slowly (pictures and programs made ready): 600 ms.
  now += 600 * kMs;
  time.AddUpdateFrame();
  qor::CObjMgr::GetInstance().Update();
  now += 100 * kMs;
  time.AddUpdateFrame();
  qor::CObjMgr::GetInstance().Update();
  EXPECT_NEAR(passed_ms(), loaded + 100, 0.01);
}

TEST_F(GameStateSlotTest, TheSlotDocumentHoldsItsElementsInTheirOrder) {
  SetVar(L"vn_save_time_format", VNVar(tstring(L"%Y"), VNVarRange::DATA));
  ASSERT_TRUE(Save());
  pugi::xml_document doc = LoadDocument();
  std::vector<std::string> names;
  for (pugi::xml_node node : doc.children()) names.push_back(node.name());
  EXPECT_EQ(names, (std::vector<std::string>{"Info", "Parsers", "TextTables", "Entities", "CTweenMgr", "CColliderMgr",
                                             "CPathfinderMgr", "SysEntities", "SysVars"}));
  EXPECT_EQ(std::string(doc.child("Info").attribute("date").value()).size(), 4u) << "the game's date pattern";
  EXPECT_FALSE(doc.child("Info").attribute("text")) << "no text box in use";
  EXPECT_TRUE(doc.child("SysEntities").child("Camera").child("obj"));
  // The screenshot is a PNG of the asked size.
  const std::string png = ReadFile(NHelper::s2ws(stem) + L".png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(static_cast<unsigned char>(png[19]), 4u);
  EXPECT_EQ(static_cast<unsigned char>(png[23]), 3u);
}

// A saved backlog comes back without what it collected: its only entry is the text the text box in use shows.
TEST_F(GameStateSlotTest, ALoadedBacklogStartsWithTheTextOfTheTextBoxInUse) {
  std::shared_ptr<NStream> font = CStreamLoadMgr::GetInstance().get_stream(
      L"/test_data/KozMinPro-Light_0.otf", StreamLifetime::temporary, CStreamLoadMgr::GetPath::read_data_dir);
  ASSERT_TRUE(font);
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Fonts/Koz.otf", font->getData());
  const auto make_box = [](const tstring& name) {
    auto box = std::make_shared<qor::NTextbox>(qor::NType::textbox, name);
    qor::sTextbox& state = box->ChangeStateInPlace();
    EXPECT_TRUE(state.loadFontFromFile(L"Koz.otf"));
    state.faceStyle.setCharSize(32);
    state.SetSize(4000, 400);
    EXPECT_TRUE(qor::CObjMgr::GetInstance().AddToEntities(box));
    return box;
  };
  const std::shared_ptr<qor::NTextbox> talk = make_box(L"talk");
  ASSERT_TRUE(talk->SetText(L"hello there", false));
  SysVars().curUseTextboxName.getCurValToModify() = L"talk";
  auto& backlog = qor::CoreHelper::Entities().pBacklog;
  backlog = std::make_shared<qor::NBacklog>();
  ASSERT_TRUE(backlog->setTextbox(make_box(L"logbox")));
  SysVars().curBacklogUseTextboxName.getCurValToModify() = L"logbox";
  ASSERT_TRUE(backlog->pushNewLine(L"said before", true));
  ASSERT_TRUE(backlog->pushNewLine(L"said later", true));
  ASSERT_FALSE(backlog->GetLines().empty());
  ASSERT_TRUE(Save());
  EXPECT_TRUE(LoadDocument().child("SysEntities").child("Backlog").child("obj"));

  const std::shared_ptr<qor::NBacklog> before = backlog;
  ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData(stem));
  ASSERT_TRUE(backlog);
  EXPECT_NE(backlog, before);
  EXPECT_EQ(backlog->GetLines(), (std::vector<tstring>{L"hello there"}));
  backlog.reset();
}

// ---- damaged slots: refused, with the running game as it was ----

struct DamagedSlot {
  const char* name;
  // Changes the stored slot; gets the fixture for its helpers.
  void (*damage)(GameStateSlotTest& test);
};

class GameStateDamagedSlotTest : public GameStateSlotTest, public testing::WithParamInterface<DamagedSlot> {
 public:
  void Damage() { GetParam().damage(*this); }
  using GameStateSlotTest::LoadDocument;
  using GameStateSlotTest::ReadFile;
  using GameStateSlotTest::SaveDocument;
  using GameStateSlotTest::stem;
  using GameStateSlotTest::StoredDocument;
  using GameStateSlotTest::WriteFile;
};

void RemoveElement(GameStateSlotTest& test, const char* element);

TEST_P(GameStateDamagedSlotTest, IsRefusedAndTheGameRunsOnUnchanged) {
  ASSERT_TRUE(Save());
  Damage();
  SetVar(L"score", VNVar(7.0f, VNVarRange::DATA));
  MakeEmpty(L"after_save", L"3");
  qor::Parser* main_parser = &qor::CParserMgr::GetInstance().MainParser();
  const std::vector<int32_t> lines = ParserLines();

  corvane_test::ConsoleLog log;
  EXPECT_TRUE(CGameStateMgr::GetInstance().loadSaveData(stem)) << "the request is accepted";
  EXPECT_NE(log.Take().find("saved game"), std::string::npos) << "the refusal is logged";
  EXPECT_EQ(CoreVars().engineState, EngineState::normal);
  EXPECT_EQ(&qor::CParserMgr::GetInstance().MainParser(), main_parser);
  EXPECT_EQ(ParserLines(), lines);
  EXPECT_TRUE(Exists(L"kept_a"));
  EXPECT_TRUE(Exists(L"after_save"));
  ASSERT_TRUE(Var(L"score"));
  EXPECT_EQ(Var(L"score")->GetNumber(), 7.0);
  EXPECT_TRUE(SysVars().allow_render.getCurVal());
}

void RemoveElement(GameStateSlotTest& test, const char* element) {
  auto& t = static_cast<GameStateDamagedSlotTest&>(test);
  pugi::xml_document doc = t.LoadDocument();
  doc.remove_child(element);
  t.SaveDocument(doc);
}

void SetParserScript(GameStateSlotTest& test, const char* path) {
  auto& t = static_cast<GameStateDamagedSlotTest&>(test);
  pugi::xml_document doc = t.LoadDocument();
  doc.child("Parsers").last_child().attribute("script_filepath").set_value(path);
  t.SaveDocument(doc);
}

// Sets an attribute of the first saved object, or of the main parser.
void SetFirstObjectAttribute(GameStateSlotTest& test, const char* name, const char* value) {
  auto& t = static_cast<GameStateDamagedSlotTest&>(test);
  pugi::xml_document doc = t.LoadDocument();
  doc.child("Entities").child("obj").child("children").child("obj").attribute(name).set_value(value);
  t.SaveDocument(doc);
}
void SetMainParserAttribute(GameStateSlotTest& test, const char* name, const char* value) {
  auto& t = static_cast<GameStateDamagedSlotTest&>(test);
  pugi::xml_document doc = t.LoadDocument();
  doc.child("Parsers").first_child().attribute(name).set_value(value);
  t.SaveDocument(doc);
}

// A screen-wide wipe as a save holds it, of the kind and name given, at the time passed given.
void AddScreenEffect(GameStateSlotTest& test, const char* kind, const char* name, const char* passed_ms) {
  auto& t = static_cast<GameStateDamagedSlotTest&>(test);
  pugi::xml_document doc = t.LoadDocument();
  pugi::xml_node effect = doc.insert_child_before("CRenderMgr", doc.child("SysEntities")).append_child(kind);
  effect.append_attribute("_name").set_value(name);
  effect.append_attribute("duration_ms").set_value("1000");
  effect.append_attribute("passed_ms").set_value(passed_ms);
  t.SaveDocument(doc);
}

INSTANTIATE_TEST_SUITE_P(
    Slots, GameStateDamagedSlotTest,
    testing::Values(
        DamagedSlot{"truncated",
                    [](GameStateSlotTest& test) {
                      auto& t = static_cast<GameStateDamagedSlotTest&>(test);
                      const std::string bytes = t.ReadFile(t.StoredDocument(t.stem));
                      t.WriteFile(t.StoredDocument(t.stem), bytes.substr(0, bytes.size() / 2));
                    }},
        DamagedSlot{"wrong_scrambling",
                    [](GameStateSlotTest& test) {
                      auto& t = static_cast<GameStateDamagedSlotTest&>(test);
                      std::string bytes = t.ReadFile(t.StoredDocument(t.stem));
                      // Scrambled once more: a scrambled slot becomes plain text where scrambled bytes are
                      // expected, a plain one scrambled bytes where text is.
                      ScrambleData(bytes, -1);
                      t.WriteFile(t.StoredDocument(t.stem), bytes);
                    }},
        DamagedSlot{"no_parsers", [](GameStateSlotTest& t) { RemoveElement(t, "Parsers"); }},
        DamagedSlot{"no_text_tables", [](GameStateSlotTest& t) { RemoveElement(t, "TextTables"); }},
        DamagedSlot{"no_entities", [](GameStateSlotTest& t) { RemoveElement(t, "Entities"); }},
        DamagedSlot{"no_system_entities", [](GameStateSlotTest& t) { RemoveElement(t, "SysEntities"); }},
        DamagedSlot{"no_system_variables", [](GameStateSlotTest& t) { RemoveElement(t, "SysVars"); }},
        DamagedSlot{"script_outside_the_project", [](GameStateSlotTest& t) { SetParserScript(t, "../../etc/passwd"); }},
        DamagedSlot{"absolute_script_path", [](GameStateSlotTest& t) { SetParserScript(t, "/etc/passwd"); }},
        DamagedSlot{"unknown_parser_state",
                    [](GameStateSlotTest& test) {
                      auto& t = static_cast<GameStateDamagedSlotTest&>(test);
                      pugi::xml_document doc = t.LoadDocument();
                      doc.child("Parsers").first_child().attribute("parser_state").set_value(99);
                      t.SaveDocument(doc);
                    }},
        DamagedSlot{"text_table_outside_the_project",
                    [](GameStateSlotTest& test) {
                      auto& t = static_cast<GameStateDamagedSlotTest&>(test);
                      pugi::xml_document doc = t.LoadDocument();
                      pugi::xml_node tables = doc.child("TextTables");
                      tables.append_attribute("_col_to_read").set_value("ja");
                      pugi::xml_node table = tables.append_child("Table");
                      table.append_attribute("qor_filepath_from_top").set_value("../../etc/passwd");
                      table.append_attribute("next_line_to_read").set_value(1);
                      t.SaveDocument(doc);
                    }},
        DamagedSlot{"object_of_unknown_type", [](GameStateSlotTest& t) { SetFirstObjectAttribute(t, "nType", "200"); }},
        DamagedSlot{"screen_effect_of_unknown_kind",
                    [](GameStateSlotTest& test) { AddScreenEffect(test, "NShader_Unknown", "vn_fadein_alpha", "10"); }},
        DamagedSlot{"screen_fade_of_unknown_name",
                    [](GameStateSlotTest& test) { AddScreenEffect(test, "NShader_FadeAlphaTex", "vn_swirl", "10"); }},
        DamagedSlot{
            "screen_fade_time_not_a_number",
            [](GameStateSlotTest& test) { AddScreenEffect(test, "NShader_FadeAlphaTex", "vn_fadeout_alpha", "1s"); }},
        DamagedSlot{"object_type_not_a_number",
                    [](GameStateSlotTest& t) { SetFirstObjectAttribute(t, "nType", "abc"); }},
        DamagedSlot{"parser_line_not_a_number",
                    [](GameStateSlotTest& t) { SetMainParserAttribute(t, "readlineno", "abc"); }},
        DamagedSlot{"parser_id_not_a_number",
                    [](GameStateSlotTest& t) { SetMainParserAttribute(t, "unique_id", "1x"); }},
        DamagedSlot{"document_missing",
                    [](GameStateSlotTest& test) {
                      auto& t = static_cast<GameStateDamagedSlotTest&>(test);
                      CStreamLoadMgr::GetInstance().remove(t.StoredDocument(t.stem),
                                                           CStreamLoadMgr::GetPath::write_dir);
                    }}),
    [](const testing::TestParamInfo<DamagedSlot>& info) { return std::string(info.param.name); });

// A text box whose saved font lies outside the game cannot be rebuilt: the slot is refused before the running
// game is replaced, instead of loading without the text box.
TEST_F(GameStateSlotTest, ASlotWithAnObjectThatCannotBeRebuiltIsRefused) {
  std::shared_ptr<NStream> font = CStreamLoadMgr::GetInstance().get_stream(
      L"/test_data/KozMinPro-Light_0.otf", StreamLifetime::temporary, CStreamLoadMgr::GetPath::read_data_dir);
  ASSERT_TRUE(font);
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Fonts/Koz.otf", font->getData());
  auto box = std::make_shared<qor::NTextbox>(qor::NType::textbox, L"talk");
  ASSERT_TRUE(box->ChangeStateInPlace().loadFontFromFile(L"Koz.otf"));
  box->ChangeStateInPlace().faceStyle.setCharSize(32);
  ASSERT_TRUE(qor::CObjMgr::GetInstance().AddToEntities(box));
  ASSERT_TRUE(Save());

  pugi::xml_document doc = LoadDocument();
  bool damaged = false;
  for (pugi::xml_node obj : doc.child("Entities").child("obj").child("children").children("obj")) {
    if (std::string_view(obj.attribute("name").value()) != "talk") continue;
    for (const pugi::xpath_node& found : obj.select_nodes(".//*[@fontName]")) {
      found.node().attribute("fontName").set_value("../../../outside.otf");
      damaged = true;
    }
  }
  ASSERT_TRUE(damaged);
  SaveDocument(doc);
  MakeEmpty(L"after_save", L"3");

  corvane_test::ConsoleLog log;
  EXPECT_TRUE(CGameStateMgr::GetInstance().loadSaveData(stem));
  const std::string lines = log.Take();
  EXPECT_NE(lines.find("saved game"), std::string::npos) << lines;
  EXPECT_NE(lines.find("cannot be rebuilt"), std::string::npos) << lines;
  EXPECT_EQ(CoreVars().engineState, EngineState::normal);
  EXPECT_TRUE(Exists(L"after_save"));
  EXPECT_TRUE(Exists(L"talk"));
  EXPECT_TRUE(SysVars().allow_render.getCurVal());
}

// A voice or sound effect that played once is not restored: a game saved while one was heard loads without it.
// A looping sound of a file that is gone cannot be rebuilt: it is left out in one line and the rest loads.
TEST_F(GameStateSlotTest, ASingleSoundInTheSaveIsLeftOut) {
  MakeEmpty(L"kept", L"4");
  ASSERT_TRUE(Save());
  pugi::xml_document doc = LoadDocument();
  pugi::xml_node children = doc.child("Entities").child("obj").child("children");
  for (const char* type : {"12", "13", "14"}) {
    pugi::xml_node voice = children.append_child("obj");
    voice.append_attribute("name").set_value((std::string("once_") + type).c_str());
    voice.append_attribute("nType").set_value(type);
    pugi::xml_node properties = voice.append_child("properties");
    properties.append_attribute("m_filepath_from_root").set_value("/Voices/hello.wav");
    properties.append_attribute("repeat").set_value(false);
  }
  SaveDocument(doc);
  MakeEmpty(L"after_save", L"3");
  EXPECT_TRUE(CGameStateMgr::GetInstance().loadSaveData(stem));
  EXPECT_TRUE(Exists(L"kept"));
  EXPECT_FALSE(Exists(L"after_save"));
  for (const wchar_t* name : {L"once_12", L"once_13", L"once_14"}) EXPECT_FALSE(Exists(name));

  pugi::xml_node looping = children.find_child_by_attribute("obj", "name", "once_12");
  looping.child("properties").attribute("repeat").set_value(true);
  SaveDocument(doc);
  MakeEmpty(L"after_second_save", L"5");
  corvane_test::ConsoleLog log;
  EXPECT_TRUE(CGameStateMgr::GetInstance().loadSaveData(stem));
  EXPECT_TRUE(log.Took("saved object 'once_12' cannot be rebuilt: it is left out"));
  EXPECT_FALSE(Exists(L"after_second_save"));
  EXPECT_FALSE(Exists(L"once_12"));
  EXPECT_TRUE(Exists(L"kept"));
}

// ---- failed and interrupted saves ----

TEST_F(GameStateSlotTest, AFailedSaveLeavesThePreviousSlotWhole) {
  ASSERT_TRUE(Save());
  const std::string png = ReadFile(NHelper::s2ws(stem) + L".png");
  const std::string document = ReadFile(StoredDocument(stem));
  ASSERT_FALSE(png.empty());
  ASSERT_FALSE(document.empty());

  // A variable whose value cannot be written fails the save after the screenshot was taken.
  SetVar(L"broken", VNVar(1.0f, VNVarRange::DATA));
  SysVars().user_vars.getCurValToModify().el[L"broken"].value.reset();
  MakeEmpty(L"not_saved", L"1");
  EXPECT_FALSE(Save());
  // A refused screenshot size fails it before anything is written.
  SysVars().user_vars.getCurValToModify().el.erase(L"broken");
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 1}, {1, -3}, {100000, 1}, {1, 99999999}})
    EXPECT_FALSE(CGameStateMgr::GetInstance().saveSaveData(stem, w, h)) << w << " x " << h;
  // A main parser whose read ranges cannot be taken fails the save, and nothing of it is written.
  qor::Parser& main_parser = qor::CParserMgr::GetInstance().MainParser();
  main_parser.GetData().idx = 1;
  EXPECT_FALSE(Save());
  main_parser.GetData().idx = 0;

  EXPECT_EQ(ReadFile(NHelper::s2ws(stem) + L".png"), png);
  EXPECT_EQ(ReadFile(StoredDocument(stem)), document);
  EXPECT_EQ(CoreVars().engineState, EngineState::normal);
  // No staged screenshot is left beside the slot.
  const std::filesystem::path folder =
      *CStreamLoadMgr::GetInstance().get_full_path(L"SaveData/", CStreamLoadMgr::GetPath::write_dir);
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().find("saveslot_check.png.tmp"), std::string::npos);
  ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData(stem));
  EXPECT_FALSE(Exists(L"not_saved"));
}

TEST_F(GameStateSlotTest, ASaveKilledHalfWayLeavesTheOldSlotLoadable) {
  ASSERT_TRUE(Save());
  // What a save killed while writing leaves: its staged screenshot and a partly written document beside the slot.
  const std::string dead_writer = ".tmp999999999_0";
  const std::string document = ReadFile(StoredDocument(stem));
  WriteFile(NHelper::s2ws(stem + ".png" + dead_writer), "\x89PNG partial");
  WriteFile(StoredDocument(stem) + NHelper::s2ws(dead_writer), document.substr(0, document.size() / 3));
  MakeEmpty(L"not_saved", L"1");

  ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData(stem));
  EXPECT_TRUE(Exists(L"kept_a"));
  EXPECT_FALSE(Exists(L"not_saved"));
  CStreamLoadMgr::GetInstance().remove(NHelper::s2ws(stem + ".png" + dead_writer), CStreamLoadMgr::GetPath::write_dir);
  CStreamLoadMgr::GetInstance().remove(StoredDocument(stem) + NHelper::s2ws(dead_writer),
                                       CStreamLoadMgr::GetPath::write_dir);
}

// ---- what a save writes, its load reads ----

// Runs `act`, then waits for the writes it queued; what the writer thread logged meanwhile (with a console log
// living, so that lines go to the console).
std::string WriterLinesOf(const std::function<void()>& act) {
  qor::DebugCapture written;
  std::vector<std::unique_ptr<qor::DebugRedirect>> redirects;
  CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
  streams.write_in_background([&written, &redirects] {
    for (qor::DebugChannel channel : {qor::DebugChannel::debug, qor::DebugChannel::warning, qor::DebugChannel::error})
      redirects.push_back(std::make_unique<qor::DebugRedirect>(channel, &written));
  });
  act();
  streams.write_in_background([&redirects] {
    while (!redirects.empty()) redirects.pop_back();
  });
  streams.wait_for_background_writes();
  return written.Take();
}

// A chain of empties n0, n1 ... linked by `parentChild`, each the child of the one before, as deep as it may go
// (`deepest` levels below n0); the link that would go one level deeper is refused. Returns that link's result.
CommandResult MakeChain(int deepest) {
  MakeEmptyNamed(L"n0");
  for (int level = 1; level <= deepest; ++level) {
    MakeEmptyNamed(fmt::format(L"n{}", level));
    const CommandResult linked = RunLine(fmt::format(L"parentChild n{} n{}", level - 1, level));
    if (linked != CommandResult::success) return linked;
  }
  return CommandResult::success;
}

// A game cannot make a tree deeper than a slot holds: the deepest one it can make saves and loads whole, and the
// link one level deeper is refused with one line.
TEST_F(GameStateSlotTest, TheDeepestTreeAGameCanMakeSavesAndLoadsWhole) {
  constexpr int kDeepest = qor::CNode::kMaxSavedLevels - 1;
  ASSERT_EQ(MakeChain(kDeepest), CommandResult::success);
  corvane_test::ConsoleLog log;
  MakeEmptyNamed(fmt::format(L"n{}", kDeepest + 1));
  EXPECT_EQ(Run(fmt::format(L"parentChild n{} n{}", kDeepest, kDeepest + 1)), CommandResult::failure_error_handled);
  const std::string lines = log.Take();
  EXPECT_NE(lines.find("cannot make n256 a child of n255: the tree would be deeper than 256 levels"), std::string::npos)
      << lines;

  ASSERT_TRUE(Save());
  MakeEmpty(L"after_save", L"3");
  ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData(stem));
  EXPECT_FALSE(Exists(L"after_save")) << "the slot was loaded";
  const std::shared_ptr<qor::NObj> deepest = qor::CObjHelper::getObjWithName(fmt::format(L"n{}", kDeepest));
  ASSERT_TRUE(deepest);
  qor::NObj* parent = deepest->ChangeAbstractStateInPlace().GetComponent<qor::CNode>().GetParent();
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->GetName(), fmt::format(L"n{}", kDeepest - 1));
}

// The slot of a deep tree grows with the number of its objects, not with the square of its depth.
TEST_F(GameStateSlotTest, ADeepTreeTakesRoomInTheSlotForEachObjectOnly) {
  std::vector<size_t> sizes;
  for (const int deepest : {63, 127, 255}) {
    ASSERT_EQ(MakeChain(deepest), CommandResult::success);
    ASSERT_TRUE(Save());
    sizes.push_back(ReadFile(StoredDocument(stem)).size());
    ASSERT_TRUE(qor::CObjHelper::getObjWithName(L"n0"));
    qor::CObjHelper::getObjWithName(L"n0")->Destroy();
    qor::CObjMgr::GetInstance().Update();
  }
  // 128 objects more take twice the room of 64 more (four times as much if each line were indented by its depth).
  const double ratio = static_cast<double>(sizes[2] - sizes[1]) / static_cast<double>(sizes[1] - sizes[0]);
  EXPECT_LT(ratio, 2.5) << sizes[0] << " " << sizes[1] << " " << sizes[2];
}

// A slot the load refused (here for a damaged number) is kept beside as .bak before the next save replaces it.
TEST_F(GameStateSlotTest, ASlotTheLoadRefusedIsKeptAsBakBeforeASaveReplacesIt) {
  CStreamLoadMgr::GetInstance().remove(StoredDocument(stem) + L".bak", CStreamLoadMgr::GetPath::write_dir);
  ASSERT_TRUE(Save());
  pugi::xml_document doc = LoadDocument();
  ASSERT_TRUE(doc.child("SysVars").child("Settings").attribute("save_text_method"));
  doc.child("SysVars").child("Settings").attribute("save_text_method").set_value("x1");
  SaveDocument(doc);
  const std::string refused = ReadFile(StoredDocument(stem));
  MakeEmpty(L"after_save", L"3");
  ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData(stem));
  EXPECT_TRUE(Exists(L"after_save")) << "the running game stays";

  corvane_test::ConsoleLog log;
  const std::string lines = WriterLinesOf([this] { ASSERT_TRUE(Save()); });
  EXPECT_EQ(ReadFile(StoredDocument(stem) + L".bak"), refused) << lines;
  EXPECT_NE(lines.find("was refused by a load; kept as"), std::string::npos) << lines;
  CStreamLoadMgr::GetInstance().remove(StoredDocument(stem) + L".bak", CStreamLoadMgr::GetPath::write_dir);
}

// Save files are held to sysMaxSaveFileMB: one larger is not written (the slot keeps what it had) and not read
// (the running game stays, and the file is kept as .bak before a save replaces it).
TEST_F(GameStateSlotTest, SaveFilesLargerThanTheirBudgetAreNeitherWrittenNorRead) {
  using qor::DecodeBudget::Kind;
  const uint64_t budget = qor::DecodeBudget::Bytes(Kind::save_file);
  struct RestoreBudget {
    uint64_t bytes;
    ~RestoreBudget() { qor::DecodeBudget::SetBytes(Kind::save_file, bytes); }
  } restore{budget};
  CStreamLoadMgr::GetInstance().remove(StoredDocument(stem) + L".bak", CStreamLoadMgr::GetPath::write_dir);
  ASSERT_TRUE(Save());
  CStreamLoadMgr::GetInstance().wait_for_background_writes();
  const std::string saved = ReadFile(StoredDocument(stem));
  ASSERT_FALSE(saved.empty());
  const uint64_t small = saved.size() / 2;

  // Written: refused while its document is built (the save fails, nothing is queued), the slot keeps its document.
  SetVar(L"big", VNVar(tstring(saved.size(), L'x'), VNVarRange::DATA));
  qor::DecodeBudget::SetBytes(Kind::save_file, saved.size() + small);
  corvane_test::ConsoleLog log;
  ASSERT_FALSE(Save());
  std::string lines = log.Take();
  EXPECT_NE(lines.find("is refused: its document would take at least "), std::string::npos) << lines;
  EXPECT_NE(lines.find("allowed (sysMaxSaveFileMB)"), std::string::npos) << lines;
  EXPECT_EQ(ReadFile(StoredDocument(stem)), saved);

  // Read: refused, the running game stays; the next save keeps the file aside.
  qor::DecodeBudget::SetBytes(Kind::save_file, small);
  MakeEmpty(L"after_save", L"3");
  ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData(stem));
  lines = log.Take();
  EXPECT_NE(lines.find("is not read: its " + std::to_string(saved.size()) + " bytes are more than the " +
                       std::to_string(small) + " bytes allowed (sysMaxSaveFileMB)"),
            std::string::npos)
      << lines;
  EXPECT_TRUE(Exists(L"after_save"));
  EXPECT_EQ(CoreVars().engineState, EngineState::normal);
  SysVars().user_vars.getCurValToModify().el.erase(L"big");
  qor::DecodeBudget::SetBytes(Kind::save_file, budget);
  ASSERT_TRUE(Save());
  CStreamLoadMgr::GetInstance().wait_for_background_writes();
  EXPECT_EQ(ReadFile(StoredDocument(stem) + L".bak"), saved);
  CStreamLoadMgr::GetInstance().remove(StoredDocument(stem) + L".bak", CStreamLoadMgr::GetPath::write_dir);
}

// ---- files written on the writer thread ----

// Keeps the writer thread busy for a moment, so that the files of a save queued next are still being written when
// the check reads them: a reader that did not wait for them would find them missing or old.
void DelayWrites() {
  CStreamLoadMgr::GetInstance().write_in_background([] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); });
}

TEST_F(GameStateSlotTest, WhatComesRightAfterASaveSeesTheWholeSlot) {
  constexpr int64_t slot = 990;
  const std::string numbered = CGameStateMgr::SlotStem(slot);
  struct Case {
    const char* after_the_save;
    std::function<void()> check;
  };
  const std::vector<Case> cases = {
      {"load",
       [] {
         SetVar(L"score", VNVar(7.0f, VNVarRange::DATA));
         ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData("SaveData/saveslot_check"));
         ASSERT_TRUE(Var(L"score"));
         EXPECT_EQ(Var(L"score")->GetNumber(), 42.0);
       }},
      {"slot-exists check", [slot] { EXPECT_TRUE(CGameStateMgr::GetInstance().SaveSlotExists(slot)); }},
      {"thumbnail",
       [] {
         const std::shared_ptr<qor::Texture> picture = qor::CTextureMgr::GetInstance().getNewResource(
             L"/SaveData/saveslot_check.png", StreamLifetime::dont_cache);
         ASSERT_TRUE(picture);
         EXPECT_EQ(picture->getSize(), glm::ivec2(4, 3));
       }},
  };
  for (const Case& c : cases) {
    RemoveSlot(stem);
    RemoveSlot(numbered);
    DelayWrites();
    ASSERT_TRUE(Save());
    DelayWrites();
    ASSERT_TRUE(CGameStateMgr::GetInstance().saveSaveData(numbered, 4, 3));
    c.check();
    EXPECT_FALSE(HasFailure()) << c.after_the_save;
  }
  RemoveSlot(numbered);
}

// The slot holds the variables as they were at the save's line, whatever the game does to them (in place too)
// before the writer thread writes it.
TEST_F(GameStateSlotTest, VariablesChangedRightAfterTheSaveLineAreSavedAsTheyWereAtIt) {
  qor::VNVarTable& vars = SysVars().user_vars.getCurValToModify().el;
  const std::string hero = NHelper::ws2s(vars.at(L"hero").value->literal);
  DelayWrites();
  ASSERT_TRUE(Save());
  vars.at(L"score").value->number = 7;
  vars.at(L"hero").value->literal = L"\"Other\"";
  vars[L"made_after"] = VNVar(1.0f, VNVarRange::DATA);
  CStreamLoadMgr::GetInstance().wait_for_background_writes();

  std::map<std::string, std::pair<std::string, std::string>> saved;
  const pugi::xml_document doc = LoadDocument();
  for (pugi::xml_node var : doc.child("SysVars").child("Variables").children("vnvar"))
    saved[var.attribute("name").value()] = {var.child("value").attribute("literal").value(),
                                            var.child("value").attribute("number").value()};
  EXPECT_EQ(saved["score"].second, "42");
  EXPECT_EQ(saved["hero"].first, hero);
  EXPECT_EQ(saved.count("made_after"), 0u);
}

TEST_F(GameStateSlotTest, ASecondSaveToTheSameSlotRightAfterTheFirstIsTheOneKept) {
  ASSERT_TRUE(Save());
  MakeEmpty(L"second_only", L"3");
  DelayWrites();
  ASSERT_TRUE(Save());
  SetVar(L"score", VNVar(7.0f, VNVarRange::DATA));
  MakeEmpty(L"after_both", L"4");
  ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData(stem));
  EXPECT_TRUE(Exists(L"second_only"));
  EXPECT_FALSE(Exists(L"after_both"));
  ASSERT_TRUE(Var(L"score"));
  EXPECT_EQ(Var(L"score")->GetNumber(), 42.0);
}

TEST_F(GameStateSlotTest, AWriteThatFailsIsLoggedAndLeavesNoHalfSlot) {
  // The slot's document cannot replace a folder of its name: its write fails after the screenshot was staged.
  const std::optional<std::string> blocked =
      CStreamLoadMgr::GetInstance().get_full_path(StoredDocument(stem), CStreamLoadMgr::GetPath::write_dir);
  ASSERT_TRUE(blocked);
  std::filesystem::create_directories(std::filesystem::path(*blocked) / "inside");
  // A read record kept by a jump, which the save takes over: it still reaches the global save file.
  const tstring global = NHelperXML::GetGlobalSaveFilepath();
  const std::string script = NHelperXML::ToXmlText(qor::CParserMgr::GetInstance().MainParser().getCurScriptFilepath());
  const auto recorded = [&global, &script] {
    pugi::xml_document doc;
    NHelperXML::LoadFile_FromWriteDirectory(doc, global);
    return static_cast<bool>(doc.child("ReadTracker").find_child_by_attribute("Script", "name", script.c_str()));
  };
  {
    pugi::xml_document doc;
    NHelperXML::LoadFile_FromWriteDirectory(doc, global);
    pugi::xml_node tracker = doc.child("ReadTracker");
    tracker.remove_child(tracker.find_child_by_attribute("Script", "name", script.c_str()));
    ASSERT_TRUE(NHelperXML::SaveFile(doc, global));
  }
  ASSERT_FALSE(recorded());
  qor::ReadTrackerStore::KeepCurrentOf(qor::CParserMgr::GetInstance().MainParser());

  // Lines logged on the writer thread.
  corvane_test::ConsoleLog console;
  qor::DebugCapture written;
  std::vector<std::unique_ptr<qor::DebugRedirect>> redirects;
  CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
  streams.write_in_background([&written, &redirects] {
    for (qor::DebugChannel channel : {qor::DebugChannel::debug, qor::DebugChannel::warning, qor::DebugChannel::error})
      redirects.push_back(std::make_unique<qor::DebugRedirect>(channel, &written));
  });
  DelayWrites();
  // The save returns before its files are written: it cannot know yet that the write will fail.
  EXPECT_TRUE(Save());
  streams.write_in_background([&redirects] {
    while (!redirects.empty()) redirects.pop_back();
  });
  streams.wait_for_background_writes();
  const std::string lines = written.Take();
  EXPECT_NE(lines.find("could not be saved"), std::string::npos) << lines;
  EXPECT_FALSE(qor::ReadTrackerStore::HasKept());
  EXPECT_TRUE(recorded());

  // Neither the screenshot nor the staged one nor a temporary document is left; the folder stays as it was.
  EXPECT_TRUE(ReadFile(NHelper::s2ws(stem) + L".png").empty());
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(*blocked) / "inside"));
  const std::filesystem::path folder = std::filesystem::path(*blocked).parent_path();
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path() == std::filesystem::path(*blocked)) continue;
    EXPECT_NE(entry.path().filename().string().rfind("saveslot_check", 0), 0u) << entry.path();
  }
  std::filesystem::remove_all(*blocked);
}

// A picture that cannot take its place (a folder or a link where it goes) fails the save and writes no document: the
// slot keeps its older save. Found when the save is asked for, the command fails; found by the writer (the place
// changed after the save returned), the failure is logged there. No staged picture is left either way.
TEST_F(GameStateSlotTest, APictureThatCannotTakeItsPlaceWritesNoDocument) {
  CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
  ASSERT_TRUE(Save());
  const std::string document = ReadFile(StoredDocument(stem));
  ASSERT_FALSE(document.empty());
  const std::filesystem::path png =
      *streams.get_full_path(NHelper::s2ws(stem) + L".png", CStreamLoadMgr::GetPath::write_dir);
  const std::filesystem::path elsewhere = png.parent_path() / "elsewhere_check.png";
  const std::string failure = "ERROR. failed to save screenshot. slot: " + stem;
  const struct {
    const char* what;
    std::function<void(const std::filesystem::path&)> block;
  } places[] = {
      {"a folder", [](const std::filesystem::path& at) { std::filesystem::create_directories(at / "inside"); }},
      {"a link",
       [&elsewhere](const std::filesystem::path& at) {
         std::ofstream(elsewhere) << "not the slot's picture";
         std::filesystem::create_symlink(elsewhere, at);
       }},
  };
  const std::filesystem::path png7 = png.parent_path() / "saveslot7.png";
  MakeEmpty(L"not_saved", L"1");
  for (const auto& place : places) {
    for (const bool found_by_writer : {false, true}) {
      SCOPED_TRACE(std::string(place.what) + (found_by_writer ? ", found by the writer" : ", found at once"));
      streams.wait_for_background_writes();
      std::filesystem::remove_all(png);
      std::string lines;
      if (found_by_writer) {
        // The writer waits until the place is blocked.
        auto blocked = std::make_shared<std::promise<void>>();
        std::shared_future<void> ready = blocked->get_future().share();
        corvane_test::ConsoleLog console;
        lines = WriterLinesOf([&] {
          streams.write_in_background([ready] { ready.wait(); });
          EXPECT_TRUE(Save()) << "the save cannot know yet";
          place.block(png);
          blocked->set_value();
        });
      } else {
        corvane_test::ConsoleLog console;
        place.block(png);
        EXPECT_FALSE(Save());
        lines = console.Take();
        // The command says so.
        std::filesystem::remove_all(png7);
        place.block(png7);
        EXPECT_EQ(Run(L"save 7 4 3"), CommandResult::failure_error_handled);
        EXPECT_TRUE(ReadFile(StoredDocument("SaveData/saveslot7")).empty());
        std::filesystem::remove_all(png7);
      }
      EXPECT_NE(lines.find(failure), std::string::npos) << lines;
      EXPECT_TRUE(ReadFile(StoredDocument(stem)) == document) << "the older slot's document is kept";
      for (const auto& entry : std::filesystem::directory_iterator(png.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find("saveslot_check.png.tmp"), std::string::npos);
    }
  }
  std::filesystem::remove_all(png);
  std::filesystem::remove(elsewhere);
  ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData(stem));
  EXPECT_FALSE(Exists(L"not_saved"));
}

// ---- the queued load ----

TEST_F(GameStateSlotTest, AQueuedLoadSurvivesQueueClearsRefusesASecondAndDropsWorkQueuedBeforeIt) {
  ASSERT_TRUE(Save());
  MakeEmpty(L"not_saved", L"1");
  CoreVars().run_mode = NConstants::kPlayerRunMode;
  bool earlier_work_ran = false;
  bool later_work_ran = false;
  qor::CoreMgr& core = qor::CoreMgr::GetInstance();
  ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData(stem));
  EXPECT_EQ(CoreVars().engineState, EngineState::loading);
  EXPECT_FALSE(CGameStateMgr::GetInstance().loadSaveData(stem)) << "a second load in the same frame";
  core.PushEventFunction({qor::kEventButton, L"button", [&later_work_ran] { later_work_ran = true; }, false});
  // A screen-space change clears the queues; the load stays.
  core.KeepEventFunctionsOfTypes({4});
  core.KeepEventFunctionsOfTypes({});
  core.PushEventFunction({qor::kEventCallbackLine, L"behind", [&earlier_work_ran] { earlier_work_ran = true; }, false});
  EXPECT_TRUE(Exists(L"not_saved"));
  core.RunEventFunctions();
  CoreVars().run_mode = NConstants::kCheckRunMode;

  EXPECT_EQ(CoreVars().engineState, EngineState::normal);
  EXPECT_FALSE(Exists(L"not_saved"));
  EXPECT_FALSE(later_work_ran);
  EXPECT_FALSE(earlier_work_ran) << "work queued behind the load belongs to the replaced game";
}

// ---- commands ----

TEST_F(GameStateSlotTest, SaveAndLoadCommands) {
  struct Case {
    CommandResult (*handler)(const ParseInfo&);
    std::vector<tstring> tokens;
    CommandResult expected;
  };
  RemoveSlot(CGameStateMgr::SlotStem(0));
  RemoveSlot(CGameStateMgr::SlotStem(12345));
  const std::vector<Case> cases = {
      {&NCommands::Execute_save, {L"", L"-1", L"1", L"1"}, CommandResult::failure_invalid_tokens},
      {&NCommands::Execute_save, {L"", L"a", L"1", L"1"}, CommandResult::failure_invalid_tokens},
      {&NCommands::Execute_save, {L"", L"12345", L"0", L"1"}, CommandResult::failure_error_handled},
      {&NCommands::Execute_quickSave, {L"", L"1", L"x"}, CommandResult::failure_invalid_tokens},
      {&NCommands::Execute_savedelete, {L"", L"12345"}, CommandResult::failure_no_error},
      {&NCommands::Execute_savedelete, {L"", L"-1"}, CommandResult::failure_no_error},
      {&NCommands::Execute_load, {L"", L"12345"}, CommandResult::failure_no_error},
      {&NCommands::Execute_load, {L"", L"zz"}, CommandResult::failure_invalid_tokens},
      {&NCommands::Execute_quickLoad, {L""}, CommandResult::success},
      {&NCommands::Execute_noSaveRange, {L"", L"\"(unclosed\""}, CommandResult::failure_invalid_tokens},
      {&NCommands::Execute_noSaveSSRange, {L"", L"\"obj_.*\""}, CommandResult::success},
      {&NCommands::Execute_saveTextMethod, {L"", L"one"}, CommandResult::failure_invalid_tokens},
      {&NCommands::Execute_saveTextMethod, {L"", L"1"}, CommandResult::success},
  };
  for (const Case& c : cases) {
    ParseInfo info;
    info.tokens = c.tokens;
    EXPECT_EQ(c.handler(info), c.expected) << NHelper::ws2s(c.tokens.size() > 1 ? c.tokens[1] : L"");
  }
  EXPECT_EQ(SysVars().noSaveScreenshotRange.getCurVal(), L"obj_.*");
  EXPECT_TRUE(Exists(L"kept_a")) << "the quick load without a slot changes nothing";
  EXPECT_EQ(CoreVars().engineState, EngineState::normal);

  // quickSave and save 0 write the same slot, which then loads and deletes.
  ParseInfo info;
  info.tokens = {L"", L"2", L"2"};
  ASSERT_EQ(NCommands::Execute_quickSave(info), CommandResult::success);
  EXPECT_TRUE(CGameStateMgr::GetInstance().SaveSlotExists(0));
  RemoveSlot(CGameStateMgr::SlotStem(0));
  EXPECT_FALSE(CGameStateMgr::GetInstance().SaveSlotExists(0));
  info.tokens = {L"", L"0", L"2", L"2"};
  ASSERT_EQ(NCommands::Execute_save(info), CommandResult::success);
  EXPECT_TRUE(CGameStateMgr::GetInstance().SaveSlotExists(0));
  // A slot with its screenshot but without its document does not exist.
  CStreamLoadMgr::GetInstance().remove(StoredDocument(CGameStateMgr::SlotStem(0)), CStreamLoadMgr::GetPath::write_dir);
  EXPECT_FALSE(CGameStateMgr::GetInstance().SaveSlotExists(0));
  info.tokens = {L"", L"0", L"2", L"2"};
  ASSERT_EQ(NCommands::Execute_save(info), CommandResult::success);
  info.tokens = {L"", L"0"};
  EXPECT_EQ(NCommands::Execute_load(info), CommandResult::success);
  EXPECT_EQ(NCommands::Execute_savedelete(info), CommandResult::success);
  EXPECT_FALSE(CGameStateMgr::GetInstance().SaveSlotExists(0));

  CoreVars().gameplaymode = false;
  for (auto handler : {&NCommands::Execute_save, &NCommands::Execute_load, &NCommands::Execute_quickLoad,
                       &NCommands::Execute_savedelete, &NCommands::Execute_screenshot})
    EXPECT_EQ(handler(info), CommandResult::failure_play_mode_only);
}

// A slot is a whole number: "1.5" names none, so neither slot 1 nor any other is saved into, loaded or deleted;
// "1.0" is slot 1.
TEST_F(GameStateSlotTest, ASlotNumberWithAFractionNamesNoSlot) {
  RemoveSlot(CGameStateMgr::SlotStem(1));
  const auto run = [](CommandResult (*handler)(const ParseInfo&), std::vector<tstring> tokens) {
    ParseInfo info;
    info.tokens = std::move(tokens);
    return handler(info);
  };
  EXPECT_EQ(run(&NCommands::Execute_save, {L"", L"1.5", L"2", L"2"}), CommandResult::failure_invalid_tokens);
  EXPECT_FALSE(CGameStateMgr::GetInstance().SaveSlotExists(1));
  ASSERT_EQ(run(&NCommands::Execute_save, {L"", L"1.0", L"2", L"2"}), CommandResult::success);
  EXPECT_TRUE(CGameStateMgr::GetInstance().SaveSlotExists(1));
  EXPECT_EQ(run(&NCommands::Execute_savedelete, {L"", L"1.5"}), CommandResult::failure_invalid_tokens);
  EXPECT_EQ(run(&NCommands::Execute_load, {L"", L"1.25"}), CommandResult::failure_invalid_tokens);
  EXPECT_EQ(CoreVars().engineState, EngineState::normal);
  EXPECT_TRUE(CGameStateMgr::GetInstance().SaveSlotExists(1)) << "slot 1 was not deleted";
  RemoveSlot(CGameStateMgr::SlotStem(1));
}

// An empty slot asked for is named in the log. A game that sets no pattern for the save time saves an empty date,
// and nothing is logged about the variable it did not set.
TEST_F(GameStateSlotTest, AnEmptySlotIsNamedAndAnUnsetDatePatternSavesAnEmptyDate) {
  RemoveSlot(CGameStateMgr::SlotStem(12345));
  corvane_test::ConsoleLog log;
  ParseInfo info;
  info.tokens = {L"", L"12345"};
  EXPECT_EQ(NCommands::Execute_load(info), CommandResult::failure_no_error);
  EXPECT_TRUE(log.Took("save slot 12345 is empty"));

  ASSERT_TRUE(Save());
  const std::string lines = log.Take();
  EXPECT_EQ(lines.find("vn_save_time_format"), std::string::npos) << lines;
  EXPECT_STREQ(LoadDocument().child("Info").attribute("date").value(), "");
  SetVar(L"vn_save_time_format", VNVar(tstring(L"%Y"), VNVarRange::DATA));
  ASSERT_TRUE(Save());
  EXPECT_EQ(std::string(LoadDocument().child("Info").attribute("date").value()).size(), 4u);
}

// The screenshot command's files ("ss…") in the write directory's screenshot folder.
std::vector<std::filesystem::path> Screenshots() {
  const std::filesystem::path folder =
      *CStreamLoadMgr::GetInstance().get_full_path(L"Screenshots/", CStreamLoadMgr::GetPath::write_dir);
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().rfind("ss", 0) == 0) found.push_back(entry.path());
  return found;
}

TEST_F(GameStateSlotTest, ScreenshotCommandWritesTheLastFrameAsAPng) {
  for (const auto& path : Screenshots()) std::filesystem::remove(path);
  qor::CoreMgr::GetInstance().Render(true);
  ParseInfo info;
  info.tokens = {L""};
  ASSERT_EQ(NCommands::Execute_screenshot(info), CommandResult::success);
  const std::vector<std::filesystem::path> written = Screenshots();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].extension(), ".png");
  EXPECT_EQ(written[0].filename().string().size(), std::string("ss261217_093000.png").size());
  std::filesystem::remove(written[0]);
}

// Screenshots taken within one second keep their own files: a name already taken gets a number.
TEST_F(GameStateSlotTest, ScreenshotsOfTheSameSecondReplaceNoneOfEachOther) {
  for (const auto& path : Screenshots()) std::filesystem::remove(path);
  qor::CoreMgr::GetInstance().Render(true);
  ParseInfo info;
  info.tokens = {L""};
  constexpr size_t kShots = 3;
  for (size_t i = 0; i < kShots; ++i) ASSERT_EQ(NCommands::Execute_screenshot(info), CommandResult::success);
  const std::vector<std::filesystem::path> written = Screenshots();
  EXPECT_EQ(written.size(), kShots);
  for (const auto& path : written) {
    EXPECT_EQ(path.extension(), ".png");
    std::filesystem::remove(path);
  }
}

// Every pass of a forRun runs, a line that repeats without a "{}" too: five screenshots leave five files.
TEST_F(GameStateSlotTest, EveryPassOfAForRunOfScreenshotsLeavesAFile) {
  for (const auto& path : Screenshots()) std::filesystem::remove(path);
  qor::CoreMgr::GetInstance().Render(true);
  ASSERT_EQ(ParseHandler::ParseScriptLine(L"forRun 1 5 screenshot", 1, CommandResult::success), CommandResult::success);
  for (int frame = 0; frame < 50 && qor::CoreMgr::GetInstance().HasEventFunctionOfType6(); ++frame)
    qor::CoreMgr::GetInstance().RunEventFunctions();
  CStreamLoadMgr::GetInstance().wait_for_background_writes();
  const std::vector<std::filesystem::path> written = Screenshots();
  EXPECT_EQ(written.size(), 5u);
  for (const auto& path : written) std::filesystem::remove(path);
}

// The pictures made from the game area count in the decoded-media total until they are written: past it, a
// screenshot and a save are refused with one line each and nothing is written.
TEST_F(GameStateSlotTest, PicturesPastTheMediaTotalAreRefused) {
  for (const auto& path : Screenshots()) std::filesystem::remove(path);
  qor::CoreMgr::GetInstance().Render(true);
  // The renderer's spare targets are room it gives up when a picture needs it: only what stays counts.
  using qor::DecodeBudget::Kind;
  corvane_test::DecodeBudgetScope budget(Kind::media_total, qor::DecodeBudget::InUse(Kind::media_total) -
                                                                qor::DecodeBudget::Givable(Kind::media_total) + 3);
  corvane_test::ConsoleLog log;
  ParseInfo info;
  info.tokens = {L""};
  EXPECT_EQ(NCommands::Execute_screenshot(info), CommandResult::failure_error_handled);
  EXPECT_FALSE(CGameStateMgr::GetInstance().saveSaveData(stem, 4, 3));
  if (log.Active()) {
    const std::string lines = log.Take();
    EXPECT_NE(lines.find("(sysMaxMediaTotalMB): a screenshot of "), std::string::npos) << lines;
    EXPECT_NE(lines.find("(sysMaxMediaTotalMB): a save picture of 4 x 3"), std::string::npos) << lines;
  }
  EXPECT_TRUE(Screenshots().empty());
  EXPECT_FALSE(std::filesystem::exists(
      *CStreamLoadMgr::GetInstance().get_full_path(NHelper::s2ws(stem) + L".png", CStreamLoadMgr::GetPath::write_dir)));
}

// ---- crafted numbers: ids and line numbers that would overflow once play goes on ----

// Sets one attribute of the stacked script's parser (or of its first awaited branch id) in the stored slot.
template <const char* Attribute, const char* Value>
void SetStackedParserNumber(GameStateSlotTest& test) {
  auto& t = static_cast<GameStateDamagedSlotTest&>(test);
  pugi::xml_document doc = t.LoadDocument();
  pugi::xml_node parser = doc.child("Parsers").last_child();
  if (std::string_view(Attribute) == "val") {
    parser.child("waiting_for_branch_script_ids").append_child("name").append_attribute("val").set_value(Value);
  } else {
    parser.attribute(Attribute).set_value(Value);
  }
  t.SaveDocument(doc);
}

constexpr char kReadLine[] = "readlineno";
constexpr char kUniqueId[] = "unique_id";
constexpr char kSourceId[] = "source_script_id";
constexpr char kBranchId[] = "val";
constexpr char kIntMax[] = "2147483647";
constexpr char kIntMin[] = "-2147483648";
constexpr char kMinusTwo[] = "-2";

INSTANTIATE_TEST_SUITE_P(
    CraftedNumbers, GameStateDamagedSlotTest,
    testing::Values(DamagedSlot{"largest_line_number", SetStackedParserNumber<kReadLine, kIntMax>},
                    DamagedSlot{"negative_line_number", SetStackedParserNumber<kReadLine, kIntMin>},
                    DamagedSlot{"largest_unique_id", SetStackedParserNumber<kUniqueId, kIntMax>},
                    DamagedSlot{"negative_unique_id", SetStackedParserNumber<kUniqueId, kMinusTwo>},
                    DamagedSlot{"largest_source_script_id", SetStackedParserNumber<kSourceId, kIntMax>},
                    DamagedSlot{"negative_awaited_branch_id", SetStackedParserNumber<kBranchId, kIntMin>}),
    [](const testing::TestParamInfo<DamagedSlot>& info) { return std::string(info.param.name); });

// Numbers as large as a long game reaches still load.
// The first attribute below the element (depth first) that the test picks; empty when none.
pugi::xml_attribute FindAttribute(pugi::xml_node node, bool (*pick)(pugi::xml_attribute)) {
  for (pugi::xml_attribute attribute : node.attributes())
    if (pick(attribute)) return attribute;
  for (pugi::xml_node child : node.children())
    if (pugi::xml_attribute found = FindAttribute(child, pick)) return found;
  return {};
}

// The saved x of the first object (10) written another way.
void SetFirstObjectX(pugi::xml_document& doc, const char* text) {
  pugi::xml_node components = doc.child("Entities").child("obj").child("children").child("obj").child("components");
  pugi::xml_attribute x = FindAttribute(
      components, [](pugi::xml_attribute a) { return std::string_view(a.name()) == "x" && a.as_int() == 10; });
  ASSERT_TRUE(x);
  x.set_value(text);
}
void SetFirstObjectX(GameStateSlotTest& test, const char* text) {
  auto& t = static_cast<GameStateDamagedSlotTest&>(test);
  pugi::xml_document doc = t.LoadDocument();
  SetFirstObjectX(doc, text);
  t.SaveDocument(doc);
}

// A number that is no number inside a saved component or the saved system variables damages the slot as much as
// one in a parser: it is refused, never read as 0.
INSTANTIATE_TEST_SUITE_P(DamagedNumbers, GameStateDamagedSlotTest,
                         testing::Values(DamagedSlot{"component_number",
                                                     [](GameStateSlotTest& t) { SetFirstObjectX(t, "abc"); }},
                                         DamagedSlot{"component_number_with_a_tail",
                                                     [](GameStateSlotTest& t) { SetFirstObjectX(t, "10px"); }},
                                         DamagedSlot{"system_variable_number",
                                                     [](GameStateSlotTest& test) {
                                                       auto& t = static_cast<GameStateDamagedSlotTest&>(test);
                                                       pugi::xml_document doc = t.LoadDocument();
                                                       pugi::xml_attribute red = FindAttribute(
                                                           doc.child("SysVars"), [](pugi::xml_attribute a) {
                                                             return std::string_view(a.name()).ends_with(".r");
                                                           });
                                                       ASSERT_TRUE(red);
                                                       red.set_value("red");
                                                       t.SaveDocument(doc);
                                                     }}),
                         [](const testing::TestParamInfo<DamagedSlot>& info) { return std::string(info.param.name); });

// A number that is no number in the saved camera, backlog or cursor refuses the slot as one anywhere else does,
// before the running game is replaced; none of the three is read as 0.
TEST_F(GameStateSlotTest, ADamagedNumberOfTheCameraBacklogOrCursorRefusesTheSlot) {
  qor::Entities& entities = qor::CoreHelper::Entities();
  entities.pBacklog = std::make_shared<qor::NBacklog>();
  const std::shared_ptr<qor::NCursor> running_cursor = entities.pMouseCursor;
  entities.pMouseCursor = qor::NCursor::Create();
  const std::shared_ptr<qor::NCamera> camera = entities.pCamera;
  const std::shared_ptr<qor::NBacklog> backlog = entities.pBacklog;
  const std::shared_ptr<qor::NCursor> cursor = entities.pMouseCursor;
  ASSERT_TRUE(Save());
  const pugi::xml_document saved = LoadDocument();
  MakeEmpty(L"after_save", L"3");
  // Each with a number of its own: the camera's and the cursor's place, the backlog's screen space.
  const auto x = [](pugi::xml_attribute a) { return std::string_view(a.name()) == "x"; };
  const auto screen_space = [](pugi::xml_attribute a) {
    return std::string_view(a.name()) == "_screen_space_info.index";
  };
  const std::vector<std::pair<const char*, bool (*)(pugi::xml_attribute)>> cases = {
      {"Camera", x}, {"Backlog", screen_space}, {"MouseCursor", x}};
  for (const auto& [element, pick] : cases) {
    SCOPED_TRACE(element);
    pugi::xml_document doc;
    doc.reset(saved);
    pugi::xml_attribute number = FindAttribute(doc.child("SysEntities").child(element), pick);
    ASSERT_TRUE(number);
    number.set_value("abc");
    SaveDocument(doc);

    corvane_test::ConsoleLog log;
    EXPECT_TRUE(CGameStateMgr::GetInstance().loadSaveData(stem));
    const std::string lines = log.Take();
    EXPECT_NE(lines.find("saved game"), std::string::npos) << lines;
    EXPECT_EQ(CoreVars().engineState, EngineState::normal);
    EXPECT_TRUE(Exists(L"after_save"));
    EXPECT_EQ(entities.pCamera, camera);
    EXPECT_EQ(entities.pBacklog, backlog);
    EXPECT_EQ(entities.pMouseCursor, cursor);
  }
  entities.pBacklog.reset();
  entities.pMouseCursor = running_cursor;
}

// Numbers written another way than the engine writes them are still numbers.
TEST_F(GameStateSlotTest, NumbersWrittenAnotherWayStillLoad) {
  for (const char* text : {"+10", " 10 ", "1e1", "10.0", "0xA"}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(Save());
    pugi::xml_document doc = LoadDocument();
    SetFirstObjectX(doc, text);
    SaveDocument(doc);
    MakeEmpty(L"after_save", L"3");
    ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData(stem));
    EXPECT_FALSE(Exists(L"after_save"));
    EXPECT_EQ(XOf(L"kept_a"), 10.0f);
  }
}

TEST_F(GameStateSlotTest, LargeButSaneIdsAndLineNumbersLoad) {
  qor::CParserMgr::GetInstance().GetParsers().back()->GetData().unique_id = 1'000'000;
  ASSERT_TRUE(Save());
  ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData(stem));
  EXPECT_EQ(qor::CParserMgr::GetInstance().GetParsers().back()->GetData().unique_id, 1'000'000);
}

// A model walk area comes back from a whole slot: the model is the walk area again with its own surface (another
// model was the walk area when the slot was loaded), and an object attached to it is placed on that surface.
TEST_F(GameStateSlotTest, AModelWalkAreaComesBackFromASlot) {
  const auto run = [](std::vector<tstring> tokens, CommandResult (*handler)(const ParseInfo&)) {
    ParseInfo info;
    info.tokens = std::move(tokens);
    info.parse_type = 1;
    info.source_parser_unique_id = -1;
    return handler(info);
  };
  const auto scale = [](const tstring& name) {
    qor::CObjHelper::getObjWithName(name)->ChangeAbstractStateInPlace().GetComponent<qor::CTransform>().SetScale(
        {10, 10, 10});
  };
  // The slope: x = 0 ... 10 with height x / 2, 10 world units to one unit of the file.
  ASSERT_EQ(run({L"model", L"ground", L"/test_data/slope.glb", L"0", L"0", L"0"}, &NCommands::Execute_model),
            CommandResult::success);
  scale(L"ground");
  ASSERT_EQ(run({L"setWalkArea_Model", L"ground"}, &NCommands::Execute_setWalkArea_Model), CommandResult::success);
  ASSERT_EQ(run({L"attachToWalkArea", L"kept_b"}, &NCommands::Execute_attachToWalkArea), CommandResult::success);
  ASSERT_TRUE(Save());

  ASSERT_EQ(run({L"model", L"other", L"/test_data/two_nodes.glb", L"0", L"0", L"0"}, &NCommands::Execute_model),
            CommandResult::success);
  ASSERT_EQ(run({L"setWalkArea_Model", L"other"}, &NCommands::Execute_setWalkArea_Model), CommandResult::success);
  ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData(stem));

  qor::CPathfinderMgr& pathfinder = qor::CPathfinderMgr::GetInstance();
  ASSERT_TRUE(pathfinder.HasWalkAreaObj());
  EXPECT_EQ(pathfinder.GetWalkAreaObj()->GetName(), L"ground");
  EXPECT_FALSE(Exists(L"other"));
  std::shared_ptr<qor::NObj> walker = qor::CObjHelper::getObjWithName(L"kept_b");
  ASSERT_TRUE(walker);
  ASSERT_TRUE(walker->GetAbstractState().HasComponent<qor::CTerrain>());
  qor::CTransform& transform = walker->ChangeAbstractStateInPlace().GetComponent<qor::CTransform>();
  transform.SetPositionXY({35, 200});
  walker->DoUpdate_Last();
  EXPECT_FLOAT_EQ(transform.GetPosition().y, -15) << "between columns 3 and 4 of the slope, drawn up the screen";
  EXPECT_EQ(pathfinder.GetModelPositions().size(), 11u);
}

}  // namespace
