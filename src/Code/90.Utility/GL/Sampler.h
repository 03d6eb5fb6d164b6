// Sampler: one GL sampler object, owned (deleted with the object). It carries a draw's filtering apart from the
// texture, so that draws of one shared texture can filter it differently. Used by the sprite draws.
#pragma once

#include "90.Utility/GL/GLTypes.h"

namespace qor::GL {

class Sampler {
 public:
  // Smooth: linear magnification and minification; otherwise nearest. Edges clamp, as textures do here.
  explicit Sampler(bool smooth);
  ~Sampler();
  Sampler(const Sampler&) = delete;
  Sampler& operator=(const Sampler&) = delete;

  Id id() const { return _id; }
  // Makes the texture unit sample through this sampler until Unbind.
  void bind(int unit) const;
  // The unit samples through its texture's own parameters again.
  static void Unbind(int unit);

 private:
  Id _id = 0;
};

}  // namespace qor::GL
