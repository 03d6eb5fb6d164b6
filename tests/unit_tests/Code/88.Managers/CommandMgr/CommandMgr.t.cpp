// The recorded scenario of the command manager: after start-up every command is reached through each of
// its suffixed words, under its current word and under the word it was registered with.
#include "88.Managers/CommandMgr/CommandMgr.h"

#include <fmt/xchar.h>
#include <gtest/gtest.h>

#include "89.Misc/Helper.h"
#include "Utilities/Fixtures/Fixtures.h"

class CommandMgrTest : public ObjCreationFixture {};

TEST_F(CommandMgrTest, tokens_exist) {
  const qor::CCommandMgr::CommandMap& command_equal_map = qor::CCommandMgr::GetInstance().GetData().command_equal_map;
  for (const auto& [key, command] : command_equal_map) {
    const tstring& token = command->GetTokenCommand();
    const tstring& token_origin = command->GetTokenOrigin();
    for (const tstring& suffix : command->GetTokenSuffixes()) {
      for (const tstring& word : {token + suffix, token_origin + suffix}) {
        EXPECT_TRUE(command_equal_map.contains(word)) << fmt::format("{} doesn't exist", NHelper::ws2s(word));
      }
    }
  }
}
