// The flat-colour program: positions under one matrix, every fragment one colour (channels 0 to 1). The coloured
// square and the debug outlines draw with it.
#pragma once

#include "90.Utility/GL/ShaderProgram.h"

namespace qor {

class CSquareColouredImplShader : public GL::ShaderProgram {
 public:
  CSquareColouredImplShader();

  int transformation_projection_matrix = -1;
  int colour = -1;
};

}  // namespace qor
