// Checks of the particle maker: how many particles it spawns over frames (pauses, count_max, negative pauses,
// transparency and play state), the values it draws from its ranges, a live count that stays bounded while
// particles die, where its particles appear on the frame, and a save with live particles loaded back at their ages.
// The recorded scenario NParticleMaker.Basic is registered here.
#include "80.Obj/Particle/NParticleMaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "80.Obj/Particle/NParticle.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBatch.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "Code/80.Obj/Particle/ParticleFixture.h"
#include "Utilities/ConsoleLog.h"

TEST(NParticleMaker, Basic) {}

namespace {

using namespace particle_checks;
using namespace qor;

class ParticleMakerTest : public ParticleFixture {
 protected:
  static sParticleMaker& Ranges(NParticleMaker& maker) { return maker.ChangeState(NStateGetMethod::PUSH); }
  static void SetAlpha(NParticleMaker& maker, float alpha) {
    Ranges(maker).GetComponent<CColour>().SetColour({255, 255, 255, alpha});
  }
};

// Particles spawned over a number of frames after the registration's own frame (which spawns one at once): then
// one per pause the frame's time holds (the rest dropped), never beyond count_max, none for a negative pause.
TEST_F(ParticleMakerTest, SpawnCountOverFrames) {
  struct Case {
    float delay_min, delay_max;
    int count_max;
    float frame_ms;
    int frames;
    size_t spawned;  // the registration's particle included
  };
  const std::vector<Case> cases{
      {0, 0, 5, 16, 3, 4},      {0, 0, 5, 16, 10, 5},       {10, 10, 20, 35, 2, 7},     {10, 10, 20, 35, 3, 10},
      {10, 10, 20, 25, 3, 7},   {10, 10, 6, 35, 3, 6},      {0, 0, 0, 16, 5, 0},        {0, 0, -3, 16, 5, 0},
      {-10, -10, 20, 16, 5, 1}, {1000, 2000, 20, 16, 5, 1}, {0.5f, 0.9f, 20, 16, 4, 5},
  };
  for (const Case& c : cases) {
    const std::string label = std::to_string(c.delay_min) + ".." + std::to_string(c.delay_max) + " count " +
                              std::to_string(c.count_max) + ", " + std::to_string(c.frames) + " x " +
                              std::to_string(c.frame_ms);
    std::shared_ptr<NParticleMaker> maker = AddMaker(L"fx", 0, 0, 100000, 100000, c.count_max, [&](sParticleMaker& r) {
      r.spawn_delay_min_ms = c.delay_min;
      r.spawn_delay_max_ms = c.delay_max;
    });
    ASSERT_TRUE(maker) << label;
    for (int i = 0; i < c.frames; ++i) Step(*maker, c.frame_ms);
    EXPECT_EQ(ParticlesOf(*maker).size(), c.spawned) << label;
    maker->Destroy();
  }
}

// A transparent or paused maker gathers no time and spawns nothing, and goes on with the time gathered before; a
// stopped one drops what it gathered.
TEST_F(ParticleMakerTest, WaitsWhileTransparentOrPaused) {
  struct Case {
    const char* label;
    bool transparent;
    PlayState state;
    size_t spawned_after;  // particles after the maker plays and is visible again for 40 ms
  };
  for (const Case& c : {Case{"transparent", true, PlayState::playing, 2}, Case{"paused", false, PlayState::paused, 2},
                        Case{"stopped", false, PlayState::stopped, 1}}) {
    std::shared_ptr<NParticleMaker> maker = AddMaker(
        L"fx", 0, 0, 100000, 100000, 20, [](sParticleMaker& r) { r.spawn_delay_min_ms = r.spawn_delay_max_ms = 100; });
    ASSERT_TRUE(maker) << c.label;
    Step(*maker, 60);  // 60 of the 100 ms pause gathered
    ASSERT_EQ(ParticlesOf(*maker).size(), 1U) << c.label;
    if (c.transparent) SetAlpha(*maker, 0);
    Ranges(*maker).GetComponent<CPlayable>().SetPlayState(c.state);
    for (int i = 0; i < 3; ++i) Step(*maker, 60);
    EXPECT_EQ(ParticlesOf(*maker).size(), 1U) << c.label;
    SetAlpha(*maker, 255);
    Ranges(*maker).GetComponent<CPlayable>().SetPlayState(PlayState::playing);
    Step(*maker, 40);
    EXPECT_EQ(ParticlesOf(*maker).size(), c.spawned_after) << c.label;
    maker->Destroy();
  }
}

// A new particle's values come from the maker's ranges: ranges of no width give their value exactly, fractional
// bounds are cut toward zero, zooms follow the shape of their min, end values equal to the start ranges keep the
// start value, and the particle takes the maker's camera relationship.
TEST_F(ParticleMakerTest, DrawsFromItsRanges) {
  std::shared_ptr<NParticleMaker> maker = AddMaker(L"fx", 0, 0, 700, 700, 1000);
  ASSERT_TRUE(maker);
  sParticleMaker& r = Ranges(*maker);
  r.pos_range_min = r.pos_range_max = {10, 20, 3};
  r.velocity_range_min = r.velocity_range_max = {5, -6, 7};
  r.acceleration = {1, 2, 3};
  r.rotation_range_min = r.rotation_range_max = {30, 0, 0};
  r.rotation_range_end_min = r.rotation_range_end_max = {720, 0, 0};
  r.zoom_range_min = r.zoom_range_max = r.zoom_range_end_min = r.zoom_range_end_max = {30, 30, 500};
  r.colour_range_start_min = r.colour_range_start_max = {255, 0, 0, 255};
  r.colour_range_end_min = r.colour_range_end_max = {0, 0, 255, 100};
  r.GetComponent<CRenderable>().SetCameraRelationship(CameraRelationship::on_camera);
  maker->SpawnParticle();
  ASSERT_EQ(ParticlesOf(*maker).size(), 2U);
  const ParticleValues p = ParticlesOf(*maker).back();
  EXPECT_EQ(p.lifetime_ms, 700);
  EXPECT_EQ(p.velocity, (CoreMath::Vector3{5, -6, 7}));
  EXPECT_EQ(p.acceleration, (CoreMath::Vector3{1, 2, 3}));
  EXPECT_EQ(p.rotation_start, (CoreMath::Vector3{30, 0, 0}));
  EXPECT_EQ(p.rotation_end, (CoreMath::Vector3{720, 0, 0}));
  EXPECT_EQ(p.zoom_start, (CoreMath::Vector3{30, 30, 500}));
  EXPECT_EQ(p.zoom_end, p.zoom_start);
  EXPECT_EQ(p.colour_start, (CoreMath::Colour{255, 0, 0, 255}));
  EXPECT_EQ(p.colour_end, (CoreMath::Colour{0, 0, 255, 100}));
  EXPECT_EQ(p.position, (CoreMath::Vector3{10, 20, 3}));
  EXPECT_EQ(p.camera_relationship, CameraRelationship::on_camera);
  EXPECT_EQ(p.time_passed_ms, 0);

  // Wide ranges, many particles: each value inside its range and of the right shape.
  r.velocity_range_min = {-0.9f, 0, 0};
  r.velocity_range_max = {0.9f, 0, 0};
  r.rotation_range_min = {0, 0, 0};
  r.rotation_range_max = {360, 0, 0};
  r.rotation_range_end_min = r.rotation_range_min;
  r.rotation_range_end_max = r.rotation_range_max;
  r.zoom_range_min = {50, 50, 50};
  r.zoom_range_max = {150, 150, 150};
  r.zoom_range_end_min = {50, 50, 100};
  r.zoom_range_end_max = {150, 150, 300};
  r.colour_range_start_min = {0, 0, 0, 0};
  r.colour_range_start_max = {255, 255, 255, 255};
  r.colour_range_end_min = r.colour_range_start_min;
  r.colour_range_end_max = r.colour_range_start_max;
  bool rotations_differ = false;
  for (int i = 0; i < 50; ++i) {
    maker->SpawnParticle();
    const ParticleValues q = ParticlesOf(*maker).back();
    EXPECT_EQ(q.velocity.x, 0) << "fractional bounds cut toward zero";
    EXPECT_EQ(q.rotation_end, q.rotation_start);
    EXPECT_EQ(q.colour_end, q.colour_start);
    EXPECT_EQ(q.zoom_start.x, q.zoom_start.y);
    EXPECT_EQ(q.zoom_start.y, q.zoom_start.z);
    EXPECT_EQ(q.zoom_end.x, q.zoom_end.y);
    EXPECT_GE(q.zoom_end.z, 100);
    EXPECT_LE(q.zoom_end.z, 300);
    EXPECT_GE(q.rotation_start.x, 0);
    EXPECT_LE(q.rotation_start.x, 360);
    EXPECT_EQ(q.rotation_start.x, static_cast<float>(static_cast<int>(q.rotation_start.x))) << "whole numbers";
    rotations_differ |= q.rotation_start != ParticlesOf(*maker).front().rotation_start;
  }
  EXPECT_TRUE(rotations_differ);

  // Bounds beyond the integers are held at their ends.
  for (const float bound : {1e20f, -1e20f})
    EXPECT_NEAR(DrawParticleValue(bound, bound), bound > 0 ? 2147483520.0f : -2147483648.0f, 256.0f);
}

// Spawning every frame for ever keeps a bounded number of children: dead particles leave at the next spawn. Other
// children count toward count_max and stay.
TEST_F(ParticleMakerTest, LiveCountStaysBounded) {
  std::shared_ptr<NParticleMaker> maker = AddMaker(L"fx", 0, 0, 100, 100, 1000);
  ASSERT_TRUE(maker);
  size_t most = 0;
  for (int i = 0; i < 600; ++i) {
    Step(*maker, 16);
    most = std::max(most, ParticlesOf(*maker).size());
  }
  EXPECT_LE(most, 8U);
  EXPECT_GE(RunningParticles(*maker), 6U);

  std::shared_ptr<NParticleMaker> small = AddMaker(L"fy", 0, 0, 100000, 100000, 3);
  ASSERT_TRUE(small);
  auto other = std::make_shared<NParticleMaker>(L"not_a_particle");
  ASSERT_TRUE(small->ChangeStateInPlace().GetComponent<CNode>().AddChild(other));
  for (int i = 0; i < 10; ++i) Step(*small, 16);
  EXPECT_EQ(ParticlesOf(*small).size(), 2U);
  EXPECT_EQ(small->ParticleCount(), 2U);
  ASSERT_EQ(small->GetState().GetComponent<CNode>().GetChildren().size(), 1U);
  EXPECT_EQ(small->GetState().GetComponent<CNode>().GetChildren().front(), other);
}

// The game's live particles stay under its cap whatever its makers ask: a maker at the cap says so once and spawns
// again when particles die (or are destroyed with their maker).
TEST_F(ParticleMakerTest, MakersTogetherStayUnderTheGamesCap) {
  CObjMgr& objects = CObjMgr::GetInstance();
  const int64_t cap = objects.max_live_particles;
  const int64_t live = objects.live_particles;
  objects.max_live_particles = live + 5;
  corvane_test::ConsoleLog log;
  std::shared_ptr<NParticleMaker> first = AddMaker(L"fx", 0, 0, 100, 100, 4);
  std::shared_ptr<NParticleMaker> second = AddMaker(L"fy", 0, 0, 100000, 100000, 4);
  ASSERT_TRUE(first && second);
  for (int i = 0; i < 4; ++i) {
    Step(*first, 16);
    Step(*second, 16);
  }
  EXPECT_EQ(RunningParticles(*first) + RunningParticles(*second), 5U);
  EXPECT_EQ(objects.live_particles, live + 5);
  const std::string said = log.Take();
  EXPECT_NE(said.find("spawns no more while"), std::string::npos) << said;
  EXPECT_NE(said.find("sysMaxParticles"), std::string::npos) << said;

  // The first maker's particles die after 100 ms and it spawns again, never past the cap.
  int64_t most = 0;
  for (int i = 0; i < 12; ++i) {
    Step(*first, 16);
    most = std::max(most, objects.live_particles);
  }
  EXPECT_EQ(most, live + 5);
  EXPECT_EQ(RunningParticles(*second), 2U);
  EXPECT_GE(RunningParticles(*first), 2U);
  objects.max_live_particles = cap;
}

// A maker held at the cap while its particles die and come back one at a time says so once, not at every death; once
// the game's particles have fallen to three quarters of the cap, reaching it again is said again.
TEST_F(ParticleMakerTest, TheCapIsSaidOncePerTimeItIsReached) {
  CObjMgr& objects = CObjMgr::GetInstance();
  const int64_t cap = objects.max_live_particles;
  const int64_t live = objects.live_particles;
  objects.max_live_particles = live + 40;
  corvane_test::ConsoleLog log;
  const auto times_said = [&log] {
    const std::string text = log.Take();
    size_t count = 0;
    for (size_t at = text.find("spawns no more while"); at != std::string::npos;
         at = text.find("spawns no more while", at + 1))
      ++count;
    return count;
  };
  // Lifetimes of 1000 to 1500 ms and one spawn a frame would keep 62 to 94 alive: the cap holds it at 40 for two
  // seconds, while particles die and come back.
  std::shared_ptr<NParticleMaker> maker = AddMaker(L"fx", 0, 0, 1000, 1500, 1000);
  ASSERT_TRUE(maker);
  int deaths_at_the_cap = 0;
  for (int i = 0; i < 150; ++i) {
    const int64_t before = objects.live_particles;
    Step(*maker, 16);
    if (before == live + 40 && objects.live_particles <= before) ++deaths_at_the_cap;
  }
  EXPECT_GT(deaths_at_the_cap, 20);
  EXPECT_EQ(times_said(), 1U);

  objects.max_live_particles = live + 100;
  Step(*maker, 16);
  objects.max_live_particles = live + 40;
  for (int i = 0; i < 5; ++i) Step(*maker, 16);
  EXPECT_EQ(times_said(), 1U) << "said again after the count fell well below the cap";
  objects.max_live_particles = cap;
}

// Particles are drawn around the maker's place (their offsets relative to it, their picture's top-left corner at
// their position), in one draw for one picture, faded with the maker's alpha; the maker itself is not drawn.
TEST_F(ParticleMakerTest, ParticlesAppearAroundTheMaker) {
  std::shared_ptr<NParticleMaker> idle = AddMaker(L"idle", 8, 4, 100000, 100000, 0);
  ASSERT_TRUE(idle);
  const Pixels nothing = Frame();
  for (int y = 0; y < kFrameH; ++y)
    for (int x = 0; x < kFrameW; ++x) EXPECT_EQ(nothing.atFromTop(x, y), kBlack) << x << "," << y;

  std::shared_ptr<NParticleMaker> maker = AddMaker(L"fx", 8, 4, 100000, 100000, 3, [](sParticleMaker& r) {
    r.pos_range_min = r.pos_range_max = {-6, 0, 0};
  });
  ASSERT_TRUE(maker);
  for (const float dx : {0.0f, 4.0f}) {
    Ranges(*maker).pos_range_min = Ranges(*maker).pos_range_max = {dx, 0, 0};
    maker->SpawnParticle();
  }
  const uint32_t draws = CRenderMgr::GetInstance().GetSpriteBatch().GetDrawCalls();
  const Pixels pixels = Frame();
  EXPECT_EQ(CRenderMgr::GetInstance().GetSpriteBatch().GetDrawCalls() - draws, 1U);
  for (const int y : {4, 5}) {
    std::vector<int> lit_columns;
    for (int x = 0; x < kFrameW; ++x)
      if (pixels.atFromTop(x, y) != kBlack) lit_columns.push_back(x);
    EXPECT_EQ(lit_columns, (std::vector<int>{2, 3, 8, 9, 12, 13})) << "row " << y;
  }
  EXPECT_EQ(pixels.atFromTop(8, 4), sprite_checks::kWhite);
  EXPECT_EQ(pixels.atFromTop(8, 3), kBlack);

  SetAlpha(*maker, 51);
  const Rgba faded = Frame().atFromTop(8, 4);
  EXPECT_NEAR(faded.r, 51, 1);
  EXPECT_NEAR(faded.b, 51, 1);
}

// A saved game with live particles loads them back under their maker at the ages they had, with all their values;
// they go on to die at the end of their lives. The maker keeps its ranges and spawns at once on its first frame.
TEST_F(ParticleMakerTest, SaveAndLoadKeepParticlesAtTheirAges) {
  std::shared_ptr<NParticleMaker> maker = AddMaker(L"fx", 5, 6, 1000, 1000, 10, [](sParticleMaker& r) {
    r.spawn_delay_min_ms = r.spawn_delay_max_ms = 300;
    r.velocity_range_min = {-50, 10, 0};
    r.velocity_range_max = {50, 20, 1};
    r.acceleration = {0, 98, 0};
    r.rotation_range_end_min = r.rotation_range_end_max = {720, 0, 0};
    r.zoom_range_end_min = {50, 60, 70};
    r.zoom_range_end_max = {50, 60, 70};
    r.colour_range_start_min = {255, 128, 0, 255};
    r.colour_range_start_max = {255, 200, 0, 255};
    r.colour_range_end_min = r.colour_range_end_max = {255, 255, 255, 0};
    r.pos_range_min = {-10, -2, 0};
    r.pos_range_max = {10, 2, 0};
  });
  ASSERT_TRUE(maker);
  for (int i = 0; i < 4; ++i) Step(*maker, 200);  // particles of 800, 600 and 200 ms
  const std::vector<ParticleValues> before = ParticlesOf(*maker);
  ASSERT_EQ(before.size(), 3U);
  const sParticleMaker saved_ranges = maker->GetState();

  pugi::xml_document doc;
  ASSERT_TRUE(CObjMgr::GetInstance().SaveToData(doc));
  // Each particle is saved as the particle object it stands for, a child of its maker.
  size_t saved_particles = 0;
  for (const pugi::xpath_node& found : doc.select_nodes("//obj[@name='fx']/children/obj")) {
    const pugi::xml_node obj = found.node();
    EXPECT_STREQ(obj.attribute("name").value(), "vn_particle");
    EXPECT_EQ(obj.attribute("nType").as_int(), static_cast<int>(NType::particle));
    EXPECT_TRUE(obj.child("components").child("CTransform"));
    EXPECT_TRUE(obj.child("components").child("CColour"));
    EXPECT_TRUE(obj.child("components").child("CSpriteAnimationCtrl"));
    EXPECT_TRUE(obj.child("properties").attribute("time_passed_ms"));
    ++saved_particles;
  }
  EXPECT_EQ(saved_particles, 3U);
  maker->Destroy();
  CObjMgr::GetInstance().CreateFromData(doc);
  const auto loaded = std::dynamic_pointer_cast<NParticleMaker>(CObjHelper::getObjWithName(L"fx"));
  ASSERT_TRUE(loaded);
  ASSERT_NE(loaded, maker);

  const sParticleMaker& l = loaded->GetState();
  EXPECT_EQ(l.filepath_or_anim_name, saved_ranges.filepath_or_anim_name);
  EXPECT_EQ(l.spawn_delay_min_ms, 300);
  EXPECT_EQ(l.lifetime_max_ms, 1000);
  EXPECT_EQ(l.count_max, 10);
  EXPECT_EQ(l.velocity_range_min, saved_ranges.velocity_range_min);
  EXPECT_EQ(l.velocity_range_max, saved_ranges.velocity_range_max);
  EXPECT_EQ(l.acceleration, saved_ranges.acceleration);
  EXPECT_EQ(l.rotation_range_end_max, saved_ranges.rotation_range_end_max);
  EXPECT_EQ(l.zoom_range_end_min, saved_ranges.zoom_range_end_min);
  EXPECT_EQ(l.zoom_range_min, saved_ranges.zoom_range_min);
  EXPECT_EQ(l.colour_range_start_max, saved_ranges.colour_range_start_max);
  EXPECT_EQ(l.colour_range_end_min, saved_ranges.colour_range_end_min);
  EXPECT_EQ(l.pos_range_min, saved_ranges.pos_range_min);
  EXPECT_EQ(l.GetComponent<CTransform>().getQorPositionTLXYR(), (CoreMath::Vector3{5, 6, 1}));

  const std::vector<ParticleValues> after = ParticlesOf(*loaded);
  ASSERT_EQ(after.size(), 3U);
  for (size_t i = 0; i < after.size(); ++i) {
    const ParticleValues& a = before[i];
    const ParticleValues& b = after[i];
    const std::string label = "particle " + std::to_string(i);
    EXPECT_EQ(b.time_passed_ms, a.time_passed_ms) << label;
    EXPECT_EQ(b.lifetime_ms, a.lifetime_ms) << label;
    EXPECT_EQ(b.velocity, a.velocity) << label;
    EXPECT_EQ(b.acceleration, a.acceleration) << label;
    EXPECT_EQ(b.rotation_start, a.rotation_start) << label;
    EXPECT_EQ(b.rotation_end, a.rotation_end) << label;
    EXPECT_EQ(b.zoom_start, a.zoom_start) << label;
    EXPECT_EQ(b.zoom_end, a.zoom_end) << label;
    EXPECT_EQ(b.colour_start, a.colour_start) << label;
    EXPECT_EQ(b.colour_end, a.colour_end) << label;
    EXPECT_EQ(b.position, a.position) << label;
    EXPECT_EQ(b.colour, a.colour) << label;
    // Saved in percent: back to a factor within a rounding.
    EXPECT_FLOAT_EQ(b.scale.x, a.scale.x) << label;
    EXPECT_FLOAT_EQ(b.scale.y, a.scale.y) << label;
    EXPECT_FLOAT_EQ(b.rotation, std::fmod(a.rotation, 360.0f)) << label;
  }
  EXPECT_EQ(after[0].time_passed_ms, 800);
  EXPECT_EQ(after[1].time_passed_ms, 600);
  EXPECT_EQ(after[2].time_passed_ms, 200);

  // The first frame after the load spawns at once; the older particle dies 200 ms later.
  Step(*loaded, 100);
  EXPECT_EQ(ParticlesOf(*loaded).size(), 4U);
  EXPECT_TRUE(ParticlesOf(*loaded)[0].running);
  Step(*loaded, 100);
  EXPECT_FALSE(ParticlesOf(*loaded)[0].running);
  EXPECT_TRUE(ParticlesOf(*loaded)[1].running);
}

// A particle of the maker's array follows the rules of a particle object frame by frame: the same life clock under
// the maker's play state, colour, zoom and turn, motion and end of life as an object made from the same values and
// stepped under a maker in the same place.
TEST_F(ParticleMakerTest, ArrayParticlesFollowTheObjectRules) {
  const auto ranges = [](sParticleMaker& r) {
    r.pos_range_min = r.pos_range_max = {2, 3, 0};
    r.velocity_range_min = r.velocity_range_max = {5, -6, 1};
    r.acceleration = {3, 40, 0};
    r.colour_range_start_min = r.colour_range_start_max = {255, 0, 0, 255};
    r.colour_range_end_min = r.colour_range_end_max = {0, 10, 255, 55};
    r.rotation_range_min = r.rotation_range_max = {30, 0, 0};
    r.rotation_range_end_min = r.rotation_range_end_max = {400, 0, 0};
    r.zoom_range_min = r.zoom_range_max = {50, 50, 50};
    r.zoom_range_end_min = r.zoom_range_end_max = {150, 200, 100};
  };
  std::shared_ptr<NParticleMaker> array = AddMaker(L"fx", 4, 2, 600, 600, 1, ranges);
  std::shared_ptr<NParticleMaker> objects = AddMaker(L"fy", 4, 2, 600, 600, 0, ranges);
  ASSERT_TRUE(array && objects);
  ASSERT_EQ(ParticlesOf(*array).size(), 1U);
  std::shared_ptr<NParticle> object = AsObject(ParticlesOf(*array).front());
  ASSERT_TRUE(object);
  ASSERT_TRUE(objects->ChangeStateInPlace().GetComponent<CNode>().AddChild(object));

  struct Frame {
    PlayState state;
    float ms;
  };
  const std::vector<Frame> frames{{PlayState::playing, 100}, {PlayState::paused, 50},  {PlayState::playing, 33},
                                  {PlayState::stopped, 70},  {PlayState::playing, 30}, {PlayState::playing, 250},
                                  {PlayState::playing, 200}, {PlayState::playing, 16}, {PlayState::playing, 150}};
  for (size_t i = 0; i < frames.size(); ++i) {
    const std::string label = "frame " + std::to_string(i);
    for (NParticleMaker* maker : {array.get(), objects.get()})
      Ranges(*maker).GetComponent<CPlayable>().SetPlayState(frames[i].state);
    Step(*array, frames[i].ms);
    Step(*objects, frames[i].ms);
    const ParticleValues a = ParticlesOf(*array).front();
    EXPECT_EQ(a.running, object->GetRunState() == NRunState::running) << label;
    EXPECT_EQ(a.time_passed_ms, object->time_passed_ms) << label;
    EXPECT_EQ(a.velocity, object->velocity) << label;
    const std::shared_ptr<NParticle> shown = AsObject(a);
    ASSERT_TRUE(shown);
    const CTransform& expected = object->GetComponent<CTransform>();
    const CTransform& actual = shown->GetComponent<CTransform>();
    EXPECT_EQ(actual.getQorPositionTLXYR(), expected.getQorPositionTLXYR()) << label;
    EXPECT_EQ(actual.GetData().GetScale(), expected.GetData().GetScale()) << label;
    EXPECT_EQ(actual.GetRotation(), expected.GetRotation()) << label;
    EXPECT_EQ(shown->GetComponent<CColour>().GetLocalColour(), object->GetComponent<CColour>().GetLocalColour())
        << label;
  }
  EXPECT_FALSE(ParticlesOf(*array).front().running);
  EXPECT_EQ(RunningParticles(*array), 0U);
}

// Many particles of different colours, sizes, turns and places drawn from the maker's array in one instanced draw
// give the very pixels the same particles give drawn as particle objects.
TEST_F(ParticleMakerTest, TheArrayDrawsWhatParticleObjectsDraw) {
  constexpr int kW = 48, kH = 32;
  CCameraMgr::GetInstance().SetViewportSize({kW, kH});
  CCameraMgr::GetInstance().RecalculateMatrices();
  ASSERT_TRUE(CRenderMgr::GetInstance().Init(kW, kH));
  // A picture whose texels differ, so that a turn or a mirror shows.
  std::vector<Rgba> texels;
  for (int i = 0; i < 16; ++i)
    texels.push_back({static_cast<uint8_t>(40 + 13 * i), static_cast<uint8_t>(250 - 11 * i),
                      static_cast<uint8_t>(i % 2 ? 255 : 90), static_cast<uint8_t>(i % 3 ? 255 : 160)});
  sprite_checks::AddPicture(CheckStreamLoadMgr(), L"mixed4.png", 4, 4, texels);
  const auto ranges = [](sParticleMaker& r) {
    r.pos_range_min = {-20, -14, -3};
    r.pos_range_max = {20, 14, 3};
    r.velocity_range_min = {-30, -20, 0};
    r.velocity_range_max = {30, 20, 0};
    r.rotation_range_min = {0, 0, 0};
    r.rotation_range_max = {360, 0, 0};
    r.rotation_range_end_min = {-720, 0, 0};
    r.rotation_range_end_max = {720, 0, 0};
    r.zoom_range_min = {50, 50, 50};
    r.zoom_range_max = {300, 300, 300};
    r.zoom_range_end_min = {80, 40, 100};
    r.zoom_range_end_max = {250, 260, 100};
    r.colour_range_start_min = {0, 0, 0, 60};
    r.colour_range_start_max = {255, 255, 255, 255};
    r.colour_range_end_min = {0, 0, 0, 0};
    r.colour_range_end_max = {255, 255, 255, 255};
  };
  std::shared_ptr<NParticleMaker> array = AddMaker(L"fx", 24, 16, 5000, 9000, 80, ranges, L"mixed4.png");
  ASSERT_TRUE(array);
  for (int i = 0; i < 79; ++i) array->SpawnParticle();
  for (int i = 0; i < 3; ++i) Step(*array, 120);
  Ranges(*array).GetComponent<CColour>().SetColour({255, 255, 255, 200});
  const std::vector<ParticleValues> values = ParticlesOf(*array);
  ASSERT_EQ(values.size(), 80U);

  const uint32_t draws = CRenderMgr::GetInstance().GetSpriteBatch().GetDrawCalls();
  const Pixels drawn = Frame();
  EXPECT_EQ(CRenderMgr::GetInstance().GetSpriteBatch().GetDrawCalls() - draws, 1U);
  int lit = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) lit += drawn.atFromTop(x, y) != kBlack;
  EXPECT_GT(lit, kW * kH / 3);

  // The same particles as objects under a maker in the same place with the same alpha.
  array->Destroy();
  std::shared_ptr<NParticleMaker> objects = AddMaker(L"fy", 24, 16, 5000, 9000, 0, {}, L"mixed4.png");
  ASSERT_TRUE(objects);
  Ranges(*objects).GetComponent<CColour>().SetColour({255, 255, 255, 200});
  for (const ParticleValues& p : values) {
    std::shared_ptr<NParticle> object = NParticle::Create(L"mixed4.png");
    ASSERT_TRUE(object);
    object->Uncount();
    NParticleMaker::FillParticleObject(p, *object);
    ASSERT_TRUE(objects->ChangeStateInPlace().GetComponent<CNode>().AddChild(object));
  }
  const Pixels known_good = Frame();
  int differing = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (drawn.atFromTop(x, y) != known_good.atFromTop(x, y)) {
        if (++differing <= 5) ADD_FAILURE() << "pixel " << x << "," << y << " differs";
      }
  EXPECT_EQ(differing, 0);
}

// Makers are not made with a life bound below 1 or a picture that cannot be loaded.
TEST_F(ParticleMakerTest, CreateRefusesBadLivesAndPictures) {
  struct Case {
    int lifetime_min, lifetime_max;
    const wchar_t* image;
    const char* log;
  };
  for (const Case& c : {Case{0, 100, L"white2.png", "lifetime_min_ms <= 0 || lifetime_max_ms <= 0"},
                        Case{100, 0, L"white2.png", "lifetime_min_ms <= 0 || lifetime_max_ms <= 0"},
                        Case{-5, -1, L"white2.png", "lifetime_min_ms <= 0 || lifetime_max_ms <= 0"},
                        Case{1, 1, L"missing.png", "missing.png"}}) {
    corvane_test::ConsoleLog log;
    EXPECT_FALSE(NParticleMaker::Create(L"fx", c.image, 0, 0, 0, c.lifetime_min, c.lifetime_max, 5)) << c.log;
    EXPECT_TRUE(log.Took(c.log)) << c.log;
  }
  EXPECT_FALSE(NParticleMaker::CreateFromData(pugi::xml_node()));
  EXPECT_FALSE(NParticle::CreateFromData(pugi::xml_node()));
}

}  // namespace
