// What saves take and what a save file may hand a game, in the player: a loop record in a save from elsewhere is held
// to what a line may ask, and the memory a save makes (its picture, the targets kept for pictures, the document
// while it is built, the slot texts queued for the writer) stays within the totals without refusing a save the game
// asked for. Each play runs while a side script and a state loop run too; each start runs in a child process of its
// own (the player's start-up runs once per process).
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <system_error>

#include "00.Core/CoreHelper.h"
#include "88.Managers/GameStateMgr/GameStateMgr.h"
#include "88.Managers/ParserMgr/ForRunLoops.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/Log/Log.h"
#include "Utilities/PlayDriver.h"
#include "Utilities/PlayerRun.h"
#include "Utilities/WaitScale.h"

namespace {

namespace fs = std::filesystem;
using corvane_test::PlayDriver;
using Scripts = std::map<std::string, std::string>;

// A game of `width` x `height` with the given settings' attributes, a plain picture and the scripts; its side script
// counts frames in `side_n` and its state loop walks `dot` back and forth.
void WriteGame(const fs::path& dir, int width, int height, const std::string& settings, const Scripts& scripts,
               const std::string& initial_script = "start.txt") {
  PlayDriver::WriteSmallGame(dir, "Limits", initial_script);
  std::ofstream(dir / "settings.xml") << R"(<Ferrowin><Settings writeDirectoryType="0" NovelTitle="Limits" )"
                                      << R"(InitialScript=")" << initial_script << R"(" CommandFile="commands.xml" )"
                                      << "Width=\"" << width << "\" Height=\"" << height << "\" " << settings
                                      << R"( disallowPopups="true"/><GameSettings/></Ferrowin>)";
  PlayDriver::WritePicture(dir, "dot.png", 8, 8, [](int) { return std::array<uint8_t, 4>{0, 200, 255, 255}; });
  std::ofstream(dir / "Data" / "Scripts" / "side.txt") << "datavar side_n = 0\nbookmark lp\ndatavar side_n += 1\nwait 1\n"
                                                          "jump lp\n";
  std::ofstream(dir / "Data" / "Scripts" / "states.txt") << "bookmark st_run\nmove2 dot 1 0\n";
  for (const auto& [name, text] : scripts) std::ofstream(dir / "Data" / "Scripts" / name) << text;
}

// The lines every play starts with: the side script and the state loop.
const char* const kBeside =
    "parallel_script side.txt\n"
    "cg dot dot.png 0 0 5\n"
    "stateLoop dot states.txt st_ run\n";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path GameDir(const char* check, pid_t check_process) {
  return PlayDriver::SharedGameDir("corvane_save_limits_" + std::string(check), check_process);
}

double SideCount() { return PlayDriver::Number(L"side_n"); }

// ---- a loop record in a save from elsewhere ----

// A save made during a forRun keeps the passes left; a slot file changed afterwards may claim any number of them. A
// load takes at most as many as a forRun line may make: more are refused with one line and the game goes on as it
// was (its side script and state loop too); as many as a line may make load and run.
TEST(PlayerSaveLimits, ASavedLoopWithMorePassesLeftThanALineMayMakeIsRefusedByTheLoadInANewProcess) {
  struct Case {
    const char* next;
    const char* last;
    bool loads;
  };
  const Case cases[] = {
      {"21", "40", true},                                       // as saved
      {"21", "100000020", true},                                // 100,000,000 passes left: what a line may make
      {"21", "100000021", false},                               // one more
      {"1", "2000000000", false},                               // two thousand million
      {"-9223372036854775808", "9223372036854775807", false},  // the whole range of the numbers
  };
  const Scripts scripts = {
      {"start.txt", std::string(kBeside) + "wait 100\nforRun 1 40 if ({} == 20) save 1 16 8\nwait 1000000\n"},
  };
  // The save, then a slot of its own for each case (slot 11 onwards): the saved loop given the case's numbers.
  corvane_test::PlayInChild([&] {
    const fs::path dir = GameDir("loops", ::getppid());
    fs::remove_all(dir);
    WriteGame(dir, 64, 32, "", scripts);
    PlayDriver player(dir);
    ASSERT_TRUE(player.RunUntil([&dir] { return fs::exists(dir / "SaveData" / "saveslot1.png"); }));
    player.RunFor(0.2);
    CStreamLoadMgr::GetInstance().wait_for_background_writes();
    const auto slot_file = [](int slot) { return NHelper::s2ws(qor::CGameStateMgr::SlotStem(slot)) + L".xml"; };
    for (size_t i = 0; i < std::size(cases); ++i) {
      pugi::xml_document doc;
      ASSERT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(doc, slot_file(1)));
      pugi::xml_node loop = doc.find_node([](pugi::xml_node node) { return std::string(node.name()) == "forRun"; });
      ASSERT_TRUE(loop) << "the save holds no loop";
      EXPECT_STREQ(loop.attribute("next").value(), "21");
      loop.attribute("next").set_value(cases[i].next);
      loop.attribute("last").set_value(cases[i].last);
      const int slot = 11 + static_cast<int>(i);
      ASSERT_TRUE(NHelperXML::SaveFile(doc, slot_file(slot)));
      fs::copy_file(dir / "SaveData" / "saveslot1.png", dir / "SaveData" / ("saveslot" + std::to_string(slot) + ".png"));
    }
  });
  const fs::path dir = GameDir("loops", ::getpid());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.next) + " .. " + c.last);
    corvane_test::PlayInChild([&] {
      const fs::path dir = GameDir("loops", ::getppid());
      fs::remove(dir / "debug.txt");
      WriteGame(dir, 64, 32, "",
                {{"load.txt", std::string(kBeside) + "wait 100\nload " + std::to_string(11 + i) + "\nwait 1000000\n"}},
                "load.txt");
      PlayDriver player(dir);
      const uint64_t loads = qor::CGameStateMgr::LoadsCompleted();
      const bool loaded =
          player.RunUntil([loads] { return qor::CGameStateMgr::LoadsCompleted() != loads; }, c.loads ? 15.0 : 2.0);
      EXPECT_EQ(loaded, c.loads);
      if (c.loads) {
        // The passes left run (the first case's 20 are soon done; the others go on over many frames).
        player.RunFor(0.3);
        const int64_t left = qor::ForRunLoops::PassesLeft();
        if (left > 0) {
          player.RunFor(0.3);
          EXPECT_LT(qor::ForRunLoops::PassesLeft(), left) << "the loaded loop does not run";
          return;
        }
      }
      const double side_before = SideCount();
      const float x_before = PlayDriver::CentreOf(L"dot").x;
      player.RunFor(0.5);
      EXPECT_GT(SideCount(), side_before) << "the side script stood still";
      EXPECT_NE(PlayDriver::CentreOf(L"dot").x, x_before) << "the state loop stood still";
      qor::FlushLog();
      const std::string log = ReadAll(dir / "debug.txt");
      EXPECT_EQ(log.find("more than the 100000000 a forRun may make") != std::string::npos, !c.loads) << log;
    });
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
