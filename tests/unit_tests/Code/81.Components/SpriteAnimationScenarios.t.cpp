// The recorded scenarios of the render size the sprite animation controller reports (suite
// SpriteAnimationTest): a plain image, a nine-patch drawn larger than its picture, and a sheet cell.
#include <gtest/gtest.h>

#include <glm/vec2.hpp>
#include <string>
#include <vector>

#include "80.Obj/00/StateObj.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "87.CmdHandlers/CmdHandlerEffects.h"
#include "87.CmdHandlers/CmdHandlerEntities.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using qor::NType;

// Runs image commands through their handlers and checks the render size that the sprite controller
// reports for the object they create. A test builds a token list with Info, executes the command,
// then fetches the texture information by object type through TextureInfoOf. Picture size and
// render size are separate values: they agree for a plain image and differ for a nine-patch or a
// sheet cell.
class SpriteAnimationTest : public ObjCreationFixture {
 protected:
  static ParseInfo Info(std::vector<tstring> tokens) {
    ParseInfo info;
    info.tokens = std::move(tokens);
    info.parse_type = 0;
    info.source_parser_unique_id = -1;
    return info;
  }
  // The texture information of "obj", looked up among the type.
  static qor::TextureInfo TextureInfoOf(NType type) {
    const qor::ObjSearchResult result = qor::CObjHelper::searchObjWithName(L"obj", {type}, true);
    EXPECT_TRUE(result.is_valid_search && result.foundEntity);
    // EXPECT records a failure but runs on, and ASSERT cannot be used in a function that returns a
    // value. The early return keeps a null entity from being dereferenced, and the callers stop at
    // HasFailure before they touch the empty result's texture.
    if (!(result.is_valid_search && result.foundEntity)) return {};
    return result.foundEntity->GetAbstractState().GetComponent<qor::CSpriteAnimationCtrl>().GetCurrentTextureInfo();
  }
  // A 569 x 500 picture of the check data.
  const tstring image = NConstants::test_data_absolute_directory + L"mirel_h01.png";
};

TEST_F(SpriteAnimationTest, render_size) {
  ASSERT_EQ(NCommands::Execute_cg(Info({L"", L"obj", image, L"0", L"0", L"89"})), CommandResult::success);
  const qor::TextureInfo texture_info = TextureInfoOf(NType::cg);
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(texture_info.texture->getSize(), glm::ivec2(569, 500));
  EXPECT_EQ(CoreMath::Vector2<int>(texture_info.texture->getSize().x, texture_info.texture->getSize().y),
            texture_info.render_size);
}

TEST_F(SpriteAnimationTest, render_size_ninecg) {
  const int start_width = 800;
  const int start_height = 600;
  ASSERT_EQ(NCommands::Execute_ninecg(Info({L"", L"obj", image, L"0", L"0", L"89", L"64", L"448", L"64", L"448",
                                            std::to_wstring(start_width), std::to_wstring(start_height)})),
            CommandResult::success);
  const qor::TextureInfo texture_info = TextureInfoOf(NType::nine_cg);
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(texture_info.texture->getSize(), glm::ivec2(569, 500));
  // Shows that the two sizes differ, 569 x 500 against 800 x 600, so the last check cannot pass by
  // reporting the picture's size.
  ASSERT_NE(CoreMath::Vector2<int>(texture_info.texture->getSize().x, texture_info.texture->getSize().y),
            texture_info.render_size);
  EXPECT_EQ(texture_info.render_size, CoreMath::Vector2<int>(start_width, start_height));
}

TEST_F(SpriteAnimationTest, render_size_with_sub_uv) {
  const int frame_width = 20;
  const int frame_height = 30;
  // The sheet has to be registered first, because the next command gives its name, fufu, where the
  // other tests give a file path.
  ASSERT_EQ(NCommands::Execute_animationSheet(
                Info({L"", L"fufu", L"1", image, std::to_wstring(frame_width), std::to_wstring(frame_height), L"0",
                      L"0", CommandHelper::GetCmdOption(L"horizontal"), L"2", L"300"})),
            CommandResult::success);
  ASSERT_EQ(NCommands::Execute_cg(Info({L"", L"obj", L"fufu", L"0", L"0", L"89"})), CommandResult::success);
  const qor::TextureInfo texture_info = TextureInfoOf(NType::cg);
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(texture_info.texture->getSize(), glm::ivec2(569, 500));
  // The texture is still the whole 569 x 500 sheet, while the render size is one cell of 20 x 30.
  ASSERT_NE(CoreMath::Vector2<int>(texture_info.texture->getSize().x, texture_info.texture->getSize().y),
            texture_info.render_size);
  EXPECT_EQ(texture_info.render_size, CoreMath::Vector2<int>(frame_width, frame_height));
}

}  // namespace
