// The window the current GL context draws into, as the GL layer needs it (the window framebuffer's viewport).
// The player shell makes and owns the window; this only asks about it.
#pragma once

#include <glm/vec2.hpp>

namespace qor::Platform {

// The drawable size in pixels of the current GL context's window; 0 x 0 when the context has none.
glm::ivec2 CurrentDrawableSize();

}  // namespace qor::Platform
