// Checks of the collider component: its save node read back equal, and its world rectangle and sphere (centre,
// size through the parents' scale but not the object's own zoom, offset, odd widths, wrong shapes).
#include "81.Components/Collider/Collider.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "80.Obj/Empty/Empty.h"
#include "80.Obj/Physics/NColliderRect.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "Code/80.Obj/00/ObjTestSupport.h"

namespace obj_checks {
namespace {

using qor::CCollider;
using qor::ColliderType;

TEST(ColliderTest, Basic) {
  const CCollider plain;
  CCollider filled;
  CCollider::Data& data = filled.GetData();
  data.active = false;
  data.group_id = 7;
  data.accept_collision_type = qor::JudgeCollisionType::tile_overlap;
  data.prevent_entry = true;
  data.shape = ColliderType::sphere;
  data.size = {64, 32};
  data.rect_offset = {-3, 5};
  data.radius = 12.5f;
  for (const CCollider* source : {&plain, static_cast<const CCollider*>(&filled)}) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("root");
    source->SaveToData(root);
    const std::unique_ptr<CCollider> loaded = CCollider::CreateFromData(root.first_child());
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(*loaded == *source);
  }
  pugi::xml_document doc;
  EXPECT_EQ(CCollider::CreateFromData(doc.append_child("CTransform")), nullptr) << "another component's element";
}

class ColliderWorldTest : public ObjFixture {
 protected:
  // A rectangle collider object of the size at the position, under `parent` when one is given.
  std::shared_ptr<qor::NColliderRect> Rect(CoreMath::Vector2<int> size, CoreMath::Vector2<float> position,
                                           const std::shared_ptr<qor::NObj>& parent = nullptr) {
    auto obj = qor::NColliderRect::CreateRect(L"c" + std::to_wstring(++_count), size.x, size.y);
    Transform(*obj).SetPositionXY(position);
    if (parent) PushedNode(*parent).AddChild(obj);
    return obj;
  }
  static qor::CTransform& Transform(qor::NObj& obj) {
    return obj.ChangeAbstractState(qor::NStateGetMethod::PUSH).GetComponent<qor::CTransform>();
  }
  static CCollider& Collider(qor::NObj& obj) {
    return obj.ChangeAbstractState(qor::NStateGetMethod::PUSH).GetComponent<CCollider>();
  }
  int _count = 0;
};

TEST_F(ColliderWorldTest, RectangleFollowsParentsButNotItsOwnZoom) {
  Line(1);
  auto parent = qor::NEmpty::Create(L"parent");
  auto plain = Rect({100, 50}, {200, 300});
  auto odd = Rect({101, 51}, {200, 300});
  auto zoomed = Rect({100, 50}, {200, 300});
  Transform(*zoomed).SetScale({200, 200, 100});
  auto child = Rect({100, 50}, {0, 0}, parent);
  Transform(*parent).SetScale({200, 200, 100});

  struct Row {
    const char* what;
    std::shared_ptr<qor::NColliderRect> obj;
    qor::ColliderRect expected;
  };
  const Row rows[] = {
      {"centre (200, 300)", plain, {150, 275, 100, 50}},
      {"odd sizes halve by truncation", odd, {150, 275, 101, 51}},
      {"own zoom leaves the size", zoomed, {150, 275, 100, 50}},
      {"parent's zoom doubles it", child, {-100, -50, 200, 100}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const CCollider::WorldRect world = Collider(*row.obj).getCollisionRectWorld();
    EXPECT_EQ(world.rect, row.expected);
  }
  EXPECT_FLOAT_EQ(Collider(*plain).getCollisionRectWorld().centre.x, 200);
  EXPECT_TRUE(FailedChecks().empty());
}

TEST_F(ColliderWorldTest, OffsetMovesTheRectangleNotTheObject) {
  Line(1);
  auto obj = Rect({10, 10}, {50, 60});
  Collider(*obj).GetData().rect_offset = {5, -20};
  const CCollider::WorldRect world = Collider(*obj).getCollisionRectWorld();
  EXPECT_FLOAT_EQ(world.centre.x, 55);
  EXPECT_FLOAT_EQ(world.centre.y, 40);
  EXPECT_EQ(world.rect, (qor::ColliderRect{50, 35, 10, 10}));
  EXPECT_FLOAT_EQ(Transform(*obj).GetPosition().x, 50) << "the owner stays where it was";
  EXPECT_FLOAT_EQ(Transform(*obj).GetWorldCentre().y, 60);
}

// The rectangle is read from the owner's state as it stands, changing nothing of it: while editing (the script stands
// before a line that moved the owner) the later line's place stays, and a world matrix frozen for the frame stays
// frozen. Read through the const collider, as the draw of the collision boxes reads it.
TEST_F(ColliderWorldTest, TheRectangleIsReadWithoutTouchingTheOwner) {
  Line(1);
  auto obj = Rect({10, 10}, {50, 60});
  Collider(*obj).GetData().rect_offset = {5, -20};
  Line(5);
  Transform(*obj).SetPositionXY({80, 90});
  Line(3);
  const CCollider& read = obj->GetAbstractState().GetComponent<CCollider>();
  const CCollider::WorldRect world = read.getCollisionRectWorld();
  EXPECT_FLOAT_EQ(world.centre.x, 55);
  EXPECT_FLOAT_EQ(world.centre.y, 40);
  Line(5);
  EXPECT_EQ(obj->GetAbstractState().GetComponent<qor::CTransform>().GetPositionXY(), (CoreMath::Vector2<float>{80, 90}))
      << "the later line's place is gone";
  EXPECT_FLOAT_EQ(read.getCollisionRectWorld().centre.x, 85);

  qor::CTransform& transform = Transform(*obj);
  transform.Update_Last();
  ASSERT_TRUE(transform.IsWorldLocked());
  const uint64_t stamp = transform.GetWorldStamp();
  EXPECT_FLOAT_EQ(obj->GetAbstractState().GetComponent<CCollider>().getCollisionRectWorld().centre.y, 70);
  EXPECT_TRUE(transform.IsWorldLocked()) << "reading the rectangle let the frame's matrix go";
  EXPECT_EQ(transform.GetWorldStamp(), stamp);
  EXPECT_TRUE(FailedChecks().empty());
}

TEST_F(ColliderWorldTest, SphereScalesByXAndIgnoresTheOffset) {
  Line(1);
  auto parent = qor::NEmpty::Create(L"parent");
  auto sphere = qor::NColliderRect::CreateSphere(L"ball", 40);
  PushedNode(*parent).AddChild(sphere);
  Transform(*sphere).SetPositionXY({10, 20});
  Collider(*sphere).GetData().rect_offset = {100, 100};
  Transform(*parent).SetScale({300, 50, 100});
  const CCollider::WorldSphere world = Collider(*sphere).getCollisionRadiusWorld();
  EXPECT_FLOAT_EQ(world.radius, 120);
  EXPECT_FLOAT_EQ(world.centre.x, 30);
  EXPECT_FLOAT_EQ(world.centre.y, 10);

  // The wrong question for each shape answers zeros with a failed check.
  EXPECT_EQ(Collider(*sphere).getCollisionRectWorld().rect, qor::ColliderRect{});
  auto rect = Rect({10, 10}, {5, 5});
  EXPECT_EQ(Collider(*rect).getCollisionRadiusWorld().radius, 0);
  const std::vector<std::string> failed = FailedChecks();
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_NE(failed[0].find("GetData().shape == ColliderType::rect"), std::string::npos);
  EXPECT_NE(failed[1].find("GetData().shape == ColliderType::sphere"), std::string::npos);

  // A zoom of 0 leaves nothing to divide by: no size rather than a broken number.
  Transform(*rect).SetScale({0, 0, 100});
  EXPECT_EQ(Collider(*rect).getCollisionRectWorld().rect.w, 0);
}

TEST_F(ColliderWorldTest, ColliderObjectsCarryTheirShape) {
  Line(1);
  auto rect = qor::NColliderRect::CreateRect(L"r", 64, 32);
  EXPECT_EQ(rect->GetNType(), qor::NType::collider_rect);
  EXPECT_EQ(Collider(*rect).GetData().shape, ColliderType::rect);
  EXPECT_EQ(Collider(*rect).GetData().size, (CoreMath::Vector2<int>{64, 32}));
  EXPECT_TRUE(Collider(*rect).GetData().active);
  EXPECT_FALSE(rect->GetState().HasComponent<qor::CRenderable>()) << "never drawn";
  EXPECT_TRUE(rect->GetState().HasComponent<qor::CTweenCtrl>());

  Transform(*rect).setQorR(5);
  auto sphere = qor::NColliderRect::CreateSphere(L"s", 40);
  EXPECT_EQ(Collider(*sphere).GetData().shape, ColliderType::sphere);
  EXPECT_FLOAT_EQ(Collider(*sphere).GetData().radius, 40);
  EXPECT_FLOAT_EQ(Transform(*sphere).getQorR(), 0);
}

}  // namespace
}  // namespace obj_checks
