// NParticle: one particle (type particle, always named "vn_particle"), a small picture that a particle maker spawns
// as its child. It is its own state (no per-line history): it lives for its life time, moves with its velocity and
// acceleration, and turns, zooms and changes colour linearly from its start to its end values, then destroys
// itself. Spawned and removed by NParticleMaker; saved and loaded as its maker's child.
#pragma once

#include <memory>

#include "80.Obj/00/StateObj.h"
#include "80.Obj/Particle/ParticleMotion.h"
#include "90.Utility/Math/Colour.h"
#include "90.Utility/Math/Vector.h"
#include "Common.h"

namespace pugi {
class xml_node;
}

namespace qor {

class CSpriteBuffer;

class NParticle : public NObj, public NState_Abstract, public ParticleMotion {
 public:
  NParticle();
  NParticle(const NParticle&) = delete;
  NParticle& operator=(const NParticle&) = delete;
  ~NParticle() override;

  // A particle showing the image (under "Images/") or the animation; empty when it cannot be loaded (the loader
  // said why). Centred on its position at the picture's size. The caller places it in the tree.
  static std::shared_ptr<NParticle> Create(const tstring& filepath_or_anim_name);
  // The particle a saved `obj` element describes; empty (a failed check) when the element cannot be read.
  static std::shared_ptr<NParticle> CreateFromData(pugi::xml_node obj_node);

  // The life clock and everything that follows it, while the parent plays (both bases' main pass).
  void Update() override;
  // A particle's components take no fixed-step pass.
  void Update_Fixed() override {}
  void Render() override;
  void SaveToData(pugi::xml_node obj_node) override;
  const NState_Abstract& GetAbstractState() const override { return *this; }
  NState_Abstract& ChangeAbstractState(NStateGetMethod) override { return *this; }

  // Takes the particle off the game's count of live particles (once); also for a particle object that only
  // stands for values kept elsewhere (a maker's array).
  void Uncount();

 private:
  std::shared_ptr<CSpriteBuffer> sprite_buffer;
  // False for a loaded particle whose picture no longer loads: it lives out its life undrawn.
  bool has_picture = false;
  // On the game's count of live particles: from its making until its life ends or it is destroyed.
  bool counted = false;
};

}  // namespace qor
