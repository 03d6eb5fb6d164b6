// Checks of the settings layer: settings.xml completed and written back, the run variables it sets, the
// eleven volume and text system variables with their defaults and the reset of outdated types.
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "90.Utility/Platform/DebugStream.h"
#include "Code/00.Core/CoreTestHost.h"

namespace corvane_core_test {
namespace {

// The tests count this text in the captured log, so it has to match the logged message word for
// word.
constexpr const char* kOutdated =
    "vnvars in settings.xml have incorrect types. likely due to update. resetting to default values";

// A game-settings section holding the given variables in their save form.
std::string SettingsWith(const std::string& settings_attributes,
                         const std::vector<std::pair<tstring, qor::VNVar>>& vars,
                         const std::string& game_settings_attributes = "") {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("Ferrowin");
  pugi::xml_document settings;
  // The attributes arrive as raw XML text, so a small document is parsed from them and its element
  // copied over. The copy belongs to doc and does not depend on the helper document.
  settings.load_string(("<Settings " + settings_attributes + "/>").c_str());
  root.append_copy(settings.first_child());
  pugi::xml_document game;
  game.load_string(("<GameSettings " + game_settings_attributes + "/>").c_str());
  pugi::xml_node game_settings = root.append_copy(game.first_child());
  // The variables are written in list order and a name may come twice, which is how the tests
  // store duplicates; a map would drop the second.
  for (const auto& [name, var] : vars) var.SaveObjToData(game_settings, name);
  std::ostringstream out;
  doc.save(out);
  return out.str();
}

class VNLayerMgrSettingsTest : public CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    MakeStreamMgr();
    ASSERT_TRUE(MakeCore(NConstants::kCheckRunMode).Init());
    // The manager is created but loads nothing yet. Each test first puts its own settings file in
    // place.
    qor::CVNLayerMgr::CreateInstance();
  }

  // Loads the settings with the given read-directory file and returns what was logged.
  std::string Load(const std::string& xml, bool expect = true) {
    // Only the read directory's file is replaced. A copy left in the write directory by an earlier
    // load stays, and its GameSettings win over the ones given here, so tests that need a first
    // start remove it.
    WriteReadDirSettings(xml);
    qor::DebugCapture capture;
    {
      // Three channels feed one capture, so a test finds a message whichever of them carried it.
      // The inner block ends the redirects before the text is taken.
      qor::DebugRedirect debug(qor::DebugChannel::debug, &capture);
      qor::DebugRedirect warnings(qor::DebugChannel::warning, &capture);
      qor::DebugRedirect info(qor::DebugChannel::error, &capture);
      EXPECT_EQ(qor::CVNLayerMgr::GetInstance().LoadSettings(), expect);
    }
    return capture.Take();
  }

  // This refers to the live table, so a call after another load shows the new values.
  static const qor::VNVarTable& Vars() { return qor::CoreHelper::SysVars().user_vars.getCurVal().el; }

  // The file is parsed afresh on each call. Nodes belong to the returned document, so a caller
  // that keeps a node must keep the document too.
  pugi::xml_document WrittenSettings() const {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file((WriteDir() / "settings.xml").c_str()));
    return doc;
  }

  // The raw text is for checks of layout and exact bytes, which parsing would hide.
  std::string WrittenSettingsText() const {
    std::ifstream in(WriteDir() / "settings.xml");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
  // twice in "aaa".
  static size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }
};

using Expected = std::variant<double, bool, tstring>;

// The type held in value also picks the check: a double demands a numeric variable, a bool a
// switch, and anything else is compared as text. Whole numbers therefore need their decimal point,
// as in 100.0.
struct VarRow {
  const wchar_t* name;
  Expected value;
};

// These are the values a variable takes when the file lacks it and the ones a reset returns to.
// The count is used as well, so a new system variable changes the size check on the written file.
const std::vector<VarRow> kDefaults = {
    {L"vn_sysMasterVolume", 100.0}, {L"vn_sysBgmVolume", 100.0},     {L"vn_sysSfxVolume", 100.0},
    {L"vn_sysVoiceVolume", 100.0},  {L"vn_sysMasterVolumeOn", true}, {L"vn_sysBgmVolumeOn", true},
    {L"vn_sysSfxVolumeOn", true},   {L"vn_sysVoiceVolumeOn", true},  {L"vn_sysTextSpeed", 30.0},
    {L"vn_sysAutoSpeed", 50.0},     {L"vn_sysAutoWait", 4500.0},
};

// The ASSERT lines leave the function at a missing entry or an empty value, before anything is
// read through it. They end only this call, so the caller goes on with its next row.
void ExpectVar(const qor::VNVarTable& vars, const VarRow& row, qor::VNVarRange range = qor::VNVarRange::SYSTEM) {
  SCOPED_TRACE(NHelper::ws2s(row.name));
  const auto it = vars.find(row.name);
  ASSERT_NE(it, vars.end());
  ASSERT_TRUE(it->second.value);
  EXPECT_EQ(it->second.range, range);
  if (const double* number = std::get_if<double>(&row.value)) {
    // The type is tested before the value, so a variable of the wrong kind is reported as such and
    // not as a wrong number.
    ASSERT_TRUE(it->second.value->IsNumber());
    EXPECT_EQ(it->second.GetNumber(), *number);
  } else if (const bool* flag = std::get_if<bool>(&row.value)) {
    ASSERT_TRUE(it->second.value->IsBool());
    EXPECT_EQ(it->second.GetBool(), *flag);
  } else {
    EXPECT_EQ(it->second.GetString(), std::get<tstring>(row.value));
  }
}

TEST_F(VNLayerMgrSettingsTest, MissingKeysAreAddedEmptyAndTheFileIsWrittenBack) {
  Load(R"(<Ferrowin><Settings NovelTitle="Tale"/><GameSettings/></Ferrowin>)");
  const qor::CoreVariables& vars = qor::CoreHelper::CoreVars();
  EXPECT_EQ(vars.NovelTitle, L"Tale");
  EXPECT_FALSE(vars.displayFPS);
  // An empty key still gives a usable setting: 2 here and 0 for the update method, while the file
  // keeps the empty text.
  EXPECT_EQ(vars.sysMemoryManagementType, 2);
  EXPECT_EQ(vars.FixedUpdateMethod, 0);
  // With no folder given the novel's title stands in for it.
  EXPECT_EQ(vars.sysProjectFolder, L"Tale");

  const pugi::xml_document doc = WrittenSettings();
  const pugi::xml_node settings = doc.child("Ferrowin").child("Settings");
  for (const char* key : {"displayFPS", "cap_update_dt_to_fixed_update_dt", "sysMemoryManagementType",
                          "FixedUpdateMethod", "copy_dialogue_to_clipboard"}) {
    // pugixml reads a missing attribute as an empty string too, so presence has to be tested apart
    // from the value.
    EXPECT_TRUE(settings.attribute(key)) << key;
    EXPECT_STREQ(settings.attribute(key).value(), "") << key;
  }
  // Unlike the keys above, this one is written with its derived value and not left empty.
  EXPECT_STREQ(settings.attribute("sysProjectFolder").value(), "Tale");

  // Every SYSTEM variable is written; the system's name is not.
  std::vector<std::string> written;
  for (pugi::xml_node var : doc.child("Ferrowin").child("GameSettings").children("vnvar"))
    written.emplace_back(var.attribute("name").value());
  // The four beyond the defaults are vn_sysTextReadVersion, vn_sysTextAutoOn, vn_sysTextSkipOn and
  // vn_sysTextNormalForce, which makes 15 in all.
  EXPECT_EQ(written.size(), kDefaults.size() + 4);
  for (const VarRow& row : kDefaults)
    EXPECT_NE(std::find(written.begin(), written.end(), NHelper::ws2s(row.name)), written.end());
  // Its range is SYSTEM_NON_MODIFABLE, which keeps it out of the file although it is in the table.
  EXPECT_EQ(std::find(written.begin(), written.end(), "vn_system_name"), written.end());
}

TEST_F(VNLayerMgrSettingsTest, StoredKeysSetTheRunVariables) {
  Load(R"(<Ferrowin><Settings NovelTitle="T" displayFPS="1" cap_update_dt_to_fixed_update_dt="yes"
          sysProjectFolder="folder" sysMemoryManagementType="1" FixedUpdateMethod="1"
          copy_dialogue_to_clipboard="true"/><GameSettings/></Ferrowin>)");
  // A reference, so the checks after the second load below read the updated variables through it.
  const qor::CoreVariables& vars = qor::CoreHelper::CoreVars();
  EXPECT_TRUE(vars.displayFPS);
  // The word "yes" counts as true, just as "1" and "true" do for the other flags.
  EXPECT_TRUE(vars.cap_update_dt_to_fixed_update_dt);
  EXPECT_EQ(vars.sysProjectFolder, L"folder");
  EXPECT_EQ(vars.sysMemoryManagementType, 1);
  EXPECT_EQ(vars.FixedUpdateMethod, 1);
  EXPECT_TRUE(vars.copy_dialogue_to_clipboard);

  // The two flags are only ever switched on; the clipboard flag follows the file.
  Load(R"(<Ferrowin><Settings displayFPS="0" copy_dialogue_to_clipboard="0"/><GameSettings/></Ferrowin>)");
  // The file now says 0, yet the flag set by the first load stays on. A new run is what clears it.
  EXPECT_TRUE(vars.displayFPS);
  EXPECT_FALSE(vars.copy_dialogue_to_clipboard);
}

TEST_F(VNLayerMgrSettingsTest, EmptyGameSettingsGiveTheDefaultsAndTheFixedVariables) {
  Load(kBareSettings);
  for (const VarRow& row : kDefaults) ExpectVar(Vars(), row);
  // The range is checked along with the value, since it decides whether the variable is saved.
  ExpectVar(Vars(), {L"vn_system_name", tstring(L"Windows")}, qor::VNVarRange::SYSTEM_NON_MODIFABLE);
  ExpectVar(Vars(), {L"vn_sysTextReadVersion", 0.0});
  for (const wchar_t* name : {L"vn_sysTextAutoOn", L"vn_sysTextSkipOn", L"vn_sysTextNormalForce"})
    ExpectVar(Vars(), {name, false});
  // These two are not in the variable table. They are kept as attributes of GameSettings and read
  // 1 when absent.
  EXPECT_EQ(qor::CoreHelper::SysVars().sysTextSkipMethod, 1);
  EXPECT_EQ(qor::CoreHelper::SysVars().sysVoicePlayType.getCurVal(), 1);
}

TEST_F(VNLayerMgrSettingsTest, StoredValuesWinAndTheFirstOfTwoIsUsed) {
  using qor::VNVar;
  using qor::VNVarRange;
  // The same name is stored with 70 and then 10, and the first must win. The two attributes are
  // given as 0 because their default is 1, so a value that was ignored would show.
  Load(SettingsWith("",
                    {{L"vn_sysTextSpeed", VNVar(70.0f, VNVarRange::SYSTEM)},
                     {L"vn_sysTextSpeed", VNVar(10.0f, VNVarRange::SYSTEM)},
                     {L"vn_sysBgmVolumeOn", VNVar(false, VNVarRange::SYSTEM)},
                     {L"vn_sysTextAutoOn", VNVar(true, VNVarRange::SYSTEM)}},
                    R"(vn_sysTextSkipMethod="0" vn_sysVoicePlayType="0")"));
  ExpectVar(Vars(), {L"vn_sysTextSpeed", 70.0});
  ExpectVar(Vars(), {L"vn_sysBgmVolumeOn", false});
  // A variable missing from the file takes its default even when others are stored.
  ExpectVar(Vars(), {L"vn_sysMasterVolume", 100.0});
  // Stored as true but off after the load: auto reading does not carry over from one run to the
  // next.
  ExpectVar(Vars(), {L"vn_sysTextAutoOn", false});
  EXPECT_EQ(qor::CoreHelper::SysVars().sysTextSkipMethod, 0);
  EXPECT_EQ(qor::CoreHelper::SysVars().sysVoicePlayType.getCurVal(), 0);
}

TEST_F(VNLayerMgrSettingsTest, OutdatedTypesResetEveryVariableToItsDefault) {
  using qor::VNVar;
  using qor::VNVarRange;
  // The field reset tells whether the stored types must be judged outdated, which decides both the
  // log line and the values expected.
  struct Case {
    const char* name;
    std::vector<std::pair<tstring, VNVar>> stored;
    bool reset;
  };
  // The first two cases also store a valid text speed of 70. Its return to 30 shows that one wrong
  // type resets every variable and not just the offending one. The third shows that text in
  // vn_sysTextSpeed is let through unchanged.
  const std::vector<Case> cases = {
      {"text master volume",
       {{L"vn_sysTextSpeed", VNVar(70.0f, VNVarRange::SYSTEM)},
        {L"vn_sysMasterVolume", VNVar(tstring(L"loud"), VNVarRange::SYSTEM)}},
       true},
      {"numeric master switch",
       {{L"vn_sysTextSpeed", VNVar(70.0f, VNVarRange::SYSTEM)},
        {L"vn_sysMasterVolumeOn", VNVar(1.0f, VNVarRange::SYSTEM)}},
       true},
      {"text speed is not tested", {{L"vn_sysTextSpeed", VNVar(tstring(L"fast"), VNVarRange::SYSTEM)}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is a first start: no copy of the settings in the write directory yet.
    std::filesystem::remove(WriteDir() / "settings.xml");
    const std::string log = Load(SettingsWith("", c.stored));
    // One line is expected for the whole reset, not one per variable.
    EXPECT_EQ(Count(log, kOutdated), c.reset ? 1u : 0u) << log;
    if (c.reset) {
      for (const VarRow& row : kDefaults) ExpectVar(Vars(), row);
      // The file now holds the defaults.
      Load(WrittenSettingsText());
      for (const VarRow& row : kDefaults) ExpectVar(Vars(), row);
    } else {
      ExpectVar(Vars(), {L"vn_sysTextSpeed", tstring(L"fast")});
    }
  }
}

// A write directory of its own keeps the player's GameSettings: the next load reads them from its copy, while the
// Settings come from the read directory's file as the game has them now. A copy that cannot be read gives the
// read directory's values and is kept beside as .bak before it is replaced.
TEST_F(VNLayerMgrSettingsTest, TheWriteDirectorysCopyKeepsThePlayersGameSettings) {
  using qor::VNVar;
  using qor::VNVarRange;
  std::filesystem::remove(WriteDir() / "settings.xml");
  // With no copy present, this load takes everything from the read directory and leaves a copy
  // with speed 70 and window mode 3.
  Load(SettingsWith(R"(NovelTitle="Old")", {{L"vn_sysTextSpeed", VNVar(70.0f, VNVarRange::SYSTEM)}},
                    R"(vn_sysWindowMode="3")"));
  ExpectVar(Vars(), {L"vn_sysTextSpeed", 70.0});

  // The read directory now disagrees on both parts: the speed of 10 must lose to the copy's 70,
  // while the new title must win.
  Load(SettingsWith(R"(NovelTitle="New")", {{L"vn_sysTextSpeed", VNVar(10.0f, VNVarRange::SYSTEM)}}));
  ExpectVar(Vars(), {L"vn_sysTextSpeed", 70.0});
  EXPECT_EQ(qor::CoreHelper::CoreVars().NovelTitle, L"New");
  pugi::xml_document written = WrittenSettings();
  EXPECT_STREQ(written.child("Ferrowin").child("Settings").attribute("NovelTitle").value(), "New");
  // The second file has no window mode at all, so the 3 can only have come from the copy.
  EXPECT_STREQ(written.child("Ferrowin").child("GameSettings").attribute("vn_sysWindowMode").value(), "3");

  // The tag is cut off before it closes, so the copy cannot be parsed as XML.
  const std::string damaged = "<Ferrowin><GameSettings";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // load starts.
  std::ofstream(WriteDir() / "settings.xml") << damaged;
  Load(SettingsWith(R"(NovelTitle="New")", {{L"vn_sysTextSpeed", VNVar(10.0f, VNVarRange::SYSTEM)}}));
  // The copy's 70 is gone with the damage, and the read directory's 10 is used in its place.
  ExpectVar(Vars(), {L"vn_sysTextSpeed", 10.0});
  std::ifstream bak(WriteDir() / "settings.xml.bak");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(bak), {}), damaged);
}

// The settings file a load leaves: the declaration, the Settings element with these attributes, what `between`
// holds, and the game settings with these attributes and every system variable in name order, at its default
// unless `values` gives its value element's attributes.
std::string WrittenSettingsFile(const std::string& settings, const std::string& between,
                                const std::string& game_settings,
                                const std::map<std::string, std::string>& values = {}) {
  // The order matters, since the result is compared as text and the file lists the names sorted. A
  // switch's type number changes with its value, 46 beside true and 47 beside false, so an
  // override replaces the whole attribute text and not only the literal.
  static const std::vector<std::pair<std::string, std::string>> kSystemVars = {
      {"vn_sysAutoSpeed", R"(type="4" literal="" number="50")"},
      {"vn_sysAutoWait", R"(type="4" literal="" number="4500")"},
      {"vn_sysBgmVolume", R"(type="4" literal="" number="100")"},
      {"vn_sysBgmVolumeOn", R"(type="46" literal="true" number="0")"},
      {"vn_sysMasterVolume", R"(type="4" literal="" number="100")"},
      {"vn_sysMasterVolumeOn", R"(type="46" literal="true" number="0")"},
      {"vn_sysSfxVolume", R"(type="4" literal="" number="100")"},
      {"vn_sysSfxVolumeOn", R"(type="46" literal="true" number="0")"},
      {"vn_sysTextAutoOn", R"(type="47" literal="false" number="0")"},
      {"vn_sysTextNormalForce", R"(type="47" literal="false" number="0")"},
      {"vn_sysTextReadVersion", R"(type="4" literal="" number="0")"},
      {"vn_sysTextSkipOn", R"(type="47" literal="false" number="0")"},
      {"vn_sysTextSpeed", R"(type="4" literal="" number="30")"},
      {"vn_sysVoiceVolume", R"(type="4" literal="" number="100")"},
      {"vn_sysVoiceVolumeOn", R"(type="46" literal="true" number="0")"},
  };
  // The pieces are joined as they come: settings must not end in a space, game_settings must start
  // with one unless it is empty, and between brings its own tabs and line break.
  std::string file = "<?xml version=\"1.0\"?>\n<Ferrowin>\n\t<Settings " + settings + " />\n" + between +
                     "\t<GameSettings" + game_settings + ">\n";
  for (const auto& [name, value] : kSystemVars) {
    // A name in values that is not in the list is passed over silently, so a misspelt override
    // shows up as a mismatch in the compared text.
    const auto given = values.find(name);
    file += "\t\t<vnvar name=\"" + name + "\" range=\"4\">\n\t\t\t<value " +
            (given != values.end() ? given->second : value) + " />\n\t\t</vnvar>\n";
  }
  return file + "\t</GameSettings>\n</Ferrowin>\n";
}

// The file a load leaves holds the completed settings and the system variables, byte for byte as the document
// read back from its saved form gives them (declaration and comments dropped, line breaks and tabs in attributes
// made spaces, tab indents); a load that changes nothing leaves the file in place.
TEST_F(VNLayerMgrSettingsTest, TheWrittenFileHoldsTheCompletedSettingsAndIsLeftAloneWhenUnchanged) {
  // Missing keys are appended behind the attributes a file already has, in this order. The project
  // folder is empty here because the bare settings have no title to take it from.
  const std::string kEmptyKeys =
      R"(displayFPS="" cap_update_dt_to_fixed_update_dt="" sysProjectFolder="" NovelTitle="" )"
      R"(sysMemoryManagementType="" FixedUpdateMethod="" copy_dialogue_to_clipboard="" sysMaxArchiveEntryMB="" )"
      R"(sysMaxImageMB="" sysMaxSoundMB="" sysMaxMediaTotalMB="" sysMaxScriptValuesMB="" sysMaxSaveFileMB="" sysMaxObjectsMB="" sysMaxParticles="")";
  struct Case {
    std::string name;
    std::string read_dir;
    std::string written;
  };
  // The second case mixes what is kept with what is lost. The Other element and the skip method
  // attribute survive, while the comment, the encoding and the vnvar named unknown do not. The
  // escaped ampersand must stay escaped, also in the project folder taken from the title.
  const std::vector<Case> cases = {
      {"bare", kBareSettings,
       WrittenSettingsFile(R"(InitialScript="start.txt" CommandFile="commands.xml" )" + kEmptyKeys, "", "")},
      {"declaration, comment, odd attribute text, other elements",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- the author's note -->\n<Ferrowin>\n  <Settings "
       "NovelTitle=\"A &amp; B\" Note=\"one\ntwo\tthree\" InitialScript=\"start.txt\"/>\n  <Other keep=\"yes\">text "
       "<b>bold</b></Other>\n  <GameSettings vn_sysTextSkipMethod=\"2\">\n    <vnvar name=\"unknown\" "
       "type=\"1\">x</vnvar>\n  </GameSettings>\n</Ferrowin>\n",
       WrittenSettingsFile(
           R"(NovelTitle="A &amp; B" Note="one two three" InitialScript="start.txt" displayFPS="" )"
           R"(cap_update_dt_to_fixed_update_dt="" sysProjectFolder="A &amp; B" sysMemoryManagementType="" )"
           R"(FixedUpdateMethod="" copy_dialogue_to_clipboard="" sysMaxArchiveEntryMB="" sysMaxImageMB="" )"
           R"(sysMaxSoundMB="" sysMaxMediaTotalMB="" sysMaxScriptValuesMB="" sysMaxSaveFileMB="" sysMaxObjectsMB="" sysMaxParticles="")",
           "\t<Other keep=\"yes\">text <b>bold</b>\n\t</Other>\n", R"( vn_sysTextSkipMethod="2")")},
      {"stored values",
       SettingsWith(R"(NovelTitle="T")", {{L"vn_sysTextSpeed", qor::VNVar(70.0f, qor::VNVarRange::SYSTEM)},
                                          {L"vn_sysBgmVolumeOn", qor::VNVar(false, qor::VNVarRange::SYSTEM)}}),
       WrittenSettingsFile(
           R"(NovelTitle="T" displayFPS="" cap_update_dt_to_fixed_update_dt="" sysProjectFolder="T" )"
           R"(sysMemoryManagementType="" FixedUpdateMethod="" copy_dialogue_to_clipboard="" sysMaxArchiveEntryMB="" )"
           R"(sysMaxImageMB="" sysMaxSoundMB="" sysMaxMediaTotalMB="" sysMaxScriptValuesMB="" sysMaxSaveFileMB="" sysMaxObjectsMB="" sysMaxParticles="")",
           "", "",
           {{"vn_sysTextSpeed", R"(type="4" literal="" number="70")"},
            {"vn_sysBgmVolumeOn", R"(type="47" literal="false" number="0")"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the previous case's GameSettings would be taken from the copy and change the
    // expected text.
    std::filesystem::remove(WriteDir() / "settings.xml");
    Load(c.read_dir);
    EXPECT_EQ(WrittenSettingsText(), c.written);
    // Dated far back: a file written again would carry the time of writing.
    const std::filesystem::path path = WriteDir() / "settings.xml";
    // A year back is far enough that a new write cannot end up with the same time by chance.
    const std::filesystem::file_time_type long_ago =
        std::filesystem::last_write_time(path) - std::chrono::hours(24 * 365);
    std::filesystem::last_write_time(path, long_ago);
    // The input is the same but this load finds the copy, so completing an already completed file
    // must add and change nothing.
    Load(c.read_dir);
    EXPECT_EQ(WrittenSettingsText(), c.written) << "a second load";
    // The text alone could not tell a skipped write from one with equal content; the date can.
    EXPECT_EQ(std::filesystem::last_write_time(path), long_ago) << "the file, unchanged, is not written again";
  }
}

TEST_F(VNLayerMgrSettingsTest, InitStartsTheMainParserAndHandsTheResolutionToTheHost) {
  WriteReadDirSettings(R"(<Ferrowin><Settings InitialScript="start.txt" Width="640" Height="360"/>
                          <GameSettings/></Ferrowin>)");
  // Init loads the settings itself, so the file is put in place directly and the Load helper is
  // not used.
  ASSERT_TRUE(qor::CVNLayerMgr::GetInstance().Init());
  ASSERT_TRUE(qor::CParserMgr::GetInstance().HasMainParser());
  // The main parser must be ready to read on, not merely present.
  EXPECT_EQ(qor::CParserMgr::GetInstance().CurParser().getParserState(), qor::ParserState::PARSE_CONT);
  // The size is asserted first because the next lines index the list, and it also shows that the
  // host is asked only once.
  ASSERT_EQ(_host->resolutions.size(), 1u);
  EXPECT_EQ(_host->resolutions[0].x, 640);
  EXPECT_EQ(_host->resolutions[0].y, 360);
  // The window mode is asked for, so the file shows the key.
  EXPECT_TRUE(WrittenSettings().child("Ferrowin").child("GameSettings").attribute("vn_sysWindowMode"));
}

TEST_F(VNLayerMgrSettingsTest, InitFailsWithoutItsScriptOrResolution) {
  // The script named here does not exist, so Init has no main parser to start.
  WriteReadDirSettings(R"(<Ferrowin><Settings InitialScript="missing.txt"/><GameSettings/></Ferrowin>)");
  EXPECT_FALSE(qor::CVNLayerMgr::GetInstance().Init());
  // The bare settings name start.txt again, so the only thing left to fail is the host's refusal
  // of the resolution.
  WriteReadDirSettings(kBareSettings);
  _host->resolution_accepted = false;
  EXPECT_FALSE(qor::CVNLayerMgr::GetInstance().Init());
}

// Auto and skip reading without a text box: a parser waiting at finished text reads on at once.
TEST_F(VNLayerMgrSettingsTest, TextReadMethodLetsAWaitingParserReadOn) {
  // The method is a plain int because two of the cases, 3 and 7, are given by number and cast to
  // the enum. An empty log means that the log is not checked for that case.
  struct Case {
    const char* name;
    int method;
    qor::ParserState after;
    const char* log;
  };
  const Case cases[] = {
      {"normal", 0, qor::ParserState::PARSE_FIN, ""},
      {"auto", 1, qor::ParserState::PARSE_CONT, "TEXT AUTO. PARSE CONT. TIME PASSED:"},
      {"skip", 2, qor::ParserState::PARSE_CONT, ""},
      {"accepted 3", 3, qor::ParserState::PARSE_FIN, ""},
      {"invalid", 7, qor::ParserState::PARSE_FIN, "(ApplyTextreadMethod) INVALID STEXT READ METHOD: 7"},
  };
  Load(kBareSettings);
  // Init is not called in this test, so the time and parser managers that the read methods work
  // with are created here.
  qor::CTimeMgr::CreateInstance();
  qor::CParserMgr::CreateInstance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with one new parser, so a state changed by the case before cannot pass for
    // a result.
    qor::CParserMgr::GetInstance().GetParsers().clear();
    // The script is empty, so the parser has nothing left to read and stands at PARSE_FIN. Only
    // auto and skip move it on to PARSE_CONT.
    ASSERT_TRUE(qor::CParserMgr::GetInstance().PushParser(
        qor::Parser::CreateWithContent(L"main", L"", qor::ScriptType::MAIN_STACK_BASE_SCRIPT)));
    qor::CoreHelper::SetTextReadMethod(static_cast<qor::TextReadMethod>(c.method));
    // The capture starts after the method is set, so the message about an invalid method comes
    // from applying it and not from setting it.
    qor::DebugCapture capture;
    {
      qor::DebugRedirect debug(qor::DebugChannel::debug, &capture);
      qor::DebugRedirect info(qor::DebugChannel::error, &capture);
      qor::CVNLayerMgr::GetInstance().ApplyTextreadMethod();
    }
    const std::string log = capture.Take();
    EXPECT_EQ(qor::CParserMgr::GetInstance().CurParser().getParserState(), c.after);
    if (*c.log) {
      EXPECT_EQ(Count(log, c.log), 1u) << log;
    }
  }
  // The read method is shared state outside the fixture's own members, so it is put back for the
  // tests that follow.
  qor::CoreHelper::SetTextReadMethod(qor::TextReadMethod::normal);
}

TEST_F(VNLayerMgrSettingsTest, MissingSettingsFileFailsTheLoad) {
  std::filesystem::remove(ReadDir() / "settings.xml");
  // Called directly, because the Load helper would write the missing file first.
  EXPECT_FALSE(qor::CVNLayerMgr::GetInstance().LoadSettings());
}

// A settings file that is not XML fails the load with a log line (the player then stops with its fatal
// message); nothing is written over the author's file.
TEST_F(VNLayerMgrSettingsTest, SettingsThatAreNotXmlFailTheLoad) {
  // The Settings tag never closes, so the parse fails although the start of the file looks right.
  const std::string broken = "<Ferrowin><Settings InitialScript=\"start.txt\"";
  const std::string logged = Load(broken, false);
  // Any line will do: the test asks that the failure be reported, not how it is worded.
  EXPECT_FALSE(logged.empty());
  // The author's file must come back byte for byte, broken as it is, so that it can still be
  // repaired by hand.
  std::ifstream in(ReadDir() / "settings.xml");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), broken);
}

}  // namespace
}  // namespace corvane_core_test
