// The small components: play state and colour taken over from parents, drawing during save screenshots, the
// camera keywords, the mask reference, the shader controller's list and their save nodes.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "00.Core/CoreHelper.h"
#include "80.Obj/Empty/Empty.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Mask/Mask.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Shader/ShaderCtrl.h"
#include "81.Components/Terrain/Terrain.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "81.Components/Volume/Volume.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00.h"
#include "Code/80.Obj/00/ObjTestSupport.h"

namespace obj_checks {
namespace {

using qor::PlayState;

template <class T>
T& Pushed(qor::NObj& obj) {
  return obj.ChangeAbstractState(qor::NStateGetMethod::PUSH).GetComponent<T>();
}

class ComponentsTest : public ObjFixture {
 protected:
  // a > b > c, all running empties.
  void MakeChain() {
    Line(1);
    a = qor::NEmpty::Create(L"a");
    b = qor::NEmpty::Create(L"b");
    c = qor::NEmpty::Create(L"c");
    PushedNode(*a).AddChild(b);
    PushedNode(*b).AddChild(c);
  }
  std::shared_ptr<qor::NEmpty> a, b, c;
};

TEST_F(ComponentsTest, EmptyStartsWithItsComponents) {
  Line(1);
  auto empty = qor::NEmpty::Create(L"e");
  const qor::sEmpty& state = empty->GetState();
  // The count closes the list: the six classes asked for below are all an empty has, so a new
  // default component must be added here too.
  EXPECT_EQ(state.GetComponents().size(), 6u);
  EXPECT_TRUE(state.HasComponent<qor::CNode>());
  EXPECT_TRUE(state.HasComponent<qor::CTweenCtrl>());
  EXPECT_TRUE(state.HasComponent<qor::CRenderable>());
  EXPECT_TRUE(state.HasComponent<qor::CColour>());
  EXPECT_TRUE(state.HasComponent<qor::CTransform>());
  ASSERT_TRUE(state.HasComponent<qor::CPlayable>());
  // An empty is made already playing, whereas a default CPlayable is not_started.
  EXPECT_EQ(state.GetComponent<qor::CPlayable>().GetPlayState(), PlayState::playing);
  EXPECT_EQ(empty->GetNType(), qor::NType::empty);
}

// GetColour multiplies the object's own alpha by alpha / 255 of its running ancestors. Here a
// gives 127.5 / 255 = 0.5; b keeps its default 255 and reads 127.5; c reads 128 * 1 * 0.5 = 64.
// GetLocalColour leaves the parents out and still gives 128.
TEST_F(ComponentsTest, AlphaMultipliesDownTheRunningTree) {
  MakeChain();
  Pushed<qor::CColour>(*a).SetColour({255, 255, 255, 127.5f});
  Pushed<qor::CColour>(*c).SetColour({10, 20, 30, 128});
  EXPECT_FLOAT_EQ(Pushed<qor::CColour>(*b).GetColour().a, 127.5f);
  const CoreMath::Colour grandchild = Pushed<qor::CColour>(*c).GetColour();
  EXPECT_FLOAT_EQ(grandchild.a, 64);
  EXPECT_FLOAT_EQ(grandchild.r, 10) << "colour channels are the object's own";
  EXPECT_FLOAT_EQ(Pushed<qor::CColour>(*c).GetLocalColour().a, 128);

  Line(2);
  // Destroying b takes its child c along, and an object that no longer runs gets null from
  // GetParent, so only c's own 128 is left.
  b->Destroy();
  EXPECT_FLOAT_EQ(c->GetState().GetComponent<qor::CColour>().GetColour().a, 128)
      << "a child that no longer runs has no parent";
}

TEST_F(ComponentsTest, PlayStateFollowsParentsAndTellsChanges) {
  MakeChain();
  Pushed<qor::CPlayable>(*a).SetPlayState(PlayState::paused);
  EXPECT_EQ(Pushed<qor::CPlayable>(*c).GetPlayState(), PlayState::paused) << "a grandchild of a paused parent";

  // This playable sits in no container and has no parent to follow, so the rest of the test sees
  // just its own state and callback.
  qor::CPlayable playable(PlayState::playing);
  std::vector<PlayState> told;
  playable.SetOnPlayStateChange([&](PlayState state) { told.push_back(state); });
  playable.SetPlayState(PlayState::playing);
  EXPECT_TRUE(told.empty()) << "playing stays playing: nobody is told";
  playable.SetPlayState(PlayState::paused);
  playable.SetPlayState(PlayState::paused);
  // The filter is not a plain comparison of old and new: paused set on top of paused is told
  // again, so a listener has to bear repeats.
  EXPECT_EQ(told, (std::vector<PlayState>{PlayState::paused, PlayState::paused}));

  // The real player's state is taken over each frame.
  playable.SetPlayStateGetter([] { return PlayState::finished; });
  playable.Update();
  EXPECT_EQ(playable.GetPlayState(), PlayState::finished);
  EXPECT_EQ(told.back(), PlayState::finished);
}

TEST_F(ComponentsTest, SaveScreenshotsDrawOnlyNamedScreenshotTargets) {
  Line(1);
  auto named = qor::NEmpty::Create(L"shown");
  auto unnamed = qor::NEmpty::Create(L"");
  EXPECT_TRUE(Pushed<qor::CRenderable>(*unnamed).IsRenderable());
  // The engine state is global and outlives the test, so it is set to normal again below.
  qor::CoreHelper::CoreVars().engineState = qor::EngineState::screenshot;
  _log.Take();
  EXPECT_TRUE(Pushed<qor::CRenderable>(*named).IsRenderable());
  EXPECT_FALSE(Pushed<qor::CRenderable>(*unnamed).IsRenderable());
  EXPECT_NE(_log.Take().find("NOT SAVING IN SS: "), std::string::npos);
  // The range is matched as a pattern against the object's name: sho.* covers shown, so even a
  // named object is now left out.
  qor::CoreHelper::SysVars().noSaveScreenshotRange.PushNewVal(L"sho.*");
  EXPECT_FALSE(Pushed<qor::CRenderable>(*named).IsRenderable());
  qor::CoreHelper::CoreVars().engineState = qor::EngineState::normal;

  qor::CRenderable loose;
  EXPECT_FALSE(loose.IsRenderable());
  // The exact list shows that asking the ownerless component failed its check, and that none of
  // the calls before it did.
  EXPECT_EQ(FailedChecks(), std::vector<std::string>{"owner"});
}

TEST_F(ComponentsTest, CameraKeywordsAreCommandOptions) {
  if (!qor::CCommandMgr::Exists()) qor::CCommandMgr::CreateInstance();
  auto& options = qor::CCommandMgr::GetInstance().GetDataToModify().cmdOptionMap;
  for (const wchar_t* word : {L"on_camera", L"lock_y", L"lock_xy", L"2DView", L"3DView"})
    options.insert_or_assign(word, word);
  const std::vector<tstring> tokens = {L"cg", L"name", L"lock_xy", L"\"on_camera\"", L"sideways"};
  EXPECT_EQ(qor::CRenderable::ParseCameraRelationship(tokens, 2), qor::CameraRelationship::lock_xy);
  // Pins the number behind lock_xy, so a change in the order of the enumerators shows up here.
  EXPECT_EQ(static_cast<int>(*qor::CRenderable::ParseCameraRelationship(tokens, 2)), 5);
  EXPECT_EQ(qor::CRenderable::ParseCameraRelationship(tokens, 3), qor::CameraRelationship::on_camera);
  EXPECT_FALSE(qor::CRenderable::ParseCameraRelationship(tokens, 4).has_value());
  // Five tokens end at index 4, so 5 is past the end and must give no value rather than a read out
  // of range.
  EXPECT_FALSE(qor::CRenderable::ParseCameraRelationship(tokens, 5).has_value());
}

TEST_F(ComponentsTest, MaskHoldsItsObjectAndReloadsByName) {
  Line(1);
  auto target = qor::NEmpty::Create(L"target");
  std::weak_ptr<qor::NObj> watched;
  {
    auto mask = qor::NEmpty::Create(L"the_mask");
    // A weak pointer, so watching does not itself keep the mask alive; after the block it is the
    // CMask component that holds it.
    watched = mask;
    target->ChangeState(qor::NStateGetMethod::PUSH).AddComponent<qor::CMask>().SetMaskObj(mask, 1);
  }
  EXPECT_FALSE(watched.expired()) << "the mask object lives while referred to";
  const qor::CMask& held = target->GetState().GetComponent<qor::CMask>();
  EXPECT_EQ(held.mask_name, L"the_mask");

  pugi::xml_document doc;
  held.SaveToData(doc.append_child("components"));
  const auto loaded = qor::CMask::CreateFromData(doc.child("components").first_child());
  ASSERT_NE(loaded, nullptr);
  // Loading restores the name and the apply type but not the object: mask_obj is null even though
  // the named object still exists.
  EXPECT_EQ(loaded->mask_obj, nullptr);
  EXPECT_EQ(loaded->mask_name, L"the_mask");
  EXPECT_EQ(loaded->apply_type, 1);
}

TEST_F(ComponentsTest, SaveNodesReadBackEqual) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("root");
  // Each save appends one element under root, so the reads below must step through the siblings in
  // this same order.
  qor::CPlayable(PlayState::paused).SaveToData(root);
  qor::CColour({1, 2, 3, 127.5f}).SaveToData(root);
  qor::CRenderable renderable(qor::CameraRelationship::lock_y);
  renderable.SetSameZResolution(1);
  renderable.SaveToData(root);
  qor::CVolume(42.5f).SaveToData(root);
  qor::CTerrain(3).SaveToData(root);

  pugi::xml_node node = root.first_child();
  EXPECT_EQ(*qor::CPlayable::CreateFromData(node), qor::CPlayable(PlayState::paused));
  node = node.next_sibling();
  EXPECT_EQ(*qor::CColour::CreateFromData(node), qor::CColour({1, 2, 3, 127.5f}));
  node = node.next_sibling();
  EXPECT_EQ(*qor::CRenderable::CreateFromData(node), renderable);
  node = node.next_sibling();
  EXPECT_EQ(*qor::CVolume::CreateFromData(node), qor::CVolume(42.5f));
  node = node.next_sibling();
  EXPECT_EQ(qor::CTerrain::CreateFromData(node)->height_offset, 3) << "the height above the walk area is kept";
  node.remove_attribute("height_offset");
  EXPECT_EQ(qor::CTerrain::CreateFromData(node)->height_offset, 0) << "an older save's empty element";
  // The first child is the CPlayable element: a loader given another class's element returns null
  // and fails its check on the name.
  EXPECT_EQ(qor::CVolume::CreateFromData(root.first_child()), nullptr);
  EXPECT_EQ(FailedChecks(), std::vector<std::string>{"tstring(component_node.name()) == L\"CVolume\""});
}

// Finishes after a number of updates; records the steps it was given.
class NCountdownShader : public qor::NShader {
 public:
  // The number of updates includes the finishing one: with 2, the first call leaves 1 and returns
  // false, the second leaves 0 and returns true.
  NCountdownShader(const tstring& name, int updates) : NShader(name), left(updates) {}
  bool Update(float ms) override {
    steps.push_back(ms);
    return --left <= 0;
  }
  int left;
  std::vector<float> steps;
};

TEST_F(ComponentsTest, ShaderControllerDropsFinishedEffectsAndCallsBackOnce) {
  qor::CShaderCtrl ctrl;
  _log.Take();
  EXPECT_FALSE(ctrl.SetShader(nullptr));
  EXPECT_NE(_log.Take().find("[SetShader] shader is null!"), std::string::npos);

  auto first = std::make_shared<NCountdownShader>(L"first", 2);
  auto second = std::make_shared<NCountdownShader>(L"second", 5);
  // SetShader updates the whole list at once: first goes from 2 to 1 here and to 0 on the next
  // call, where it is dropped while second goes from 5 to 4.
  EXPECT_TRUE(ctrl.SetShader(first));   // one update
  EXPECT_TRUE(ctrl.SetShader(second));  // first finishes here
  ASSERT_EQ(ctrl.GetShaderList().size(), 1u);
  EXPECT_EQ(ctrl.GetShaderList().front(), second);
  EXPECT_NE(_log.Take().find("shader finished: 'first'"), std::string::npos);

  int called = 0;
  // This call with a callback replaces the list, so second goes with four updates left. The new
  // shader drops from 2 to 1 here and finishes in the Update below, which is when the callback
  // runs.
  EXPECT_TRUE(ctrl.SetShader(std::make_shared<NCountdownShader>(L"replacing", 2), [&] { ++called; }));
  EXPECT_EQ(ctrl.GetShaderList().size(), 1u) << "a replace leaves only the new one";
  ctrl.Update();
  EXPECT_EQ(called, 1);
  // One update is enough for this shader, so it finishes within SetShader and is already gone from
  // the list afterwards.
  ctrl.SetShader(std::make_shared<NCountdownShader>(L"later", 1));
  EXPECT_EQ(called, 1) << "the callback is told once";
  EXPECT_TRUE(ctrl.GetShaderList().empty());

  // A shader without a program yet is left out of the draw list.
  ctrl.SetShader(std::make_shared<NCountdownShader>(L"no program", 9));
  EXPECT_TRUE(ctrl.GetShaders().empty());
  ctrl.ClearShaders();
  EXPECT_TRUE(ctrl.GetShaderList().empty());
}

TEST_F(ComponentsTest, ShadersOfAPausedOwnerStandStill) {
  Line(1);
  auto owner = qor::NEmpty::Create(L"owner");
  Pushed<qor::CPlayable>(*owner).SetPlayState(PlayState::paused);
  qor::CShaderCtrl& ctrl = owner->ChangeState(qor::NStateGetMethod::PUSH).AddComponent<qor::CShaderCtrl>();
  auto shader = std::make_shared<NCountdownShader>(L"fade", 9);
  shader->SetTarget(owner.get());
  ctrl.SetShader(shader);
  ctrl.Update();
  // A paused owner does not skip the update: the one inside SetShader and the explicit one both
  // arrive with a step of 0. An effect that counts time stands still, while one that counts calls,
  // like this countdown, goes on.
  EXPECT_EQ(shader->steps, (std::vector<float>{0, 0}));

  // The render manager's controller has no owner: it runs without asking.
  qor::CShaderCtrl post;
  auto post_shader = std::make_shared<NCountdownShader>(L"post", 9);
  post_shader->SetTarget(owner.get());
  EXPECT_TRUE(post.SetShader(post_shader));
}

}  // namespace
}  // namespace obj_checks
