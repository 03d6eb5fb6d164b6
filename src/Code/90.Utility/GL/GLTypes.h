// The GL layer's plain types: object names and enum values as the GL headers define them, so that headers
// of the layer and of its users need not pull in the GL headers.
#pragma once

namespace qor::GL {

// GLuint: the name of a GL object; 0 is "none" (and the window's framebuffer).
using Id = unsigned int;
// GLenum.
using Enum = unsigned int;

}  // namespace qor::GL
