// NShader_SpriteBatchImpl: the sprite program's plain case for many sprites in one instanced draw of the unit
// quad: each instance brings the sprite's matrix, colour and texture matrix; the picture is on unit 0. Without an
// image transition and a mask the sprite program draws exactly these pixels, with the same arithmetic. Two lighter
// forms draw the same pixels for pictures that allow them (see Fragment); one more leaves stencil marks only.
#pragma once

#include <string>

#include "90.Utility/GL/ShaderProgram.h"

namespace qor {

class NShader_SpriteBatchImpl : public GL::ShaderProgram {
 public:
  enum class Fragment {
    // The sprite program's arithmetic: samples of alpha at most 0.01 are dropped.
    general,
    // The same without the drop, for a picture none of whose samples it would drop.
    never_dropped,
    // The sample times the colour, for an opaque picture: with alpha 1 the general form computes exactly that.
    opaque,
    // No sample: for draws with colour writes off that only leave stencil marks.
    mark,
  };
  // Compiles and links (a failure ends the process).
  explicit NShader_SpriteBatchImpl(Fragment fragment = Fragment::general);
  // The fragment stage of a form, as the program compiles it but for the version line the GL layer puts first.
  static std::string FragmentSource(Fragment fragment);

  // Vertex attribute locations: the quad's own, then the per-instance ones (a matrix takes one location per
  // column).
  static constexpr unsigned kPositionLocation = 0;
  static constexpr unsigned kTextureCoordinatesLocation = 1;
  static constexpr unsigned kMatrixLocation = 2;
  static constexpr unsigned kColourLocation = 6;
  static constexpr unsigned kTextureMatrixLocation = 7;
  static constexpr int kPictureUnit = 0;
};

}  // namespace qor
