// NParticle's components, its factory, its life-clock update and its draw.
#include "80.Obj/Particle/NParticle.h"

#include "81.Components/Buffers/SpriteBuffer/SpriteBuffer.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Mask/Mask.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Shader/ShaderCtrl.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "88.Managers/TweenMgr/TweenHelper.h"
#include "89.Misc/Helper.h"

namespace qor {

namespace {

// Runs a single particle from its making to its end. Create loads the picture and centres the
// bounds; each update while playing then advances the life clock, derives colour, zoom and turn
// from the share of life spent, and moves the particle step by step. The constructor adds the
// particle to the game's live count, and the end of its life or its destructor takes it off again.
float Lerp(float start, float end, float t) { return start + (end - start) * t; }

}  // namespace

NParticle::NParticle()
    : NObj(NType::particle, L"vn_particle"), NState_Abstract(this), sprite_buffer(std::make_shared<CSpriteBuffer>()) {
  AddComponent<CRenderable>();
  AddComponent<CSpriteAnimationCtrl>();
  AddComponent<CTransform>();
  AddComponent<CColour>();
  AddComponent<CPlayable>(PlayState::playing);
  AddComponent<CMask>();
  AddComponent<CShaderCtrl>();
  // The object is its own state, so it is also the owner its components are given.
  SetOwnerObj(this);
  if (CObjMgr::Exists()) {
    ++CObjMgr::GetInstance().live_particles;
    counted = true;
  }
}

NParticle::~NParticle() { Uncount(); }

// The flag makes repeated calls harmless: a particle that ended in Update is not subtracted again
// by its destructor.
void NParticle::Uncount() {
  if (!counted) return;
  counted = false;
  if (CObjMgr::Exists()) CObjMgr::GetInstance().live_particles -= 1;
}

std::shared_ptr<NParticle> NParticle::Create(const tstring& filepath_or_anim_name) {
  auto particle = std::make_shared<NParticle>();
  CSpriteAnimationCtrl& animation = particle->GetComponent<CSpriteAnimationCtrl>();
  // On failure the local particle is destroyed on return, which also takes it off the live count.
  if (!animation.loadTextureFromFile(NHelper::RemoveQuotes(filepath_or_anim_name))) return nullptr;
  particle->has_picture = true;
  const CoreMath::Vector2<int> size = animation.GetCurrentTextureInfo().render_size;
  particle->GetComponent<CTransform>().SetBoundsCentred({static_cast<float>(size.x), static_cast<float>(size.y)});
  return particle;
}

void NParticle::Update() {
  NState_Abstract::Update();
  NObj::Update();

  const PlayState play_state = GetComponent<CPlayable>().GetPlayState();
  if (play_state == PlayState::stopped) {
    // Stopping rewinds only the life clock; position and velocity stay as they are. Any other
    // state but playing keeps the clock too.
    time_passed_ms = 0;
    return;
  }
  if (play_state != PlayState::playing) return;

  const auto dt = static_cast<float>(CTimeMgr::GetInstance().GetDeltaUpdateMs());
  time_passed_ms += dt;
  // Also ends a life of 0 or less (or one that is no number) before anything divides by it.
  if (!(time_passed_ms < lifetime_ms)) {
    Destroy();
    // Leaves the count now, not when the last holder lets go of the object, so a dead particle
    // takes up no room in it.
    Uncount();
    return;
  }
  // With 500 of 2000 ms spent, t is 0.25, and an alpha going from 200 to 0 stands at 150.
  const auto t = static_cast<float>(TweenHelper::clampToOne(time_passed_ms / lifetime_ms));

  GetComponent<CColour>().SetColour({Lerp(colour_start.r, colour_end.r, t), Lerp(colour_start.g, colour_end.g, t),
                                     Lerp(colour_start.b, colour_end.b, t), Lerp(colour_start.a, colour_end.a, t)});
  CTransform& transform = GetComponent<CTransform>();
  transform.SetScale({Lerp(zoom_start.x, zoom_end.x, t), Lerp(zoom_start.y, zoom_end.y, t), 100});
  // Only the x of the drawn rotations is used, as the turn about z.
  transform.SetRotation({0, 0, Lerp(rotation_start.x, rotation_end.x, t)});

  // Evenly accelerated over the frame: the distance does not depend on the frame rate.
  const float s = dt / 1000.0f;
  // The velocity before this frame is kept, because the distance below needs both it and the new
  // one. At 100 with an acceleration of 50, a 20 ms frame gives 101.
  const CoreMath::Vector3 u = velocity;
  velocity = {u.x + acceleration.x * s, u.y + acceleration.y * s, u.z + acceleration.z * s};
  const CoreMath::Vector3 p = transform.getQorPositionTLXYR();
  transform.setQorPositionXYR({p.x + TweenHelper::getAccelDistance(u.x, velocity.x, s),
                               p.y + TweenHelper::getAccelDistance(u.y, velocity.y, s),
                               p.z + TweenHelper::getAccelDistance(u.z, velocity.z, s)});
}

void NParticle::Render() {
  // Skipped without a picture, while Update still runs the life clock.
  if (has_picture) sprite_buffer->Render(*this);
}

}  // namespace qor
