// Checks of the texture pool's background fetch on an engine core of its own, with a stream manager that has a
// fetch worker and the check log manager recording the error lines of every thread.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "87.CmdHandlers/CmdHandlerSystem.h"
#include "88.Managers/CommandMgr/ParseInfo.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "89.Misc/Helper.h"
#include "Code/00.Core/CoreTestHost.h"
#include "Code/88.Managers/ResourceMgrs/00/DecodeBudgetScope.h"
#include "Code/88.Managers/ResourceMgrs/TextureMgr/ImageFiles.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"

namespace {

class TextureFetchTest : public corvane_core_test::CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    MakeStreamMgr();
    // Installed before the core starts, which then keeps it.
    _log = &static_cast<qortests::CLogMgr&>(CLogMgr::SetInstance(std::make_unique<qortests::CLogMgr>()));
    ASSERT_TRUE(MakeCore(3).Init());
    // The core of a check starts no renderer; the pool works on the check program's GL context.
    if (!qor::CTextureMgr::Exists()) qor::CTextureMgr::CreateInstance();
    qor::CoreHelper::CoreVars().gameplaymode = true;
    // What the worker's lines are judged by, as each frame's update shares it.
    _log->SyncCoreState();
  }

  void WriteImage(const char* name, const std::string& bytes) const {
    std::filesystem::create_directories(ReadDir() / "Data" / "Images");
    std::ofstream(ReadDir() / "Data" / "Images" / name, std::ios::binary) << bytes;
  }
  // The fetch worker ends its job; the bound only keeps a broken fetch from hanging the run.
  static bool WaitUntilIdle() {
    for (int i = 0; i < 500; ++i) {
      if (CStreamLoadMgr::GetInstance().IsIdle()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // The error lines so far that name the text.
  int LinesNaming(const tstring& text) const {
    int count = 0;
    for (const tstring& line : _log->_error_logs) count += line.find(text) != tstring::npos ? 1 : 0;
    return count;
  }

  qortests::CLogMgr* _log = nullptr;
};

// A picture that will be refused is refused once, by the command that shows it, in one line: the fetch reads its
// file, looks at its header and leaves it (a picture that fits is decoded and pooled on the worker as before).
TEST_F(TextureFetchTest, APictureThatWillBeRefusedIsRefusedOnceInOneLine) {
  corvane_test::DecodeBudgetScope budget(qor::DecodeBudget::Kind::image, 1 << 20);
  constexpr int kSide = 1024;  // 4 MiB of pixels
  WriteImage("fetched_bomb.png",
             texture_checks::Png(kSide, kSide, 4, std::vector<uint8_t>(size_t(kSide) * kSide * 4, 0)));
  WriteImage("fetched_small.png", texture_checks::PatternPng(4, 4, 4));
  qor::CTextureMgr& textures = qor::CTextureMgr::GetInstance();

  ASSERT_EQ(textures.TriggerFetchTexture_IfNeeded(L"fetched_bomb.png"), CommandResult::pending_resource_fetch);
  ASSERT_EQ(textures.TriggerFetchTexture_IfNeeded(L"fetched_small.png"), CommandResult::pending_resource_fetch);
  ASSERT_TRUE(WaitUntilIdle());
  EXPECT_EQ(LinesNaming(L"fetched_bomb.png"), 0) << "the fetch says nothing of the picture it will not show";
  EXPECT_EQ(textures.GetPoolMemorySize(), 4u * 4 * 4) << "only the small picture is pooled";

  // The command runs again now that its file is read.
  EXPECT_EQ(textures.TriggerFetchTexture_IfNeeded(L"fetched_bomb.png"), std::nullopt);
  EXPECT_FALSE(textures.GetResource(L"/Images/fetched_bomb.png", StreamLifetime::temporary));
  EXPECT_EQ(LinesNaming(L"fetched_bomb.png"), 1);
  EXPECT_EQ(LinesNaming(L"image size 1024 x 1024 decodes to 4194304 bytes, more than the 1048576 bytes allowed "
                        L"(sysMaxImageMB): /Images/fetched_bomb.png"),
            1);
}

// preLoad read from a script has its picture read and decoded on the loading thread, as the commands that show
// pictures do: the line waits for the fetch instead of decoding on the main thread and finds the picture pooled
// when it runs again. A picture fetched so and then asked for for good (what "forever" asks) is kept through a
// release of unused memory.
TEST_F(TextureFetchTest, PreLoadDecodesItsPictureOnTheLoadingThread) {
  WriteImage("preloaded.png", texture_checks::PatternPng(8, 8, 4));
  WriteImage("kept.png", texture_checks::PatternPng(4, 4, 4));
  qor::CTextureMgr& textures = qor::CTextureMgr::GetInstance();
  const auto run = [](const wchar_t* path) {
    ParseInfo info;
    info.parse_type = ParseInfo::kFetchFirst;
    info.tokens = {L"preLoad", path};
    return NCommands::Execute_preLoad(info);
  };

  EXPECT_EQ(run(L"/Images/preloaded.png"), CommandResult::pending_resource_fetch);
  EXPECT_EQ(run(L"/Images/kept.png"), CommandResult::pending_resource_fetch);
  ASSERT_TRUE(WaitUntilIdle());
  EXPECT_EQ(textures.GetPoolMemorySize(), 8u * 8 * 4 + 4u * 4 * 4) << "both decoded and pooled by the worker";
  EXPECT_EQ(run(L"/Images/preloaded.png"), CommandResult::success);
  EXPECT_TRUE(textures.GetResource(L"/Images/kept.png", StreamLifetime::permanent));
  textures.ReleaseUnused();
  EXPECT_EQ(textures.GetPoolMemorySize(), 4u * 4 * 4) << "the picture kept for good stays";
}

}  // namespace
