// NParticleMaker's state components, its factory, the spawn timer, the spawning of one particle from the
// maker's ranges, the update of the particles in its array and their draw.
#include "80.Obj/Particle/NParticleMaker.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <limits>
#include <optional>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Particle/NParticle.h"
#include "81.Components/Buffers/BufferMgr.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBuffer.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBufferImpl.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Mask/Mask.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Shader/ShaderCtrl.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/AlphaMask/Shader_AlphaMask.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "88.Managers/TweenMgr/TweenHelper.h"
#include "89.Misc/Helper.h"

namespace qor {

namespace {

// Cut toward zero; values beyond the integers are held at their ends (and a value that is no number is 0).
int32_t TruncatedBound(float value) {
  if (std::isnan(value)) return 0;
  constexpr auto kLowest = static_cast<float>(std::numeric_limits<int32_t>::min());
  // The largest float below 2^31.
  constexpr float kHighest = 2147483520.0f;
  return static_cast<int32_t>(std::clamp(value, kLowest, kHighest));
}

CoreMath::Vector3 DrawVector(const CoreMath::Vector3& min, const CoreMath::Vector3& max) {
  return {DrawParticleValue(min.x, max.x), DrawParticleValue(min.y, max.y), DrawParticleValue(min.z, max.z)};
}

CoreMath::Colour DrawColour(const CoreMath::Colour& min, const CoreMath::Colour& max) {
  return {DrawParticleValue(min.r, max.r), DrawParticleValue(min.g, max.g), DrawParticleValue(min.b, max.b),
          DrawParticleValue(min.a, max.a)};
}

// A zoom whose min has x = y = z is uniform, one with x = y keeps x and y together; only the min is looked at.
CoreMath::Vector3 DrawZoom(const CoreMath::Vector3& min, const CoreMath::Vector3& max) {
  if (min.x == min.y && min.y == min.z) {
    const float v = DrawParticleValue(min.x, max.x);
    return {v, v, v};
  }
  if (min.x == min.y) {
    const float v = DrawParticleValue(min.x, max.x);
    return {v, v, DrawParticleValue(min.z, max.z)};
  }
  return DrawVector(min, max);
}

// The alpha-mask effect first found among the maker's effects; null when it has none.
const NShader_AlphaMask* FindAlphaMask(const CShaderCtrl& shaders) {
  for (const std::shared_ptr<NShader>& shader : shaders.GetShaderList())
    if (const auto* mask = dynamic_cast<const NShader_AlphaMask*>(shader.get())) return mask;
  return nullptr;
}

// A new particle's values drawn from the ranges, in the order a particle object draws them; it has spent none of
// its life and shows its picture unchanged until its first update.
ParticleValues DrawnParticle(sParticleMaker& state) {
  ParticleValues p;
  p.camera_relationship = state.GetComponent<CRenderable>().GetCameraRelationship();
  p.lifetime_ms = DrawParticleValue(state.lifetime_min_ms, state.lifetime_max_ms);
  p.velocity = DrawVector(state.velocity_range_min, state.velocity_range_max);
  p.acceleration = state.acceleration;
  p.colour_start = DrawColour(state.colour_range_start_min, state.colour_range_start_max);
  const bool same_colours = state.colour_range_end_min == state.colour_range_start_min &&
                            state.colour_range_end_max == state.colour_range_start_max;
  p.colour_end = same_colours ? p.colour_start : DrawColour(state.colour_range_end_min, state.colour_range_end_max);
  p.rotation_start = DrawVector(state.rotation_range_min, state.rotation_range_max);
  const bool same_rotations = state.rotation_range_end_min == state.rotation_range_min &&
                              state.rotation_range_end_max == state.rotation_range_max;
  p.rotation_end =
      same_rotations ? p.rotation_start : DrawVector(state.rotation_range_end_min, state.rotation_range_end_max);
  p.zoom_start = DrawZoom(state.zoom_range_min, state.zoom_range_max);
  const bool same_zooms =
      state.zoom_range_end_min == state.zoom_range_min && state.zoom_range_end_max == state.zoom_range_max;
  p.zoom_end = same_zooms ? p.zoom_start : DrawZoom(state.zoom_range_end_min, state.zoom_range_end_max);
  const float x = DrawParticleValue(state.pos_range_min.x, state.pos_range_max.x);
  const float y = DrawParticleValue(state.pos_range_min.y, state.pos_range_max.y);
  p.position = {x, y, DrawParticleValue(state.pos_range_min.z, state.pos_range_max.z)};
  return p;
}

float Lerp(float start, float end, float t) { return start + (end - start) * t; }

// The game's count of live particles, as particle objects keep it.
void CountLiveParticles(int64_t change) {
  if (CObjMgr::Exists()) CObjMgr::GetInstance().live_particles += change;
}

}  // namespace

float DrawParticleValue(float a, float b) {
  return static_cast<float>(NHelper::GetRandomVar(TruncatedBound(a), TruncatedBound(b)));
}

sParticleMaker::sParticleMaker() {
  AddComponent<CRenderable>();
  AddComponent<CPlayable>(PlayState::playing);
  AddComponent<CTweenCtrl>();
  AddComponent<CTransform>();
  AddComponent<CSpriteAnimationCtrl>();
  AddComponent<CColour>();
  AddComponent<CShaderCtrl>();
}

NParticleMaker::NParticleMaker(const tstring& name) : StateObj<sParticleMaker>(NType::particle_maker, name) {}

NParticleMaker::~NParticleMaker() {
  CountLiveParticles(-static_cast<int64_t>(
      std::count_if(particles.begin(), particles.end(), [](const ParticleValues& p) { return p.running; })));
}

std::shared_ptr<NParticleMaker> NParticleMaker::Create(const tstring& name, const tstring& filepath_or_anim_name,
                                                       int32_t x, int32_t y, int32_t r, int32_t lifetime_min_ms,
                                                       int32_t lifetime_max_ms, int32_t count_max) {
  if (lifetime_min_ms < 1 || lifetime_max_ms < 1) {
    LogOrConsole(kLogError, tstring(L"lifetime_min_ms <= 0 || lifetime_max_ms <= 0"));
    return nullptr;
  }
  auto maker = std::make_shared<NParticleMaker>(name);
  maker->_states.DiscardFutureEntries();
  sParticleMaker& state = maker->ChangeStateInPlace();
  if (!state.GetComponent<CSpriteAnimationCtrl>().loadTextureFromFile(filepath_or_anim_name)) return nullptr;
  CTransform& transform = state.GetComponent<CTransform>();
  transform.SetPositionXY({static_cast<float>(x), static_cast<float>(y)});
  transform.setQorR(static_cast<float>(r));
  state.filepath_or_anim_name = filepath_or_anim_name;
  state.lifetime_min_ms = static_cast<float>(lifetime_min_ms);
  state.lifetime_max_ms = static_cast<float>(lifetime_max_ms);
  state.count_max = count_max;
  return maker;
}

void NParticleMaker::Update() {
  UpdateState();
  UpdateSpawning();
  // Those spawned in this frame take part, as children added by a pass do.
  UpdateParticles();
}

void NParticleMaker::UpdateSpawning() {
  const sParticleMaker& state = GetState();
  const PlayState play_state = state.GetComponent<CPlayable>().GetPlayState();
  if (play_state == PlayState::stopped) {
    spawn_timer_ms = 0;
    return;
  }
  if (play_state != PlayState::playing) return;
  if (state.GetComponent<CColour>().GetLocalColour().a == 0) return;

  spawn_timer_ms += static_cast<float>(CTimeMgr::GetInstance().GetDeltaUpdateMs());
  if (spawn_timer_ms < cur_spawn_delay_ms) return;

  // Pauses the frame's time holds several times over spawn several particles; a negative pause spawns none.
  // No more than count_max can join in one frame, so the count is held there (a long frame with a tiny pause
  // would otherwise loop for nothing).
  const float pauses = cur_spawn_delay_ms == 0 ? 1.0f : spawn_timer_ms / cur_spawn_delay_ms;
  const float most = static_cast<float>(std::max<int32_t>(1, state.count_max));
  const auto count = std::isnan(pauses) ? 0 : static_cast<int32_t>(std::min(pauses, most));
  if (count >= 1) {
    RemoveDeadParticles();
    for (int32_t i = 0; i < count; ++i) SpawnOne();
  }
  spawn_timer_ms = 0;
  cur_spawn_delay_ms = DrawParticleValue(state.spawn_delay_min_ms, state.spawn_delay_max_ms);
}

// The particle's own update (its parent being this maker): the life clock follows the maker's play state; colour,
// zoom and turn are linear in the life spent; the motion is evenly accelerated over the frame.
void NParticleMaker::UpdateParticles() {
  if (particles.empty()) return;
  const PlayState play_state = GetState().GetComponent<CPlayable>().GetPlayState();
  if (play_state == PlayState::stopped) {
    for (ParticleValues& p : particles)
      if (p.running) p.time_passed_ms = 0;
    return;
  }
  if (play_state != PlayState::playing) return;

  const auto dt = static_cast<float>(CTimeMgr::GetInstance().GetDeltaUpdateMs());
  const float s = dt / 1000.0f;
  int64_t ended = 0;
  for (ParticleValues& p : particles) {
    if (!p.running) continue;
    p.time_passed_ms += dt;
    // Also ends a life of 0 or less (or one that is no number) before anything divides by it.
    if (!(p.time_passed_ms < p.lifetime_ms)) {
      p.running = false;
      ++ended;
      continue;
    }
    const auto t = static_cast<float>(TweenHelper::clampToOne(p.time_passed_ms / p.lifetime_ms));
    p.colour = {Lerp(p.colour_start.r, p.colour_end.r, t), Lerp(p.colour_start.g, p.colour_end.g, t),
                Lerp(p.colour_start.b, p.colour_end.b, t), Lerp(p.colour_start.a, p.colour_end.a, t)};
    // Percent to the stored factor, as CTransform::SetScale does.
    p.scale = {Lerp(p.zoom_start.x, p.zoom_end.x, t) / 100.0f, Lerp(p.zoom_start.y, p.zoom_end.y, t) / 100.0f,
               100.0f / 100.0f};
    p.rotation = Lerp(p.rotation_start.x, p.rotation_end.x, t);

    const CoreMath::Vector3 u = p.velocity;
    p.velocity = {u.x + p.acceleration.x * s, u.y + p.acceleration.y * s, u.z + p.acceleration.z * s};
    p.position = {p.position.x + TweenHelper::getAccelDistance(u.x, p.velocity.x, s),
                  p.position.y + TweenHelper::getAccelDistance(u.y, p.velocity.y, s),
                  p.position.z + TweenHelper::getAccelDistance(u.z, p.velocity.z, s)};
  }
  CountLiveParticles(-ended);
}

void NParticleMaker::SpawnParticle() {
  RemoveDeadParticles();
  SpawnOne();
}

void NParticleMaker::RemoveDeadParticles() {
  const auto dead = [](const std::shared_ptr<NObj>& child) {
    return child && child->GetNType() == NType::particle && child->GetRunState() != NRunState::running;
  };
  CNode& node = ChangeStateInPlace().GetComponent<CNode>();
  node.RemoveChildrenIf(dead);
  std::erase_if(particles, [](const ParticleValues& p) { return !p.running; });
}

size_t NParticleMaker::ParticleCount() {
  size_t count = particles.size();
  for (const std::shared_ptr<NObj>& child : GetState().GetComponent<CNode>().GetChildren())
    count += child && child->GetNType() == NType::particle;
  return count;
}

size_t NParticleMaker::RunningParticleCount() {
  auto count = static_cast<size_t>(
      std::count_if(particles.begin(), particles.end(), [](const ParticleValues& p) { return p.running; }));
  for (const std::shared_ptr<NObj>& child : GetState().GetComponent<CNode>().GetChildren())
    count += child && child->GetNType() == NType::particle && child->GetRunState() == NRunState::running;
  return count;
}

void NParticleMaker::EndParticle(size_t index) {
  if (index >= particles.size() || !particles[index].running) return;
  particles[index].running = false;
  CountLiveParticles(-1);
}

NParticle* NParticleMaker::Look() {
  if (!look) {
    look = NParticle::Create(GetState().filepath_or_anim_name);
    if (look) look->Uncount();
  }
  return look.get();
}

bool NParticleMaker::SpawnsObjects() {
  sParticleMaker& state = ChangeStateInPlace();
  const CameraRelationship relationship = state.GetComponent<CRenderable>().GetCameraRelationship();
  if (relationship == CameraRelationship::lock_y || relationship == CameraRelationship::lock_xy) return true;
  if (FindAlphaMask(state.GetComponent<CShaderCtrl>())) return true;
  return look && !look->GetComponent<CSpriteAnimationCtrl>().GetData().anim_vec.empty();
}

bool NParticleMaker::UnderParticleCap() {
  if (!CObjMgr::Exists()) return true;
  const CObjMgr& objects = CObjMgr::GetInstance();
  if (objects.live_particles < objects.max_live_particles) {
    // Said again only once the game's particles have fallen well below the cap (to three quarters of it), not each
    // time one dies at the cap and the next takes its place.
    if (objects.live_particles <= objects.max_live_particles - objects.max_live_particles / 4) cap_reported = false;
    return true;
  }
  if (!cap_reported) {
    LogOrConsole(kLogWarning,
                 fmt::format(L"particle maker '{}' spawns no more while {} particles live, the most a game may "
                             L"have (sysMaxParticles)",
                             GetName(), objects.max_live_particles));
    cap_reported = true;
  }
  return false;
}

void NParticleMaker::SpawnOne() {
  sParticleMaker& state = ChangeStateInPlace();
  CNode& node = state.GetComponent<CNode>();
  if (static_cast<int64_t>(node.GetChildren().size() + particles.size()) >= state.count_max) return;
  if (!UnderParticleCap()) return;
  if (!Look()) {
    TECORE_REPORT_FAILED("particle");
    return;
  }
  const ParticleValues values = DrawnParticle(state);
  if (SpawnsObjects()) {
    SpawnObject(values);
    return;
  }
  particles.push_back(values);
  CountLiveParticles(1);
}

void NParticleMaker::SpawnObject(const ParticleValues& values) {
  sParticleMaker& state = ChangeStateInPlace();
  const std::shared_ptr<NParticle> particle = NParticle::Create(state.filepath_or_anim_name);
  if (!particle) {
    TECORE_REPORT_FAILED("particle");
    return;
  }
  // A maker cut by a mask gives each particle its own effect with the same mask.
  if (const NShader_AlphaMask* mask = FindAlphaMask(state.GetComponent<CShaderCtrl>())) {
    std::shared_ptr<NObj> mask_obj = mask->GetMaskObj();
    if (!mask_obj) mask_obj = CObjHelper::getObjWithName(mask->GetMaskName());
    if (const auto particle_mask = NShader_AlphaMask::Create(particle.get(), mask_obj, mask->GetApplyType())) {
      CShaderCtrl& shaders = particle->GetComponent<CShaderCtrl>();
      shaders.ClearShaders();
      shaders.SetShader(particle_mask);
    }
  }
  if (!state.GetComponent<CNode>().AddChild(particle)) {
    TECORE_REPORT_FAILED("mynode.AddChild(particle)");
    return;
  }
  FillParticleObject(values, *particle);
}

// ---- Loading and saving the array ----

bool NParticleMaker::AdoptParticle(NParticle& particle) {
  if (!Look() || particle.GetRunState() != NRunState::running) return false;
  // A particle with an animation, a mask or a turn towards the camera stays an object.
  const CameraRelationship relationship = particle.GetComponent<CRenderable>().GetCameraRelationship();
  if (relationship == CameraRelationship::lock_y || relationship == CameraRelationship::lock_xy) return false;
  if (!particle.GetComponent<CShaderCtrl>().GetShaderList().empty()) return false;
  const CMask& mask = particle.GetComponent<CMask>();
  if (mask.mask_obj || !mask.mask_name.empty()) return false;
  const CSpriteAnimationCtrl& animation = particle.GetComponent<CSpriteAnimationCtrl>();
  if (!animation.GetData().anim_vec.empty() || !animation.GetCurrentTextureInfo_Optional()) return false;

  ParticleValues p;
  static_cast<ParticleMotion&>(p) = particle;
  const CTransform& transform = particle.GetComponent<CTransform>();
  p.position = transform.getQorPositionTLXYR();
  p.scale = transform.GetData().GetScale();
  p.rotation = transform.GetRotation().z;
  p.colour = particle.GetComponent<CColour>().GetLocalColour();
  p.camera_relationship = relationship;
  particles.push_back(p);
  // The count moves from the object to the array.
  particle.Uncount();
  CountLiveParticles(1);
  return true;
}

void NParticleMaker::FillParticleObject(const ParticleValues& values, NParticle& particle) {
  static_cast<ParticleMotion&>(particle) = values;
  CTransform& transform = particle.GetComponent<CTransform>();
  transform.setQorPositionXYR(values.position);
  transform.GetData().SetScale(values.scale);
  transform.SetRotation({0, 0, values.rotation});
  particle.GetComponent<CColour>().SetColour(values.colour);
  particle.GetComponent<CRenderable>().SetCameraRelationship(values.camera_relationship);
}

void NParticleMaker::ForEachParticleObject(const std::function<void(NParticle&)>& visit) {
  if (!look) return;
  for (const ParticleValues& p : particles) {
    if (!p.running) continue;
    FillParticleObject(p, *look);
    visit(*look);
  }
}

// ---- Drawing the array ----

bool NParticleMaker::PrepareParticleDraw() {
  if (!look || particles.empty()) return false;
  // Asked as a particle object is asked while a screenshot is drawn (and said in the log the same way).
  if (CoreHelper::CoreVars().engineState == EngineState::screenshot &&
      !look->GetComponent<CRenderable>().IsRenderable())
    return false;
  const sParticleMaker& state = GetState();
  const glm::mat4& maker_world = state.GetComponent<CTransform>().GetTransformWorld();
  // Each particle's transform as a particle object has it: centred on its bounds, turned about the screen's axis.
  TransformData local;
  local.SetBounds(ParticleBounds());
  local.SetOrigin({0.5f, 0.5f, 0});
  draw_worlds.resize(particles.size());
  for (size_t i = 0; i < particles.size(); ++i) {
    const ParticleValues& p = particles[i];
    if (!p.running) continue;
    local.SetPosition({p.position.x, p.position.y, CTransform::get_layer_to_z_multiplier() * p.position.z});
    local.SetRotation({0, 0, p.rotation});
    local.SetScale(p.scale);
    draw_worlds[i] = maker_world * local.GetLocalMatrix();
  }
  // A particle's alpha is scaled by its parent's, as CColour::GetColour does for a child.
  draw_alpha = state.GetComponent<CColour>().GetColour().a;
  draw_run = {};
  return true;
}

bool NParticleMaker::ParticlesInScreenshots() { return !look || look->IsScreenshotTarget(); }

CoreMath::Vector3 NParticleMaker::ParticleBounds() {
  return look ? look->GetComponent<CTransform>().GetBounds() : CoreMath::Vector3{0, 0, 0};
}

void NParticleMaker::DrawParticle(size_t index) {
  if (!look || !CBufferMgr::Exists() || index >= particles.size() || index >= draw_worlds.size()) return;
  const ParticleValues& particle = particles[index];
  const CSpriteAnimationCtrl& ctrl = look->GetComponent<CSpriteAnimationCtrl>();
  // The look's frame does not change within a pass.
  if (!draw_run.info_read) {
    if (const std::optional<TextureInfo> info = ctrl.GetCurrentTextureInfo_Optional())
      draw_run.render_size = info->render_size;
    draw_run.info_read = true;
  }
  if (!draw_run.render_size) {
    TECORE_REPORT_FAILED("val.has_value()");
    return;
  }
  if (!quad) quad = CBufferMgr::GetInstance().GetSpriteBufferImpl(1, 1);
  const OnCameraDepthTestOff depth_test(particle.camera_relationship == CameraRelationship::on_camera);

  // As CSpriteBuffer draws a particle object: the unit quad at the picture's size, mirrored within its rectangle.
  glm::mat4 matrix = glm::scale(
      CSpriteBuffer::WorldViewProjection(draw_worlds[index], particle.camera_relationship),
      glm::vec3(static_cast<float>(draw_run.render_size->x), static_cast<float>(draw_run.render_size->y), 1.0f));
  const SpriteAnimationData& data = ctrl.GetData();
  if (data.invertedHor || data.invertedVer) {
    matrix = glm::translate(matrix, glm::vec3(data.invertedHor ? 1.0f : 0.0f, data.invertedVer ? 1.0f : 0.0f, 0));
    matrix = glm::scale(matrix, glm::vec3(data.invertedHor ? -1.0f : 1.0f, data.invertedVer ? -1.0f : 1.0f, 1));
  }
  CoreMath::Colour colour = particle.colour;
  colour.a = draw_alpha / CoreMath::Colour::ValOne * particle.colour.a;
  if (!DrawInRun(matrix, colour)) quad->Render(*look, matrix, colour, {});
}

void NParticleMaker::PrefetchParticleDraw(size_t index) const {
  if (index >= particles.size() || index >= draw_worlds.size()) return;
  const ParticleValues& particle = particles[index];
  __builtin_prefetch(&particle.colour);
  __builtin_prefetch(&particle.camera_relationship);
  const glm::mat4& world = draw_worlds[index];
  __builtin_prefetch(&world[0]);
  __builtin_prefetch(&world[3]);
}

bool NParticleMaker::DrawInRun(const glm::mat4& matrix, const CoreMath::Colour& colour) {
  // Render draws nothing for these.
  if (!(colour.a > 0)) return true;
  if (draw_run.own_draw || !CRenderMgr::Exists() || !CRenderMgr::GetInstance().IsSpriteBatchOpen()) return false;
  if (!draw_run.found) {
    switch (quad->FindBatchedPicture(*look, draw_run.picture)) {
      case CSpriteBufferImpl::BatchAnswer::batched:
        draw_run.found = true;
        break;
      case CSpriteBufferImpl::BatchAnswer::not_uploaded:
        return true;
      case CSpriteBufferImpl::BatchAnswer::own_draw:
        draw_run.own_draw = true;
        return false;
    }
  }
  quad->AddBatched(draw_run.picture, matrix, colour);
  return true;
}

}  // namespace qor
