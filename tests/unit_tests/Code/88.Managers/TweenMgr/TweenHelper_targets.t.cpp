// Checks of the tween commands' target resolution (names, patterns, type keywords, "!on_camera", comma lists,
// scopes, objects left out) and of the present values a tween starts from.
#include <gtest/gtest.h>

#include <vector>

#include "00.Core/VNState/SysVars.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "81.Components/Volume/Volume.h"
#include "88.Managers/TweenMgr/TweenHelper.h"
#include "Code/88.Managers/ObjMgr/ObjMgrTestSupport.h"
#include "Utilities/ConsoleLog.h"

namespace objmgr_checks {
namespace {

using qor::NType;
using Tokens = std::vector<tstring>;

// Builds named objects in the object manager and resolves command tokens against them. Results are
// compared as name lists, so the order of the targets is checked along with their number.
class TweenTargetsTest : public ObjMgrFixture {
 protected:
  // A registered object that can take tweens.
  static std::shared_ptr<NProbe> Target(const tstring& name, NType type = NType::cg) {
    auto obj = Add(name, type);
    EXPECT_TRUE(obj) << NHelper::ws2s(name);
    // The tween controller makes an object eligible. "still" is added without one below, and
    // naming it yields no target.
    if (obj) obj->ChangeState(qor::NStateGetMethod::PUSH).AddComponent<qor::CTweenCtrl>();
    return obj;
  }
  static std::vector<tstring> Names(const qor::TweenHelper::TweenTargets& targets) {
    std::vector<tstring> names;
    for (const auto& obj : targets.objs) names.push_back(obj->GetName());
    return names;
  }
};

TEST_F(TweenTargetsTest, TargetTokens) {
  // "hero" is also the start of "heroine", which shows that a plain name must match in full while
  // "hero.*" takes both.
  Target(L"hero");
  Target(L"heroine");
  Target(L"back", NType::bg);
  auto pinned = Target(L"hud", NType::button);
  // Drawn on the camera, so "all" includes this object and "!on_camera" leaves it out.
  pinned->ChangeState(qor::NStateGetMethod::PUSH).AddComponent<qor::CRenderable>(qor::CameraRelationship::on_camera);
  Add(L"still", NType::cg);  // no tween controller

  struct Row {
    Tokens tokens;
    std::vector<tstring> names;
    // Index of the last token that belongs to the target list: 1 for "hero", 2 for "hero, back",
    // and 0 when the command word stands alone. The command's other arguments start after it.
    int last_token_index;
    // Falls below the number of tokens given only when a scope word at the end is taken off, as
    // with "allScreenSpaces", where 4 become 3.
    size_t tokens_left;
    bool warned = false;
  };
  // A comma at the end of a token continues the list, so "hero back" without one targets hero
  // alone; the ideographic comma U+3001 works the same way. An object matched twice is listed
  // once, and the broken pattern "a(" matches nothing without a warning.
  const std::vector<Row> rows = {
      {{L"move", L"hero", L"10"}, {L"hero"}, 1, 3},
      {{L"move", L"\"hero\"", L"10"}, {L"hero"}, 1, 3},
      {{L"move", L"hero,", L"back", L"10"}, {L"hero", L"back"}, 2, 4},
      {{L"move", L"hero", L"back", L"10"}, {L"hero"}, 1, 4},
      {{L"move", L"hero\u3001", L"hud", L"10"}, {L"hero", L"hud"}, 2, 4},
      {{L"move", L"hero.*", L"10"}, {L"hero", L"heroine"}, 1, 3},
      {{L"move", L"hero.*,", L"hero", L"10"}, {L"hero", L"heroine"}, 2, 4},
      {{L"move", L"cg", L"10"}, {L"hero", L"heroine"}, 1, 3},
      // The running camera is part of every type search, and it is not drawn on the camera.
      {{L"move", L"all", L"10"}, {L"vn_sys_camera", L"hero", L"heroine", L"back", L"hud"}, 1, 3},
      {{L"move", L"!on_camera", L"10"}, {L"vn_sys_camera", L"hero", L"heroine", L"back"}, 1, 3},
      {{L"move", L"nobody", L"10"}, {}, 1, 3, true},
      {{L"move", L"nobody,", L"nothing", L"10"}, {}, 2, 4, true},
      {{L"move", L"nobody.*", L"10"}, {}, 1, 3},
      {{L"move", L"still", L"10"}, {}, 1, 3, true},
      {{L"move", L"a(", L"10"}, {}, 1, 3},
      {{L"move"}, {}, 0, 1},
      {{L"move", L"hero", L"10", L"allScreenSpaces"}, {L"hero"}, 1, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(NHelper::ws2s(NHelper::joinWithSpaces(row.tokens)));
    // getTargetObjs may shorten the view, so each row gets its own, and row.tokens stays whole for
    // the trace message.
    qor::TweenHelper::Tokens view(row.tokens);
    corvane_test::ConsoleLog log;
    const qor::TweenHelper::TweenTargets targets = qor::TweenHelper::getTargetObjs(view);
    EXPECT_EQ(Names(targets), row.names);
    // A name that matches nothing is said in one line; a pattern or a type word that matches nothing is not.
    EXPECT_EQ(log.Took("no object to change matches"), row.warned);
    EXPECT_EQ(targets.last_token_index, row.last_token_index);
    EXPECT_EQ(view.size(), row.tokens_left);
  }
}

// Five objects match the same pattern, and each one missing from a result is missing for its own
// reason: destroyed, fading out to its end, non-destroyable or in another screen space.
TEST_F(TweenTargetsTest, ObjectsBeingDestroyedOrOutsideTheScopeAreLeftOut) {
  Gameplay(true);
  Target(L"main_a");
  auto dying = Target(L"main_b");
  auto fading = Target(L"main_c");
  qor::TweenInfo fade_out;
  // Pushing a tween with this flag already marks the object as pending destruction, although its
  // 1000 ms have not begun to run.
  fade_out.killEntityWhenDone = true;
  // The target field is a variant that can also hold a variable's name, so the pointer is given as
  // exactly NObj*.
  fade_out.target = static_cast<qor::NObj*>(fading.get());
  fade_out.tweenType = qor::TweenType::Colour;
  fading->ChangeState(qor::NStateGetMethod::PUSH).AddComponent<qor::CColour>();
  fade_out.initVals = {255, 255, 255, 255};
  fade_out.destVals = {255, 255, 255, 0};
  fade_out.duration = {qor::TweenInfo::DurationType::total_time_ms, 1000, false};
  ASSERT_TRUE(fading->ChangeStateInPlace().GetComponent<qor::CTweenCtrl>().PushTween(fade_out));
  // Checks the premise: if main_c did not count as dying, its absence from the lists below would
  // have another cause.
  ASSERT_TRUE(fading->IsKilledOrPendingDestroy());
  auto kept = Target(L"main_d");
  // main_d stays an ordinary target, but getDestroyableTargetObjs must leave it out.
  kept->ChangeState(qor::NStateGetMethod::PUSH).AddComponent<qor::CNonDestroyable>();

  // A menu opens: objects made now belong to its screen space, one level deeper.
  qor::CoreHelper::SysVars().screenSpaceStack.getCurValToModify().push_back({L"menu", false});
  // Made after the push above, so it belongs to the menu; the main_ objects were made before it
  // and stay with the outer space.
  Target(L"menu_a");
  dying->Destroy();

  // The lambda owns its tokens by value, so the view made inside it stays valid for the whole
  // search.
  const auto resolve = [](Tokens tokens) {
    qor::TweenHelper::Tokens view(tokens);
    return Names(qor::TweenHelper::getTargetObjs(view));
  };
  // ".*_." matches every main_ and menu_ name. Without a scope word the result equals that of
  // "sameLevelScreenSpaces", which leaves menu_a alone.
  EXPECT_EQ(resolve({L"move", L".*_.", L"10"}), (std::vector<tstring>{L"menu_a"}));
  EXPECT_EQ(resolve({L"move", L".*_.", L"10", L"sameLevelScreenSpaces"}), (std::vector<tstring>{L"menu_a"}));
  EXPECT_EQ(resolve({L"move", L".*_.", L"10", L"allScreenSpaces"}),
            (std::vector<tstring>{L"main_a", L"main_d", L"menu_a"}));

  Tokens tokens{L"fadeout", L".*_.", L"10", L"allScreenSpaces"};
  qor::TweenHelper::Tokens view(tokens);
  // Compared with the search just above, main_d drops out too, since it carries CNonDestroyable.
  EXPECT_EQ(Names(qor::TweenHelper::getDestroyableTargetObjs(view)), (std::vector<tstring>{L"main_a", L"menu_a"}));

  // A null object counts as outside even the widest scope, so callers need no null test of their
  // own before asking.
  EXPECT_TRUE(qor::TweenHelper::isOutsideTargetScope(nullptr, qor::TweenHelper::TargetScope::all_screen_spaces));
}

TEST_F(TweenTargetsTest, StartValuesComeFromTheObjectsComponents) {
  auto obj = Target(L"hero");
  auto& state = obj->ChangeState(qor::NStateGetMethod::PUSH);
  // The alpha has a fraction so that the Colour row can show start values being returned uncut.
  state.AddComponent<qor::CColour>(CoreMath::Colour(255.f, 0.f, 0.f, 127.5f));
  auto& transform = state.AddComponent<qor::CTransform>();
  transform.SetPosition({10.f, -20.f, 0.f});
  transform.setQorR(1.5f);
  transform.SetRotation({5.f, 6.f, 7.f});
  transform.SetScale({50.f, 200.f, 100.f});
  state.AddComponent<qor::CVolume>(80.f);

  using qor::TweenType;
  // MoveZ expects 150, which follows the 1.5 given to setQorR (1.5 * 100) and not the z of 0 given
  // to SetPosition before it. Pure red is hue 0, saturation 100, lightness 50; the fourth HSL
  // value stays a marker, to be resolved later.
  const std::vector<std::pair<TweenType, std::vector<float>>> rows = {
      {TweenType::Colour, {255.f, 0.f, 0.f, 127.5f}},
      {TweenType::HSL, {0.f, 100.f, 50.f, qor::TweenValueMarker::current}},
      {TweenType::MoveX, {10.f}},
      {TweenType::MoveY, {-20.f}},
      {TweenType::MoveZ, {150.f}},
      {TweenType::MoveR, {1.5f}},
      {TweenType::RotateX, {5.f}},
      {TweenType::RotateY, {6.f}},
      {TweenType::RotateZ, {7.f}},
      {TweenType::ZoomX, {50.f}},
      {TweenType::ZoomY, {200.f}},
      {TweenType::ZoomZ, {100.f}},
      {TweenType::Volume, {80.f}},
  };
  for (const auto& [type, values] : rows) {
    SCOPED_TRACE(static_cast<int>(type));
    const std::vector<float> got = qor::TweenHelper::getInitVals(*obj, type);
    // Stops the test on a short list, before the loop below could index past its end.
    ASSERT_EQ(got.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) EXPECT_FLOAT_EQ(got[i], values[i]) << i;
  }
  // Empties the record of failed checks. Each later call also clears it, which is why every pass
  // of the loop expects exactly one entry.
  FailedChecks();
  // These types have no start value to read from a component: the answer is an empty list plus one
  // failed check.
  for (const TweenType type :
       {TweenType::SpeedX, TweenType::LocalMoveX, TweenType::VarChange, TweenType::Shader, TweenType::DelayedDestroy}) {
    EXPECT_TRUE(qor::TweenHelper::getInitVals(*obj, type).empty());
    EXPECT_EQ(FailedChecks(), (std::vector<std::string>{"false"}));
  }
}

}  // namespace
}  // namespace objmgr_checks
