// Keeps the examples of docs/ alive: every block fenced as ```corvane in a page of docs/ is read as a script, one
// block after another on a stage built from the sample game's files, and no line of it may be unmatched or log an
// error. Each page is a scenario of its own; its blocks share one world, in page order. A table of claims holds
// entries to what they say a line does, the line run and its effect looked at. The README's first game
// is played through the same way, and its lists name every script of the sample and every fuzz program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/ExternScriptMgr/ExternScriptMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/88.ManagersOverride/VNLayerMgr/VNLayerMgr.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/SourceTree.h"

namespace {

namespace fs = std::filesystem;

// The source tree's top.
fs::path SourceTop() { return corvane_check::SourceTreePath(""); }

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ExampleBlock {
  int line = 0;  // the line of the fence that opens it
  std::string text;
};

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

class DocsExamples : public ObjCreationFixture, public testing::WithParamInterface<fs::path> {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    qor::CoreHelper::CoreVars().gameplaymode = true;
    qor::CCameraMgr::GetInstance().SetViewportSize({1280, 720});
    qor::CCameraMgr::GetInstance().RecalculateMatrices();
    // A line no command takes is an error here, whatever a game chooses.
    qor::CoreHelper::SysVars().errorOnNoCommandMatch.PushNewVal(true);
    // The `lua` examples run their code.
    qor::CExternScriptMgr::CreateInstance();
    AddSampleFiles();
    AddExampleFiles();
    AddSampleCommandOptions();
  }

  // The few files the examples name beyond the sample's: a sound effect, a numbered voice, a user shader,
  // numbered frames, a dialogue table, a state loop's script, a JSON file and a dialogue box's script.
  void AddExampleFiles() {
    qortests::CStreamLoadMgr& streams = CheckStreamLoadMgr();
    streams.AddVirtualBinaryFile(L"/SFX/bell.ogg", ReadAll(SourceTop() / "tests/data/audio/tone.ogg"));
    const std::string frame = ReadAll(SourceTop() / "sample/Data/Images/petal.png");
    streams.AddVirtualBinaryFile(L"/Voices/narrator_1.wav",
                                 ReadAll(SourceTop() / "sample/Data/Voices/tomas_hello.wav"));
    streams.AddVirtualBinaryFile(L"/Images/walk_01.png", frame);
    streams.AddVirtualBinaryFile(L"/Images/walk_02.png", frame);
    streams.AddVirtualBinaryFile(L"/Shaders/tint.frag", R"(#version 300 es
precision mediump float;
uniform sampler2D texture_original;
uniform float time_passed_fraction;
uniform float var0;
in mediump vec4 v_texCoords;
in lowp vec4 v_colour;
out vec4 FragColor;
void main() {
  vec4 p = v_colour * texture(texture_original, v_texCoords.xy);
  FragColor = vec4(p.rgb * mix(1.0, var0, time_passed_fraction), p.a);
}
)");
    streams.AddVirtualBinaryFile(L"/Scripts/lines.csv", "en,fr\nGood morning.,Bonjour.\nGood night.,Bonne nuit.\n");
    streams.AddVirtualBinaryFile(
        L"/Scripts/states.txt",
        "bookmark state_idle\nwait 1000\nscript_fin\nbookmark state_walk\nwait 100\nscript_fin\n");
    streams.AddVirtualBinaryFile(L"/Scripts/items.json", R"({"lantern": {"price": 3}, "petals": [1, 2, 3]})");
    // The dialogue box a scene change makes again (from-other-engines.md shows it).
    streams.AddVirtualBinaryFile(
        L"/Scripts/box.txt",
        "textbox dialogue_box 108 578 10 1064 110 sample_serif.otf 36\ntextWordWrap dialogue_box true\n"
        "useTextbox dialogue_box\n");
  }

  // Every file of the sample's Data/ under its project path ("/Images/meadow.png"), held loaded.
  void AddSampleFiles() {
    const fs::path data = SourceTop() / "sample" / "Data";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(data)) {
      if (!entry.is_regular_file()) continue;
      const tstring path = L"/" + NHelper::s2ws(fs::relative(entry.path(), data).generic_string());
      CheckStreamLoadMgr().AddVirtualBinaryFile(path, ReadAll(entry.path()));
    }
  }

  // The option words of the sample's command file, which the pages assume.
  static void AddSampleCommandOptions() {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((SourceTop() / "sample" / "Config" / "commands.xml").c_str()));
    auto& options = qor::CCommandMgr::GetInstance().GetDataToModify().cmdOptionMap;
    for (const pugi::xml_node option : doc.child("ScriptStrings").child("Keywords").child("CmdOptions").children())
      options.insert_or_assign(NHelper::s2ws(option.attribute("name").value()),
                               NHelper::s2ws(option.child("word").attribute("value").value()));
  }

  void TearDown() override {
    qor::CExternScriptMgr::DestroyInstance();
    ObjCreationFixture::TearDown();
  }

  static qortests::CParserMgr& Parsers() { return static_cast<qortests::CParserMgr&>(qor::CParserMgr::GetInstance()); }

  // Reads the block as a script to its end: whatever waits (the player, a time, a button) is let go at once.
  void RunBlock(const ExampleBlock& block) {
    RunParser(qor::Parser::CreateWithContent(L"docs", NHelper::s2ws(block.text), qor::ScriptType::MAIN_STACK_SCRIPT));
  }
  void RunParser(std::shared_ptr<qor::Parser> parser) {
    ASSERT_TRUE(Parsers().ResetWithParser(std::move(parser)));
    for (int step = 0; step < 200; ++step) {
      // Lines handed on to run later (forRun's, Lua's qoCmd, object callbacks) run as the frame would run them,
      // before the block counts as read.
      const bool ran = qor::CoreMgr::GetInstance().RunEventFunctions();
      qor::CParserMgr& parsers = Parsers();
      if (!ran && parsers.getParserCount() == 1 && parsers.MainParser().IsAtEndOfScript()) break;
      for (const std::shared_ptr<qor::Parser>& parser : parsers.GetParsers())
        if (parser->getParserState() != qor::ParserState::PARSE_CONT)
          parser->setParserState(qor::ParserState::PARSE_CONT);
      parsers.Continue();
    }
  }
};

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
class ReadmeGame : public DocsExamples {
 protected:
  void SetUp() override {
    DocsExamples::SetUp();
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

// The page's words with every run of white space as one blank, as a reader sees them however the page wraps.
std::string PageWords(const std::string& page) {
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

class DocsClaims;

// What an entry says a line does, and the line run to show it: the page must still say it and the engine still do
// it. A changed entry or a changed engine fails here, with the claim named.
struct DocsClaim {
  const char* page;
  const char* says;                        // the entry's words, white space as one blank
  const char* script;                      // run as an example block
  std::function<void(DocsClaims&)> holds;  // asserts the effect after the script has run
};

class DocsClaims : public DocsExamples {
 protected:
  // The text a box holds, "" when there is no such box.
  static std::wstring BoxText(const wchar_t* name) {
    const auto box = std::dynamic_pointer_cast<qor::NTextbox>(qor::CObjHelper::getObjWithName(name));
    return box ? box->GetState().text : std::wstring();
  }
  static bool Has(const tstring& name) { return qor::CVarParserMgr::GetInstance().HasVariable(name); }
  static bool Logged(const char* words) {
    for (const tstring& line : CheckLogMgr()._error_logs)
      if (NHelper::ws2s(line).find(words) != std::string::npos) return true;
    return false;
  }

 public:
  // The pop-ups the host was asked to show since the last call that hold the text.
  size_t Shown(const char* words) {
    size_t count = 0;
    for (const std::string& message : _app.TakeMessages()) count += message.find(words) != std::string::npos;
    return count;
  }
};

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
  std::map<std::string, std::string> pages;
  for (const DocsClaim& claim : claims) {
    SCOPED_TRACE(std::string("docs/") + claim.page + ": " + claim.says);
    if (!pages.contains(claim.page)) pages[claim.page] = PageWords(claim.page);
    EXPECT_NE(pages[claim.page].find(claim.says), std::string::npos) << "the entry no longer says so";
    CheckLogMgr()._error_logs.clear();
    _app.TakeMessages();
    RunBlock({0, claim.script});
    claim.holds(*this);
  }
  CheckLogMgr()._error_logs.clear();
}

std::string PageName(const testing::TestParamInfo<fs::path>& info) {
  std::string name = info.param.stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Pages, DocsExamples, testing::ValuesIn(DocPages()), PageName);

}  // namespace
