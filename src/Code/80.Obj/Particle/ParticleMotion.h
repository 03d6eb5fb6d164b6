// ParticleMotion: what a particle's life follows, the same for a particle object (NParticle) and a particle of a
// maker's array (ParticleValues): its clock and life time, its velocity and acceleration, and the start and end
// values its turn, zoom and colour go between.
#pragma once

#include "90.Utility/Math/Colour.h"
#include "90.Utility/Math/Vector.h"

namespace qor {

struct ParticleMotion {
  float time_passed_ms = 0;
  float lifetime_ms = 0;
  CoreMath::Vector3 velocity{0, 0, 0};
  CoreMath::Vector3 acceleration{0, 0, 0};
  CoreMath::Vector3 rotation_start{0, 0, 0};
  CoreMath::Vector3 rotation_end{0, 0, 0};
  CoreMath::Vector3 zoom_start{0, 0, 0};
  CoreMath::Vector3 zoom_end{0, 0, 0};
  CoreMath::Colour colour_start = CoreMath::Colour::White;
  CoreMath::Colour colour_end = CoreMath::Colour::White;
};

}  // namespace qor
