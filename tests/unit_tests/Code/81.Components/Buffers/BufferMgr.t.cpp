// Checks of the buffer manager's pools: one resource per key, shared until released.
#include "81.Components/Buffers/BufferMgr.h"

#include <gtest/gtest.h>

#include "81.Components/Buffers/BufferMgr_RenderResource.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBufferImpl.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/GL/Mesh.h"
#include "90.Utility/GL/Texture2D.h"

namespace {

// Each test gets a manager of its own, so the pools start empty and no resource pooled by one test
// can satisfy a look-up in the next.
class BufferMgrTest : public testing::Test {
 protected:
  void SetUp() override { qor::CBufferMgr::CreateInstance(); }
  // The status check comes after the manager is destroyed, so errors raised while its pooled
  // resources are freed also fail the test.
  void TearDown() override {
    qor::CBufferMgr::DestroyInstance();
    EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__));
  }
  static qor::CBufferMgr& Buffers() { return qor::CBufferMgr::GetInstance(); }
};

TEST_F(BufferMgrTest, SpriteQuadsAreSharedBySize) {
  const auto unit = Buffers().GetSpriteBufferImpl(1, 1);
  ASSERT_TRUE(unit);
  EXPECT_EQ(Buffers().GetSpriteBufferImpl(1, 1), unit);
  EXPECT_NE(Buffers().GetSpriteBufferImpl(2, 1), unit);
  EXPECT_FALSE(unit->IsFlipX());
  EXPECT_FALSE(unit->IsFlipY());
  EXPECT_EQ(unit->GetMesh()->vertexCount(), 4);
}

TEST_F(BufferMgrTest, RenderResourcesAreSharedBySize) {
  const auto resource = Buffers().GetRenderResource(8, 5);
  ASSERT_TRUE(resource);
  EXPECT_EQ(Buffers().GetRenderResource(8, 5), resource);
  // Swapped sides have the same area, so this fails if the key ignores which side is the width.
  EXPECT_NE(Buffers().GetRenderResource(5, 8), resource);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(resource->textures[i]->size(), glm::ivec2(8, 5));
    EXPECT_EQ(resource->frame_buffers[i]->checkStatus(qor::GL::FramebufferTarget::draw), 0x8CD5u /* complete */);
  }
  // The pass matrix puts the top-left pixel corner at clip (-1, 1) and the bottom-right at (1, -1).
  const glm::vec4 top_left = resource->pass_matrix * glm::vec4(0, 0, 0, 1);
  // (8, 5) is the outer corner of the last pixel (7, 4): x gives 8 * 2/8 - 1 = 1 and y gives 1 - 5
  // * 2/5 = -1.
  const glm::vec4 bottom_right = resource->pass_matrix * glm::vec4(8, 5, 0, 1);
  EXPECT_NEAR(top_left.x, -1, 1e-6);
  EXPECT_NEAR(top_left.y, 1, 1e-6);
  EXPECT_NEAR(bottom_right.x, 1, 1e-6);
  EXPECT_NEAR(bottom_right.y, -1, 1e-6);
}

// A held resource survives the release; one only the pool held is made anew on the next request.
TEST_F(BufferMgrTest, ReleaseEmptiesOnlyUnheldSlots) {
  const auto held = Buffers().GetSpriteBufferImpl(1, 1);
  // The returned shared pointer dies with this statement, which leaves the pool as sole owner; a
  // shared_ptr here would keep the slot held.
  std::weak_ptr<qor::CSpriteBufferImpl> unheld = Buffers().GetSpriteBufferImpl(3, 3);
  std::weak_ptr<qor::CBufferMgr::RenderResource> target = Buffers().GetRenderResource(4, 4);
  // Shows that the pool itself keeps the resource alive; otherwise the expiry checked after the
  // release would prove nothing.
  ASSERT_FALSE(unheld.expired());
  Buffers().ReleaseUnused();
  EXPECT_TRUE(unheld.expired());
  EXPECT_TRUE(target.expired());
  EXPECT_EQ(Buffers().GetSpriteBufferImpl(1, 1), held);
  EXPECT_TRUE(Buffers().GetSpriteBufferImpl(3, 3));
}

}  // namespace
