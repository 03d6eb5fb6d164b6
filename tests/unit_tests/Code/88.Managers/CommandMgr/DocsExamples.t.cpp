// Keeps the examples of docs/ alive: every block fenced as ```corvane in a page of docs/ is read as a script, one
// block after another on a stage built from the sample game's files, and no line of it may be unmatched or log an
// error. Each page is a scenario of its own; its blocks share one world, in page order. A table of claims holds
// entries to what they say a line does, the line run and its effect looked at (the stage and the table's runner are
// in DocsClaims.h, for other files' rows too). The README's first game is played through the same way, and its lists
// name every script of the sample and every fuzz program.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "00.Core/VNState/VNState.h"
#include "80.Obj/Camera/NCamera.h"
#include "88.Managers/GameStateMgr/GameStateMgr.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"
#include "88.Managers/VarParserMgr/VNVar.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "Code/88.Managers/CommandMgr/DocsClaims.h"

namespace {

namespace fs = std::filesystem;

using docs_check::DocsClaim;
using docs_check::DocsClaims;
using docs_check::DocsStage;
using docs_check::ExampleBlock;
using docs_check::ReadAll;
using docs_check::SourceTop;

// The ```corvane blocks of a page, in order.
std::vector<ExampleBlock> ReadExampleBlocks(const fs::path& page) {
  std::vector<ExampleBlock> blocks;
  std::ifstream file(page);
  std::string text;
  bool inside = false;
  for (int number = 1; std::getline(file, text); ++number) {
    if (!inside && text == "```corvane") {
      inside = true;
      blocks.push_back({number, {}});
    } else if (inside && text == "```") {
      inside = false;
    } else if (inside) {
      blocks.back().text += text + "\n";
    }
  }
  return blocks;
}

// The pages of docs/ in name order.
std::vector<fs::path> DocPages() {
  std::vector<fs::path> pages;
  for (const fs::directory_entry& entry : fs::directory_iterator(SourceTop() / "docs"))
    if (entry.path().extension() == ".md") pages.push_back(entry.path());
  std::sort(pages.begin(), pages.end());
  return pages;
}

// Each page on the game folder it names.
class DocsExamples : public DocsStage, public testing::WithParamInterface<fs::path> {
 protected:
  void SetUp() override {
    UseGameFolder(docs_check::GameFolderOfPage(GetParam().filename().string()));
    DocsStage::SetUp();
  }
};

TEST_P(DocsExamples, EveryExampleBlockRunsWithoutAnError) {
  const fs::path& page = GetParam();
  const std::vector<ExampleBlock> blocks = ReadExampleBlocks(page);
  for (const ExampleBlock& block : blocks) {
    SCOPED_TRACE("docs/" + page.filename().string() + ":" + std::to_string(block.line));
    CheckLogMgr()._error_logs.clear();
    // Read as a script file of its own, so that a save made in it can be loaded.
    RunScriptFile(fmt::format("docs_{}_{}.txt", page.stem().string(), block.line), block.text);
    // A paused engine would read none of the blocks that follow.
    EXPECT_EQ(qor::CoreHelper::CoreVars().engineState, qor::EngineState::normal) << "the block paused the engine";
    ExpectTheSideScriptWentOn();
    for (const tstring& error : CheckLogMgr()._error_logs)
      ADD_FAILURE() << "the example logged: " << NHelper::ws2s(error) << "\nthe block:\n" << block.text;
  }
  CheckLogMgr()._error_logs.clear();
}

TEST(DocsExamplePages, ThePagesHoldTheExamples) {
  size_t blocks = 0;
  for (const fs::path& page : DocPages()) blocks += ReadExampleBlocks(page).size();
  EXPECT_GE(blocks, 300u) << "docs/ not found, or its examples not fenced as ```corvane";
}

// The sample's save patterns must match whole names (as docs/commands.md says): they cover its screens and notes.
TEST(SampleSavePatterns, CoverTheScreensAndNotesByTheirWholeNames) {
  std::ifstream script(SourceTop() / "sample/Data/Scripts/main.txt");
  std::vector<tstring> patterns;
  for (std::string line; std::getline(script, line);) {
    for (const char* word : {"noSaveRange \"", "noSaveSSRange \""}) {
      const std::string start = word;
      if (line.starts_with(start) && line.ends_with("\""))
        patterns.push_back(NHelper::s2ws(line.substr(start.size(), line.size() - start.size() - 1)));
    }
  }
  ASSERT_EQ(patterns.size(), 2u) << "the sample names its save patterns in main.txt";
  for (const tstring& pattern : patterns) {
    for (const wchar_t* name : {L"ui_dialog_panel", L"ui_log_panel", L"note_load"})
      EXPECT_TRUE(NHelper::regexMatch(name, pattern)) << NHelper::ws2s(pattern) << " " << NHelper::ws2s(name);
    EXPECT_FALSE(NHelper::regexMatch(L"tomas", pattern)) << NHelper::ws2s(pattern);
  }
}

// The scripts of the README's "Writing a game", by file name: each block of code indented in a step of that section
// that names the script ("Write the first script, `mygame/Data/Scripts/main.txt`").
std::map<std::string, std::string> ReadmeGameScripts() {
  std::ifstream readme(SourceTop() / "README.md");
  const std::regex names_script(R"(`mygame/Data/Scripts/([A-Za-z0-9_]+\.txt)`)");
  const std::string indent(7, ' ');
  std::map<std::string, std::string> scripts;
  bool in_section = false;
  std::string script;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("## ")) in_section = line == "## Writing a game";
    if (!in_section) continue;
    if (line.starts_with(indent)) {
      if (!script.empty()) scripts[script] += line.substr(indent.size()) + "\n";
      continue;
    }
    if (line.empty()) continue;
    // A new step forgets the script of the step before.
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line.front()))) script.clear();
    std::smatch found;
    if (std::regex_search(line, found, names_script)) script = found[1];
  }
  return scripts;
}

// The files of the sample that the README's "Writing a game" copies into the new game ("cp sample/Data/Images/
// {meadow,tomas}.png mygame/Data/Images/"), as paths below the source tree's top, each file of a "{a,b}" group.
std::vector<std::string> ReadmeGameCopies() {
  std::ifstream readme(SourceTop() / "README.md");
  const std::regex copy(R"(^ +cp (sample/\S+) mygame/)");
  const std::regex group(R"(^(.*)\{([^}]*)\}(.*)$)");
  std::vector<std::string> copies;
  bool in_section = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("## ")) in_section = line == "## Writing a game";
    std::smatch found;
    if (!in_section || !std::regex_search(line, found, copy)) continue;
    const std::string path = found[1];
    std::smatch parts;
    if (!std::regex_match(path, parts, group)) {
      copies.push_back(path);
      continue;
    }
    std::stringstream names(parts[2].str());
    for (std::string name; std::getline(names, name, ',');) copies.push_back(parts[1].str() + name + parts[3].str());
  }
  return copies;
}

// The README's game on the files the README copies, not the whole sample: a script that names a file it forgot
// to copy fails.
class ReadmeGame : public DocsStage {
 protected:
  void SetUp() override {
    DocsStage::SetUp();
    if (HasFatalFailure()) return;
    CheckStreamLoadMgr().ClearVirtualFiles();
    const std::vector<std::string> copies = ReadmeGameCopies();
    ASSERT_GE(copies.size(), 8u) << "README.md's \"Writing a game\" copies too few files of the sample";
    for (const std::string& copy : copies) {
      SCOPED_TRACE("README.md copies " + copy);
      const fs::path source = SourceTop() / copy;
      ASSERT_TRUE(fs::is_regular_file(source)) << "no such file in the source tree";
      const fs::path below_data = fs::relative(source, SourceTop() / "sample" / "Data");
      // The command file goes to Config/, read through the settings; the rest to the data folder.
      if (below_data.string().starts_with("..")) continue;
      CheckStreamLoadMgr().AddVirtualBinaryFile(L"/" + NHelper::s2ws(below_data.generic_string()), ReadAll(source));
    }
  }
};

// The first game of the README: the first script up to the title, the title, then the story, as one pass of the
// game reads them. No line is unmatched and none logs an error.
TEST_F(ReadmeGame, ItsScriptsRunWithoutAnError) {
  const std::map<std::string, std::string> scripts = ReadmeGameScripts();
  for (const char* name : {"main.txt", "title.txt", "story.txt"})
    ASSERT_TRUE(scripts.contains(name)) << "README.md's \"Writing a game\" has no block for " << name;
  for (const auto& [name, text] : scripts)
    CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Scripts/" + NHelper::s2ws(name), text);
  // The first script shows the title and the story in turn from its bookmark on; the pass reads each once.
  const std::string& main = scripts.at("main.txt");
  const size_t title_mark = main.find("bookmark title\n");
  ASSERT_NE(title_mark, std::string::npos) << "main.txt has no bookmark title";
  const ExampleBlock pass[] = {{1, main.substr(0, title_mark)},
                               {2, scripts.at("title.txt")},
                               {3, "datavar route = 2\n" + scripts.at("story.txt")}};
  for (const ExampleBlock& block : pass) {
    SCOPED_TRACE("README.md, part " + std::to_string(block.line) + " of the pass");
    CheckLogMgr()._error_logs.clear();
    RunBlock(block);
    for (const tstring& error : CheckLogMgr()._error_logs)
      ADD_FAILURE() << "the README's game logged: " << NHelper::ws2s(error) << "\nthe script:\n" << block.text;
  }
  CheckLogMgr()._error_logs.clear();
}

// Each file of the sample that the README's first game copies into its data folder is named by the game's scripts:
// those the README writes, or one it copies (the question script names the panel it shows the question on).
TEST(ReadmeGameFiles, EachCopiedFileIsNamedByTheGamesScripts) {
  const std::vector<std::string> copies = ReadmeGameCopies();
  ASSERT_GE(copies.size(), 8u);
  // Each script's text by where it comes from: the README's blocks, and the copied scripts.
  std::map<std::string, std::string> scripts;
  for (const auto& [name, text] : ReadmeGameScripts()) scripts["README.md's " + name] = text;
  for (const std::string& copy : copies)
    if (copy.ends_with(".txt")) scripts[copy] = ReadAll(SourceTop() / copy);
  for (const std::string& copy : copies) {
    const fs::path path(copy);
    // The command file is named by the settings file, not by a script.
    if (path.parent_path() == "sample/Config") continue;
    const std::string name = path.filename().string();
    const bool named = std::any_of(scripts.begin(), scripts.end(), [&](const auto& script) {
      return script.first != copy && script.second.find(name) != std::string::npos;
    });
    EXPECT_TRUE(named) << "no script of the README's game names the copied " << copy;
  }
}

// The paragraph of the README that starts with the words, up to the next empty line.
std::string ReadmeParagraph(const std::string& start) {
  std::ifstream readme(SourceTop() / "README.md");
  std::string paragraph;
  bool inside = false;
  for (std::string line; std::getline(readme, line);) {
    if (!inside && line.starts_with(start)) inside = true;
    if (inside && line.empty()) break;
    if (inside) paragraph += line + "\n";
  }
  return paragraph;
}

// The README names every script of the sample in its list of them, and every fuzz program in its fuzzing
// paragraph, as the folders hold them.
TEST(ReadmeLists, NameEverySampleScriptAndEveryFuzzProgram) {
  const std::string scripts = ReadmeParagraph("The scripts are in `sample/Data/Scripts/`");
  ASSERT_FALSE(scripts.empty()) << "README.md has no paragraph on the sample's scripts";
  size_t count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(SourceTop() / "sample/Data/Scripts")) {
    if (entry.path().extension() != ".txt") continue;
    ++count;
    const std::string name = entry.path().filename().string();
    EXPECT_NE(scripts.find("`" + name + "`"), std::string::npos) << "README.md's list of scripts lacks " << name;
  }
  EXPECT_GE(count, 10u);

  const std::string fuzzing = ReadmeParagraph("Fuzz programs");
  ASSERT_FALSE(fuzzing.empty()) << "README.md has no fuzzing paragraph";
  count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(SourceTop() / "fuzz")) {
    const std::string stem = entry.path().stem().string();
    if (entry.path().extension() != ".cpp" || !stem.starts_with("fuzz_")) continue;
    ++count;
    EXPECT_NE(fuzzing.find("`" + stem + "`"), std::string::npos) << "README.md's fuzzing paragraph lacks " << stem;
  }
  EXPECT_GE(count, 10u);
}

// The movies the rows name.
void AddEntryFiles() {
  // A movie of the sample's, its sequence header declaring another picture size.
  const std::string movie = ReadAll(SourceTop() / "sample/Data/Movies/opening.mpg");
  for (const auto& [name, size] :
       {std::pair{L"claim_2000x1000.mpg", "\x7D\x03\xE8"}, std::pair{L"claim_2000x1100.mpg", "\x7D\x04\x4C"}}) {
    std::string bytes = movie;
    const size_t header = bytes.find(std::string("\0\0\1\xB3", 4));
    ASSERT_NE(header, std::string::npos);
    bytes.replace(header + 4, 3, size);
    DocsClaims::CheckStreamLoadMgr().AddVirtualBinaryFile(std::wstring(L"/Movies/") + name, bytes);
  }
}

std::vector<DocsClaim> EntryClaims() {
  return {
      {"functions.md",
       "Another count of arguments makes the whole expression invalid: the line logs \"invalid calc "
       "expression\" and sets or shows nothing.",
       "var roll_one = qoRandom(1)\n",
       [](DocsClaims&) {
         EXPECT_FALSE(DocsClaims::Has(L"roll_one"));
         EXPECT_TRUE(DocsClaims::Logged("invalid calc expression"));
       }},
      {"commands.md", "also any number not listed here: `a0`, `a20`, `a21` with a warning, `a22` and up",
       "cg claim_ease \"tomas.png\" 0 0 2\nmove claim_ease 10 10 100 a21\nmove claim_ease 20 20 100 a20\n",
       [](DocsClaims& check) { EXPECT_EQ(check.Shown("FAILED CHECK"), 0u); }},
      {"commands.md",
       "the log says \"Command: waitSaveDataFetch failed. assuming handled\" and a `|` chain ends there.",
       "var claim_chain = 0\nwaitSaveDataFetch 1 1 | var claim_chain = 1\n",
       [](DocsClaims&) {
         EXPECT_EQ(qor::CVarParserMgr::GetInstance().getVariableValue(L"claim_chain", false)->GetNumber(), 0.0);
       }},
      {"commands.md", "The functions name it by its name: `qoPositionCenterX(\"vn_sys_camera\")`",
       "var claim_cx = qoPositionCenterX(\"vn_sys_camera\")\nmove camera 640 0\nmove camera 0 0\n",
       [](DocsClaims&) {
         EXPECT_TRUE(DocsClaims::Has(L"claim_cx"));
         EXPECT_TRUE(DocsClaims::CheckLogMgr()._error_logs.empty());
       }},
      // The settings' types: only the master volume and its switch are checked.
      {"script-language.md",
       "the types of the other variables are not checked, so a damaged `vn_sysBgmVolume` (a text, say) is kept as "
       "it is",
       "// the settings are read at the start\n",
       [](DocsClaims&) {
         for (const bool master_damaged : {false, true}) {
           SCOPED_TRACE(master_damaged ? "vn_sysMasterVolume a text" : "vn_sysMasterVolume a number");
           pugi::xml_document doc;
           pugi::xml_node settings = doc.append_child("GameSettings");
           const qor::VNVar master = master_damaged ? qor::VNVar(tstring(L"loud"), qor::VNVarRange::SYSTEM)
                                                    : qor::VNVar(50.0f, qor::VNVarRange::SYSTEM);
           ASSERT_TRUE(master.SaveObjToData(settings, L"vn_sysMasterVolume"));
           ASSERT_TRUE(
               qor::VNVar(tstring(L"loud"), qor::VNVarRange::SYSTEM).SaveObjToData(settings, L"vn_sysBgmVolume"));
           qor::VNVarTable vars;
           qor::CVNLayerMgr::GetInstance().LoadGameSettingVars(doc.child("GameSettings"), vars, false);
           ASSERT_TRUE(vars.contains(L"vn_sysBgmVolume"));
           // Kept as it is beside a number master volume; the defaults (a number) when the master is damaged.
           EXPECT_EQ(vars.at(L"vn_sysBgmVolume").value->IsNumber(), master_damaged);
         }
       }},
      // touchAlpha is no pixel test (item 4): see the notes on the stage's clicks.
      {"functions.md", "whether the object's animation is not paused (`animationPause`): true also for a still picture",
       "cg claim_still \"tomas.png\" 0 0 2\nvar claim_playing = qoAnimationIsPlaying(\"claim_still\")\n",
       [](DocsClaims&) { EXPECT_EQ(DocsClaims::Value(L"claim_playing"), "true"); }},
      {"commands.md",
       "after `camera_mode 2 1 100000` even `camera_mode 0` draws nothing until they are set back, as here.",
       "bg claim_view \"meadow.png\"\ncamera_mode 2 1 100000\ncamera_mode 0\n",
       [](DocsClaims& check) {
         EXPECT_EQ(DocsClaims::LitPixels(DocsClaims::Frame()), 0) << "the broken camera draws nothing";
         check.RunBlock({0, "camera_mode 2 -1 -400000\ncamera_mode 0 -1 -400000\n"});
         EXPECT_GT(DocsClaims::LitPixels(DocsClaims::Frame()), 100000) << "the entry's example draws the scene";
       }},
      {"commands.md",
       "`cameraFollow tomas x y 0 -100 300` follows along both axes, 100 pixels above him (`cameraFollow tomas x 0 "
       "y 0 300` follows along x only: a letter after an offset is not read).",
       "cg claim_lead \"tomas.png\" 900 500 2\ncameraFollow claim_lead x 0 y 0 300\n",
       [](DocsClaims& check) {
         const auto follow = [] { return qor::CoreHelper::Entities().pCamera->GetState()._follow_settings; };
         EXPECT_TRUE(follow().follow_xyr.x);
         EXPECT_FALSE(follow().follow_xyr.y) << "a letter after an offset is not read";
         check.RunBlock({0, "cameraFollow claim_lead x y 0 -100 300\n"});
         EXPECT_TRUE(follow().follow_xyr.x && follow().follow_xyr.y);
         EXPECT_EQ(follow().offset_xyr.x, 0);
         EXPECT_EQ(follow().offset_xyr.y, -100);
         EXPECT_EQ(follow().approx_time_to_target_ms, 300.0f);
         check.RunBlock({0, "cameraFollow false\n"});
       }},
      {"commands.md",
       "a child at 100 100 under a parent at 300 0 is drawn at 400 100 (it moves by the parent's position when "
       "linked)",
       "empty claim_parent 300 0 1\ncg claim_child \"petal.png\" 400 100 2\n",
       [](DocsClaims& check) {
         const corvane_check::Pixels alone = DocsClaims::Frame();
         check.RunBlock({0,
                         "cg claim_child \"petal.png\" 100 100 2\n"
                         "parentChild claim_parent claim_child\n"});
         EXPECT_TRUE(DocsClaims::SameFrame(DocsClaims::Frame(), alone));
       }},
      {"commands.md",
       "while it is `true`, a `bgm` line naming the file that already plays leaves it playing (the log says "
       "\"bgmAutoWait. skipping command since same file\")",
       "bgmAutoContinue true\nbgm theme.ogg\nbgm theme.ogg\nbgmAutoContinue false\n",
       [](DocsClaims&) { EXPECT_TRUE(DocsClaims::Logged("bgmAutoWait. skipping command since same file")); }},
      {"script-language.md", "a `\\w` in the middle of a line is left out and the line still waits at its end",
       "textbox claim_wait 108 578 10 1064 110 sample_serif.otf 36\nuseTextbox claim_wait\n\"One.\\w Two.\\w\n"
       "~useTextbox dialogue_box\n",
       [](DocsClaims&) { EXPECT_EQ(DocsClaims::BoxText(L"claim_wait"), L"One. Two."); }},
      {"script-language.md",
       "A command line that a script hands on runs for that script, whatever script reads on top of it at the time: "
       "the line of a `forRun`",
       "var claim_total = 0\nforRun 1 3 var claim_total += {}\n",
       [](DocsClaims&) { EXPECT_EQ(DocsClaims::Number(L"claim_total"), 6.0); }},
      {"script-language.md",
       "it reads as the same line read by the script when it runs: its `( )` groups and calls are worked out then (a "
       "`forRun`'s that hold `{}` in each pass, its others once when the `forRun` is read)",
       "var claim_bag = qoCreateVarList(0)\nforRun 1 3 \"var claim_bag = qoListPushBack(claim_bag, {})\"\n"
       "var claim_count = qoSize(claim_bag)\n",
       [](DocsClaims&) { EXPECT_EQ(DocsClaims::Number(L"claim_count"), 3.0); }},
      {"commands.md", "`forRun 1 3 if ({} == 2) var z = {}` sets `z` to 2",
       "var claim_z = 0\nforRun 1 3 if ({} == 2) var claim_z = {}\n",
       [](DocsClaims&) { EXPECT_EQ(DocsClaims::Number(L"claim_z"), 2.0); }},
      {"commands.md", "with `a` at 10 `forRun 1 3 var a += (a)` adds 10 three times and leaves 40",
       "var claim_a = 10\nforRun 1 3 var claim_a += (claim_a)\n",
       [](DocsClaims&) { EXPECT_EQ(DocsClaims::Number(L"claim_a"), 40.0); }},
      {"script-language.md", "Everything the engine could not do is written to `debug.txt`",
       "fadein claim_nonexistent 200\n",
       [](DocsClaims&) {
         EXPECT_TRUE(DocsClaims::Logged("no object to change matches")) << "a tween on a name no object has";
       }},
      {"script-language.md",
       "`cg bg \"meadow.png\" 0 0 1` logs \"name:bg is not a valid object name\" after a warning that `bg` is a "
       "type word",
       "cg bg \"meadow.png\" 0 0 1\n",
       [](DocsClaims&) {
         EXPECT_TRUE(DocsClaims::Logged("name:bg is not a valid object name"));
         EXPECT_TRUE(DocsClaims::Logged("is a type word"));
       }},
      {"commands.md",
       "A movie whose pictures hold more than 2,088,960 pixels (the area of 1920 x 1088) is refused, whatever their "
       "shape: 2000 x 1000 plays, 2000 x 1100 does not.",
       "movie claim_wide claim_2000x1000.mpg 0 0 10\nmovie claim_tall claim_2000x1100.mpg 0 0 10\n",
       [](DocsClaims&) {
         EXPECT_TRUE(DocsClaims::Logged("movie declares pictures of 2000 x 1100, more than the 2088960 pixels"));
         EXPECT_FALSE(DocsClaims::Logged("movie declares pictures of 2000 x 1000"));
       }},
      // docs/functions.md, read against the engine.
      {"functions.md", "cut rather than rounded (`qoNumberToString(2.567, 1)` is `\"2.5\"`;",
       "var claim_cut = qoNumberToString(2.567, 1)\n",
       [](DocsClaims&) { EXPECT_EQ(DocsClaims::Value(L"claim_cut"), "2.5"); }},
      {"functions.md", "or of characters of a text as written (`\\n` counts as two here, unlike in the text functions",
       "var claim_len = qoSize(\"a\\nb\")\nvar claim_part = qoSubstring(\"a\\nb\", 2, 1)\n",
       [](DocsClaims&) {
         EXPECT_EQ(DocsClaims::Number(L"claim_len"), 4.0);
         EXPECT_EQ(DocsClaims::Value(L"claim_part"), "b") << "the text functions count the pair as one";
       }},
      {"functions.md", "how often the part occurs (overlaps counted)",
       "var claim_count = qoSubstringCount(\"aaaa\", \"aa\")\n",
       [](DocsClaims&) { EXPECT_EQ(DocsClaims::Number(L"claim_count"), 3.0); }},
      {"functions.md", "a random whole number from `low` to `high` (either order)", "var claim_roll = qoRandom(6, 1)\n",
       [](DocsClaims&) {
         const double roll = DocsClaims::Number(L"claim_roll");
         EXPECT_TRUE(roll >= 1 && roll <= 6 && roll == static_cast<int>(roll)) << roll;
       }},
      {"functions.md", "the text a text box or `text` shows (without line breaks)",
       "textbox claim_said 100 100 10 400 300 sample_serif.otf 30\nuseTextbox claim_said\ntextSpeed 0\n"
       "\"One\\nTwo\\w\n~var claim_said = qoText(\"claim_said\")\nuseTextbox dialogue_box\n",
       [](DocsClaims&) { EXPECT_EQ(DocsClaims::Value(L"claim_said"), "OneTwo"); }},
      {"functions.md", "where the object's first move along x goes (its end value); 0 without such a move",
       "cg claim_mover \"petal.png\" 0 0 2\nvar claim_dx0 = qoPositionDeltaX(\"claim_mover\")\n"
       "move claim_mover 300 200 5000\nvar claim_dx = qoPositionDeltaX(\"claim_mover\")\n",
       [](DocsClaims&) {
         EXPECT_EQ(DocsClaims::Number(L"claim_dx0"), 0.0);
         EXPECT_EQ(DocsClaims::Number(L"claim_dx"), 300.0);
       }},
      {"functions.md", "an object without one gives `obj: '...' does not have a stateLoop child`",
       "cg claim_no_loop \"petal.png\" 0 0 2\nvar claim_state = qoState(\"claim_no_loop\")\n",
       [](DocsClaims&) {
         EXPECT_FALSE(DocsClaims::Has(L"claim_state"));
         EXPECT_TRUE(DocsClaims::Logged("does not have a stateLoop child"));
       }},
      {"functions.md", "A larger size is refused with `list size too large: ...`.",
       "var claim_list = qoCreateVarList(100001)\n",
       [](DocsClaims&) {
         EXPECT_FALSE(DocsClaims::Has(L"claim_list"));
         EXPECT_TRUE(DocsClaims::Logged("list size too large: 100001"));
       }},
      {"functions.md", "A slot without a save gives no value, and the line fails",
       "var claim_written = qoSaveSetDataVar(98, \"seen\", true)\n",
       [](DocsClaims&) {
         EXPECT_FALSE(DocsClaims::Has(L"claim_written"));
         EXPECT_TRUE(DocsClaims::Logged("invalid calc expression"));
       }},
      // Saves and loads, from script files (a save records a script by its file and line; a load reads on after
      // the save's line, here the script's end).
      {"commands.md", "not saved: it is gone after every `load` and when the player quits.",
       "temp_globalvar claim_temp = 1\ndatavar claim_data = 1\nsave 6 32 18\n",
       [](DocsClaims& check) {
         check.RunBlock({0, "datavar claim_data = 2\nload 6\n"});
         EXPECT_FALSE(DocsClaims::Has(L"claim_temp"));
         EXPECT_EQ(DocsClaims::Number(L"claim_data"), 1.0) << "a data variable comes back as saved";
       },
       "claim_temp.txt"},
      {"commands.md", "`load` reads the file back, so a value changed since it was last written is lost.",
       "globalvar claim_global = 1\nsave 6 32 18\n",
       [](DocsClaims& check) {
         check.RunBlock({0, "globalvar claim_global = 2\nload 6\n"});
         EXPECT_EQ(DocsClaims::Number(L"claim_global"), 1.0);
       },
       "claim_global.txt"},
      {"commands.md",
       "A save records each running script by its file and line number: after the script is edited, an old save "
       "resumes at the same line number of the new text, whatever that line now is.",
       "save 6 32 18\n",
       [](DocsClaims& check) {
         // The script edited since (and read afresh, as after a new start): the load reads on at line 2 of the new
         // text, whatever it holds now.
         DocsClaims::CheckStreamLoadMgr().AddVirtualBinaryFile(
             L"/Scripts/claim_resume.txt",
             "var claim_seen = \"line 1\"\nvar claim_seen = \"line 2\"\nvar claim_third = 3\n");
         DocsClaims::CheckStreamLoadMgr().ReleaseUnusedStreams();
         check.RunBlock({0, "load 6\n"});
         EXPECT_EQ(DocsClaims::Value(L"claim_seen"), "line 2");
         EXPECT_EQ(DocsClaims::Number(L"claim_third"), 3.0);
       },
       "claim_resume.txt"},
      {"commands.md", "A save keeps the box's setting: after a load it follows the same speed.",
       "textbox claim_auto 100 100 10 600 100 sample_serif.otf 36\ntextSpeed claim_auto followSystemAuto\n"
       "save 6 32 18\n",
       [](DocsClaims& check) {
         check.RunBlock({0, "textSpeed claim_auto followSystem\nload 6\n"});
         const auto box = std::dynamic_pointer_cast<qor::NTextbox>(qor::CObjHelper::getObjWithName(L"claim_auto"));
         ASSERT_TRUE(box);
         EXPECT_TRUE(box->GetState().followSystemAuto);
       },
       "claim_auto.txt"},
      {"commands.md", "A saved slider on a system variable comes back with the game loaded.",
       "trackbar claim_volume knob.png knob_lit.png knob_lit.png 560 330 320 horizontal 400 vn_sysBgmVolume 0 100\n"
       "save 6 32 18\n",
       [](DocsClaims& check) {
         check.RunBlock({0, "load 6\n"});
         EXPECT_FALSE(DocsClaims::Logged("cannot be rebuilt")) << DocsClaims::RowLog();
         EXPECT_TRUE(qor::CObjHelper::getObjWithName(L"claim_volume")) << "the slider is back";
       },
       "claim_volume.txt"},
      // clearVars last: it forgets the variables the stage set.
      {"commands.md",
       "0 (the default) keeps the `globalvar` and `systemvar` ones and forgets every other, the engine's own "
       "read-only ones too: `vn_sysTextReadMethod`, `vn_sysTextSkipMethod` and `vn_sysVoicePlayType` are back at "
       "the next frame",
       "globalvar claim_kept = 1\ndatavar claim_gone = 2\ntemp_globalvar claim_gone_too = 3\nclearVars\n",
       [](DocsClaims&) {
         EXPECT_TRUE(DocsClaims::Has(L"claim_kept"));
         EXPECT_FALSE(DocsClaims::Has(L"claim_gone"));
         EXPECT_FALSE(DocsClaims::Has(L"claim_gone_too"));
         EXPECT_FALSE(DocsClaims::Has(L"vn_sysTextReadMethod"));
         // What every frame's update does.
         qor::CoreHelper::SysVars().SyncSystemVars();
         EXPECT_TRUE(DocsClaims::Has(L"vn_sysTextReadMethod"));
       }},
      {"commands.md",
       "1 forgets the same and removes the saves: every slot's `.xml` and `.png` in `SaveData/` goes, the global "
       "variables' file stays as it is.",
       "save 7 32 18\nglobalvar claim_kept = 1\nsaveGlobalVars\nglobalvar claim_saved = qoSaveExists(7)\nclearVars 1\n"
       "var claim_left = qoSaveExists(7)\n",
       [](DocsClaims&) {
         EXPECT_EQ(DocsClaims::Value(L"claim_saved"), "true");
         EXPECT_EQ(DocsClaims::Value(L"claim_left"), "false");
         EXPECT_FALSE(qor::CGameStateMgr::GetInstance().SaveSlotExists(7));
         const fs::path global = fs::path(NHelper::ws2s(DocsClaims::CheckStreamLoadMgr().GetWriteDirectory())) /
                                 NHelper::ws2s(NHelperXML::GetSaveFilepath(NHelperXML::GetGlobalSaveFilepath()));
         EXPECT_TRUE(fs::is_regular_file(global)) << global;
         EXPECT_TRUE(DocsClaims::Has(L"claim_kept"));
       }},
  };
}

TEST_F(DocsClaims, EntriesSayWhatTheEngineDoes) {
  AddEntryFiles();
  CheckClaims(EntryClaims());
}

// The same rows with a side script and a state loop running beside each script: the rows' effects are the same, and
// the side script goes on with its own variables.
TEST_F(DocsClaims, EntriesHoldWithScriptsBeside) {
  AddEntryFiles();
  RunSideBySide();
  CheckClaims(EntryClaims());
}

std::string PageName(const testing::TestParamInfo<fs::path>& info) {
  std::string name = info.param.stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Pages, DocsExamples, testing::ValuesIn(DocPages()), PageName);

}  // namespace
