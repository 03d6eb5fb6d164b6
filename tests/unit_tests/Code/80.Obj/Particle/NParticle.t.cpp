// Checks of the particle: colour, zoom and rotation linear in its life, motion under acceleration that does not
// depend on the frame rate, the end of its life, its parent's play state, and what the frame shows of it. The
// recorded scenario NParticle.Basic is registered here.
#include "80.Obj/Particle/NParticle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "80.Obj/Particle/NParticleMaker.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Transform/Transform.h"
#include "Code/80.Obj/Particle/ParticleFixture.h"

TEST(NParticle, Basic) {}

namespace {

using namespace particle_checks;
using namespace qor;

// The rectangle of the frame's pixels that are not black: x0, y0 (from the top), x1, y1 (exclusive); x0 = -1 for
// an empty frame.
struct Lit {
  int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
};
Lit LitRect(const Pixels& pixels) {
  Lit lit;
  for (int y = 0; y < pixels.height(); ++y)
    for (int x = 0; x < pixels.width(); ++x) {
      if (pixels.atFromTop(x, y) == kBlack) continue;
      if (lit.x0 < 0) lit = {x, y, x + 1, y + 1};
      lit = {std::min(lit.x0, x), std::min(lit.y0, y), std::max(lit.x1, x + 1), std::max(lit.y1, y + 1)};
    }
  return lit;
}

class ParticleTest : public ParticleFixture {
 protected:
  // A particle on the root at (x, y) on layer 1 with the life given; its other values are the caller's.
  std::shared_ptr<NParticle> AddParticle(float x, float y, float lifetime_ms) {
    std::shared_ptr<NParticle> particle = NParticle::Create(L"white2.png");
    EXPECT_TRUE(particle);
    if (!particle) return nullptr;
    particle->lifetime_ms = lifetime_ms;
    particle->zoom_start = particle->zoom_end = {100, 100, 100};
    particle->GetComponent<CTransform>().setQorPositionXYR({x, y, 1});
    AttachToRoot(particle);
    return particle;
  }
  static void ExpectNear(const CoreMath::Vector3& actual, const CoreMath::Vector3& expected, const std::string& label) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3) << label;
    EXPECT_NEAR(actual.y, expected.y, 1e-3) << label;
    EXPECT_NEAR(actual.z, expected.z, 1e-3) << label;
  }
};

// Colour, zoom and rotation go from their start to their end values in step with the life spent; only the x of the
// rotation turns it (about the screen's axis) and only x and y of the zoom apply. The colour reaches the frame.
TEST_F(ParticleTest, ValuesAreLinearInTheLifeSpent) {
  std::shared_ptr<NParticle> particle = AddParticle(6, 4, 1000);
  ASSERT_TRUE(particle);
  particle->colour_start = {255, 0, 0, 255};
  particle->colour_end = {0, 0, 255, 55};
  particle->zoom_start = {100, 100, 100};
  particle->zoom_end = {300, 200, 500};
  particle->rotation_start = {90, 45, 45};
  particle->rotation_end = {190, 45, 45};

  for (const float t : {0.25f, 0.5f, 0.75f}) {
    Step(*particle, 250);
    const std::string label = "t " + std::to_string(t);
    EXPECT_FLOAT_EQ(particle->time_passed_ms, 1000 * t) << label;
    const CoreMath::Colour colour = particle->GetComponent<CColour>().GetLocalColour();
    EXPECT_NEAR(colour.r, 255 - 255 * t, 1e-3) << label;
    EXPECT_NEAR(colour.g, 0, 1e-3) << label;
    EXPECT_NEAR(colour.b, 255 * t, 1e-3) << label;
    EXPECT_NEAR(colour.a, 255 - 200 * t, 1e-3) << label;
    const CTransform& transform = particle->GetComponent<CTransform>();
    ExpectNear(transform.GetScale(), {100 + 200 * t, 100 + 100 * t, 100}, label);
    ExpectNear(transform.GetRotation(), {0, 0, 90 + 100 * t}, label);
  }

  // At half its life, unturned and at its own size, the particle shows its colour at its place.
  particle->rotation_start = particle->rotation_end = {0, 0, 0};
  particle->zoom_start = particle->zoom_end = {100, 100, 100};
  particle->colour_end = {0, 0, 255, 255};
  particle->time_passed_ms = 250;
  Step(*particle, 250);
  const Pixels pixels = Frame();
  const Lit lit = LitRect(pixels);
  EXPECT_EQ(lit.x1 - lit.x0, 2);
  EXPECT_EQ(lit.y1 - lit.y0, 2);
  const Rgba shown = pixels.atFromTop(lit.x0, lit.y0);
  EXPECT_NEAR(shown.r, 128, 1);
  EXPECT_EQ(shown.g, 0);
  EXPECT_NEAR(shown.b, 128, 1);
}

// Velocity and acceleration move the particle by v s + a s^2 / 2 whatever the frames' lengths; the frame shows it
// moved.
TEST_F(ParticleTest, MotionDoesNotDependOnTheFrameRate) {
  struct Case {
    int frames;
    float ms;
  };
  for (const Case& c : {Case{1, 1000}, Case{4, 250}, Case{10, 100}, Case{20, 50}}) {
    const std::string label = std::to_string(c.frames) + " frames";
    std::shared_ptr<NParticle> particle = AddParticle(2, 3, 5000);
    ASSERT_TRUE(particle);
    particle->velocity = {4, 0, 2};
    particle->acceleration = {0, 100, 0};
    for (int i = 0; i < c.frames; ++i) Step(*particle, c.ms);
    ExpectNear(particle->GetComponent<CTransform>().getQorPositionTLXYR(), {6, 53, 3}, label);
    ExpectNear(particle->velocity, {4, 100, 2}, label);
    particle->Destroy();
  }

  // On the frame: four units to the right after a second at 4 units per second.
  std::shared_ptr<NParticle> particle = AddParticle(3, 4, 5000);
  ASSERT_TRUE(particle);
  const Lit before = LitRect(Frame());
  particle->velocity = {4, 0, 0};
  for (int i = 0; i < 10; ++i) Step(*particle, 100);
  const Lit after = LitRect(Frame());
  ASSERT_GE(before.x0, 0);
  EXPECT_EQ(after.x0 - before.x0, 4);
  EXPECT_EQ(after.y0, before.y0);
  EXPECT_EQ(after.x1 - after.x0, 2);
}

// A frame that reaches the end of the life destroys the particle and keeps the values of the frame before; a life
// of 0 ends on the first frame, before anything divides by it. A dead particle is not drawn.
TEST_F(ParticleTest, EndOfLife) {
  std::shared_ptr<NParticle> particle = AddParticle(6, 4, 300);
  ASSERT_TRUE(particle);
  particle->colour_start = {255, 255, 255, 255};
  particle->colour_end = {0, 0, 0, 255};
  Step(*particle, 100);
  Step(*particle, 100);
  EXPECT_EQ(particle->GetRunState(), NRunState::running);
  const CoreMath::Colour last = particle->GetComponent<CColour>().GetLocalColour();
  EXPECT_NEAR(last.r, 85, 1e-3);
  Step(*particle, 150);
  EXPECT_EQ(particle->GetRunState(), NRunState::killed);
  EXPECT_EQ(particle->GetComponent<CColour>().GetLocalColour(), last);
  EXPECT_EQ(LitRect(Frame()).x0, -1);

  std::shared_ptr<NParticle> no_life = AddParticle(6, 4, 0);
  ASSERT_TRUE(no_life);
  Step(*no_life, 16);
  EXPECT_EQ(no_life->GetRunState(), NRunState::killed);
  EXPECT_EQ(no_life->GetComponent<CColour>().GetLocalColour(), CoreMath::Colour::White);
}

// A particle follows its maker's play state: paused, nothing changes; stopped, its clock is held at 0 and it keeps
// its place and velocity; playing again, its colour starts over from the start value.
TEST_F(ParticleTest, FollowsItsParentsPlayState) {
  std::shared_ptr<NParticleMaker> maker = AddMaker(L"fx", 0, 0, 1000, 1000, 0);
  ASSERT_TRUE(maker);
  std::shared_ptr<NParticle> particle = NParticle::Create(L"white2.png");
  ASSERT_TRUE(particle);
  particle->lifetime_ms = 1000;
  particle->velocity = {10, 0, 0};
  particle->acceleration = {10, 0, 0};
  particle->colour_start = {255, 255, 255, 255};
  particle->colour_end = {255, 255, 255, 55};
  ASSERT_TRUE(maker->ChangeStateInPlace().GetComponent<CNode>().AddChild(particle));
  const auto play = [&](PlayState state) {
    maker->ChangeState(NStateGetMethod::PUSH).GetComponent<CPlayable>().SetPlayState(state);
  };
  const auto x = [&] { return particle->GetComponent<CTransform>().getQorPositionTLXYR().x; };
  const auto alpha = [&] { return particle->GetComponent<CColour>().GetLocalColour().a; };

  Step(*maker, 500);
  const float moved = x();
  EXPECT_NEAR(alpha(), 155, 1e-3);

  play(PlayState::paused);
  Step(*maker, 200);
  EXPECT_FLOAT_EQ(particle->time_passed_ms, 500);
  EXPECT_FLOAT_EQ(x(), moved);
  EXPECT_FLOAT_EQ(particle->velocity.x, 15);
  EXPECT_NEAR(alpha(), 155, 1e-3);

  play(PlayState::stopped);
  Step(*maker, 200);
  EXPECT_FLOAT_EQ(particle->time_passed_ms, 0);
  EXPECT_FLOAT_EQ(x(), moved);
  EXPECT_FLOAT_EQ(particle->velocity.x, 15);

  play(PlayState::playing);
  Step(*maker, 100);
  EXPECT_FLOAT_EQ(particle->time_passed_ms, 100);
  EXPECT_NEAR(alpha(), 235, 1e-3);
  EXPECT_GT(x(), moved);
  EXPECT_EQ(particle->GetRunState(), NRunState::running);
}

}  // namespace
