// The render manager's recorded scenarios (suite RenderMgrTest) and checks of the entity pass: the draw order by
// layer and by camera distance with its tie-breaks, what the pass leaves out, the distance filter, the automatic
// shader's layer range and the debug outlines, read back pixel by pixel where they draw.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/Axes.h"
#include "80.Obj/00/Root.h"
#include "80.Obj/00/StateObj.h"
#include "80.Obj/Camera/NCamera.h"
#include "81.Components/Buffers/SquareColouredBuffer/SquareColouredBufferImpl.h"
#include "81.Components/Node.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "87.CmdHandlers/CmdHandlerEntities.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/RenderMgr/RenderMgr_WireBufferImpl.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00.h"
#include "89.Misc/Helper.h"
#include "90.Utility/GL/DrawSignature.h"
#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/GL/GLState.h"
#include "90.Utility/GL/Matrices.h"
#include "Utilities/88.ManagersOverride/RenderMgr/RenderMgr.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/PixelReadback.h"

// ---- The recorded scenarios ----

class RenderMgrTest : public ObjCreationFixture {};

TEST_F(RenderMgrTest, Basic) { ASSERT_TRUE(qor::CRenderMgr::GetInstance().Init(1, 1)); }

TEST_F(RenderMgrTest, ObjOrder) {
  const tstring obj_name = L"obj";
  const tstring obj_name2 = L"obj2";
  ParseInfo info;
  info.tokens = {L"", obj_name, L"1", L"0", L"89"};
  ASSERT_EQ(NCommands::Execute_empty(info), CommandResult::success);
  info.tokens = {L"", obj_name2, L"1", L"0", L"90"};
  ASSERT_EQ(NCommands::Execute_empty(info), CommandResult::success);
  const std::vector<tstring> render_objs =
      static_cast<qortests::CRenderMgr&>(qor::CRenderMgr::GetInstance()).RenderEntitiesAndGetNames();
  ASSERT_EQ(render_objs, std::vector<tstring>({obj_name, obj_name2}));
}

namespace {

using qor::CameraRelationship;
using qor::CTransform;
using qor::NStateGetMethod;

// What the probes drew, in order, with the framebuffer each one found bound and whether the depth test was on.
struct DrawRecord {
  tstring name;
  int framebuffer;
  bool depth_test = false;
};
std::vector<DrawRecord>& Drawn() {
  static std::vector<DrawRecord> drawn;
  return drawn;
}

struct sProbe : qor::NState_Abstract {
  sProbe() {
    AddComponent<qor::CRenderable>();
    AddComponent<CTransform>();
  }
};

// A drawable object that records its draw and, with a colour, fills its bounds through the camera.
class NDrawProbe : public qor::StateObj<sProbe> {
 public:
  explicit NDrawProbe(const tstring& name) : StateObj<sProbe>(qor::NType::cg, name) {}
  void Render() override {
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    Drawn().push_back({GetName(), bound, glIsEnabled(GL_DEPTH_TEST) == GL_TRUE});
  }
};

// A group without CRenderable: neither it nor anything under it is drawn.
struct sGroup : qor::NState_Abstract {};
class NGroup : public qor::StateObj<sGroup> {
 public:
  explicit NGroup(const tstring& name) : StateObj<sGroup>(qor::NType::empty, name) {}
};

// A test effect with no program: the layer's picture is drawn with the flat program.
class CountingShader : public qor::NShader {
 public:
  CountingShader() : NShader(L"counting") {}
  bool Update(float) override {
    ++updates;
    return false;
  }
  int updates = 0;
};

class EntityPassTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    Drawn().clear();
    qor::CCameraMgr::GetInstance().SetViewportSize({64, 64});
    ASSERT_TRUE(Render().Init(64, 64));
  }
  void TearDown() override {
    Drawn().clear();
    qor::CRenderMgr::GetInstance().DebugOptions().wireframe = false;
    qor::CRenderMgr::GetInstance().DebugOptions().colliders = false;
    EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__));
    ObjCreationFixture::TearDown();
  }

  static qortests::CRenderMgr& Render() { return static_cast<qortests::CRenderMgr&>(qor::CRenderMgr::GetInstance()); }
  static qor::SysVars& Vars() { return qor::CoreHelper::SysVars(); }

  // A probe under `parent` (the root when none) at (x, y), layer r, with bounds w x h.
  static std::shared_ptr<NDrawProbe> Add(const tstring& name, float x, float y, float r, float w = 10, float h = 10,
                                         qor::NObj* parent = nullptr) {
    auto probe = std::make_shared<NDrawProbe>(name);
    CTransform& t = probe->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>();
    t.SetBounds({w, h, 0});
    t.setQorPositionXYR({x, y, r});
    Attach(probe, parent);
    return probe;
  }
  static void Attach(const std::shared_ptr<qor::NObj>& obj, qor::NObj* parent) {
    qor::NObj& holder = parent ? *parent : *qor::CoreHelper::Entities().pRoot;
    ASSERT_TRUE(holder.ChangeAbstractState(NStateGetMethod::PUSH).GetComponent<qor::CNode>().AddChild(obj));
  }
  static std::vector<tstring> Pass() { return Render().RenderEntitiesAndGetNames(); }
  static std::vector<tstring> DrawnNames() {
    std::vector<tstring> names;
    for (const DrawRecord& record : Drawn()) names.push_back(record.name);
    return names;
  }
};

// Ascending layer; equal layers put the higher lower edge first, and fully equal keys keep the tree order.
TEST_F(EntityPassTest, LayerOrderWithItsTieBreaks) {
  struct Probe {
    const wchar_t* name;
    float y, r, h;
  };
  struct Case {
    const char* what;
    std::vector<Probe> probes;
    std::vector<tstring> order;
  };
  const Case cases[] = {
      {"ascending layers", {{L"c", 0, 30, 10}, {L"a", 0, 10, 10}, {L"b", 0, 20, 10}}, {L"a", L"b", L"c"}},
      {"negative and fractional layers",
       {{L"b", 0, 0.5f, 10}, {L"a", 0, -2, 10}, {L"c", 0, 0.75f, 10}},
       {L"a", L"b", L"c"}},
      {"equal layers: lower edge higher on screen first",
       {{L"low", 40, 5, 10}, {L"high", 0, 5, 10}},
       {L"high", L"low"}},
      {"equal layers: a taller object reaches lower", {{L"tall", 0, 5, 30}, {L"short", 0, 5, 10}}, {L"short", L"tall"}},
      {"equal keys keep creation order",
       {{L"first", 0, 5, 10}, {L"second", 0, 5, 10}, {L"third", 0, 5, 10}},
       {L"first", L"second", L"third"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qor::CoreHelper::Entities()
        .pRoot->ChangeState(NStateGetMethod::PUSH)
        .GetComponent<qor::CNode>()
        .RemoveAllChildren();
    for (const Probe& p : c.probes) Add(p.name, 0, p.y, p.r, 10, p.h);
    EXPECT_EQ(Pass(), c.order);
  }
}

// A command's new object draws once when it is made, between frames (where the depth test is off) or within one: it
// draws with the depth test the entity pass draws it with, whether depth testing is on or off, and the test is
// put back as it was.
TEST_F(EntityPassTest, ANewObjectDrawsOnceWithTheDepthTestOfTheEntityPass) {
  const std::shared_ptr<NDrawProbe> probe = Add(L"new", 0, 0, 1);
  for (const bool use_depth_test : {true, false}) {
    for (const bool on_before : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "use_depth_test " << use_depth_test << ", depth test on before "
                                        << on_before);
      Vars().use_depth_test.PushNewVal(use_depth_test);
      Drawn().clear();
      ASSERT_TRUE(Render().Render());
      ASSERT_EQ(DrawnNames(), std::vector<tstring>{L"new"});
      const bool in_pass = Drawn()[0].depth_test;
      EXPECT_EQ(in_pass, use_depth_test);
      qor::GL::SetDepthTest(on_before);
      Drawn().clear();
      qor::CRenderMgr::DrawNewObjectOnce(*probe);
      ASSERT_EQ(DrawnNames(), std::vector<tstring>{L"new"});
      EXPECT_EQ(Drawn()[0].depth_test, in_pass) << "the one draw at its making";
      EXPECT_EQ(qor::GL::IsDepthTestEnabled(), on_before) << "put back";
    }
  }
  qor::GL::SetDepthTest(false);
}

// Sorted by squared distance from the camera centre in x, y and layer units, nearest first.
TEST_F(EntityPassTest, CameraDistanceOrder) {
  Vars().object_sort_by_camera_z.PushNewVal(true);
  CTransform& camera =
      qor::CoreHelper::Entities().pCamera->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>();
  camera.setQorPositionXYR({0, 0, 100});  // centre (32, 32, 100)
  // Centres: near (32, 32, 90) d2 100; side (67, 32, 100) d2 1225; far (32, 32, 0) d2 10000.
  Add(L"far", 27, 27, 0);
  Add(L"side", 62, 27, 100);
  Add(L"near", 27, 27, 90);
  EXPECT_EQ(Pass(), (std::vector<tstring>{L"near", L"side", L"far"}));
  Vars().object_sort_by_camera_z.PushNewVal(false);
  EXPECT_EQ(Pass(), (std::vector<tstring>{L"far", L"near", L"side"}));
}

// The comparison is a strict weak ordering also for objects without a transform and keys that are not numbers.
TEST_F(EntityPassTest, OrderIsStrictWeakWithMissingTransformsAndNaN) {
  auto nan_probe = Add(L"nan", 0, 0, std::nanf(""));
  auto group = std::make_shared<NGroup>(L"group");
  auto plain = Add(L"plain", 0, 0, 1);
  qor::RenderOrderLess less;
  EXPECT_FALSE(less(group.get(), group.get()));
  EXPECT_FALSE(less(nan_probe.get(), nan_probe.get()));
  EXPECT_TRUE(less(plain.get(), nan_probe.get()));
  EXPECT_FALSE(less(nan_probe.get(), plain.get()));
  EXPECT_TRUE(less(plain.get(), group.get()));
  EXPECT_FALSE(less(group.get(), nan_probe.get()));
  EXPECT_TRUE(less(nan_probe.get(), group.get())) << "after everything, a lower edge still breaks the tie";
  EXPECT_EQ(Pass(), (std::vector<tstring>{L"plain", L"nan"}));
}

// Not-running objects and groups without CRenderable hide their whole subtree; the root is never drawn.
TEST_F(EntityPassTest, HiddenAndStoppedSubtreesAreLeftOut) {
  auto stopped = Add(L"stopped", 0, 0, 1);
  Add(L"under_stopped", 0, 0, 2, 10, 10, stopped.get());
  auto group = std::make_shared<NGroup>(L"group");
  Attach(group, nullptr);
  Add(L"under_group", 0, 0, 3, 10, 10, group.get());
  auto shown = Add(L"shown", 0, 0, 4);
  Add(L"under_shown", 0, 0, 5, 10, 10, shown.get());
  stopped->setRunState(qor::NRunState::dying);

  EXPECT_EQ(Pass(), (std::vector<tstring>{L"shown", L"under_shown"}));
  EXPECT_EQ(DrawnNames(), (std::vector<tstring>{L"shown", L"under_shown"}));
}

// A filter distance of 100 keeps an object 10 units away and drops one 10.05 away; on-camera objects always stay,
// children of a dropped object are still visited, and with includes_z nothing is dropped.
TEST_F(EntityPassTest, DistanceFilterBoundary) {
  Add(L"centre", 0, 0, 1);  // centre (5, 5)
  Add(L"at_10", 10, 0, 2);
  auto beyond = Add(L"at_10.05", 10.05f, 0, 3);
  Add(L"child_near", -10, 0, 0.5f, 10, 10, beyond.get());  // world (0.05, 0), layer 3.5
  auto fixed = Add(L"fixed", 500, 500, 5);
  fixed->ChangeState(NStateGetMethod::PUSH)
      .GetComponent<qor::CRenderable>()
      .SetCameraRelationship(CameraRelationship::on_camera);

  Vars().render_filter_from_obj.PushNewVal({L"centre", 100, false});
  EXPECT_EQ(Pass(), (std::vector<tstring>{L"centre", L"at_10", L"child_near", L"fixed"}));
  Vars().render_filter_from_obj.PushNewVal({L"centre", 100, true});
  EXPECT_EQ(Pass().size(), 5u);
  Vars().render_filter_from_obj.PushNewVal({L"", 100, false});
  EXPECT_EQ(Pass().size(), 5u);

  // A name that finds nobody filters nothing out; the frame's update (not the pass) switches the filter off at the
  // line.
  Vars().render_filter_from_obj.PushNewVal({L"nobody", 1, false});
  EXPECT_EQ(Pass().size(), 5u);
  EXPECT_EQ(Vars().render_filter_from_obj.getCurVal().name, L"nobody");
  Render().UpdateFrameObjects();
  EXPECT_EQ(Vars().render_filter_from_obj.getCurVal().name, L"");
  EXPECT_EQ(Pass().size(), 5u);
}

// The entity passes of a frame take the objects the frame's update collected while the tree, the per-line values
// and the line stand as they were. The frame checking mode collects again, reports a difference and draws what it
// collected: here an object made the root's type (never drawn) without a per-line change, which the frame's
// collection does not see.
TEST_F(EntityPassTest, TheFramesPassTakesTheUpdatesCollectionAndTheCheckCollectsAgain) {
  Add(L"a", 0, 0, 1);
  auto b = Add(L"b", 0, 0, 2);
  const bool check_before = qor::CRenderMgr::check_unchanged_frames;
  const auto report_before = qor::CRenderMgr::report_frame_difference;
  std::vector<std::string> reports;
  qor::CRenderMgr::report_frame_difference = [&reports](const std::string& report) { reports.push_back(report); };
  for (const bool check : {false, true}) {
    qor::CRenderMgr::check_unchanged_frames = check;
    b->SetNType(qor::NType::cg);
    Render().UpdateFrameObjects();
    b->SetNType(qor::NType::root);
    EXPECT_EQ(Pass(), check ? (std::vector<tstring>{L"a"}) : (std::vector<tstring>{L"a", L"b"}));
    ASSERT_EQ(reports.size(), check ? 1u : 0u);
    if (check) {
      EXPECT_NE(reports[0].find("the entity pass took the objects the frame's update collected, the tree being "
                                "unchanged, but collected again they differ (2 objects and 0 particle makers, "
                                "collected again 1 and 0)"),
                std::string::npos)
          << reports[0];
    }
  }
  // A change of the tree is seen: the pass collects anew. So does the next frame's pass, the frame drawn.
  qor::CRenderMgr::check_unchanged_frames = false;
  b->SetNType(qor::NType::cg);
  Render().UpdateFrameObjects();
  Add(L"c", 0, 0, 3);
  EXPECT_EQ(Pass(), (std::vector<tstring>{L"a", L"b", L"c"}));
  Render().UpdateFrameObjects();
  ASSERT_TRUE(Render().Render());
  b->SetNType(qor::NType::root);
  EXPECT_EQ(Pass(), (std::vector<tstring>{L"a", L"c"}));
  EXPECT_EQ(reports.size(), 1u);
  b->SetNType(qor::NType::cg);
  qor::CRenderMgr::check_unchanged_frames = check_before;
  qor::CRenderMgr::report_frame_difference = report_before;
}

// The pass tries the last frame's draw order first and keeps it when the entries are in order in it, else it sorts.
// The checking mode sorts all the same, reports another order and draws the sorted one: here the last order is
// taken without being tested.
TEST_F(EntityPassTest, ThePassTriesTheLastDrawOrderAndTheCheckSortsAgain) {
  Add(L"a", 0, 0, 1);
  auto b = Add(L"b", 0, 0, 2);
  auto c = Add(L"c", 0, 0, 3);
  const auto layer = [](const std::shared_ptr<NDrawProbe>& probe, float r) {
    probe->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>().setQorR(r);
  };
  EXPECT_EQ(Pass(), (std::vector<tstring>{L"a", L"b", L"c"}));
  EXPECT_EQ(Pass(), (std::vector<tstring>{L"a", L"b", L"c"}));
  layer(b, 0.5f);
  EXPECT_EQ(Pass(), (std::vector<tstring>{L"b", L"a", L"c"}));
  EXPECT_EQ(Pass(), (std::vector<tstring>{L"b", L"a", L"c"}));

  const bool check_before = qor::CRenderMgr::check_unchanged_frames;
  const auto report_before = qor::CRenderMgr::report_frame_difference;
  std::vector<std::string> reports;
  qor::CRenderMgr::report_frame_difference = [&reports](const std::string& report) { reports.push_back(report); };
  Render().TakeLastDrawOrderUnchecked(true);
  qor::CRenderMgr::check_unchanged_frames = false;
  layer(c, 0);
  EXPECT_EQ(Pass(), (std::vector<tstring>{L"b", L"a", L"c"})) << "untested, the last order stands";
  EXPECT_TRUE(reports.empty());
  qor::CRenderMgr::check_unchanged_frames = true;
  EXPECT_EQ(Pass(), (std::vector<tstring>{L"c", L"b", L"a"}));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("the entity pass drew its 3 entries in the last frame's order, found in order, but "
                            "sorted they come in another"),
            std::string::npos)
      << reports[0];
  EXPECT_EQ(Pass(), (std::vector<tstring>{L"c", L"b", L"a"})) << "the sorted order is the last one now";
  EXPECT_EQ(reports.size(), 1u);
  Render().TakeLastDrawOrderUnchecked(false);
  qor::CRenderMgr::check_unchanged_frames = check_before;
  qor::CRenderMgr::report_frame_difference = report_before;
}

// Moving objects pass a few of their neighbours a frame: the pass puts those back in order from the last frame's
// order, and sorts from the tree's order only when too many moved too far. Either way the order is the sorted one:
// by lower edge, equal edges in the tree's order.
TEST_F(EntityPassTest, ThePassMendsTheLastDrawOrderWhereAFewMovedAndSortsWhenManyDid) {
  constexpr int kCount = 40;
  std::vector<std::shared_ptr<NDrawProbe>> probes;
  std::vector<float> ys(kCount);
  // Made in another order than they draw in: the tree's order is not the draw order.
  for (int i = 0; i < kCount; ++i) {
    ys[static_cast<size_t>(i)] = static_cast<float>((i * 17) % kCount);
    probes.push_back(Add(L"p" + std::to_wstring(i), 0, ys[static_cast<size_t>(i)], 5));
  }
  const auto sorted = [&] {
    std::vector<int> order(kCount);
    for (int i = 0; i < kCount; ++i) order[static_cast<size_t>(i)] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return ys[static_cast<size_t>(a)] < ys[static_cast<size_t>(b)]; });
    std::vector<tstring> names;
    for (const int i : order) names.push_back(L"p" + std::to_wstring(i));
    return names;
  };
  const auto move = [&](int i, float y) {
    ys[static_cast<size_t>(i)] = y;
    probes[static_cast<size_t>(i)]
        ->ChangeState(NStateGetMethod::PUSH)
        .GetComponent<CTransform>()
        .setQorPositionXYR({0, y, 5});
  };
  EXPECT_EQ(Pass(), sorted());
  const uint32_t sorts = Render().DrawOrdersSorted();
  EXPECT_GE(sorts, 1u);

  struct Step {
    const char* what;
    std::function<void()> change;
    uint32_t more_sorts;
  };
  const Step steps[] = {
      {"nothing moved", [] {}, 0},
      {"two neighbours changed places",
       [&] {
         move(1, 17.5f);
         move(2, 16.5f);
       },
       0},
      {"a few passed several neighbours",
       [&] {
         move(5, 3.25f);
         move(9, 30.5f);
         move(12, -1);
       },
       0},
      {"one went from the top to the bottom", [&] { move(12, 100); }, 0},
      {"equal edges keep the tree's order",
       [&] {
         move(20, 10);
         move(3, 10);
         move(30, 10);
       },
       0},
      {"every one turned round",
       [&] {
         for (int i = 0; i < kCount; ++i) move(i, -ys[static_cast<size_t>(i)]);
       },
       1},
  };
  uint32_t expected_sorts = sorts;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    expected_sorts += step.more_sorts;
    EXPECT_EQ(Pass(), sorted());
    EXPECT_EQ(Render().DrawOrdersSorted(), expected_sorts);
    // The next pass finds them in order.
    EXPECT_EQ(Pass(), sorted());
    EXPECT_EQ(Render().DrawOrdersSorted(), expected_sorts);
  }
}

// Layer range 10-20 with objects at 5, 12, 15 and 25: 5 into the frame, 12 and 15 into the automatic target,
// the range's picture before 25. The effect is advanced once by the frame's update, never by the pass, and not
// when nothing of the frame is in its range. Without a shader nothing is redirected.
TEST_F(EntityPassTest, AutomaticShaderRangeRedirectsItsLayers) {
  for (const auto& [name, r] : {std::pair{L"l5", 5.0f}, {L"l12", 12.0f}, {L"l15", 15.0f}, {L"l25", 25.0f}})
    Add(name, 0, 0, r);
  const GLint frame = static_cast<GLint>(Render().GetFrameBuffer()->id());

  Vars().shader_auto_applied.PushNewVal({10, 20, nullptr});
  Render().BindForRendering();
  Render().RenderEntities();
  ASSERT_EQ(Drawn().size(), 4u);
  for (const DrawRecord& record : Drawn()) EXPECT_EQ(record.framebuffer, frame) << NHelper::ws2s(record.name);

  Drawn().clear();
  auto shader = std::make_shared<CountingShader>();
  Vars().shader_auto_applied.PushNewVal({10, 20, shader});
  Render().UpdateFrameObjects();
  EXPECT_EQ(shader->updates, 1);
  Render().BindForRendering();
  Render().RenderEntities();
  ASSERT_EQ(DrawnNames(), (std::vector<tstring>{L"l5", L"l12", L"l15", L"l25"}));
  EXPECT_EQ(Drawn()[0].framebuffer, frame);
  EXPECT_NE(Drawn()[1].framebuffer, frame);
  EXPECT_EQ(Drawn()[1].framebuffer, Drawn()[2].framebuffer);
  EXPECT_EQ(Drawn()[3].framebuffer, frame);
  Render().RenderEntities();
  EXPECT_EQ(shader->updates, 1) << "drawn twice, advanced once";

  Vars().shader_auto_applied.PushNewVal({30, 40, shader});
  Render().UpdateFrameObjects();
  EXPECT_EQ(shader->updates, 1) << "nothing in the range";
}

// A probe whose draw moves another object to a layer (a fault: a draw changes nothing).
class NMovingProbe : public NDrawProbe {
 public:
  NMovingProbe(const tstring& name, std::shared_ptr<NDrawProbe> moved, float to)
      : NDrawProbe(name), _moved(std::move(moved)), _to(to) {}
  void Render() override {
    NDrawProbe::Render();
    _moved->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>().setQorR(_to);
  }

 private:
  std::shared_ptr<NDrawProbe> _moved;
  float _to;
};

// The main pass sends an object through the automatic shader's range by the layer its sort key took. The frame
// checking mode reads the layer again, reports another value and goes by it: here an earlier draw moved the object
// into the range after the sort.
TEST_F(EntityPassTest, TheMainPassTakesTheLayerOfTheSortKeyAndTheCheckReadsItAgain) {
  const GLint frame = static_cast<GLint>(Render().GetFrameBuffer()->id());
  const bool check_before = qor::CRenderMgr::check_unchanged_frames;
  const auto report_before = qor::CRenderMgr::report_frame_difference;
  std::vector<std::string> reports;
  qor::CRenderMgr::report_frame_difference = [&reports](const std::string& report) { reports.push_back(report); };
  auto target = Add(L"target", 0, 0, 6);
  auto mover = std::make_shared<NMovingProbe>(L"mover", target, 15.0f);
  mover->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>().setQorPositionXYR({0, 0, 5});
  Attach(mover, nullptr);
  Vars().shader_auto_applied.PushNewVal({10, 20, std::make_shared<CountingShader>()});
  for (const bool check : {false, true}) {
    qor::CRenderMgr::check_unchanged_frames = check;
    target->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>().setQorR(6);
    Drawn().clear();
    Render().BindForRendering();
    Render().RenderEntities();
    ASSERT_EQ(DrawnNames(), (std::vector<tstring>{L"mover", L"target"}));
    EXPECT_EQ(Drawn()[1].framebuffer == frame, !check) << "check " << check;
    ASSERT_EQ(reports.size(), check ? 1u : 0u);
  }
  EXPECT_NE(reports[0].find("the main pass took the layer of 'target' from its sort key (6), but read again it is 15"),
            std::string::npos)
      << reports[0];
  qor::CRenderMgr::check_unchanged_frames = check_before;
  qor::CRenderMgr::report_frame_difference = report_before;
}

// Drawn objects land in the off-screen frame through the camera, later ones over earlier ones.
class NSquareProbe : public NDrawProbe {
 public:
  NSquareProbe(const tstring& name, CoreMath::Colour colour) : NDrawProbe(name), _colour(colour) {}
  void Render() override {
    NDrawProbe::Render();
    CTransform& t = ChangeStateInPlace().GetComponent<CTransform>();
    const CoreMath::Vector3 b = t.GetBounds();
    Square().Draw(qor::CCameraMgr::GetInstance().GetWVPMatrix(t, CameraRelationship::none) *
                      glm::scale(glm::mat4(1.0f), glm::vec3(b.x, b.y, 1)),
                  _colour);
  }
  static qor::CSquareColouredImpl& Square() {
    static qor::CSquareColouredImpl square;
    return square;
  }

 private:
  CoreMath::Colour _colour;
};

TEST_F(EntityPassTest, TheFrameShowsObjectsInDrawOrder) {
  Vars().use_depth_test.PushNewVal(false);
  auto add_square = [](const tstring& name, float x, float r, CoreMath::Colour colour) {
    auto probe = std::make_shared<NSquareProbe>(name, colour);
    CTransform& t = probe->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>();
    t.SetBounds({20, 20, 0});
    t.setQorPositionXYR({x, 8, r});
    Attach(probe, nullptr);
  };
  add_square(L"blue_top", 18, 60, {0, 0, 255, 255});
  add_square(L"red_bottom", 8, 50, {255, 0, 0, 255});
  qor::CCameraMgr::GetInstance().RecalculateMatrices();
  ASSERT_TRUE(Render().Render());
  const corvane_check::Pixels pixels = corvane_check::ReadPixels(*Render().GetFrameBuffer());
  EXPECT_EQ(pixels.atFromTop(10, 10), (corvane_check::Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixels.atFromTop(20, 10), (corvane_check::Rgba{0, 0, 255, 255})) << "the higher layer covers";
  EXPECT_EQ(pixels.atFromTop(37, 27), (corvane_check::Rgba{0, 0, 255, 255}));
  EXPECT_EQ(pixels.atFromTop(40, 10), (corvane_check::Rgba{0, 0, 0, 255}));
}

// What the window showed when the game area was painted with the clear colour and the frame put over it, both by
// alpha blending, rounded as an 8-bit target rounds.
corvane_check::Rgba Over(const CoreMath::Colour& source, const corvane_check::Rgba& target) {
  const float a = source.a / 255.0f;
  const auto channel = [a](float s, uint8_t t) {
    return static_cast<uint8_t>(std::lround(s * a + static_cast<float>(t) * (1.0f - a)));
  };
  return {channel(source.r, target.r), channel(source.g, target.g), channel(source.b, target.b),
          static_cast<uint8_t>(std::lround(source.a + static_cast<float>(target.a) * (1.0f - a)))};
}

bool Near(const corvane_check::Rgba& a, const corvane_check::Rgba& b) {
  const auto close = [](uint8_t x, uint8_t y) { return std::abs(int{x} - int{y}) <= 1; };
  return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b) && close(a.a, b.a);
}

// A frame that nothing was drawn into holds its clear colour throughout, so the window takes only what can change a
// pixel: an opaque colour hides the painted game area, and where the frame's edges fall on pixel edges its pixels
// are cleared to the colour without a draw; a fully transparent colour changes nothing. The pixels are those of
// both quads drawn. A frame that shows an object takes both, except the transparent paint.
TEST_F(EntityPassTest, AFrameWithNothingDrawnIsPresentedByWhatChangesPixelsOnly) {
  Vars().use_depth_test.PushNewVal(false);
  qor::CoreHelper::CoreVars().viewport_size = {64, 64};
  const corvane_check::Rgba window_colour{200, 0, 0, 255};
  Vars().windowClearColour.PushNewVal({200, 0, 0, 255});
  const CoreMath::Colour blue{0, 0, 255, 255};
  const CoreMath::Colour opaque{10, 20, 30, 255};
  const CoreMath::Colour transparent{10, 20, 30, 0};
  const CoreMath::Colour half{200, 100, 50, 128};
  struct Case {
    const char* name;
    CoreMath::Colour clear;
    bool object;
    glm::ivec2 frame;
    glm::ivec2 window;
    uint64_t draws;  // the object's included
    int top;         // the game area's rows from the top of the window
    int rows;
  };
  // At scale 1 the frame fills 8 rows below 8 (9 with an odd margin) of the letter box; 64 x 64 at 90 x 100 fills
  // 90 x 90; 64 x 47 at 90 x 100 covers 66.1 rows from row 16, so the rows whose centres lie within, 16 to 81.
  const Case cases[] = {
      {"opaque, scaled to edges within pixels", opaque, false, {64, 47}, {90, 100}, 1, 16, 66},
      {"opaque", opaque, false, {64, 64}, {64, 80}, 0, 8, 64},
      {"opaque, an odd margin", opaque, false, {64, 64}, {64, 81}, 0, 8, 64},
      {"opaque, scaled", opaque, false, {64, 64}, {90, 100}, 0, 5, 90},
      {"fully transparent", transparent, false, {64, 64}, {64, 80}, 0, 8, 64},
      {"half transparent", half, false, {64, 64}, {64, 80}, 2, 8, 64},
      {"opaque under an object", opaque, true, {64, 64}, {64, 80}, 3, 8, 64},
      {"fully transparent under an object", transparent, true, {64, 64}, {64, 80}, 2, 8, 64},
      {"half transparent under an object", half, true, {64, 64}, {64, 80}, 3, 8, 64},
  };
  bool object_added = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.object && !object_added) {
      object_added = true;
      auto probe = std::make_shared<NSquareProbe>(L"blue", blue);
      CTransform& t = probe->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>();
      t.SetBounds({20, 20, 0});
      t.setQorPositionXYR({8, 8, 50});
      Attach(probe, nullptr);
      qor::CCameraMgr::GetInstance().RecalculateMatrices();
    }
    auto& resolution = qor::CoreHelper::CoreVars().viewport_size;
    if (resolution.x != c.frame.x || resolution.y != c.frame.y) {
      resolution = {c.frame.x, c.frame.y};
      ASSERT_TRUE(Render().Init(c.frame.x, c.frame.y));
    }
    corvane_check::OffscreenTarget window(c.window.x, c.window.y);
    Render().PresentInto(window.framebuffer);
    Vars().clear.PushNewVal(c.clear);
    Render().RequestFullFrame();
    const uint64_t draws_before = qor::GL::DrawSignature::DrawsSigned();
    ASSERT_TRUE(Render().Render());
    EXPECT_EQ(qor::GL::DrawSignature::DrawsSigned() - draws_before, c.draws);

    const corvane_check::Rgba painted = Over(c.clear, window_colour);
    const corvane_check::Rgba clear_shown = Over(c.clear, painted);
    const corvane_check::Rgba object_shown = Over(blue, painted);
    const corvane_check::Pixels pixels = window.read();
    for (int y = 0; y < c.window.y; ++y) {
      for (int x = 0; x < c.window.x; ++x) {
        const bool game_area = y >= c.top && y < c.top + c.rows;
        const bool on_object = c.object && x >= 8 && x < 28 && y >= c.top + 8 && y < c.top + 28;
        const corvane_check::Rgba expected = !game_area ? window_colour : on_object ? object_shown : clear_shown;
        EXPECT_PRED2(Near, pixels.atFromTop(x, y), expected) << x << "," << y;
      }
    }
  }
}

// ---- Debug outlines ----

class OutlineTest : public EntityPassTest {
 protected:
  // The pixel rectangle (8, 8)-(40, 40) of a 64 x 64 target as the box from -0.5 to 0.5.
  static glm::mat4 BoxMatrix() {
    const glm::mat4 pixel_space =
        qor::GL::OrthographicProjection({64, -64}, -1, 1) * glm::translate(glm::mat4(1.0f), glm::vec3(-32, -32, 0));
    return pixel_space * glm::translate(glm::mat4(1.0f), glm::vec3(24, 24, 0)) *
           glm::scale(glm::mat4(1.0f), glm::vec3(32, 32, 1));
  }
  corvane_check::Pixels Outline(const std::function<void()>& draw) {
    corvane_check::OffscreenTarget target(64, 64);
    target.framebuffer->clearColour({0, 0, 0, 1});
    target.framebuffer->bind();
    qor::GL::SetDepthTest(false);
    draw();
    return target.read();
  }
  // How many pixels of the target are not black.
  static int Lit(const corvane_check::Pixels& pixels) {
    int lit = 0;
    for (int y = 0; y < pixels.height(); ++y)
      for (int x = 0; x < pixels.width(); ++x)
        if (!(pixels.at(x, y) == corvane_check::Rgba{0, 0, 0, 255})) ++lit;
    return lit;
  }
};

TEST_F(OutlineTest, WireframeFollowsItsFlagAndForce) {
  const glm::vec4 yellow{255, 255, 0, 255};
  EXPECT_EQ(Lit(Outline([&] { Render().RenderWireframe(BoxMatrix(), yellow); })), 0) << "display off";
  const corvane_check::Pixels forced = Outline([&] { Render().RenderWireframe(BoxMatrix(), yellow, true); });
  EXPECT_GT(Lit(forced), 60);
  EXPECT_EQ(forced.atFromTop(24, 24), (corvane_check::Rgba{0, 0, 0, 255})) << "only the edges are drawn";

  qor::CRenderMgr::GetInstance().DebugOptions().wireframe = true;
  const corvane_check::Pixels shown = Outline([&] { Render().RenderWireframe(BoxMatrix(), yellow); });
  EXPECT_EQ(Lit(shown), Lit(forced));
  int yellow_pixels = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (shown.at(x, y) == corvane_check::Rgba{255, 255, 0, 255}) ++yellow_pixels;
  EXPECT_EQ(yellow_pixels, Lit(shown));
  EXPECT_EQ(Lit(Outline([&] { Render().RenderColliderRect(BoxMatrix()); })), 0) << "colliders have their own flag";

  // Never in the player unless forced.
  qor::CoreHelper::CoreVars().run_mode = NConstants::kPlayerRunMode;
  EXPECT_EQ(Lit(Outline([&] { Render().RenderWireframe(BoxMatrix(), yellow); })), 0);
  EXPECT_GT(Lit(Outline([&] { Render().RenderWireframe(BoxMatrix(), yellow, true); })), 0);
  qor::CoreHelper::CoreVars().run_mode = NConstants::kCheckRunMode;
}

TEST_F(OutlineTest, CollidersAreMagentaAndIgnoreDepth) {
  qor::CRenderMgr::GetInstance().DebugOptions().colliders = true;
  const corvane_check::Pixels rect = Outline([&] {
    qor::GL::SetDepthTest(true);
    Render().RenderColliderRect(BoxMatrix());
  });
  EXPECT_GT(Lit(rect), 60);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      if (!(rect.at(x, y) == corvane_check::Rgba{0, 0, 0, 255})) {
        EXPECT_EQ(rect.at(x, y), (corvane_check::Rgba{255, 0, 255, 255}));
      }
    }
  }
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)) << "use_depth_test applies again afterwards";

  const corvane_check::Pixels sphere = Outline([&] { Render().RenderColliderSphere(BoxMatrix()); });
  EXPECT_GT(Lit(sphere), 30);
  EXPECT_EQ(Render().WireBuffer().BoxVertexCount(), 24);
}

// ---- Debug axes and grid ----

TEST_F(OutlineTest, AxesAndGridDrawOnlyWhileTheirDisplayIsOnAndNeverInThePlayer) {
  qor::NAxes axes;
  qor::NGrid grid;
  EXPECT_EQ(axes.GetName(), L"vn_axes");
  EXPECT_EQ(grid.GetName(), L"vn_axes");
  EXPECT_EQ(axes.GetNType(), qor::NType::axes);
  ASSERT_EQ(axes.GetSegments().size(), 6u);
  ASSERT_EQ(grid.GetSegments().size(), 400u);
  const auto has_line_at_z = [&](float z) {
    return std::any_of(grid.GetSegments().begin(), grid.GetSegments().end(),
                       [z](const qor::DebugLineSegment& s) { return s.from.z == z && s.to.z == z; });
  };
  EXPECT_TRUE(has_line_at_z(-10000));
  EXPECT_TRUE(has_line_at_z(9900));
  EXPECT_FALSE(has_line_at_z(10000));

  qor::CCameraMgr::GetInstance().RecalculateMatrices();
  const auto draw_axes = [&] { axes.DoRender(); };
  EXPECT_EQ(Lit(Outline(draw_axes)), 0) << "display off";

  qor::CRenderMgr::GetInstance().DebugOptions().axes_and_grid = true;
  const corvane_check::Pixels shown = Outline(draw_axes);
  int red = 0;
  int pale_red = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      if (shown.at(x, y) == corvane_check::Rgba{255, 0, 0, 255}) ++red;
      if (shown.at(x, y) == corvane_check::Rgba{255, 204, 204, 255}) ++pale_red;
    }
  }
  EXPECT_GT(red + pale_red, 0) << "the x axis runs through the view";
  EXPECT_GT(Lit(Outline([&] { grid.DoRender(); })), 0);

  qor::CoreHelper::CoreVars().run_mode = NConstants::kPlayerRunMode;
  EXPECT_EQ(Lit(Outline(draw_axes)), 0) << "never in the player";
  qor::CoreHelper::CoreVars().run_mode = NConstants::kCheckRunMode;
  qor::CRenderMgr::GetInstance().DebugOptions().axes_and_grid = false;

  // A system object: a destroy leaves it running.
  axes.Destroy();
  EXPECT_EQ(axes.GetRunState(), qor::NRunState::running);
}

}  // namespace
