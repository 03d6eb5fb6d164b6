// Checks of the camera's save element: a camera saved mid-follow comes back with its target, ranges, mode and
// position and follows on; the element's attributes and children as written; hand-made elements read with
// their defaults; a later line's state is dropped before saving.
#include <gtest/gtest.h>

#include <memory>
#include <pugixml.hpp>
#include <string>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/Root.h"
#include "80.Obj/Camera/NCamera.h"
#include "80.Obj/Empty/Empty.h"
#include "81.Components/Node.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using qor::CTransform;
using qor::NCamera;
using qor::NStateGetMethod;
using qor::sCamera;

class CameraSaveTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    qor::CoreHelper::CoreVars().viewport_size = {100, 80};
    qor::CoreHelper::CoreVars().gameplaymode = true;
    camera = NCamera::Create();
    ASSERT_TRUE(camera);
    qor::FollowVelocity() = {0, 0, 0};
  }
  void TearDown() override {
    camera.reset();
    qor::FollowVelocity() = {0, 0, 0};
    ObjCreationFixture::TearDown();
  }

  // An empty object under the root, 10 x 10, centred on (x, y) at layer r.
  static std::shared_ptr<qor::NEmpty> AddTarget(const tstring& name, float x, float y, float r) {
    std::shared_ptr<qor::NEmpty> target = qor::NEmpty::Create(name);
    CTransform& t = target->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>();
    t.SetBounds({10, 10, 0});
    t.setQorPositionXYR({x - 5, y - 5, r});
    qor::CoreHelper::Entities().pRoot->ChangeState(NStateGetMethod::PUSH).GetComponent<qor::CNode>().AddChild(target);
    return target;
  }
  // The camera's `obj` node as a saved game holds it.
  static pugi::xml_node Save(NCamera& saved, pugi::xml_document& doc) {
    qor::CObjMgr::GetInstance().SaveObjToDataDFS(saved, doc.append_child("Camera"));
    return doc.child("Camera").child("obj");
  }
  static CoreMath::Vector3 Centre(NCamera& cam) {
    return cam.GetState().GetComponent<CTransform>().GetWorldCentreQor();
  }
  // One rendered frame of `ms` for the camera's last pass.
  static void Frame(NCamera& cam, double ms) {
    static_cast<qortests::CTimeMgr&>(qor::CTimeMgr::GetInstance()).SetDeltaRenderMs(ms);
    cam.Update_Last();
  }
  // The failed checks reported since the last call, one a line.
  std::string FailedChecks() {
    std::string checks;
    for (const std::string& message : _app.TakeMessages())
      if (message.find("FAILED CHECK: ") != std::string::npos) checks += message + "\n";
    return checks;
  }
  bool NothingReported() { return CheckLogMgr()._error_logs.empty() && FailedChecks().empty(); }

  std::shared_ptr<NCamera> camera;
};

// Saved half-way through a glide toward its target, the camera loads with its follow, ranges, mode and place,
// turns as a camera does, and glides on to its target.
TEST_F(CameraSaveTest, ACameraSavedMidFollowLoadsAndFollowsOn) {
  AddTarget(L"hero", 400, 40, 3000);
  qor::FollowSettings settings;
  settings.target_name = L"hero";
  settings.follow_xyr = {true, false, false};
  settings.offset_xyr = {-20, 0, 0};
  settings.approx_time_to_target_ms = 500;
  ASSERT_TRUE(camera->SetFollowSettings(settings));
  {
    sCamera& s = camera->ChangeState(NStateGetMethod::PUSH);
    s._range_y = CoreMath::Vector2<float>{0, 30};
    s._range_r = CoreMath::Vector2<float>{2000, 4000};
    s._mode = {2, -2.5f, -9000};
    s._follow_settings3d.distance = 7;
    s._follow_settings3d.extra_rotation = {1, 2, 3};
    s._follow_settings3d.offset = {4, 5};
    s._follow_settings3d.approx_time_to_target_ms = 60;
  }
  for (int frame = 0; frame < 5; ++frame) Frame(*camera, 50);
  const CoreMath::Vector3 mid = Centre(*camera);
  ASSERT_GT(mid.x, 50);
  ASSERT_LT(mid.x, 379);
  EXPECT_EQ(mid.y, 30.0f) << "held by the y range";

  pugi::xml_document doc;
  const pugi::xml_node node = Save(*camera, doc);
  ASSERT_TRUE(node);
  const std::shared_ptr<NCamera> loaded = NCamera::CreateFromData(node);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(NothingReported());

  const sCamera& s = loaded->GetState();
  EXPECT_EQ(s._follow_settings.target_name, L"hero");
  EXPECT_EQ(s._follow_settings.follow_xyr, (CoreMath::Vector3Of<bool>{true, false, false}));
  EXPECT_EQ(s._follow_settings.offset_xyr, (CoreMath::Vector3Of<int>{-20, 0, 0}));
  EXPECT_EQ(s._follow_settings.approx_time_to_target_ms, 500.0f);
  EXPECT_TRUE(s._follow_settings3d.target_name.empty());
  EXPECT_EQ(s._follow_settings3d.distance, 7.0f);
  EXPECT_EQ(s._follow_settings3d.extra_rotation, (CoreMath::Vector3{1, 2, 3}));
  EXPECT_EQ(s._follow_settings3d.offset, (CoreMath::Vector2<float>{4, 5}));
  EXPECT_EQ(s._follow_settings3d.approx_time_to_target_ms, 60.0f);
  EXPECT_EQ(s._mode.type, 2);
  EXPECT_EQ(s._mode._near, -2.5f);
  EXPECT_EQ(s._mode._far, -9000.0f);
  EXPECT_FALSE(s._range_x.has_value());
  EXPECT_EQ(s._range_y, (CoreMath::Vector2<float>{0, 30}));
  EXPECT_EQ(s._range_r, (CoreMath::Vector2<float>{2000, 4000}));
  EXPECT_EQ(Centre(*loaded), mid);
  EXPECT_TRUE(s.GetComponent<CTransform>().IsCamera());

  // The target is looked up again by its name, and the glide ends on it.
  for (int frame = 0; frame < 200; ++frame) Frame(*loaded, 50);
  EXPECT_FLOAT_EQ(Centre(*loaded).x, 380);
  EXPECT_EQ(Centre(*loaded).y, 30.0f);
}

// The `properties` element: the attributes in their order, the vectors as children, only the ranges that are set.
TEST_F(CameraSaveTest, ThePropertiesElementHoldsTheStateAsWritten) {
  {
    sCamera& s = camera->ChangeState(NStateGetMethod::PUSH);
    s._follow_settings.target_name = L"ヒロ";
    s._follow_settings.follow_xyr = {true, false, true};
    s._follow_settings.offset_xyr = {-3, 0, 2};
    s._range_x = CoreMath::Vector2<float>{-1.5f, 2};
  }
  pugi::xml_document doc;
  const pugi::xml_node props = Save(*camera, doc).child("properties");
  ASSERT_TRUE(props);
  std::string attributes;
  for (const pugi::xml_attribute attribute : props.attributes())
    attributes += std::string(attribute.name()) + "=" + attribute.value() + ";";
  EXPECT_EQ(attributes,
            "_mode.type=1;_mode._near=-1;_mode._far=-400000;_follow_settings.target_name=ヒロ;"
            "_follow_settings.approx_time_to_target_ms=0;_follow_settings3d.target_name=;"
            "_follow_settings3d.distance=0;_follow_settings3d.approx_time_to_target_ms=0;");
  std::string children;
  for (const pugi::xml_node child : props.children()) {
    children += std::string(child.name()) + "(";
    for (const pugi::xml_attribute attribute : child.attributes())
      children += std::string(attribute.name()) + "=" + attribute.value() + ",";
    children += ")";
  }
  EXPECT_EQ(children,
            "_follow_settings.follow_xyr(x=true,y=false,z=true,)_follow_settings.offset_xyr(x=-3,y=0,z=2,)"
            "_follow_settings3d.extra_rotation(x=0,y=0,z=0,)_follow_settings3d.offset(x=0,y=0,)"
            "_range_x(x=-1.5,y=2,)");
}

// Hand-made elements: missing attributes read as 0 (not the reset values), booleans as pugixml reads them, ranges
// only from their elements; a missing child is reported and keeps the reset value.
TEST_F(CameraSaveTest, HandMadeElementsReadWithTheirDefaults) {
  pugi::xml_document doc;
  pugi::xml_node obj = Save(*camera, doc);
  obj.remove_child("properties");
  pugi::xml_node props = obj.append_child("properties");
  pugi::xml_node follow = props.append_child("_follow_settings.follow_xyr");
  follow.append_attribute("x") = "1";
  follow.append_attribute("y") = "yes";
  follow.append_attribute("z") = "0";
  props.append_child("_follow_settings.offset_xyr").append_attribute("x") = "7";
  props.append_child("_follow_settings3d.extra_rotation");
  props.append_child("_follow_settings3d.offset");
  props.append_child("_range_y").append_attribute("y") = "12.5";

  const std::shared_ptr<NCamera> loaded = NCamera::CreateFromData(obj);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(NothingReported());
  const sCamera& s = loaded->GetState();
  EXPECT_EQ(s._mode.type, 0);
  EXPECT_EQ(s._mode._near, 0.0f);
  EXPECT_EQ(s._mode._far, 0.0f);
  EXPECT_EQ(s._follow_settings.follow_xyr, (CoreMath::Vector3Of<bool>{true, true, false}));
  EXPECT_EQ(s._follow_settings.offset_xyr, (CoreMath::Vector3Of<int>{7, 0, 0}));
  EXPECT_FALSE(s._range_x.has_value());
  EXPECT_EQ(s._range_y, (CoreMath::Vector2<float>{0, 12.5f}));
  EXPECT_FALSE(s._range_r.has_value());

  // Without its vector children the reset values stay, each missing one reported.
  props.remove_child("_follow_settings.offset_xyr");
  const std::shared_ptr<NCamera> partial = NCamera::CreateFromData(obj);
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->GetState()._follow_settings.offset_xyr, (CoreMath::Vector3Of<int>{0, 0, 0}));
  EXPECT_NE(FailedChecks().find("FAILED CHECK: !node.empty()"), std::string::npos);

  // No node at all, or another element: no camera, reported.
  EXPECT_FALSE(NCamera::CreateFromData(pugi::xml_node()));
  EXPECT_FALSE(NCamera::CreateFromData(doc.child("Camera")));
  const std::string checks = FailedChecks();
  EXPECT_NE(checks.find("FAILED CHECK: obj_node"), std::string::npos) << checks;
  EXPECT_NE(checks.find("FAILED CHECK: obj->InitFromData(obj_node)"), std::string::npos) << checks;
}

}  // namespace
