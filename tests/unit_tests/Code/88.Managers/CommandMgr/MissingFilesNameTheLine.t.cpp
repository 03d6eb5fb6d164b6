// A script line that names a picture the game does not have gets one log line that names the file, the script and
// line that asked for it, and what to do; so do a text box too small for its line and a picture of another size for
// `image`. One row for each command that loads its picture as its line runs, read on the starter's files (the player
// check PlayerMessages has a row for each command that names a picture or a sound).
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Code/88.Managers/CommandMgr/DocsClaims.h"
#include "Utilities/ConsoleLog.h"

namespace {

class MissingFiles : public docs_check::DocsStage {
 protected:
  MissingFiles() { UseGameFolder("examples/starter"); }

  // The log's lines (errors first) while the script ran as the script file Scripts/<name>.
  std::vector<std::string> LinesOf(const std::string& name, const std::string& script) {
    // The errors go to the run's log (put in place if a check before took it away), the other lines, and every line
    // while there is no log, to the console.
    if (!::CLogMgr::Exists()) ::CLogMgr::SetInstance(std::make_unique<qortests::CLogMgr>()).SetActive(false);
    CheckLogMgr()._error_logs.clear();
    corvane_test::ConsoleLog log;
    RunScriptFile(name, script);
    std::vector<std::string> lines;
    if (::CLogMgr::Exists()) {
      for (const tstring& error : CheckLogMgr()._error_logs) lines.push_back(NHelper::ws2s(error));
      CheckLogMgr()._error_logs.clear();
    }
    std::istringstream text(log.Take());
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }
};

struct Row {
  const char* line;  // the script's second line
  const char* file;  // what the message names
  const char* fix;   // what it says to do
};

constexpr const char* kAddIt = "add it there, or correct the name in that line";

TEST_F(MissingFiles, EachMessageNamesTheLineAndTheFixInOneLine) {
  const std::vector<Row> rows = {
      {"bg gone \"gone_bg.png\"", "Images/gone_bg.png", kAddIt},
      {"bg0 gone \"gone_bg0.png\"", "Images/gone_bg0.png", kAddIt},
      {"cg gone \"gone_cg.png\" 10 10 1", "Images/gone_cg.png", kAddIt},
      {"ninecg gone \"gone_nine.png\" 0 0 1 2 6 2 6 100 100", "Images/gone_nine.png", kAddIt},
      {"flow_cg gone \"gone_flow.png\" 0 0 1 10", "Images/gone_flow.png", kAddIt},
      {"sound_cg gone \"gone_scg.png\" 0 0 1 bell.wav 100 0 50 gone_scg2.png", "Images/gone_scg.png", kAddIt},
      {"button gone \"gone_btn.png\" 10 10 50 none", "Images/gone_btn.png", kAddIt},
      {"trackbar gone \"gone_knob.png\" 100 100 50 horizontal 200 vn_sysBgmVolume 0 100", "Images/gone_knob.png",
       kAddIt},
      {"image tomas \"gone_image.png\" 0", "Images/gone_image.png", kAddIt},
      {"image tomas \"gone_image.png\" 300", "Images/gone_image.png", kAddIt},
      {"image meadow \"river.png\" 300 \"gone_wipe.png\"", "Images/gone_wipe.png", kAddIt},
      {"mask gone \"gone_mask.png\" 0 0 1", "Images/gone_mask.png", kAddIt},
      {"animationSheet gone 1 gone_sheet.png 20 30 0 0 horizontal 2 300", "Images/gone_sheet.png", kAddIt},
      {"animation gone 1 gone_a1.png 100 gone_a2.png 100", "Images/gone_a1.png", kAddIt},
      {"textureCreate made.png gone_base.png", "Images/gone_base.png", kAddIt},
      {"particleMaker gone gone_part.png 0 0 1 100 200 10", "Images/gone_part.png", kAddIt},
      {"sky gone_d.png gone_u.png gone_f.png gone_b.png gone_l.png gone_r.png", "Images/gone_", kAddIt},
      {"image tomas \"meadow.png\" 0", "texture sizes not equal. current:(96,192), new:(1280,720)",
       "the pictures of one character must have one size: draw meadow.png at 96 x 192"},
      {"image tomas \"meadow.png\" 300", "texture sizes not equal. current:(96,192), new:(1280,720)",
       "the pictures of one character must have one size: draw meadow.png at 96 x 192"},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.line);
    const std::string line = row.line;
    const std::string script = "row_" + std::to_string(i) + ".txt";
    const std::vector<std::string> logged =
        LinesOf(script, "bg meadow \"meadow.png\"\ncg tomas \"tomas.png\" 820 400 2\n" + line + "\nvar after = 1\n");
    const std::string place = "(Scripts/" + script + " line 3: " + line + ")";
    bool named = false;
    std::string all;
    for (const std::string& entry : logged) {
      all += entry + "\n";
      named = named || (entry.find(row.file) != std::string::npos && entry.find(place) != std::string::npos &&
                        entry.find(row.fix) != std::string::npos);
    }
    EXPECT_TRUE(named) << all;
  }
}

// A line too long for its box names the script line and says what to do; the text it cuts is quoted once.
TEST_F(MissingFiles, AFullTextBoxNamesTheLine) {
  const std::vector<std::string> logged =
      LinesOf("full_box.txt",
              "textbox small 100 100 20 200 40 sample_serif.otf 28\nuseTextbox small\n"
              "\"One line that is far too long for a small box of two hundred pixels.\n~var after = 1\n");
  bool named = false;
  for (const std::string& entry : logged)
    named =
        named || (entry.find("text box 'small' (200 x 40) is full: the rest of its text is cut: 'One line") !=
                      std::string::npos &&
                  entry.find("(Scripts/full_box.txt line 3): make the box taller, or end the line there with \\w and "
                             "go on with a line that starts with -\"") != std::string::npos);
  std::string all;
  for (const std::string& entry : logged) all += entry + "\n";
  EXPECT_TRUE(named) << all;
}

}  // namespace
