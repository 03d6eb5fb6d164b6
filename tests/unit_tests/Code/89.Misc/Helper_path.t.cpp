// Unit tests of the content-folder path helper and the rule that keeps project paths inside the project.
#include "89.Misc/Helper_path.h"

#include <gtest/gtest.h>

#include "88.Managers/CommandMgr/ScriptPath.h"
#include "89.Misc/Helper.h"

namespace {

struct PathCase {
  tstring folder;
  tstring raw;
  tstring expected;
};

TEST(HelperPathTest, PathsFromTheTop) {
  const PathCase cases[] = {
      {L"Images/", L"bg.png", L"/Images/bg.png"},
      {L"Images/", L"Images/bg.png", L"/Images/bg.png"},
      {L"Images/", L"/Images/bg.png", L"/Images/bg.png"},
      {L"Images/", L"/Images/sub/bg.png", L"/Images/sub/bg.png"},
      {L"Images/", L"Images\\bg.png", L"/Images/bg.png"},
      {L"Images\\", L"bg.png", L"/Images/bg.png"},
      {L"Images/", L"\"bg.png\"", L"/Images/bg.png"},
      {L"Images/", L"/SaveData/x.png", L"/SaveData/x.png"},
      {L"Images/", L"my/Images/bg.png", L"/Images/my/Images/bg.png"},
      {L"SFX/", L"Images/bg.png", L"/SFX/Images/bg.png"},
      {L"Scripts/", L"はじめ.txt", L"/Scripts/はじめ.txt"},
      // Rooted paths outside the content folders are reported and given back as they are.
      {L"Images/", L"/Foo/bg.png", L"/Foo/bg.png"},
      {L"Images/", L"/bg.png", L"/bg.png"},
      {L"Images/", L"/", L"/"},
      {L"Images/", L"/images/bg.png", L"/images/bg.png"},
      // Paths that would climb above the project are refused.
      {L"Images/", L"", L""},
      {L"Images/", L"/SaveData/../../x.png", L""},
      {L"Images/", L"../../x.png", L""},
      {L"Images/", L"..\\..\\x.png", L""},
      {L"Images/", L"//etc/x.png", L""},
      // Going up inside the project stays allowed.
      {L"Images/", L"../Voices/v.ogg", L"/Images/../Voices/v.ogg"},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(NHelper::GetFilepathFromQorTop(c.folder, c.raw), c.expected)
        << NHelper::ws2s(c.folder) << " " << NHelper::ws2s(c.raw);
  }
}

TEST(HelperPathTest, EveryFormatIsValid) {
  EXPECT_TRUE(NHelper::isValidFilepathFormat(L"%Y"));
  EXPECT_TRUE(NHelper::isValidFilepathFormat(L""));
}

TEST(HelperPathTest, InsideTheProject) {
  const std::pair<tstring, bool> cases[] = {
      {L"Images/a.png", true},
      {L"/Images/a.png", true},
      {L"a/../b", true},
      {L"./a", true},
      {L"", true},
      {L"Images/..", true},
      {L"..", false},
      {L"a/../../b", false},
      {L"/../a", false},
      {L"a\\..\\..\\b", false},
      {L"//a", false},
      {L"\\\\a", false},
      {L"C:/a", false},
      {L"z:a", false},
      {tstring(L"a\0", 2), false},
      {L"Images/C:/a", true},
  };
  for (const auto& [path, inside] : cases) EXPECT_EQ(NHelper::IsPathInsideProject(path), inside) << NHelper::ws2s(path);
}

}  // namespace
