// Checks of the XML helpers: the recorded settings-file scenario, settings write-back, damaged files,
// scrambled save documents and the save-file names.
#include "89.Misc/Helper_xml.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/00/EntryScramble.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Platform/DebugStream.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/RunManagers.h"

namespace {

namespace fs = std::filesystem;

fs::path MakeTempFolder() {
  std::string pattern = (fs::temp_directory_path() / "corvane_xml_XXXXXX").string();
  return fs::path(mkdtemp(pattern.data())) / "";
}

tstring FolderText(const fs::path& folder) { return NHelper::s2ws(folder.string()); }

void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gathers what the console fallback prints while no logger exists.
using ConsoleCapture = corvane_test::ConsoleLog;

// Makes a stream manager over the given read directory and a fresh write directory, and removes both
// again; tests that need a manager of their own skip when one is already installed.
class StreamMgrScope {
 public:
  StreamMgrScope(const tstring& read_directory) : _write_folder(MakeTempFolder()) {
    if (CStreamLoadMgr::Exists()) return;
    CStreamLoadMgr::CreateInstance(0);
    _owned = CStreamLoadMgr::GetInstance().Init(read_directory, FolderText(_write_folder));
  }
  ~StreamMgrScope() {
    if (_owned) CStreamLoadMgr::DestroyInstance();
    std::error_code ignored;
    fs::remove_all(_write_folder, ignored);
  }
  bool owned() const { return _owned; }
  const fs::path& write_folder() const { return _write_folder; }
  // A new stream manager over the same folders, as the next start of the game makes; false when not owned.
  bool Restart(const tstring& read_directory) {
    if (!_owned) return false;
    CStreamLoadMgr::DestroyInstance();
    CStreamLoadMgr::CreateInstance(0);
    _owned = CStreamLoadMgr::GetInstance().Init(read_directory, FolderText(_write_folder));
    return _owned;
  }

 private:
  fs::path _write_folder;
  bool _owned = false;
};

// ---- the recorded scenario ----

class HelperXMLTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!CStreamLoadMgr::Exists()) {
      _streams = std::make_unique<StreamMgrScope>(CStreamLoadMgr::base_executable_location());
      ASSERT_TRUE(_streams->owned());
    }
  }
  void TearDown() override { _streams.reset(); }

 private:
  std::unique_ptr<StreamMgrScope> _streams;
};

TEST_F(HelperXMLTest, ConfigFile_LoadSave) {
  {
    pugi::xml_document doc;
    ASSERT_TRUE(qor::NHelperXML::ConfigFileExists());
    ASSERT_TRUE(qor::NHelperXML::LoadConfigFile(doc)) << fmt::format("{} does not exist", "settings.xml");
    ASSERT_TRUE(qor::NHelperXML::SaveConfigFile(doc));
    ASSERT_TRUE(doc.child("Ferrowin").child("Settings"));
    auto [node, config] = qor::NHelperXML::getConfigSettings();
    ASSERT_EQ(qor::NHelperXML::ToTString(node.name()), tstring(L"Settings"));
    ASSERT_TRUE(qor::NHelperXML::LoadConfigFile_FromReadDirectory(doc));
    ASSERT_TRUE(doc.child("Ferrowin").child("Settings"));
    auto [read_node, read_config] = qor::NHelperXML::getConfigSettings_FromReadDirectory();
    ASSERT_EQ(qor::NHelperXML::ToTString(read_node.name()), tstring(L"Settings"));
  }
  const fs::path export_marker = fs::path(NHelper::ws2s(CStreamLoadMgr::GetInstance().GetReadDirectory())) / "_export";
  if (!fs::exists(export_marker)) return;
  pugi::xml_document doc;
  ASSERT_TRUE(qor::NHelperXML::LoadConfigDevFile(doc)) << fmt::format("{} does not exist", "settings_dev.xml");
  ASSERT_TRUE(qor::NHelperXML::SaveConfigDevFile(doc));
  ASSERT_TRUE(doc.child("Ferrowin").child("EditorSettings"));
  auto [node, config] = qor::NHelperXML::getConfigDevEditorSettings();
  ASSERT_EQ(qor::NHelperXML::ToTString(node.name()), tstring(L"EditorSettings"));
}

// ---- settings, damaged files and save documents over a project of their own ----

const std::string kSettings =
    "<?xml version=\"1.0\"?>\n<Ferrowin>\n\t<Settings writeDirectoryType=\"0\" />\n\t<GameSettings />\n</Ferrowin>\n";

class HelperXMLFileTest : public testing::Test {
 protected:
  void SetUp() override {
    _read_folder = MakeTempFolder();
    _streams = std::make_unique<StreamMgrScope>(FolderText(_read_folder));
    ASSERT_TRUE(_streams->owned());
  }
  void TearDown() override {
    _streams.reset();
    std::error_code ignored;
    fs::remove_all(_read_folder, ignored);
  }

  fs::path InRead(const std::string& path) const { return _read_folder / path; }
  fs::path InWrite(const std::string& path) const { return _streams->write_folder() / path; }
  // The game started again over the same folders.
  bool Restart() { return _streams->Restart(FolderText(_read_folder)); }

 private:
  // A stream manager over a project of its own stands in for the check program's.
  corvane_check::WithoutRunManagers _without_run_managers;
  fs::path _read_folder;
  std::unique_ptr<StreamMgrScope> _streams;
};

TEST_F(HelperXMLFileTest, MissingKeysAreAddedAndWrittenBackOnce) {
  WriteText(InRead("settings.xml"), kSettings);
  EXPECT_EQ(qor::NHelperXML::getOrAddAttribute_fromConfigSetting(L"displayFPS"), L"");
  EXPECT_EQ(qor::NHelperXML::getOrAddAttribute_fromConfigGameSetting(L"vn_sysTextSpeed"), L"");

  pugi::xml_document written;
  ASSERT_TRUE(written.load_file(InWrite("settings.xml").c_str()));
  EXPECT_TRUE(written.child("Ferrowin").child("Settings").attribute("writeDirectoryType"));
  EXPECT_TRUE(written.child("Ferrowin").child("Settings").attribute("displayFPS"));
  EXPECT_TRUE(written.child("Ferrowin").child("GameSettings").attribute("vn_sysTextSpeed"));

  // The copy in the write directory is read first, and a key already there writes nothing.
  written.child("Ferrowin").child("Settings").attribute("displayFPS").set_value("1");
  ASSERT_TRUE(written.save_file(InWrite("settings.xml").c_str()));
  const std::string before = ReadText(InWrite("settings.xml"));
  EXPECT_EQ(qor::NHelperXML::getOrAddAttribute_fromConfigSetting(L"displayFPS"), L"1");
  EXPECT_EQ(ReadText(InWrite("settings.xml")), before);
}

TEST_F(HelperXMLFileTest, SettingsInConfigFolderAreReadAndWrittenThere) {
  WriteText(InRead("Config/settings.xml"), kSettings);
  EXPECT_EQ(qor::NHelperXML::getConfigFile_filepath_actual(L"settings.xml"), L"Config/settings.xml");
  pugi::xml_document doc;
  ASSERT_TRUE(qor::NHelperXML::LoadConfigFile(doc));
  ASSERT_TRUE(qor::NHelperXML::SaveConfigFile(doc));
  EXPECT_TRUE(fs::exists(InWrite("Config/settings.xml")));
  EXPECT_FALSE(fs::exists(InWrite("settings.xml")));
}

TEST_F(HelperXMLFileTest, RootSettingsWinAndAMissingNameStaysMissing) {
  WriteText(InRead("settings.xml"), kSettings);
  WriteText(InRead("Config/settings.xml"), kSettings);
  EXPECT_EQ(qor::NHelperXML::getConfigFile_filepath_actual(L"settings.xml"), L"settings.xml");

  {
    // A settings name that names no file is reported as a failed check.
    ConsoleCapture console;
    EXPECT_EQ(qor::NHelperXML::getConfigFile_filepath_actual(L"settings_dev.xml"), L"");
    if (console.Active()) {
      const std::string log = console.Take();
      EXPECT_NE(log.find("FAILED CHECK: false"), std::string::npos) << log;
      EXPECT_NE(log.find("file: 'settings_dev.xml' does not exist."), std::string::npos) << log;
    }
  }
  WriteText(InRead("settings_dev.xml"), "<Ferrowin><EditorSettings /></Ferrowin>");
  EXPECT_EQ(qor::NHelperXML::getConfigFile_filepath_actual(L"settings_dev.xml"), L"");  // remembered
  pugi::xml_document doc;
  EXPECT_FALSE(qor::NHelperXML::LoadConfigDevFile(doc));
}

TEST_F(HelperXMLFileTest, DamagedSettingsCopyIsLoggedKeptAsideAndReplaced) {
  WriteText(InRead("settings.xml"), kSettings);
  const std::string damaged = "<Ferrowin><Settings displayFPS=\"1\"";
  WriteText(InWrite("settings.xml"), damaged);

  ConsoleCapture console;
  pugi::xml_document doc;
  ASSERT_TRUE(qor::NHelperXML::LoadConfigFile(doc));  // falls back to the project's file
  EXPECT_TRUE(doc.child("Ferrowin").child("Settings").attribute("writeDirectoryType"));
  if (console.Active()) {
    const std::string log = console.Take();
    EXPECT_EQ(log.find("not found"), std::string::npos) << log;
    EXPECT_NE(log.find("Xml file (settings.xml) could not be read"), std::string::npos) << log;
    EXPECT_NE(log.find("kept beside as a .bak file"), std::string::npos) << log;
  }

  EXPECT_EQ(qor::NHelperXML::getOrAddAttribute_fromConfigSetting(L"logDuringSkip"), L"");
  EXPECT_EQ(ReadText(InWrite("settings.xml.bak")), damaged);
  pugi::xml_document replaced;
  EXPECT_TRUE(replaced.load_file(InWrite("settings.xml").c_str()));
}

TEST_F(HelperXMLFileTest, DamagedFileLeavesTheDocumentEmpty) {
  WriteText(InRead("broken.xml"), "<a><b></a>");
  pugi::xml_document doc;
  doc.append_child("old");
  ConsoleCapture console;
  EXPECT_FALSE(qor::NHelperXML::LoadFile(doc, L"broken.xml"));
  EXPECT_TRUE(doc.first_child().empty());
  if (console.Active()) {
    const std::string log = console.Take();
    EXPECT_NE(log.find("Xml file (broken.xml) could not be read"), std::string::npos) << log;
  }
}

TEST_F(HelperXMLFileTest, SavedDocumentIsTabIndentedWithDeclarationAndNoBom) {
  pugi::xml_document doc;
  doc.append_child("Ferrowin").append_child("Settings").append_attribute("name").set_value("\xE5\x90\x8D");
  ASSERT_TRUE(qor::NHelperXML::SaveFile(doc, L"plain.xml"));
  EXPECT_EQ(ReadText(InWrite("plain.xml")),
            "<?xml version=\"1.0\"?>\n<Ferrowin>\n\t<Settings name=\"\xE5\x90\x8D\" />\n</Ferrowin>\n");
}

// Lines nested deeper than 32 levels keep 32 tabs, so a deep tree takes room for each element, not for its depth
// too; the document reads back the same. A text of the document's own with a line break keeps every tab.
TEST_F(HelperXMLFileTest, DeepLinesAreIndentedBy32TabsAtMost) {
  pugi::xml_document doc;
  pugi::xml_node node = doc.append_child("level");
  for (int depth = 1; depth < 60; ++depth) {
    node = node.append_child("level");
    node.append_attribute("depth").set_value(depth);
  }
  ASSERT_TRUE(qor::NHelperXML::SaveFile(doc, L"deep.xml"));
  const std::string text = ReadText(InWrite("deep.xml"));
  EXPECT_NE(text.find("\n" + std::string(32, '\t') + "<level depth=\"33\""), std::string::npos);
  EXPECT_NE(text.find("\n" + std::string(32, '\t') + "<level depth=\"59\""), std::string::npos);
  EXPECT_EQ(text.find(std::string(33, '\t')), std::string::npos);
  pugi::xml_document read;
  ASSERT_TRUE(qor::NHelperXML::LoadFile_FromWriteDirectory(read, L"deep.xml"));
  int depth = 0;
  for (pugi::xml_node level = read.child("level"); level; level = level.child("level")) {
    EXPECT_EQ(level.attribute("depth").as_int(), depth);
    ++depth;
  }
  EXPECT_EQ(depth, 60);

  node.append_child(pugi::node_pcdata).set_value(("a\n" + std::string(40, '\t') + "b").c_str());
  ASSERT_TRUE(qor::NHelperXML::SaveFile(doc, L"deep.xml"));
  EXPECT_NE(ReadText(InWrite("deep.xml")).find("\n" + std::string(59, '\t') + "<level depth=\"59\""),
            std::string::npos);
  ASSERT_TRUE(qor::NHelperXML::LoadFile_FromWriteDirectory(read, L"deep.xml"));
  pugi::xml_node deepest = read.child("level");
  while (deepest.child("level")) deepest = deepest.child("level");
  EXPECT_EQ(std::string(deepest.text().get()), "a\n" + std::string(40, '\t') + "b");
}

TEST_F(HelperXMLFileTest, SaveDocumentsAreScrambledUnderMcdatName) {
  pugi::xml_document doc;
  doc.append_child("root").append_attribute("slot").set_value("1");
  ASSERT_TRUE(qor::NHelperXML::SaveFile(doc, L"SaveData/slot1.xml"));
  EXPECT_FALSE(fs::exists(InWrite("SaveData/slot1.xml")));
  const std::string stored = ReadText(InWrite("SaveData/slot1.mcdat"));
  EXPECT_EQ(stored.find("<root"), std::string::npos);

  pugi::xml_document loaded;
  ASSERT_TRUE(qor::NHelperXML::LoadFile_FromWriteDirectory(loaded, L"SaveData/slot1.xml"));
  EXPECT_STREQ(loaded.child("root").attribute("slot").value(), "1");
}

// The global save file is read by several readers at start-up: an unreadable one is reported once, under the
// name it is stored as; other damage in it is reported again.
TEST_F(HelperXMLFileTest, AnUnreadableSaveFileIsReportedOnceUnderItsStoredName) {
  WriteText(InWrite("SaveData/global0.mcdat"), "\x01\x02 not a save");
  std::string log;
  {
    ConsoleCapture console;
    for (int reader = 0; reader < 3; ++reader) {
      pugi::xml_document loaded;
      EXPECT_FALSE(qor::NHelperXML::LoadFile_FromWriteDirectory(loaded, L"SaveData/global0.xml"));
    }
    ASSERT_TRUE(console.Active());
    log = console.Take();
  }
  const auto count = [&log](const std::string& text) {
    size_t found = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++found;
    return found;
  };
  EXPECT_EQ(count("could not be read"), 1u) << log;
  EXPECT_EQ(count("Xml file (SaveData/global0.mcdat) could not be read"), 1u) << log;
  EXPECT_EQ(count("global0.xml"), 0u) << log;

  WriteText(InWrite("SaveData/global0.mcdat"), "\x03 damaged otherwise");
  ConsoleCapture console;
  pugi::xml_document loaded;
  EXPECT_FALSE(qor::NHelperXML::LoadFile_FromWriteDirectory(loaded, L"SaveData/global0.xml"));
  EXPECT_TRUE(console.Took("Xml file (SaveData/global0.mcdat) could not be read"));
}

TEST_F(HelperXMLFileTest, DevelopmentProjectKeepsSaveDocumentsPlain) {
  WriteText(InRead("Config/settings_dev.xml"), "<Ferrowin><EditorSettings /></Ferrowin>");
  pugi::xml_document doc;
  doc.append_child("root");
  ASSERT_TRUE(qor::NHelperXML::SaveFile(doc, L"SaveData/slot2.xml"));
  EXPECT_NE(ReadText(InWrite("SaveData/slot2.xml")).find("<root"), std::string::npos);
  EXPECT_EQ(qor::NHelperXML::GetSaveFilepath(L"SaveData/slot2.xml"), L"SaveData/slot2.xml");

  // Started without the editor settings, the same load looks for the scrambled name, which is not there.
  fs::remove(InRead("Config/settings_dev.xml"));
  ASSERT_TRUE(Restart());
  pugi::xml_document loaded;
  EXPECT_FALSE(qor::NHelperXML::LoadFile_FromWriteDirectory(loaded, L"SaveData/slot2.xml"));
}

// Whether the project is a development one is looked for at every question: an editor settings file put in or
// taken out while the game runs names the next save file, at the root or in "Config/", and the look keeps nothing
// in the stream cache.
TEST_F(HelperXMLFileTest, TheEditorSettingsAreLookedForAtEveryCall) {
  const struct {
    const char* step;
    const char* put_in;    // written before the step (none: nothing)
    const char* take_out;  // removed before the step (none: nothing)
    bool development;
  } steps[] = {
      {"none yet", nullptr, nullptr, false},
      {"put in at the root", "settings_dev.xml", nullptr, true},
      {"taken out again", nullptr, "settings_dev.xml", false},
      {"put in under Config/", "Config/settings_dev.xml", nullptr, true},
      {"taken out of Config/", nullptr, "Config/settings_dev.xml", false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.step);
    if (step.put_in) WriteText(InRead(step.put_in), "<Ferrowin><EditorSettings /></Ferrowin>");
    if (step.take_out) fs::remove(InRead(step.take_out));
    EXPECT_EQ(qor::NHelperXML::ConfigDevFileExists(), step.development);
    EXPECT_EQ(qor::NHelperXML::GetSaveFilepath(L"SaveData/slot4.xml"),
              step.development ? L"SaveData/slot4.xml" : L"SaveData/slot4.mcdat");
    pugi::xml_document doc;
    doc.append_child("root");
    ASSERT_TRUE(qor::NHelperXML::SaveFile(doc, L"SaveData/slot4.xml"));
    const std::string stored = ReadText(InWrite(step.development ? "SaveData/slot4.xml" : "SaveData/slot4.mcdat"));
    EXPECT_EQ(stored.find("<root") != std::string::npos, step.development) << "plain only in a development project";
    pugi::xml_document loaded;
    EXPECT_TRUE(qor::NHelperXML::LoadFile_FromWriteDirectory(loaded, L"SaveData/slot4.xml"));
    EXPECT_TRUE(loaded.child("root"));
    EXPECT_EQ(CStreamLoadMgr::GetInstance().find_cached_stream(L"/settings_dev.xml"), nullptr);
    EXPECT_EQ(CStreamLoadMgr::GetInstance().find_cached_stream(L"/Config/settings_dev.xml"), nullptr);
  }
}

TEST_F(HelperXMLFileTest, DamagedSaveDocumentIsKeptAsideBeforeItIsReplaced) {
  const std::string damaged = "\x01\x02 not a save";
  WriteText(InWrite("SaveData/slot3.mcdat"), damaged);
  pugi::xml_document loaded;
  EXPECT_FALSE(qor::NHelperXML::LoadFile_FromWriteDirectory(loaded, L"SaveData/slot3.xml"));

  pugi::xml_document doc;
  doc.append_child("root");
  ASSERT_TRUE(qor::NHelperXML::SaveFile(doc, L"SaveData/slot3.xml"));
  EXPECT_EQ(ReadText(InWrite("SaveData/slot3.mcdat.bak")), damaged);
  EXPECT_TRUE(qor::NHelperXML::LoadFile_FromWriteDirectory(loaded, L"SaveData/slot3.xml"));

  // A second damaged file is kept beside the first copy, which stays as it was; the same damage is kept once.
  const std::string damaged_again = "\x03 damaged again";
  WriteText(InWrite("SaveData/slot3.mcdat"), damaged_again);
  ASSERT_TRUE(qor::NHelperXML::SaveFile(doc, L"SaveData/slot3.xml"));
  EXPECT_EQ(ReadText(InWrite("SaveData/slot3.mcdat.bak")), damaged);
  EXPECT_EQ(ReadText(InWrite("SaveData/slot3.mcdat.bak2")), damaged_again);
  WriteText(InWrite("SaveData/slot3.mcdat"), damaged_again);
  ASSERT_TRUE(qor::NHelperXML::SaveFile(doc, L"SaveData/slot3.xml"));
  EXPECT_FALSE(fs::exists(InWrite("SaveData/slot3.mcdat.bak3")));

  // A readable save is replaced without a copy.
  fs::remove(InWrite("SaveData/slot3.mcdat.bak"));
  fs::remove(InWrite("SaveData/slot3.mcdat.bak2"));
  ASSERT_TRUE(qor::NHelperXML::SaveFile(doc, L"SaveData/slot3.xml"));
  EXPECT_FALSE(fs::exists(InWrite("SaveData/slot3.mcdat.bak")));
}

// A file nested deeper than any the engine writes is refused with one line before the loaders walk it, and a save
// refused so is kept aside before it is written again; one nested to the limit is read.
TEST_F(HelperXMLFileTest, DeeplyNestedFilesAreRefusedAndKeptAside) {
  const auto nested = [](int levels) {
    std::string text = "<?xml version=\"1.0\"?>";
    for (int i = 0; i < levels; ++i) text += "<a>";
    for (int i = 0; i < levels; ++i) text += "</a>";
    return text;
  };
  WriteText(InRead("at_the_limit.xml"), nested(1024));
  WriteText(InRead("deep.xml"), nested(20000));
  pugi::xml_document doc;
  EXPECT_TRUE(qor::NHelperXML::LoadFile(doc, L"at_the_limit.xml"));
  {
    ConsoleCapture console;
    EXPECT_FALSE(qor::NHelperXML::LoadFile(doc, L"deep.xml"));
    EXPECT_TRUE(doc.first_child().empty());
    if (console.Active()) {
      EXPECT_TRUE(console.Took("Xml file (deep.xml) could not be read: nested deeper than 1024 levels."));
    }
  }

  std::string stored = nested(20000);
  ScrambleData(stored, -1);
  WriteText(InWrite("SaveData/slot6.mcdat"), stored);
  pugi::xml_document loaded;
  EXPECT_FALSE(qor::NHelperXML::LoadFile_FromWriteDirectory(loaded, L"SaveData/slot6.xml"));
  pugi::xml_document plain;
  plain.append_child("root");
  ASSERT_TRUE(qor::NHelperXML::SaveFile(plain, L"SaveData/slot6.xml"));
  EXPECT_EQ(ReadText(InWrite("SaveData/slot6.mcdat.bak")), stored);
}

// A save that holds what is saved again is left in place; one changed on disk since it was written is still
// checked, and kept aside when damaged, as if this process had never written it.
TEST_F(HelperXMLFileTest, RewrittenSaveIsCheckedUnlessItHoldsWhatWasWritten) {
  const auto inode_of = [this] {
    struct stat info {};
    return ::stat(InWrite("SaveData/slot4.mcdat").c_str(), &info) == 0 ? info.st_ino : ino_t{0};
  };
  pugi::xml_document first;
  first.append_child("root").append_attribute("turn").set_value("1");
  ASSERT_TRUE(qor::NHelperXML::SaveFile(first, L"SaveData/slot4.xml"));
  const ino_t written = inode_of();
  ASSERT_NE(written, ino_t{0});
  ASSERT_TRUE(qor::NHelperXML::SaveFile(first, L"SaveData/slot4.xml"));
  EXPECT_EQ(inode_of(), written);

  pugi::xml_document second;
  second.append_child("root").append_attribute("turn").set_value("2");
  ASSERT_TRUE(qor::NHelperXML::SaveFile(second, L"SaveData/slot4.xml"));
  EXPECT_NE(inode_of(), written);
  EXPECT_FALSE(fs::exists(InWrite("SaveData/slot4.mcdat.bak")));

  // Cut short outside the engine after its write.
  std::string damaged = ReadText(InWrite("SaveData/slot4.mcdat"));
  damaged.resize(damaged.size() / 2);
  WriteText(InWrite("SaveData/slot4.mcdat"), damaged);
  ASSERT_TRUE(qor::NHelperXML::SaveFile(second, L"SaveData/slot4.xml"));
  EXPECT_EQ(ReadText(InWrite("SaveData/slot4.mcdat.bak")), damaged);
  pugi::xml_document loaded;
  ASSERT_TRUE(qor::NHelperXML::LoadFile_FromWriteDirectory(loaded, L"SaveData/slot4.xml"));
  EXPECT_STREQ(loaded.child("root").attribute("turn").value(), "2");
}

// Files larger than one read block, zero bytes among them, come back whole.
TEST_F(HelperXMLFileTest, LargeFilesAreReadWhole) {
  std::string bytes(200 * 1024 + 17, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 31) % 251);
  WriteText(InWrite("large.bin"), bytes);
  EXPECT_EQ(CStreamLoadMgr::GetInstance().read(L"large.bin", CStreamLoadMgr::GetPath::write_dir), bytes);
  WriteText(InWrite("empty.bin"), "");
  EXPECT_EQ(CStreamLoadMgr::GetInstance().read(L"empty.bin", CStreamLoadMgr::GetPath::write_dir), "");
}

TEST_F(HelperXMLFileTest, SaveDataPathsAndTheirNames) {
  struct Case {
    const wchar_t* path;
    bool scrambled;
    const wchar_t* mcdat;
  };
  const std::vector<Case> cases = {
      {L"SaveData/slot1.xml", true, L"SaveData/slot1.mcdat"},
      {L"SaveData/slot1", true, L"SaveData/slot1.mcdat"},
      {L"users/SaveData/a.b.xml", true, L"users/SaveData/a.b.mcdat"},
      {L"SaveData/v1.2/slot1.xml", true, L"SaveData/v1.2/slot1.mcdat"},
      {L"SaveData/v1.2/slot1", true, L"SaveData/v1.2/slot1.mcdat"},
      {L"SaveData\\v1.2\\slot1", false, L"SaveData\\v1.2\\slot1.mcdat"},
      {L"Config/settings.xml", false, L"Config/settings.mcdat"},
      {L"Save", false, L"Save.mcdat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.path));
    EXPECT_EQ(qor::NHelperXML::IsScrambledSaveFilepath(c.path), c.scrambled);
    EXPECT_EQ(qor::NHelperXML::GetMcdatFilepath(c.path), c.mcdat);
    EXPECT_EQ(qor::NHelperXML::GetSaveFilepath(c.path), c.scrambled ? tstring(c.mcdat) : tstring(c.path));
  }
}

TEST(HelperXMLNamesTest, GlobalSaveFileFollowsTheRunMode) {
  int32_t& run_mode = qor::CoreHelper::CoreVars().run_mode;
  const int32_t saved = run_mode;
  run_mode = NConstants::kCheckRunMode;
  EXPECT_EQ(qor::NHelperXML::GetGlobalSaveFilepath(), L"SaveData/test_global0.xml");
  run_mode = NConstants::kPlayerRunMode;
  EXPECT_EQ(qor::NHelperXML::GetGlobalSaveFilepath(), L"SaveData/global0.xml");
  run_mode = saved;
  EXPECT_EQ(qor::NHelperXML::GetTestGlobalSaveFilepath(), L"SaveData/test_global0.xml");
  EXPECT_EQ(qor::NHelperXML::GetCoreVersion(), "14.0.2");
}

TEST(HelperXMLNamesTest, GetOrAddKeepsWhatIsThere) {
  pugi::xml_document doc;
  pugi::xml_node settings = qor::NHelperXML::getOrAddChild(doc.append_child("Ferrowin"), L"Settings");
  EXPECT_EQ(qor::NHelperXML::getOrAddChild(doc.child("Ferrowin"), "Settings"), settings);
  auto [added, was_added] = qor::NHelperXML::getOrAddAttribute(settings, L"\u540D");
  EXPECT_TRUE(was_added);
  added.set_value("v");
  auto [found, found_added] = qor::NHelperXML::getOrAddAttribute(settings, "\xE5\x90\x8D");
  EXPECT_FALSE(found_added);
  EXPECT_EQ(qor::NHelperXML::ToTString(found.value()), L"v");
}

TEST(HelperXMLNamesTest, FilesNeedAStreamManager) {
  corvane_check::WithoutRunManagers without_run_managers;
  ConsoleCapture console;
  pugi::xml_document doc;
  EXPECT_FALSE(qor::NHelperXML::LoadFile(doc, L"settings.xml"));
  EXPECT_FALSE(qor::NHelperXML::SaveFile(doc, L"settings.xml"));
  EXPECT_NE(console.Take().find("NHelperXML requires CStreamLoadMgr"), std::string::npos);
  EXPECT_FALSE(qor::NHelperXML::LoadFile_FromWriteDirectory(doc, L"settings.xml"));
  EXPECT_EQ(console.Take(), "");
}

}  // namespace
