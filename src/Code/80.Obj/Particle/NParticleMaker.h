// NParticleMaker: the particle maker (type particle_maker), a named object that is never drawn itself. While it
// plays and is not fully transparent it waits a randomly drawn pause, then spawns particles (NParticle) as its
// children, each with a life, offset, velocity, rotation, zoom and colour drawn from the maker's ranges. The
// ranges live in its state sParticleMaker, per script line; made by `particleMaker`, tuned by the range commands.
// Particles of a still picture live in the maker's own array (a few floats each, advanced in its update pass and
// drawn from there in one instanced run); those of an animation, of a maker cut by a mask or turned towards the
// camera are NParticle objects in its tree, each with its own components.
#pragma once

#include <cstdint>
#include <functional>
#include <glm/mat4x4.hpp>
#include <memory>
#include <optional>
#include <vector>

#include "80.Obj/00/StateObj.h"
#include "80.Obj/Particle/ParticleMotion.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBufferImpl.h"
#include "90.Utility/Math/Colour.h"
#include "90.Utility/Math/Vector.h"
#include "Common.h"

namespace pugi {
class xml_node;
}

namespace qor {

enum class CameraRelationship : int32_t;
class NParticle;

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

// One particle of the maker's array: the values an NParticle holds, without the object around them.
struct ParticleValues : ParticleMotion {
  // Relative to the maker: x, y and the layer value r.
  CoreMath::Vector3 position{0, 0, 0};
  // Its own colour (the maker's alpha is applied when drawn), its scale factors (1 is 100 %) and its turn about the
  // screen's axis in degrees, as its update last set them.
  CoreMath::Colour colour = CoreMath::Colour::White;
  CoreMath::Vector3 scale{1, 1, 1};
  float rotation = 0;
  CameraRelationship camera_relationship{};
  // False once its life is over; it stays in the array until the maker's next spawn attempt.
  bool running = true;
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

  // The particles in the maker's array, running or not, in the order they came.
  const std::vector<ParticleValues>& GetParticles() const { return particles; }
  // Its particles of both kinds (array and tree), running or not; and those still running.
  size_t ParticleCount();
  size_t RunningParticleCount();
  // Ends the life of the array's particle at once, as destroying a particle object does: it is no longer drawn
  // and leaves the array at the next spawn attempt.
  void EndParticle(size_t index);
  // A loaded particle joins the array when the maker draws its particles from there; false when it is to be a
  // child in the tree instead.
  bool AdoptParticle(NParticle& particle);
  // Each running particle of the array as the object it stands for (the same object, refilled), for the save.
  void ForEachParticleObject(const std::function<void(NParticle&)>& visit);
  // Puts one particle's values into a particle object (position, colour, scale, turn and camera relationship in its
  // components).
  static void FillParticleObject(const ParticleValues& values, NParticle& particle);

  // ---- Drawing the array (the render manager orders the particles among the other objects) ----
  // Prepares this pass's draw of the array: the world matrix of each running particle (the maker's world times
  // its own placement) and the maker's alpha. False when none is drawn: no picture, or a screenshot that leaves
  // particles out.
  bool PrepareParticleDraw();
  // What PrepareParticleDraw found for the particle.
  const glm::mat4& PreparedParticleWorld(size_t index) const { return draw_worlds[index]; }
  // The picture's size, which every particle of the array takes as its bounds.
  CoreMath::Vector3 ParticleBounds();
  // Whether the array's particles belong in a save's screenshot (their name is not left out of it).
  bool ParticlesInScreenshots();
  // Queues the particle's sprite into the render manager's batch (after PrepareParticleDraw in the same pass).
  void DrawParticle(size_t index);
  // Asks ahead for what DrawParticle reads of the particle (a pass draws them in draw order, not in the array's).
  void PrefetchParticleDraw(size_t index) const;

 private:
  // Takes the particles that no longer run off the tree; other children stay.
  void RemoveDeadParticles();
  // One particle from the current ranges, unless the maker already has count_max children.
  void SpawnOne();
  // A particle object with the values drawn, a child in the tree.
  void SpawnObject(const ParticleValues& values);
  // The spawn timer's part of the update.
  void UpdateSpawning();
  // Life clock, colour, zoom, turn and motion of the array's particles, as NParticle::Update does for one.
  void UpdateParticles();
  // Whether a particle spawned now is an object in the tree: for an animation (each particle runs its own), a
  // maker cut by a mask, or particles turned towards the camera.
  bool SpawnsObjects();
  // The object that holds the picture every particle of the array shows (made at first need; null, said by the
  // loader, while the picture cannot be loaded). It takes no part in the game: it is not in the tree and not
  // counted.
  NParticle* Look();

  // False (said once in the log until the maker spawns again) while the game has as many live particles as it
  // may have.
  bool UnderParticleCap();

  // Neither per line nor saved: the pause drawn for the next spawn and the time gathered towards it.
  float cur_spawn_delay_ms = 0;
  float spawn_timer_ms = 0;
  // The cap was reached and said; said again after the count fell to three quarters of the cap.
  bool cap_reported = false;
  std::vector<ParticleValues> particles;
  std::shared_ptr<NParticle> look;
  // The sprite quad the array is drawn with (taken at the first draw), and what one pass's draw reads for every
  // particle (kept for their room).
  std::shared_ptr<CSpriteBufferImpl> quad;
  std::vector<glm::mat4> draw_worlds;
  float draw_alpha = 0;
  // What every particle of one pass's draw shares, found at its first particle: the picture's frame, and how the
  // sprite quad queues it (or that it draws each particle on its own).
  struct DrawRun {
    bool info_read = false;
    // The frame's render size; none while the picture has no frame.
    std::optional<CoreMath::Vector2<int>> render_size;
    bool found = false;
    bool own_draw = false;
    CSpriteBufferImpl::BatchedPicture picture;
  };
  DrawRun draw_run;
  // Queues the particle's sprite as the quad's Render would, from what the run found; false when Render draws it.
  bool DrawInRun(const glm::mat4& matrix, const CoreMath::Colour& colour);
};

// A whole number between the bounds, each first cut toward zero to an integer (and held inside the integers).
float DrawParticleValue(float a, float b);

}  // namespace qor
