// SdlLibrary: the engine opens SDL itself; in a program that links SDL (this one) it must use that same library, or
// the window the program made and the engine's calls would belong to two SDLs.
#include "90.Utility/Platform/SdlLibrary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SdlLibrary, TheEngineCallsTheSdlTheProgramLinks) {
  ASSERT_TRUE(qor::Sdl().loaded);
  EXPECT_EQ(qor::Sdl().SDL_GetError, &SDL_GetError);
  SDL_SetError("set through the linked library");
  EXPECT_EQ(std::string(qor::Sdl().SDL_GetError()), "set through the linked library");
  qor::Sdl().SDL_ClearError();
  EXPECT_EQ(std::string(SDL_GetError()), "");
}

}  // namespace
