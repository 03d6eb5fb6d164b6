// NParticleMaker's state components, its factory, the spawn timer and the spawning of one particle from the
// maker's ranges.
#include "80.Obj/Particle/NParticleMaker.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "80.Obj/Particle/NParticle.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Shader/ShaderCtrl.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/AlphaMask/Shader_AlphaMask.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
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

NParticleMaker::~NParticleMaker() = default;

std::shared_ptr<NParticleMaker> NParticleMaker::Create(const tstring& name, const tstring& filepath_or_anim_name,
                                                       int32_t x, int32_t y, int32_t r, int32_t lifetime_min_ms,
                                                       int32_t lifetime_max_ms, int32_t count_max) {
  if (lifetime_min_ms < 1 || lifetime_max_ms < 1) {
    LogOrConsole(2, tstring(L"lifetime_min_ms <= 0 || lifetime_max_ms <= 0"));
    return nullptr;
  }
  auto maker = std::make_shared<NParticleMaker>(name);
  maker->_states.DiscardFutureEntries();
  sParticleMaker& state = maker->GetState();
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
  sParticleMaker& state = GetState();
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

void NParticleMaker::SpawnParticle() {
  RemoveDeadParticles();
  SpawnOne();
}

void NParticleMaker::RemoveDeadParticles() {
  const auto dead = [](const std::shared_ptr<NObj>& child) {
    return child && child->GetNType() == NType::particle && child->GetRunState() != NRunState::running;
  };
  CNode& node = GetState().GetComponent<CNode>();
  node.RemoveChildrenIf(dead);
}

bool NParticleMaker::UnderParticleCap() {
  if (!CObjMgr::Exists()) return true;
  const CObjMgr& objects = CObjMgr::GetInstance();
  if (objects.live_particles < objects.max_live_particles) {
    cap_reported = false;
    return true;
  }
  if (!cap_reported) {
    LogOrConsole(1, fmt::format(L"particle maker '{}' spawns no more while {} particles live, the most a game may "
                                L"have (sysMaxParticles)",
                                GetName(), objects.max_live_particles));
    cap_reported = true;
  }
  return false;
}

void NParticleMaker::SpawnOne() {
  sParticleMaker& state = GetState();
  CNode& node = state.GetComponent<CNode>();
  if (static_cast<int64_t>(node.GetChildren().size()) >= state.count_max) return;
  if (!UnderParticleCap()) return;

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
  if (!node.AddChild(particle)) {
    TECORE_REPORT_FAILED("mynode.AddChild(particle)");
    return;
  }
  particle->GetComponent<CRenderable>().SetCameraRelationship(
      state.GetComponent<CRenderable>().GetCameraRelationship());

  particle->lifetime_ms = DrawParticleValue(state.lifetime_min_ms, state.lifetime_max_ms);
  particle->velocity = DrawVector(state.velocity_range_min, state.velocity_range_max);
  particle->acceleration = state.acceleration;

  particle->colour_start = DrawColour(state.colour_range_start_min, state.colour_range_start_max);
  const bool same_colours = state.colour_range_end_min == state.colour_range_start_min &&
                            state.colour_range_end_max == state.colour_range_start_max;
  particle->colour_end =
      same_colours ? particle->colour_start : DrawColour(state.colour_range_end_min, state.colour_range_end_max);

  particle->rotation_start = DrawVector(state.rotation_range_min, state.rotation_range_max);
  const bool same_rotations = state.rotation_range_end_min == state.rotation_range_min &&
                              state.rotation_range_end_max == state.rotation_range_max;
  particle->rotation_end = same_rotations ? particle->rotation_start
                                          : DrawVector(state.rotation_range_end_min, state.rotation_range_end_max);

  particle->zoom_start = DrawZoom(state.zoom_range_min, state.zoom_range_max);
  const bool same_zooms =
      state.zoom_range_end_min == state.zoom_range_min && state.zoom_range_end_max == state.zoom_range_max;
  particle->zoom_end = same_zooms ? particle->zoom_start : DrawZoom(state.zoom_range_end_min, state.zoom_range_end_max);

  CTransform& transform = particle->GetComponent<CTransform>();
  const float x = DrawParticleValue(state.pos_range_min.x, state.pos_range_max.x);
  const float y = DrawParticleValue(state.pos_range_min.y, state.pos_range_max.y);
  transform.SetPositionXY({x, y});
  transform.setQorR(DrawParticleValue(state.pos_range_min.z, state.pos_range_max.z));
}

}  // namespace qor
