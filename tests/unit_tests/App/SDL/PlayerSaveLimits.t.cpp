// What saves take and what a save file may hand a game, in the player: a loop record in a save from elsewhere is held
// to what a line may ask, and the memory a save makes (its picture, the targets kept for pictures, the document
// while it is built, the slot texts queued for the writer) stays within the totals without refusing a save the game
// asked for. Each play runs while a side script and a state loop run too; each start runs in a child process of its
// own (the player's start-up runs once per process).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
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
#include "SDL/App.h"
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
  std::ofstream(dir / "Data" / "Scripts" / "side.txt")
      << "datavar side_n = 0\nbookmark lp\ndatavar side_n += 1\nwait 1\n"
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
// load takes a loop only within the numbers a forRun line can hold (8 digits either way): beyond them it is refused
// with one line and the game goes on as it was (its side script and state loop too); within them it loads and runs.
TEST(PlayerSaveLimits, ASavedLoopBeyondWhatALineCanHoldIsRefusedByTheLoadInANewProcess) {
  struct Case {
    const char* next;
    const char* last;
    bool loads;
  };
  const Case cases[] = {
      {"21", "40", true},                                      // as saved
      {"21", "99999999", true},                                // to the largest number a line can hold
      {"-99999999", "99999999", true},                         // the widest range a line can hold
      {"21", "100000000", false},                              // one more
      {"1", "2000000000", false},                              // two thousand million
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
      fs::copy_file(dir / "SaveData" / "saveslot1.png",
                    dir / "SaveData" / ("saveslot" + std::to_string(slot) + ".png"));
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
      EXPECT_EQ(log.find("either way that a forRun line can hold") != std::string::npos, !c.loads) << log;
    });
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

// ---- the targets kept for save pictures ----

// A 1280 x 720 game keeps spare targets of the frame's size (7.4 MB each) for its save pictures, counted in the
// decoded-media total. A save never finds less room than it would without them: they are given up for its picture
// when it needs their room. Each row saves with the total it names, its own slots; every save is written (its files
// there, SAVE COMPLETE in the log, no refusal) and loads in a new process.
TEST(PlayerSaveLimits, TheTargetsKeptForSavePicturesGiveWayToTheSavesAtEveryTotal) {
  struct Row {
    int total_mb;
    int saves;
  };
  const Row rows[] = {{16, 1}, {18, 1}, {20, 1}, {22, 1}, {36, 5}, {48, 5}, {1024, 5}};
  const auto slot_of = [](size_t row, int save) { return 10 * static_cast<int>(row + 1) + save; };
  const fs::path dir = GameDir("spares", ::getpid());
  for (size_t r = 0; r < std::size(rows); ++r) {
    const Row& row = rows[r];
    SCOPED_TRACE("sysMaxMediaTotalMB " + std::to_string(row.total_mb) + ", " + std::to_string(row.saves) + " saves");
    corvane_test::PlayInChild([&] {
      const fs::path dir = GameDir("spares", ::getppid());
      fs::remove(dir / "debug.txt");
      std::string start = std::string(kBeside) + "wait 300\n";
      for (int save = 1; save <= row.saves; ++save) start += "save " + std::to_string(slot_of(r, save)) + " 1280 720\n";
      start += "wait 1000000\n";
      WriteGame(dir, 1280, 720, "sysMaxMediaTotalMB=\"" + std::to_string(row.total_mb) + "\"", {{"start.txt", start}});
      PlayDriver player(dir);
      const auto saved = [&] {
        for (int save = 1; save <= row.saves; ++save)
          if (!fs::exists(dir / "SaveData" / ("saveslot" + std::to_string(slot_of(r, save)) + ".png"))) return false;
        return true;
      };
      const bool all_saved = player.RunUntil(saved, 20.0);
      player.RunFor(0.3);
      CStreamLoadMgr::GetInstance().wait_for_background_writes();
      qor::FlushLog();
      const std::string log = ReadAll(dir / "debug.txt");
      EXPECT_TRUE(all_saved) << log;
      size_t complete = 0;
      for (size_t at = log.find("SAVE COMPLETE"); at != std::string::npos; at = log.find("SAVE COMPLETE", at + 1))
        ++complete;
      EXPECT_EQ(complete, static_cast<size_t>(row.saves)) << log;
      EXPECT_EQ(log.find("a save picture of"), std::string::npos) << log;
      EXPECT_EQ(log.find("failed to save screenshot"), std::string::npos) << log;
      EXPECT_GT(SideCount(), 2) << "the side script stood still";
    });
  }
  // Every slot loads in a new process.
  corvane_test::PlayInChild([&] {
    const fs::path dir = GameDir("spares", ::getppid());
    std::string load = std::string(kBeside) + "wait 100\n";
    WriteGame(dir, 1280, 720, "", {{"load.txt", load + "wait 1000000\n"}}, "load.txt");
    PlayDriver player(dir);
    ASSERT_TRUE(player.RunUntil([] { return SideCount() > 2; }));
    for (size_t r = 0; r < std::size(rows); ++r)
      for (int save = 1; save <= rows[r].saves; ++save) {
        const uint64_t loads = qor::CGameStateMgr::LoadsCompleted();
        ASSERT_TRUE(qor::CGameStateMgr::GetInstance().loadSaveData(qor::CGameStateMgr::SlotStem(slot_of(r, save))));
        EXPECT_TRUE(player.RunUntil([loads] { return qor::CGameStateMgr::LoadsCompleted() != loads; }, 10.0))
            << "slot " << slot_of(r, save);
        player.RunFor(0.1);
      }
  });
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

// ---- saves queued for the writer, and the close ----

// The player's peak resident memory, in MiB.
double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The lines that make a store of 4 MiB: one data variable of 4,194,304 characters.
const char* const kStore = "datavar store = \"0123456789abcdef\"\nforRun 1 18 datavar store = store + store\n";

// How the game meets its close, and what is queued then. Every close ends within 3 s (the slowest saves a close may
// find queued take under a second to write), writes the newest save of each slot whole (a new process loads it)
// and says in the log what it did not run; the memory the queued saves hold stays within the saves' bounds.
struct CloseRow {
  const char* name;
  std::string lines;          // after the side script and the state loop
  bool close_window = false;  // the window closed once the saves are under way; otherwise they end with endGame
  int slot = 1;               // the newest slot the row saves
  int width = 64, height = 32;
};

void PlayCloseRow(const CloseRow& row, const fs::path& dir) {
  WriteGame(dir, row.width, row.height, "", {{"start.txt", std::string(kBeside) + "wait 100\n" + row.lines}});
  PlayDriver player(dir);
  const double peak_before = PeakMiB();
  // Until the first save is written (the saves are under way), then the close as the row meets it.
  ASSERT_TRUE(player.RunUntil([&dir] { return fs::exists(dir / "SaveData" / "saveslot1.png"); }, 60.0));
  const auto signalled = std::chrono::steady_clock::now();
  if (row.close_window) player.CloseWindow();
  double longest_frame = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(120.0);
  while (PlayDriver::Running() && std::chrono::steady_clock::now() < end) {
    const auto start = std::chrono::steady_clock::now();
    player.Frame();
    longest_frame =
        std::max(longest_frame, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  ASSERT_FALSE(PlayDriver::Running()) << "the game did not come to its close";
  const auto close_start = std::chrono::steady_clock::now();
  player.App().exec();
  const double close_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - close_start).count();
  EXPECT_LT(close_s, 3.0 * corvane_test::WaitScale()) << "the close took " << close_s << " s";
  const double answered_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
  if (row.close_window) {
    EXPECT_LT(answered_s, 3.0 * corvane_test::WaitScale()) << "the window's close answered in " << answered_s;
  }
  std::printf("[ figures  ] peak growth %.1f MiB, slowest frame %.3f s, close %.3f s\n", PeakMiB() - peak_before,
              longest_frame, close_s);
  std::fflush(stdout);
  EXPECT_LT(longest_frame, 1.0 * corvane_test::WaitScale()) << "a frame took " << longest_frame << " s";
  // A sanitized build's resident memory is mostly its runtime's (freed blocks held back, shadow memory): the plain
  // build measures it.
  if (!corvane_test::kSanitizedBuild) {
    EXPECT_LT(PeakMiB() - peak_before, 400.0) << "the saves took " << PeakMiB() - peak_before << " MiB more";
  }
}

TEST(PlayerSaveLimits, ACloseEndsWithinItsTimeWhateverSavesAreQueuedAndTheNewestSaveOfEachSlotLoads) {
  const CloseRow rows[] = {
      {"1,000 small saves of one slot, then endGame", "forRun 1 1000 save 1 1 1\nendGame\n"},
      {"1,000 small saves of their own slots, then endGame", "forRun 1 1000 save {} 1 1\nendGame\n", false, 1000},
      {"20 saves of 4096 x 2304 pictures, then endGame", "forRun 1 20 save {} 4096 2304\nendGame\n", false, 20, 1280,
       720},
      {"a forRun of saves of a 4 MiB store, then endGame", std::string(kStore) + "forRun 1 300 save 1 16 8\nendGame\n"},
      {"a timer that saves every frame, then the window's close", "timer tm 1 repeat save 1 1 1\nwait 1000000\n", true},
  };
  for (const CloseRow& row : rows) {
    SCOPED_TRACE(row.name);
    corvane_test::PlayInChild([&] {
      const fs::path dir = GameDir("close", ::getppid());
      fs::remove_all(dir);
      PlayCloseRow(row, dir);
    });
    // The newest slot the row saved loads whole in a new process.
    corvane_test::PlayInChild([&] {
      const fs::path dir = GameDir("close", ::getppid());
      WriteGame(dir, row.width, row.height, "",
                {{"load.txt", std::string(kBeside) + "wait 100\nload " + std::to_string(row.slot) +
                                  "\n"
                                  "wait 1000000\n"}},
                "load.txt");
      PlayDriver player(dir);
      const uint64_t loads = qor::CGameStateMgr::LoadsCompleted();
      EXPECT_TRUE(player.RunUntil([loads] { return qor::CGameStateMgr::LoadsCompleted() != loads; }, 20.0));
    });
  }
  std::error_code ignored;
  fs::remove_all(GameDir("close", ::getpid()), ignored);
}

// ---- the document while it is built ----

// A save whose document would pass sysMaxSaveFileMB (1 MiB here) is refused while its document is built, before
// the rest of it is made, with one line; the slot saved before stays and loads in a new process. Each row makes the
// document grow with another kind of what it holds; the last stays under the limit and is saved.
TEST(PlayerSaveLimits, ASaveDocumentPastTheFileLimitIsRefusedWhileItIsBuilt) {
  struct Row {
    const char* name;
    const char* lines;
    bool refused;
  };
  const Row rows[] = {
      {"empty objects", "forRun 1 20000 empty e{} 0 0 1\n", true},
      {"sprites", "forRun 1 10000 cg c{} dot.png 0 0 1\n", true},
      {"the main script's variables", "forRun 1 20000 var v{} = \"0123456789012345678901234567890123456789\"\n", true},
      {"a side script's variables", "parallel_script big.txt\nwait 500\n", true},
      {"data variables", "forRun 1 20000 datavar d{} = \"0123456789012345678901234567890123456789\"\n", true},
      {"a few objects and variables", "forRun 1 50 empty e{} 0 0 1\nforRun 1 50 var v{} = 1\n", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    corvane_test::PlayInChild([&] {
      const fs::path dir = GameDir("document", ::getppid());
      fs::remove_all(dir);
      WriteGame(dir, 64, 32, "sysMaxSaveFileMB=\"1\"",
                {{"start.txt", std::string(kBeside) + "wait 100\nsave 1 16 8\nvar first_saved = 1\nwait 2000\n" +
                                   row.lines + "save 1 16 8\ndatavar tried = 1\nwait 1000000\n"},
                 {"big.txt",
                  "forRun 1 20000 var s{} = \"0123456789012345678901234567890123456789\"\n"
                  "wait 1000000\n"}});
      PlayDriver player(dir);
      ASSERT_TRUE(player.RunUntil([] { return PlayDriver::Number(L"tried") == 1; }, 60.0));
      player.RunFor(0.3);
      CStreamLoadMgr::GetInstance().wait_for_background_writes();
      qor::FlushLog();
      const std::string log = ReadAll(dir / "debug.txt");
      EXPECT_EQ(log.find("is refused: its document would take at least") != std::string::npos, row.refused) << log;
      EXPECT_EQ(log.find("could not be saved: its"), std::string::npos) << "the whole document was built";
    });
    corvane_test::PlayInChild([&] {
      const fs::path dir = GameDir("document", ::getppid());
      WriteGame(dir, 64, 32, "sysMaxSaveFileMB=\"1\"",
                {{"load.txt", std::string(kBeside) + "wait 100\nload 1\n"
                                                     "wait 1000000\n"}},
                "load.txt");
      PlayDriver player(dir);
      const uint64_t loads = qor::CGameStateMgr::LoadsCompleted();
      EXPECT_TRUE(player.RunUntil([loads] { return qor::CGameStateMgr::LoadsCompleted() != loads; }, 20.0));
      player.RunFor(0.2);
      // The slot refused keeps the first save, made before the row's lines (which the loaded script reaches only
      // after its wait of two seconds).
      EXPECT_EQ(PlayDriver::Find(L"e1") != nullptr,
                !row.refused && std::string(row.name).find("objects") != std::string::npos);
    });
  }
  std::error_code ignored;
  fs::remove_all(GameDir("document", ::getpid()), ignored);
}

}  // namespace
