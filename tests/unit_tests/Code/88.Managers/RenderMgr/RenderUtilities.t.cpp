// Checks of the renderer status check (GL errors drained and reported once each) and of the resource-memory
// bound that releases unused resources.
#include "88.Managers/RenderMgr/RenderUtilities.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "90.Utility/GL/Texture2D.h"
#include "90.Utility/Platform/DebugStream.h"
#include "Code/89.Misc/ConsoleLogCapture.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A call the context refuses: storage of size 0.
void CauseInvalidValue() {
  qor::GL::Texture2D texture;
  texture.setStorage(1, qor::GL::PixelFormat::RGBA8, {0, 0});
}

TEST(RendererStatus, EmptyQueueIsQuietAndTrue) {
  TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__);
  qor::DebugCapture capture;
  {
    qor::DebugRedirect redirect(qor::DebugChannel::error, &capture);
    EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS_IMPL("here.cpp", 1));
  }
  EXPECT_EQ(capture.Take(), "");
}

TEST(RendererStatus, EachErrorIsReportedOnceWithFileAndLine) {
  qor::DebugCapture capture;
  {
    qor::DebugRedirect redirect(qor::DebugChannel::error, &capture);
    CauseInvalidValue();
    EXPECT_FALSE(TECORE_CHECK_RENDERER_STATUS_IMPL("draw.cpp", 42));
    EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS_IMPL("draw.cpp", 43));
  }
  const std::string text = capture.Take();
  EXPECT_EQ(Count(text, "gl error: "), 1u) << text;
  EXPECT_NE(text.find("gl error: InvalidValue\nFILE:draw.cpp\nLINE:42"), std::string::npos) << text;
}

class ResourceMemoryTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    qor::CoreHelper::CoreVars().sysMemoryManagementType = 2;
    RecalculateResourceMemory();
    base = GetTrackedResourceMemory();
  }
  void SetBound(uint64_t bytes) { qor::CoreHelper::SysVars().releaseUnusedMemoryAutoBound.PushNewVal(bytes); }
  // What RegisterResourceMemory logged.
  static std::string Register(uint64_t bytes) {
    return helper_checks::ConsoleLogOf(0, [bytes] { RegisterResourceMemory(bytes); }).value_or("");
  }

  uint64_t base = 0;
};

// The bound is passed only when the total goes above it; then everything unused is released and recounted.
TEST_F(ResourceMemoryTest, PassingTheBoundReleasesOnce) {
  SetBound(base + 100'000'000);
  EXPECT_EQ(Register(99'999'999), "");
  EXPECT_EQ(Register(1), "");  // equal to the bound
  const std::string log = Register(1);
  EXPECT_NE(log.find(fmt::format("releaseUnusedMemoryAutoBound: {} mbs reached.", (base + 100'000'000) / 1'000'000)),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\nRelease_UnusedResources.\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("still over bound"), std::string::npos) << log;
  // The total is the recount of what the pools and the stream cache still hold.
  const uint64_t after = GetTrackedResourceMemory();
  EXPECT_LE(after, base);
  RecalculateResourceMemory();
  EXPECT_EQ(GetTrackedResourceMemory(), after);
}

TEST_F(ResourceMemoryTest, NoReleaseWithoutBoundOrWithManualMemoryManagement) {
  SetBound(0);
  EXPECT_EQ(Register(500'000'000), "");
  RecalculateResourceMemory();

  SetBound(base + 1);
  qor::CoreHelper::CoreVars().sysMemoryManagementType = 1;
  EXPECT_EQ(Register(500'000'000), "");
  RecalculateResourceMemory();
}

// A stream stored on a loading thread is only counted there: the setting and the bound live in the main thread's
// state, which that thread may be changing or closing meanwhile, and the release is the main thread's. The main
// thread's next step then meets the bound as for its own registration, once.
TEST_F(ResourceMemoryTest, ALoadingThreadCountsAndTheNextMainStepReleases) {
  SetBound(base + 1);
  EXPECT_EQ(Register(0), "");  // the main thread has looked at the bound
  std::string log = "not run";
  std::thread loader([&log] { log = Register(100'000'000); });
  loader.join();
  EXPECT_EQ(log, "");
  EXPECT_GE(GetTrackedResourceMemory(), base + 100'000'000);

  const auto step = [] {
    return helper_checks::ConsoleLogOf(0, [] { qor::CoreMgr::GetInstance().Update(); }).value_or("");
  };
  log = step();
  EXPECT_NE(log.find(fmt::format("releaseUnusedMemoryAutoBound: {} mbs reached.", (base + 1) / 1'000'000)),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\nRelease_UnusedResources.\n"), std::string::npos) << log;
  EXPECT_LE(GetTrackedResourceMemory(), base);
  // Checked once: the step after finds nothing new.
  log = step();
  EXPECT_EQ(log.find("mbs reached."), std::string::npos) << log;
}

// The check program is not the player: the core's own question stays false.
TEST_F(ResourceMemoryTest, CoreAsksOnlyInThePlayer) {
  SetBound(base + 1);
  qor::CoreHelper::CoreVars().sysMemoryManagementType = 1;
  RegisterResourceMemory(10);
  EXPECT_FALSE(IsOverReleaseUnusedMemoryAutoBound());
  RecalculateResourceMemory();
}

}  // namespace
