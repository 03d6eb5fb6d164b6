// NParticleMaker: the particle maker (type particle_maker), a named object that is never drawn itself. While it
// plays and is not fully transparent it waits a randomly drawn pause, then spawns particles (NParticle) as its
// children, each with a life, offset, velocity, rotation, zoom and colour drawn from the maker's ranges. The
// ranges live in its state sParticleMaker, per script line; made by `particleMaker`, tuned by the range commands.
#pragma once

#include <cstdint>
#include <memory>

#include "80.Obj/00/StateObj.h"
#include "90.Utility/Math/Colour.h"
#include "90.Utility/Math/Vector.h"
#include "Common.h"

namespace pugi {
class xml_node;
}

namespace qor {

struct sParticleMaker : NState_Abstract {
  // The components of every maker state, in order after the node.
  sParticleMaker();

  tstring filepath_or_anim_name;
  float spawn_delay_min_ms = 0;
  float spawn_delay_max_ms = 0;
  float lifetime_min_ms = 0;
  float lifetime_max_ms = 0;
  int32_t count_max = 0;
  // Position offsets: x, y in script units, z the layer value r.
  CoreMath::Vector3 pos_range_min{0, 0, 0};
  CoreMath::Vector3 pos_range_max{0, 0, 0};
  CoreMath::Vector3 rotation_range_min{0, 0, 0};
  CoreMath::Vector3 rotation_range_max{0, 0, 0};
  CoreMath::Vector3 rotation_range_end_min{0, 0, 0};
  CoreMath::Vector3 rotation_range_end_max{0, 0, 0};
  CoreMath::Vector3 zoom_range_min{100, 100, 100};
  CoreMath::Vector3 zoom_range_max{100, 100, 100};
  CoreMath::Vector3 zoom_range_end_min{100, 100, 100};
  CoreMath::Vector3 zoom_range_end_max{100, 100, 100};
  CoreMath::Vector3 velocity_range_min{0, 0, 0};
  CoreMath::Vector3 velocity_range_max{0, 0, 0};
  CoreMath::Vector3 acceleration{0, 0, 0};
  CoreMath::Colour colour_range_start_min = CoreMath::Colour::White;
  CoreMath::Colour colour_range_start_max = CoreMath::Colour::White;
  CoreMath::Colour colour_range_end_min = CoreMath::Colour::White;
  CoreMath::Colour colour_range_end_max = CoreMath::Colour::White;
};

class NParticleMaker : public StateObj<sParticleMaker> {
 public:
  explicit NParticleMaker(const tstring& name);
  ~NParticleMaker() override;

  // A playing maker at (x, y) on layer r showing the image (under "Images/") or animation; empty when a life
  // bound is below 1 ("lifetime_min_ms <= 0 || lifetime_max_ms <= 0") or the picture cannot be loaded. The
  // caller registers it.
  static std::shared_ptr<NParticleMaker> Create(const tstring& name, const tstring& filepath_or_anim_name, int32_t x,
                                                int32_t y, int32_t r, int32_t lifetime_min_ms, int32_t lifetime_max_ms,
                                                int32_t count_max);
  // The maker a saved `obj` element describes (its particles come back as its children); empty (a failed check)
  // when the element cannot be read.
  static std::shared_ptr<NParticleMaker> CreateFromData(pugi::xml_node obj_node);

  // The spawn timer: gathers the frame's time while playing and visible, and spawns when the pause is over.
  void Update() override;
  // Spawns at most one particle (after taking the dead ones out of the tree).
  void SpawnParticle();
  void SaveToData(pugi::xml_node obj_node) override;

 private:
  // Takes the particles that no longer run off the tree; other children stay.
  void RemoveDeadParticles();
  // One particle from the current ranges, unless the maker already has count_max children.
  void SpawnOne();

  // False (said once in the log until the maker spawns again) while the game has as many live particles as it
  // may have.
  bool UnderParticleCap();

  // Neither per line nor saved: the pause drawn for the next spawn and the time gathered towards it.
  float cur_spawn_delay_ms = 0;
  float spawn_timer_ms = 0;
  // The cap was reached and said.
  bool cap_reported = false;
};

// A whole number between the bounds, each first cut toward zero to an integer (and held inside the integers).
float DrawParticleValue(float a, float b);

}  // namespace qor
