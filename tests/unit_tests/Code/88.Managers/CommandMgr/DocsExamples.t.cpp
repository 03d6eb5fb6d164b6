// Keeps the examples of docs/ alive: every block fenced as ```corvane in a page of docs/ is read as a script, one
// block after another on a stage built from the sample game's files, and no line of it may be unmatched or log an
// error. Each page is a scenario of its own; its blocks share one world, in page order. A table of claims holds
// entries to what they say a line does, the line run and its effect looked at (the stage and the table's runner are
// in DocsClaims.h, for other files' rows too). The README's first game is played through the same way, and its lists
// name every script of the sample and every fuzz program.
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

#include "89.Misc/Helper.h"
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

class DocsExamples : public DocsStage, public testing::WithParamInterface<fs::path> {};

TEST_P(DocsExamples, EveryExampleBlockRunsWithoutAnError) {
  const fs::path& page = GetParam();
  const std::vector<ExampleBlock> blocks = ReadExampleBlocks(page);
  for (const ExampleBlock& block : blocks) {
    SCOPED_TRACE("docs/" + page.filename().string() + ":" + std::to_string(block.line));
    CheckLogMgr()._error_logs.clear();
    RunBlock(block);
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

TEST_F(DocsClaims, EntriesSayWhatTheEngineDoes) {
  const DocsClaim claims[] = {
      {"functions.md",
       "Another count of arguments makes the whole expression invalid: the line logs \"invalid calc "
       "expression\" and sets or shows nothing.",
       "var roll_one = qoRandom(1)\n",
       [](DocsClaims&) {
         EXPECT_FALSE(Has(L"roll_one"));
         EXPECT_TRUE(Logged("invalid calc expression"));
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
      {"commands.md", "the functions name it by its name: `qoPositionCenterX(\"vn_sys_camera\")`",
       "var claim_cx = qoPositionCenterX(\"vn_sys_camera\")\nmove camera 640 360\n",
       [](DocsClaims&) {
         EXPECT_TRUE(Has(L"claim_cx"));
         EXPECT_TRUE(CheckLogMgr()._error_logs.empty());
       }},
      {"from-other-engines.md",
       "With `textAutoNewline true` each line that starts with `-\"` goes on under the lines before it on the page",
       "textbox claim_page 100 60 10 1080 600 sample_serif.otf 32\nuseTextbox claim_page\ntextAutoNewline true\n"
       "\"One.\\w\n-\"Two.\\w\n~textAutoNewline false\n",
       [](DocsClaims&) { EXPECT_EQ(BoxText(L"claim_page"), L"One.\nTwo."); }},
      {"from-other-engines.md", "a line that starts with `\"` again starts a new page.",
       "textbox claim_page 100 60 10 1080 600 sample_serif.otf 32\nuseTextbox claim_page\ntextAutoNewline true\n"
       "\"One.\\w\n-\"Two.\\w\n\"Three.\\w\n~textAutoNewline false\n",
       [](DocsClaims&) { EXPECT_EQ(BoxText(L"claim_page"), L"Three."); }},
      {"from-other-engines.md", "so end the line there and go on with `-\"`, which adds to the text in the box.",
       "textbox claim_line 108 578 10 1064 110 sample_serif.otf 36\nuseTextbox claim_line\n"
       "\"Wait for it...\\w\n-\" there it is.\\w\n~var claim_read = 1\n",
       [](DocsClaims&) { EXPECT_EQ(BoxText(L"claim_line"), L"Wait for it... there it is."); }},
  };
  CheckClaims(claims);
}

std::string PageName(const testing::TestParamInfo<fs::path>& info) {
  std::string name = info.param.stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Pages, DocsExamples, testing::ValuesIn(DocPages()), PageName);

}  // namespace
