// Unit tests of the stream loader: which source a project path is read from (patch archive,
// content archive, patch folder, loose file), the archive table, and bad archives and paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/EntryScramble.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "Code/88.Managers/ResourceMgrs/00/ZipTestFiles.h"

namespace {

using GetPath = CStreamLoadMgr::GetPath;
namespace fs = std::filesystem;

enum class Source {
  patch_archive,
  content_archive,
  patch_folder,
  loose,
  empty_in_patch_archive,
  damaged_in_patch_archive
};

// Long enough that both scrambled ends matter.
std::string ContentOf(Source source) {
  const std::string name = source == Source::patch_archive     ? "patch archive"
                           : source == Source::content_archive ? "content archive"
                           : source == Source::patch_folder    ? "patch folder"
                                                               : "loose file";
  std::string text;
  while (text.size() < 400) text += name + ";";
  return text;
}

std::string WithoutLeadingSlash(const std::string& path) { return path.starts_with('/') ? path.substr(1) : path; }

// A read directory with "Data/" and a write directory below a temporary folder.
class LoadProject {
 public:
  fs::path read() const { return _dir.path() / "read"; }
  fs::path write() const { return _dir.path() / "write"; }

  // The entries are stored scrambled, as the content tools pack them.
  void PutArchive(const fs::path& path, std::vector<ziptest::Entry> entries) const {
    for (ziptest::Entry& entry : entries) ScrambleArchiveEntry(entry.bytes);
    ASSERT_TRUE(ziptest::WriteZip(path, entries));
  }
  // "data001.vndat" in "Data/" switches the loader to packed content.
  void MarkPacked() const { PutArchive(read() / "Data" / "data001.vndat", {{"BGM/theme.ogg", "music"}}); }

  CStreamLoadMgr& Manager() {
    if (!_mgr) {
      _mgr = std::make_unique<CStreamLoadMgr>(0);
      fs::create_directories(read() / "Data");
      fs::create_directories(write());
      EXPECT_TRUE(_mgr->Init(NHelper::s2ws(read().string() + "/"), NHelper::s2ws(write().string() + "/")));
    }
    return *_mgr;
  }

  std::optional<std::string> Load(const std::string& path, GetPath path_type = GetPath::read_data_dir) {
    const std::shared_ptr<NStream> stream = Manager().load_stream(NHelper::s2ws(path), path_type);
    if (!stream) return std::nullopt;
    return stream->getData();
  }

 private:
  ziptest::TempDir _dir;
  std::unique_ptr<CStreamLoadMgr> _mgr;
};

TEST(StreamLoadArchiveTable, TopFolderChoosesTheArchive) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"BGM/theme.ogg", L"data001.vndat"},
      {L"Fonts/a.ttf", L"data002.vndat"},
      {L"Images/bg/room.png", L"data003.vndat"},
      {L"Movies/op.mpg", L"data004.vndat"},
      {L"Scripts/start.txt", L"data005.vndat"},
      {L"SFX/click.wav", L"data006.vndat"},
      {L"Shaders/blur.frag", L"data007.vndat"},
      {L"Voices/a001.ogg", L"data008.vndat"},
      {L"Models/cube.gltf", L"data009.vndat"},
      {L"Maps/town.tmx", L"data010.vndat"},
      {L"Plugins/x.dll", L"data100.vndat"},
      {L"/Images/a.png", L"data003.vndat"},
      {L"Scripts", L"data005.vndat"},
      {L"images/a.png", L""},
      {L"Config/x.xml", L""},
      {L"settings.xml", L""},
      {L"", L""},
      {L"//Images/a.png", L""},
  };
  for (const auto& [path, archive] : cases) {
    EXPECT_EQ(CStreamLoadMgr::GetArchiveFilename(path, false), archive) << NHelper::ws2s(path);
  }
  EXPECT_EQ(CStreamLoadMgr::GetArchiveFilename(L"Config/x.xml", true), L"Patch.vndat");
}

// One file present in several places: the first source in precedence order that gives bytes wins.
struct PrecedenceCase {
  const char* label;
  bool packed;
  std::vector<Source> present;
  std::string path;
  std::optional<Source> expected;  // none: no stream
  std::string entry_name = {};     // the name stored in the archives, when it differs from the path
};

void PutSources(LoadProject& project, const PrecedenceCase& c) {
  const std::string relative = WithoutLeadingSlash(c.path);
  const std::string entry = c.entry_name.empty() ? relative : c.entry_name;
  const fs::path content_archive =
      project.read() / "Data" / NHelper::ws2s(CStreamLoadMgr::GetArchiveFilename(NHelper::s2ws(entry), false));
  for (Source source : c.present) {
    switch (source) {
      case Source::patch_archive:
        project.PutArchive(project.read() / "Patch.vndat", {{entry, ContentOf(source)}});
        break;
      case Source::empty_in_patch_archive:
        project.PutArchive(project.read() / "Patch.vndat", {{entry, ""}});
        break;
      case Source::damaged_in_patch_archive: {
        std::string zip = ziptest::MakeZip({{entry, ContentOf(Source::patch_archive), false}});
        ziptest::DamageFirstEntry(zip, 200);
        ziptest::WriteFile(project.read() / "Patch.vndat", zip);
        break;
      }
      case Source::content_archive:
        project.PutArchive(content_archive, {{"Other/unrelated.txt", "x"}, {entry, ContentOf(source)}});
        break;
      case Source::patch_folder:
        ziptest::WriteFile(project.read() / "Data" / "Patch" / relative, ContentOf(source));
        break;
      case Source::loose:
        ziptest::WriteFile(project.read() / "Data" / relative, ContentOf(source));
        break;
    }
  }
  if (c.packed) project.MarkPacked();
}

TEST(StreamLoadPrecedence, FirstSourceThatGivesBytesWins) {
  using S = Source;
  const std::string image = "Images/bg/room.png";
  const PrecedenceCase cases[] = {
      {"packed: patch archive first",
       true,
       {S::patch_archive, S::content_archive, S::patch_folder, S::loose},
       image,
       S::patch_archive},
      {"packed: then the content archive",
       true,
       {S::content_archive, S::patch_folder, S::loose},
       image,
       S::content_archive},
      {"packed: loose files of archived folders are never read",
       true,
       {S::patch_folder, S::loose},
       image,
       std::nullopt},
      {"packed: empty patch entry falls through",
       true,
       {S::empty_in_patch_archive, S::content_archive},
       image,
       S::content_archive},
      {"packed: damaged patch entry falls through",
       true,
       {S::damaged_in_patch_archive, S::content_archive},
       image,
       S::content_archive},
      {"packed: leading slash", true, {S::content_archive}, "/" + image, S::content_archive},
      {"packed: entry found without regard to case",
       true,
       {S::content_archive},
       "Scripts/START.TXT",
       S::content_archive,
       "Scripts/start.txt"},
      {"packed: Japanese entry name",
       true,
       {S::content_archive},
       "Scripts/\xE3\x81\xAF\xE3\x81\x98\xE3\x82\x81.txt",
       S::content_archive},
      {"packed: folder not archived reads the patch folder",
       true,
       {S::patch_folder, S::loose},
       "Config/x.xml",
       S::patch_folder},
      {"packed: lower-case top folder is not archived",
       true,
       {S::content_archive, S::loose},
       "images/bg/room.png",
       S::loose,
       image},
      {"loose: archives are ignored, patch folder first",
       false,
       {S::patch_archive, S::content_archive, S::patch_folder, S::loose},
       image,
       S::patch_folder},
      {"loose: then the loose file", false, {S::content_archive, S::loose}, image, S::loose},
      {"loose: nothing anywhere", false, {}, image, std::nullopt},
  };
  for (const PrecedenceCase& c : cases) {
    LoadProject project;
    PutSources(project, c);
    const std::optional<std::string> loaded = project.Load(c.path);
    if (!c.expected) {
      EXPECT_FALSE(loaded) << c.label;
    } else {
      ASSERT_TRUE(loaded) << c.label;
      EXPECT_EQ(*loaded, ContentOf(*c.expected)) << c.label;
    }
  }
}

TEST(StreamLoad, StreamsCarryTheProjectPathWithALeadingSlash) {
  LoadProject project;
  project.PutArchive(project.read() / "Data" / "data003.vndat", {{"Images/a.png", "archived"}});
  ziptest::WriteFile(project.read() / "Data" / "Config" / "x.xml", "loose");
  project.MarkPacked();
  EXPECT_EQ(project.Manager().load_stream(L"Images/a.png", GetPath::read_data_dir)->getFilepathFromQorRoot(),
            "/Images/a.png");
  EXPECT_EQ(project.Manager().load_stream(L"Config\\x.xml", GetPath::read_data_dir)->getFilepathFromQorRoot(),
            "/Config/x.xml");
}

TEST(StreamLoad, ArchiveModeIsDecidedOnceOnTheFirstReadLoad) {
  LoadProject project;
  ziptest::WriteFile(project.read() / "Data" / "Images" / "a.png", "loose");
  EXPECT_EQ(project.Load("Images/a.png"), std::optional<std::string>("loose"));

  project.PutArchive(project.read() / "Data" / "data003.vndat", {{"Images/a.png", "archived"}});
  project.MarkPacked();
  EXPECT_EQ(project.Load("Images/a.png"), std::optional<std::string>("loose"));
}

TEST(StreamLoad, WriteDirectoryPrefersItsPatchFolder) {
  LoadProject project;
  project.MarkPacked();
  ziptest::WriteFile(project.write() / "SaveData" / "saveslot1.xml", "saved");
  ziptest::WriteFile(project.write() / "SaveData" / "saveslot2.xml", "saved 2");
  ziptest::WriteFile(project.write() / "Patch" / "SaveData" / "saveslot1.xml", "patched");

  EXPECT_EQ(project.Load("SaveData/saveslot1.xml", GetPath::write_dir), std::optional<std::string>("patched"));
  EXPECT_EQ(project.Load("SaveData/saveslot2.xml", GetPath::write_dir), std::optional<std::string>("saved 2"));
}

TEST(StreamLoad, ReadDirectoryReadsThePathAsGiven) {
  LoadProject project;
  ziptest::WriteFile(project.read() / "Config" / "settings.xml", "<settings/>");
  ziptest::WriteFile(project.read() / "Patch" / "Config" / "settings.xml", "<patched/>");
  EXPECT_EQ(project.Load("Config/settings.xml", GetPath::read_dir), std::optional<std::string>("<settings/>"));
}

TEST(StreamLoad, ArchivedFolderIsNotReadFromTheReadDirectoryWhenPacked) {
  LoadProject project;
  project.MarkPacked();
  ziptest::WriteFile(project.read() / "Scripts" / "a.txt", "loose");
  EXPECT_FALSE(project.Load("Scripts/a.txt", GetPath::read_dir));
}

// Archives stay open between reads; a file replaced, rewritten or removed at the same path is read as it is now.
TEST(StreamLoad, ArchiveReadAgainAfterItsFileChanges) {
  LoadProject project;
  project.MarkPacked();
  const fs::path archive = project.read() / "Data" / "data003.vndat";
  project.PutArchive(archive, {{"Images/a.png", "first"}, {"Images/b.png", "second"}});
  EXPECT_EQ(project.Load("Images/a.png"), std::optional<std::string>("first"));
  EXPECT_EQ(project.Load("Images/b.png"), std::optional<std::string>("second"));

  // Rewritten in place (a longer archive), then replaced by a renamed file.
  project.PutArchive(archive, {{"Images/a.png", "rewritten in place"}});
  EXPECT_EQ(project.Load("Images/a.png"), std::optional<std::string>("rewritten in place"));
  EXPECT_FALSE(project.Load("Images/b.png"));
  const fs::path replacement = project.read() / "Data" / "new.vndat";
  project.PutArchive(replacement, {{"Images/b.png", "replaced"}});
  fs::rename(replacement, archive);
  EXPECT_FALSE(project.Load("Images/a.png"));
  EXPECT_EQ(project.Load("Images/b.png"), std::optional<std::string>("replaced"));

  fs::remove(archive);
  EXPECT_FALSE(project.Load("Images/b.png"));
  project.PutArchive(archive, {{"Images/b.png", "back again"}});
  EXPECT_EQ(project.Load("Images/b.png"), std::optional<std::string>("back again"));
}

// A stream manager that counts its looks at the patch folder and may be told to find nothing there whatever stands.
class PatchLookMgr : public CStreamLoadMgr {
 public:
  PatchLookMgr() : CStreamLoadMgr(0) {}
  std::vector<std::string> looks;
  bool say_nothing_is_there = false;

 protected:
  bool nothing_at(const std::string& full_path) override {
    looks.push_back(full_path);
    return say_nothing_is_there || CStreamLoadMgr::nothing_at(full_path);
  }
};

// A read and a write directory served by a PatchLookMgr, with the checking mode's switch and report given back.
class PatchLookProject {
 public:
  PatchLookProject() {
    fs::create_directories(read() / "Data");
    fs::create_directories(write());
    EXPECT_TRUE(mgr.Init(NHelper::s2ws(read().string() + "/"), NHelper::s2ws(write().string() + "/")));
    mgr.looks.clear();
    qor::CRenderMgr::check_unchanged_frames = false;
    qor::CRenderMgr::report_frame_difference = [this](const std::string& report) { reports.push_back(report); };
  }
  ~PatchLookProject() {
    qor::CRenderMgr::check_unchanged_frames = _check_was_on;
    qor::CRenderMgr::report_frame_difference = _report;
  }
  PatchLookProject(const PatchLookProject&) = delete;
  PatchLookProject& operator=(const PatchLookProject&) = delete;

  fs::path read() const { return _dir.path() / "read"; }
  fs::path write() const { return _dir.path() / "write"; }
  std::optional<std::string> Load(const std::string& path, GetPath path_type) {
    const std::shared_ptr<NStream> stream = mgr.load_stream(NHelper::s2ws(path), path_type);
    if (!stream) return std::nullopt;
    return stream->getData();
  }

  PatchLookMgr mgr;
  std::vector<std::string> reports;

 private:
  ziptest::TempDir _dir;
  bool _check_was_on = qor::CRenderMgr::check_unchanged_frames;
  std::function<void(const std::string&)> _report = qor::CRenderMgr::report_frame_difference;
};

// Without a patch folder the file is read after one look at the folder's name; a patch folder that is there, or a
// link in its place (even one that leads nowhere), is read through as before, and a path the confinement refuses is
// left to the read that says so.
TEST(StreamLoad, AMissingPatchFolderIsOneLookAtItsName) {
  struct Case {
    const char* what;
    GetPath path_type;
    const char* path;
    const char* patched;   // the file in the patch folder, or none
    bool dangling_link;    // a link that leads nowhere stands at the patch folder's name
    const char* expected;  // what the load gives
    size_t looks;          // looks at the patch folder's name
  };
  const Case cases[] = {
      {"write directory, no patch folder", GetPath::write_dir, "SaveData/saveslot1.xml", nullptr, false, "saved", 1},
      {"data folder, no patch folder", GetPath::read_data_dir, "Scripts/a.txt", nullptr, false, "script", 1},
      {"write directory, patched", GetPath::write_dir, "SaveData/saveslot1.xml", "patched", false, "patched", 1},
      {"data folder, patched", GetPath::read_data_dir, "Scripts/a.txt", "patched", false, "patched", 1},
      {"write directory, dangling link", GetPath::write_dir, "SaveData/saveslot1.xml", nullptr, true, "saved", 1},
      {"refused path", GetPath::write_dir, "SaveData/../../../x.xml", nullptr, false, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PatchLookProject project;
    const fs::path top = c.path_type == GetPath::write_dir ? project.write() : project.read() / "Data";
    ziptest::WriteFile(project.write() / "SaveData" / "saveslot1.xml", "saved");
    ziptest::WriteFile(project.read() / "Data" / "Scripts" / "a.txt", "script");
    if (c.patched) ziptest::WriteFile(top / "Patch" / c.path, c.patched);
    if (c.dangling_link) fs::create_symlink(project.read() / "nowhere", top / "Patch");
    const std::optional<std::string> loaded = project.Load(c.path, c.path_type);
    EXPECT_EQ(loaded, c.expected ? std::optional<std::string>(c.expected) : std::nullopt);
    ASSERT_EQ(project.mgr.looks.size(), c.looks);
    if (c.looks > 0) {
      EXPECT_EQ(project.mgr.looks.front(), (top / "Patch").string());
    }
    EXPECT_TRUE(project.reports.empty());
  }
}

// The checking mode reads the patch folder's path the plain way too when the look found nothing there: a file
// the look missed is reported and its bytes are the ones loaded.
TEST(StreamLoad, TheCheckingModeReadsAMissingPatchFolderPlainly) {
  PatchLookProject project;
  ziptest::WriteFile(project.write() / "SaveData" / "saveslot1.xml", "saved");
  ziptest::WriteFile(project.write() / "SaveData" / "saveslot2.xml", "saved 2");
  ziptest::WriteFile(project.write() / "Patch" / "SaveData" / "saveslot1.xml", "patched");
  project.mgr.say_nothing_is_there = true;

  // Told wrongly that there is no patch folder, the plain load takes the loose file.
  EXPECT_EQ(project.Load("SaveData/saveslot1.xml", GetPath::write_dir), std::optional<std::string>("saved"));
  EXPECT_TRUE(project.reports.empty());

  qor::CRenderMgr::check_unchanged_frames = true;
  EXPECT_EQ(project.Load("SaveData/saveslot1.xml", GetPath::write_dir), std::optional<std::string>("patched"));
  ASSERT_EQ(project.reports.size(), 1u);
  EXPECT_NE(project.reports[0].find("patch folder check: 'Patch/SaveData/saveslot1.xml'"), std::string::npos)
      << project.reports[0];
  // Where the patch folder has nothing for the path, the two ways agree.
  EXPECT_EQ(project.Load("SaveData/saveslot2.xml", GetPath::write_dir), std::optional<std::string>("saved 2"));
  EXPECT_EQ(project.reports.size(), 1u);
}

TEST(StreamLoad, BadArchivesAndPathsGiveNoStream) {
  LoadProject project;
  project.MarkPacked();
  const std::string zip = ziptest::MakeZip({{"Images/a.png", ContentOf(Source::content_archive)}});
  ziptest::WriteFile(project.read() / "Data" / "data003.vndat", zip.substr(0, zip.size() / 2));
  ziptest::WriteFile(project.read() / "Patch.vndat", "not a zip archive");
  ziptest::WriteFile(project.read() / "outside.txt", "outside Data/");

  EXPECT_FALSE(project.Load("Images/a.png"));
  EXPECT_FALSE(project.Load(""));
  EXPECT_FALSE(project.Load("../outside.txt"));
  EXPECT_FALSE(project.Load("Config/../../outside.txt"));
  EXPECT_FALSE(project.Load("Images/../../outside.txt"));
}

}  // namespace
