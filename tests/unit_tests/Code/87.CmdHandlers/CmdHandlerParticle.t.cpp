// Checks of the particle commands: the lines particleMaker accepts or refuses and the maker it makes, replacing a
// maker, the range commands' lines as a table with the ranges they leave, and ranges shaping the particles on the
// frame. The recorded scenario CmdHandlerParticleTest.Basic is registered here.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "80.Obj/Particle/NParticle.h"
#include "80.Obj/Particle/NParticleMaker.h"
#include "80.Obj/Sprite/Basic/Sprite.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "Code/80.Obj/Particle/ParticleFixture.h"
#include "Utilities/ConsoleLog.h"

// Feeds command lines to the script parser one at a time, then looks up the resulting maker by
// name and compares its stored state, its particles or the drawn pixels with fixed values. The
// object manager is a single shared instance, so what one line registers under a name is still
// there for the next. The table tests therefore remake their makers for each case, and register a
// sprite named pic to stand for an object of another type. Range lines act on makers that already
// exist, so a particleMaker line comes first.
TEST(CmdHandlerParticleTest, Basic) {}

namespace {

using namespace particle_checks;
using namespace qor;
using V3 = CoreMath::Vector3;
using C4 = CoreMath::Colour;

class ParticleCommandsTest : public ParticleFixture {
 protected:
  // The second and third arguments are the same on each call, so results differ by the line and by
  // the objects registered when it runs.
  static CommandResult Run(const tstring& line) {
    return ParseHandler::ParseScriptLine(line, 1, CommandResult::success);
  }
  // Null has two meanings: no object has the name, or the object that has it is not a maker. A
  // sprite called pic gives null here although its name is taken.
  static std::shared_ptr<NParticleMaker> Maker(const tstring& name) {
    return std::dynamic_pointer_cast<NParticleMaker>(CObjHelper::getObjWithName(name));
  }
};

// particleMaker: the maker made by each line (or the result of a refused one).
TEST_F(ParticleCommandsTest, ParticleMakerLines) {
  // The state fields are compared for accepted lines alone; refused cases fill them with zeros
  // that nothing reads.
  struct Case {
    const wchar_t* line;
    CommandResult result;
    V3 position;  // x, y, r
    float alpha;
    float lifetime_min, lifetime_max;
    int count_max;
    // Text expected in the console output. When it is empty the loop skips the log check
    // altogether; it does not assert silence.
    const char* log;  // "" for none
  };
  // Fractions are cut, not rounded: 10.5 is stored as 10 and a lifetime of 1.9 as 1. A count of 0
  // is accepted, while a lifetime of 0 is refused. A word in place of a number gives
  // failure_invalid_tokens, whereas one value too few or too many gives failure_unmatched_line.
  const std::vector<Case> cases{
      {L"particleMaker fx white2.png 100 200 5 500 1000 20",
       CommandResult::success,
       {100, 200, 5},
       255,
       500,
       1000,
       20,
       ""},
      {L"particleMaker0 fx \"white2.png\" 1 2 3 500 1000 20", CommandResult::success, {1, 2, 3}, 0, 500, 1000, 20, ""},
      {L"particleMaker fx white2.png 10.5 -2 3 1 1.9 0", CommandResult::success, {10, -2, 3}, 255, 1, 1, 0, ""},
      {L"particleMaker fx white2.png 1 2 3 0 1000 20",
       CommandResult::failure_error_handled,
       {},
       0,
       0,
       0,
       0,
       "lifetime_min_ms <= 0 || lifetime_max_ms <= 0"},
      {L"particleMaker fx white2.png 1 2 3 500 0 20",
       CommandResult::failure_error_handled,
       {},
       0,
       0,
       0,
       0,
       "lifetime_min_ms <= 0 || lifetime_max_ms <= 0"},
      {L"particleMaker fx white2.png left 2 3 500 1000 20", CommandResult::failure_invalid_tokens, {}, 0, 0, 0, 0, ""},
      {L"particleMaker fx white2.png 1 2 3 500 1000 many", CommandResult::failure_invalid_tokens, {}, 0, 0, 0, 0, ""},
      {L"particleMaker fx missing.png 1 2 3 500 1000 20",
       CommandResult::failure_error_handled,
       {},
       0,
       0,
       0,
       0,
       "missing.png"},
      {L"particleMaker pic white2.png 1 2 3 500 1000 20",
       CommandResult::failure_error_handled,
       {},
       0,
       0,
       0,
       0,
       "is being used by different ntype"},
      {L"particleMaker fx white2.png 1 2 3 500 1000", CommandResult::failure_unmatched_line, {}, 0, 0, 0, 0, ""},
      {L"particleMaker fx white2.png 1 2 3 500 1000 20 9", CommandResult::failure_unmatched_line, {}, 0, 0, 0, 0, ""},
  };
  // Occupies the name pic with a sprite, which is what makes the "particleMaker pic" case fail on
  // the object's type.
  std::shared_ptr<NSprite> picture = NSprite::Create(NType::cg, L"pic", L"white2.png");
  ASSERT_TRUE(picture);
  ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(picture));
  for (const Case& c : cases) {
    const std::string label = ::testing::PrintToString(std::wstring(c.line));
    // A refused line leaves an earlier maker registered, so without this the fx of the previous
    // accepted case would be found again and the null check below would fail.
    if (const std::shared_ptr<NParticleMaker> old = Maker(L"fx")) old->Destroy();
    // Set up ahead of Run, because the text Took looks for is written while the line is being run.
    corvane_test::ConsoleLog log;
    EXPECT_EQ(Run(c.line), c.result) << label;
    if (*c.log) {
      EXPECT_TRUE(log.Took(c.log)) << label;
    }
    const std::shared_ptr<NParticleMaker> maker = Maker(L"fx");
    // Checks both directions: an accepted line must leave a maker and a refused one must not.
    // Being an ASSERT, a mismatch ends the test and the remaining cases do not run.
    ASSERT_EQ(maker != nullptr, c.result == CommandResult::success) << label;
    if (!maker) continue;
    const sParticleMaker& state = maker->GetState();
    EXPECT_EQ(state.GetComponent<CTransform>().getQorPositionTLXYR(), c.position) << label;
    // Alpha is the one channel that varies: particleMaker gives 255 and particleMaker0 gives 0.
    EXPECT_EQ(state.GetComponent<CColour>().GetLocalColour(), (C4{255, 255, 255, c.alpha})) << label;
    // The expected picture is fixed because each accepted case uses white2.png, quoted or not; the
    // quotes must not end up in the stored name. An accepted case with another picture would need
    // its own field.
    EXPECT_EQ(state.filepath_or_anim_name, L"white2.png") << label;
    EXPECT_EQ(state.lifetime_min_ms, c.lifetime_min) << label;
    EXPECT_EQ(state.lifetime_max_ms, c.lifetime_max) << label;
    EXPECT_EQ(state.count_max, c.count_max) << label;
  }
  // Compares pointers, so the refused maker line must have left the very same sprite under the
  // name, not a replacement.
  EXPECT_EQ(CObjHelper::getObjWithName(L"pic"), picture);
}

// Repeating particleMaker with a maker's name replaces it: the old maker and its particles go, the new one is
// registered; a refused line leaves the old one in place.
TEST_F(ParticleCommandsTest, ReplacingAMaker) {
  ASSERT_EQ(Run(L"particleMaker fx white2.png 1 2 3 500 1000 20"), CommandResult::success);
  std::shared_ptr<NParticleMaker> first = Maker(L"fx");
  ASSERT_TRUE(first);
  Step(*first, 16);
  // One particle came with the registration and the 16 ms step added the second.
  ASSERT_EQ(ParticlesOf(*first).size(), 2U);
  // Taken while both particles of the old maker are counted; the sum at the end of the test
  // subtracts those 2.
  const int64_t live = CObjMgr::GetInstance().live_particles;

  // The zero lifetime has to be rejected before the old maker is touched, or the next check would
  // find fx gone or changed.
  ASSERT_EQ(Run(L"particleMaker fx white2.png 1 2 3 0 1000 20"), CommandResult::failure_error_handled);
  EXPECT_EQ(Maker(L"fx"), first);

  ASSERT_EQ(Run(L"particleMaker fx red2.png 4 5 6 500 1000 20"), CommandResult::success);
  const std::shared_ptr<NParticleMaker> second = Maker(L"fx");
  ASSERT_TRUE(second);
  // The test still holds the first maker here, so the new one cannot reuse its address and the
  // comparison means something.
  EXPECT_NE(second, first);
  // Replacement marks the old maker killed at once, but the object lives on until its last owner
  // lets go.
  EXPECT_EQ(first->GetRunState(), NRunState::killed);
  EXPECT_EQ(second->GetState().filepath_or_anim_name, L"red2.png");

  // Once the dead leave the tree, nothing holds the old maker or its particles any more: the game counts only the
  // new maker's particle.
  const std::weak_ptr<NParticleMaker> old_maker = first;
  // This test's own reference would keep the maker alive, so it must be dropped before the weak
  // pointer can expire.
  first.reset();
  CObjMgr::GetInstance().RemoveDead();
  EXPECT_TRUE(old_maker.expired());
  // With a count of 2 before the replacement and one particle on the new maker, this expects 2 - 2
  // + 1 = 1.
  EXPECT_EQ(CObjMgr::GetInstance().live_particles, live - 2 + static_cast<int64_t>(second->RunningParticleCount()));
}

// The range commands: each line's result and the ranges it leaves on the makers fx and fy (both made fresh for every
// line). Start-range commands set the end range too; values after the needed ones are ignored; a line that is
// refused changes nothing.
TEST_F(ParticleCommandsTest, RangeLines) {
  using Check = std::function<void(const sParticleMaker& fx, const sParticleMaker& fy, const std::string& label)>;
  // A default-constructed state is the baseline for refused lines, so this also relies on
  // particleMaker leaving the compared ranges at their defaults. The lambda below holds it by
  // reference, so it must outlive the table.
  const sParticleMaker defaults;
  // Samples six fields, not the whole state. A refused line for a command whose fields are not
  // listed here needs one of them added to be a real check.
  const auto unchanged = [&defaults](const sParticleMaker& fx, const sParticleMaker& fy, const std::string& label) {
    // Looks at both makers, so a refused line naming fx and fy cannot pass after changing just one
    // of them.
    for (const sParticleMaker* s : {&fx, &fy}) {
      EXPECT_EQ(s->spawn_delay_max_ms, defaults.spawn_delay_max_ms) << label;
      EXPECT_EQ(s->pos_range_max, defaults.pos_range_max) << label;
      EXPECT_EQ(s->zoom_range_min, defaults.zoom_range_min) << label;
      EXPECT_EQ(s->zoom_range_end_max, defaults.zoom_range_end_max) << label;
      EXPECT_EQ(s->colour_range_start_min, defaults.colour_range_start_min) << label;
      EXPECT_EQ(s->acceleration, defaults.acceleration) << label;
    }
  };
  struct Case {
    const wchar_t* line;
    CommandResult result;
    // Receives both makers even when the line names one, so a case can also show that the other
    // was left alone.
    Check check;
  };
  // The number of names affects how a short line is refused. "positionRange fx 1 2 3 4 5" matches
  // no command, but "fx, fy 1 2 3 4 5" has as many words as a full line for one name, and is
  // refused on its tokens instead. The endRGBARange cases with seven values show the same split.
  const std::vector<Case> cases{
      {L"spawnDelayRange fx 10 20", CommandResult::success,
       [](const sParticleMaker& fx, const sParticleMaker&, const std::string& label) {
         EXPECT_EQ(fx.spawn_delay_min_ms, 10) << label;
         EXPECT_EQ(fx.spawn_delay_max_ms, 20) << label;
       }},
      {L"spawnDelayRange fx 10 twenty", CommandResult::failure_invalid_tokens, unchanged},
      {L"positionRange fx, fy 1 2 3 4 5 6", CommandResult::success,
       [](const sParticleMaker& fx, const sParticleMaker& fy, const std::string& label) {
         for (const sParticleMaker* s : {&fx, &fy}) {
           EXPECT_EQ(s->pos_range_min, (V3{1, 2, 3})) << label;
           EXPECT_EQ(s->pos_range_max, (V3{4, 5, 6})) << label;
         }
       }},
      {L"positionRange fx, fy 1 2 3 4 5", CommandResult::failure_invalid_tokens, unchanged},
      {L"positionRange fx 1 2 3 4 5", CommandResult::failure_unmatched_line, unchanged},
      {L"rotationRange fx 0 360", CommandResult::success,
       [](const sParticleMaker& fx, const sParticleMaker&, const std::string& label) {
         // The single angle goes into x, with y and z left at 0, and the end range receives the
         // same values.
         EXPECT_EQ(fx.rotation_range_min, (V3{0, 0, 0})) << label;
         EXPECT_EQ(fx.rotation_range_max, (V3{360, 0, 0})) << label;
         EXPECT_EQ(fx.rotation_range_end_min, (V3{0, 0, 0})) << label;
         EXPECT_EQ(fx.rotation_range_end_max, (V3{360, 0, 0})) << label;
       }},
      {L"endRotationRange fx 720 720.5", CommandResult::success,
       [](const sParticleMaker& fx, const sParticleMaker&, const std::string& label) {
         // The end command leaves the start range at its default of 0. Fractions survive here,
         // unlike in particleMaker: 720.5 is stored as given.
         EXPECT_EQ(fx.rotation_range_max, (V3{0, 0, 0})) << label;
         EXPECT_EQ(fx.rotation_range_end_min, (V3{720, 0, 0})) << label;
         EXPECT_EQ(fx.rotation_range_end_max, (V3{720.5f, 0, 0})) << label;
       }},
      {L"zoomRange fx 50% 150%", CommandResult::success,
       [](const sParticleMaker& fx, const sParticleMaker&, const std::string& label) {
         // Two percentages are a minimum and a maximum, each applied to all three axes.
         EXPECT_EQ(fx.zoom_range_min, (V3{50, 50, 50})) << label;
         EXPECT_EQ(fx.zoom_range_max, (V3{150, 150, 150})) << label;
         EXPECT_EQ(fx.zoom_range_end_min, (V3{50, 50, 50})) << label;
         EXPECT_EQ(fx.zoom_range_end_max, (V3{150, 150, 150})) << label;
       }},
      {L"zoomRange fx 50% 60% 150% 160%", CommandResult::success,
       [](const sParticleMaker& fx, const sParticleMaker&, const std::string& label) {
         // Four percentages are read as min x, min y, max x, max y, so 50 and 60 form the minimum
         // and z stays at 100.
         EXPECT_EQ(fx.zoom_range_min, (V3{50, 60, 100})) << label;
         EXPECT_EQ(fx.zoom_range_max, (V3{150, 160, 100})) << label;
       }},
      {L"zoomRange fx 1% 2% 3% 4% 5% 6%", CommandResult::success,
       [](const sParticleMaker& fx, const sParticleMaker&, const std::string& label) {
         // Six percentages are the full minimum followed by the full maximum. Three or five are
         // refused, as are numbers without the percent sign.
         EXPECT_EQ(fx.zoom_range_min, (V3{1, 2, 3})) << label;
         EXPECT_EQ(fx.zoom_range_max, (V3{4, 5, 6})) << label;
       }},
      {L"zoomRange fx 50 150", CommandResult::failure_invalid_tokens, unchanged},
      {L"zoomRange fx 50% 100% 150%", CommandResult::failure_invalid_tokens, unchanged},
      {L"endZoomRange fx 10% 20%", CommandResult::success,
       [](const sParticleMaker& fx, const sParticleMaker&, const std::string& label) {
         EXPECT_EQ(fx.zoom_range_min, (V3{100, 100, 100})) << label;
         EXPECT_EQ(fx.zoom_range_end_min, (V3{10, 10, 10})) << label;
         EXPECT_EQ(fx.zoom_range_end_max, (V3{20, 20, 20})) << label;
       }},
      {L"endZoomRange fx 10% 20% 30% 40% 50%", CommandResult::failure_invalid_tokens, unchanged},
      {L"velocityRange fx 1 2 3 4 5 6", CommandResult::success,
       [](const sParticleMaker& fx, const sParticleMaker&, const std::string& label) {
         EXPECT_EQ(fx.velocity_range_min, (V3{1, 2, 3})) << label;
         EXPECT_EQ(fx.velocity_range_max, (V3{4, 5, 6})) << label;
       }},
      {L"acceleration fx 0 100 -0.5 7", CommandResult::success,
       [](const sParticleMaker& fx, const sParticleMaker& fy, const std::string& label) {
         // Acceleration is one vector, not a range, so the fourth value, 7, is dropped.
         EXPECT_EQ(fx.acceleration, (V3{0, 100, -0.5f})) << label;
         EXPECT_EQ(fy.acceleration, (V3{0, 0, 0})) << label;
       }},
      {L"acceleration fx 0 100 up", CommandResult::failure_invalid_tokens, unchanged},
      {L"RGBARange fx 255.9 0 0 255 255 0 0 255", CommandResult::success,
       [](const sParticleMaker& fx, const sParticleMaker&, const std::string& label) {
         // Four values make the minimum and four the maximum, and both are copied to the end
         // range. Colour channels are cut to whole numbers, so 255.9 becomes 255.
         for (const C4& c :
              {fx.colour_range_start_min, fx.colour_range_start_max, fx.colour_range_end_min, fx.colour_range_end_max})
           EXPECT_EQ(c, (C4{255, 0, 0, 255})) << label;
       }},
      {L"endRGBARange fx 0 0 300 -1 1 2 3 4", CommandResult::success,
       [](const sParticleMaker& fx, const sParticleMaker&, const std::string& label) {
         EXPECT_EQ(fx.colour_range_start_min, C4::White) << label;
         // Channels are not clamped: 300 and -1 are stored as written.
         EXPECT_EQ(fx.colour_range_end_min, (C4{0, 0, 300, -1})) << label;
         EXPECT_EQ(fx.colour_range_end_max, (C4{1, 2, 3, 4})) << label;
       }},
      {L"endRGBARange fx 0 0 255 255 0 0 255", CommandResult::failure_unmatched_line, unchanged},
      {L"endRGBARange fx, fy 0 0 255 255 0 0 255", CommandResult::failure_invalid_tokens, unchanged},
      {L"spawnDelayRange pic, fy 10 20", CommandResult::success,
       [](const sParticleMaker& fx, const sParticleMaker& fy, const std::string& label) {
         // An object of the wrong type is skipped without stopping the list, so fy is still set
         // after pic. A name that belongs to nothing also counts as success.
         EXPECT_EQ(fx.spawn_delay_max_ms, 0) << label;
         EXPECT_EQ(fy.spawn_delay_max_ms, 20) << label;
       }},
      {L"spawnDelayRange nobody 10 20", CommandResult::success, unchanged},
  };
  std::shared_ptr<NSprite> picture = NSprite::Create(NType::cg, L"pic", L"white2.png");
  ASSERT_TRUE(picture);
  ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(picture));
  for (const Case& c : cases) {
    const std::string label = ::testing::PrintToString(std::wstring(c.line));
    // Running particleMaker again replaces the maker, so ranges set by the previous case cannot
    // leak into this one.
    ASSERT_EQ(Run(L"particleMaker fx white2.png 0 0 0 500 500 5"), CommandResult::success);
    ASSERT_EQ(Run(L"particleMaker fy white2.png 0 0 0 500 500 5"), CommandResult::success);
    corvane_test::ConsoleLog log;
    EXPECT_EQ(Run(c.line), c.result) << label;
    // The temporary pointers from Maker last until the whole statement ends, which keeps both
    // state references valid during the check.
    c.check(Maker(L"fx")->GetState(), Maker(L"fy")->GetState(), label);
  }
  corvane_test::ConsoleLog log;
  // The skip is reported in the log and not in the result, so the message is the sole sign that
  // nothing was set.
  EXPECT_EQ(Run(L"spawnDelayRange pic 10 20"), CommandResult::success);
  EXPECT_TRUE(log.Took("object: 'pic' is not of type: particle_maker. skipping."));
}

// Ranges set by commands shape the particles: an opaque red colour range gives red particles on the frame, a second
// end rotation makes every particle turn to it, and without one a particle keeps its start angle.
TEST_F(ParticleCommandsTest, RangesShapeTheParticles) {
  // Equal minimum and maximum lifetimes fix the life at 1000 ms, which makes the angle after a
  // step predictable.
  ASSERT_EQ(Run(L"particleMaker fx white2.png 8 4 1 1000 1000 20"), CommandResult::success);
  // Minimum and maximum are equal, so the colour drawn from the range is certain. Full alpha at
  // start and end also means no fading into the background.
  ASSERT_EQ(Run(L"RGBARange fx 255 0 0 255 255 0 0 255"), CommandResult::success);
  ASSERT_EQ(Run(L"rotationRange fx 0 360"), CommandResult::success);
  std::shared_ptr<NParticleMaker> maker = Maker(L"fx");
  ASSERT_TRUE(maker);
  // The particle the registration spawned predates the ranges.
  for (size_t i = 0; i < ParticlesOf(*maker).size(); ++i) maker->EndParticle(i);
  maker->SpawnParticle();
  ASSERT_EQ(ParticlesOf(*maker).size(), 1U) << "the dead particle left at the spawn";
  const ParticleValues keeps = ParticlesOf(*maker).back();
  // The start angle can be anything from 0 to 360, so the end is compared with it and not with a
  // number. Although rotationRange filled the end range too, the particle must not draw a separate
  // end angle from it.
  EXPECT_EQ(keeps.rotation_end, keeps.rotation_start);
  EXPECT_EQ(keeps.colour_start, (C4{255, 0, 0, 255}));
  EXPECT_EQ(keeps.colour_end, (C4{255, 0, 0, 255}));

  ASSERT_EQ(Run(L"endRotationRange fx 720 720"), CommandResult::success);
  ASSERT_EQ(Run(L"rotationRange fx 0 0"), CommandResult::success);
  // Has to follow rotationRange, which overwrites the end range with its own 0 0; in the other
  // order the particle would have nothing to turn to.
  ASSERT_EQ(Run(L"endRotationRange fx 720 720"), CommandResult::success);
  maker->EndParticle(0);
  maker->SpawnParticle();
  ASSERT_EQ(ParticlesOf(*maker).size(), 1U) << "the dead particle left at the spawn";
  const ParticleValues turns = ParticlesOf(*maker).back();
  EXPECT_EQ(turns.rotation_start, (V3{0, 0, 0}));
  EXPECT_EQ(turns.rotation_end, (V3{720, 0, 0}));
  Step(*maker, 250);
  // A quarter of the 1000 ms life has passed, so the angle is 720 * 250 / 1000 = 180. The step can
  // spawn further particles behind this one, hence front() and not back().
  EXPECT_NEAR(ParticlesOf(*maker).front().rotation, 180, 1e-3);

  // Turned half a turn about its centre, the 2x2 red particle covers the same pixels.
  const Pixels pixels = Frame();
  // The square covers x 8 to 9 and y 4 to 5. These are its opposite corners, which a half turn
  // swaps, and the black pixels at x 7 and 10 show that it has neither shifted nor grown sideways.
  EXPECT_EQ(pixels.atFromTop(8, 4), sprite_checks::kRed);
  EXPECT_EQ(pixels.atFromTop(9, 5), sprite_checks::kRed);
  EXPECT_EQ(pixels.atFromTop(7, 4), kBlack);
  EXPECT_EQ(pixels.atFromTop(10, 4), kBlack);
}

}  // namespace
