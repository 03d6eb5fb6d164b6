// The transform: setters in both unit systems, the local matrix against matrices built independently here,
// world matrices up parent chains with the frame lock, the recompute cache, zero scale and the save node.
#include "81.Components/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <pugixml.hpp>

#include "80.Obj/Empty/Empty.h"
#include "Code/80.Obj/00/ObjTestSupport.h"

namespace obj_checks {
namespace {

using CoreMath::Vector3;

// Checks the transform component against matrices composed here with glm, so the expected values
// do not come from the code under test. Expected moves to the pivot (bounds times origin), turns
// about y, x and z, scales, and moves back; a point is therefore scaled first and turned about z
// before x and y. Parent chains are checked as products of such matrices, outermost parent first.
// The later tests depend on call order: update passes lock and release world matrices, and a read
// stores results that the next read may reuse.
glm::mat4 Expected(glm::vec3 position, glm::vec3 degrees, glm::vec3 scale, glm::vec3 bounds, glm::vec3 origin) {
  const glm::vec3 pivot = bounds * origin;
  glm::mat4 m = glm::translate(glm::mat4(1.0f), position);
  m = glm::translate(m, pivot);
  m = glm::rotate(m, glm::radians(degrees.y), glm::vec3(0, 1, 0));
  m = glm::rotate(m, glm::radians(degrees.x), glm::vec3(1, 0, 0));
  m = glm::rotate(m, glm::radians(degrees.z), glm::vec3(0, 0, 1));
  m = glm::scale(m, scale);
  return glm::translate(m, -pivot);
}

// The tolerance grows with the expected element: 0.001 around 0, but 0.301 for a translation of
// 300, where float rounding is coarser. Elements are indexed column first, as glm stores them.
void ExpectNear(const glm::mat4& actual, const glm::mat4& expected, const std::string& label) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      EXPECT_NEAR(actual[c][r], expected[c][r], 1e-3f * (1.0f + std::fabs(expected[c][r])))
          << label << " column " << c << " row " << r;
}

void ExpectVec(const Vector3& actual, const Vector3& expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

std::shared_ptr<qor::NEmpty> MakeEmpty(const tstring& name) { return qor::NEmpty::Create(name); }
// Asks for a state that may be changed, so the reference belongs to the line that is current at
// the call.
qor::CTransform& TransformOf(qor::NObj& obj) {
  return obj.ChangeAbstractState(qor::NStateGetMethod::PUSH).GetComponent<qor::CTransform>();
}

class TransformTest : public ObjFixture {};

TEST_F(TransformTest, LocalMatricesMatchIndependentOnes) {
  struct Case {
    const char* label;
    glm::vec3 position, degrees, scale_percent, bounds, origin;
  };
  // Degrees and percent are the script's units. In the centre case the pivot is (40, 20, 0) *
  // (0.5, 0.5, 0) = (20, 10, 0), so the turn and the scale leave that point where it is.
  const std::vector<Case> cases = {
      {"identity", {0, 0, 0}, {0, 0, 0}, {100, 100, 100}, {0, 0, 0}, {0, 0, 0}},
      {"translate", {10, -20, 300}, {0, 0, 0}, {100, 100, 100}, {0, 0, 0}, {0, 0, 0}},
      {"rotate z", {0, 0, 0}, {0, 0, 30}, {100, 100, 100}, {0, 0, 0}, {0, 0, 0}},
      {"rotate all", {5, 6, 7}, {10, 200, 315}, {100, 100, 100}, {0, 0, 0}, {0, 0, 0}},
      {"scale", {1, 2, 3}, {0, 0, 0}, {50, 200, 100}, {0, 0, 0}, {0, 0, 0}},
      {"about the centre", {10, 20, 0}, {0, 0, 90}, {150, 50, 100}, {40, 20, 0}, {0.5f, 0.5f, 0}},
      {"everything", {-3, 4, 50}, {45, 30, 60}, {80, 120, 90}, {64, 32, 8}, {0.25f, 0.75f, 0.5f}},
      {"zero scale", {7, 8, 0}, {0, 0, 45}, {0, 0, 0}, {10, 10, 0}, {0.5f, 0.5f, 0}},
  };
  for (const Case& c : cases) {
    qor::CTransform transform;
    transform.SetPosition({c.position.x, c.position.y, c.position.z});
    transform.SetRotation({c.degrees.x, c.degrees.y, c.degrees.z});
    transform.SetScale({c.scale_percent.x, c.scale_percent.y, c.scale_percent.z});
    transform.SetBounds({c.bounds.x, c.bounds.y, c.bounds.z});
    transform.GetData().SetOrigin({c.origin.x, c.origin.y, c.origin.z});
    // SetScale takes percent while Expected takes factors, hence the division: 150 becomes 1.5.
    const glm::mat4 expected = Expected(c.position, c.degrees, c.scale_percent / 100.0f, c.bounds, c.origin);
    ExpectNear(transform.GetLocalMatrix(), expected, c.label);
    ExpectNear(transform.GetWorldMatrix(), expected, std::string(c.label) + " (no parent)");
    // Visits the 16 elements with i / 4 as column and i % 4 as row, so i = 13 reads [3][1]. The
    // zero scale row matters most here, since dividing by its scale would give infinities or NaN.
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(transform.GetWorldMatrix()[i / 4][i % 4])) << c.label;
  }
}

TEST_F(TransformTest, UnitsAndSetters) {
  qor::CTransform t;
  // Angles are brought into the range from 0 up to but not including 360: -90 becomes 270, 450
  // becomes 90 and 360 becomes 0. The tolerance of 0 asks for exact values.
  t.SetRotation({-90, 450, 360});
  ExpectVec(t.GetRotation(), {270, 90, 0}, 0);
  // R is z divided by 100, so 0.5 is stored as z 50, and further down z 250 reads back as 2.5 and
  // R 89 as z 8900.
  t.setQorR(0.5f);
  EXPECT_FLOAT_EQ(t.GetPosition().z, 50);
  EXPECT_FLOAT_EQ(t.getQorR(), 0.5f);
  t.SetPosition({1, 2, 250});
  EXPECT_FLOAT_EQ(t.getQorR(), 2.5f);
  // Setting x and y must leave the depth alone: z stays 250.
  t.SetPositionXY({7, 8});
  ExpectVec(t.GetPosition(), {7, 8, 250}, 0);
  EXPECT_FLOAT_EQ(t.getQorR(), 2.5f);
  t.setQorPositionXYR({1, 1, 89});
  ExpectVec(t.getQorPositionTLXYR(), {1, 1, 89}, 0);
  EXPECT_FLOAT_EQ(t.GetPosition().z, 8900);

  t.SetScale({50, 50, 100});
  ExpectVec(t.GetData().GetScale(), {0.5f, 0.5f, 1}, 0);
  // The stored scale is percent / 100 * multiplier. With 50 percent it goes from 0.5 to 50 when
  // the multiplier becomes 100, while GetScale divides the multiplier out again and still answers
  // 50.
  t.SetScaleMultiplier(100);
  ExpectVec(t.GetData().GetScale(), {50, 50, 100}, 1e-4f);
  ExpectVec(t.GetScale(), {50, 50, 100}, 1e-4f);
  t.SetScaleMultiplier(0);
  EXPECT_FLOAT_EQ(t.GetScaleMultiplier(), 1) << "a zero multiplier counts as 1";
  ExpectVec(t.GetScale(), {50, 50, 100}, 1e-4f);

  qor::CTransform box;
  ExpectVec(box.GetBounds(), {0, 0, 0}, 0);
  box.SetPosition({10, 20, 0});
  box.SetBounds({40, 20, 0});
  // The origin is still the corner, so the centre is the position plus half the bounds: 10 + 20
  // and 20 + 10.
  ExpectVec(box.GetWorldCentre(), {30, 30, 0});
  box.SetBoundsCentred({40, 20});
  ExpectVec(box.GetOrigin(), {0.5f, 0.5f, 0}, 0);
  // With the origin at half the bounds the centre stays at (30, 30). A quarter turn about the
  // corner would have swung it to (0, 40).
  box.SetRotation({0, 0, 90});
  ExpectVec(box.GetWorldCentre(), {30, 30, 0});  // turns about its centre
}

TEST_F(TransformTest, PointsAndLocalMoves) {
  qor::CTransform t;
  t.setQorPositionXYR({1, 1, 89});
  // A point takes the translation, giving 1 - 1 = 0 for x, whereas the vector below is only turned
  // and comes back unchanged.
  ExpectVec(t.TransformPoint({-1, 0, 0}), {0, 1, 8900});
  ExpectVec(t.RotateVector({-1, 0, 0}, {0, 0, 0}), {-1, 0, 0});

  qor::CTransform turned_z;
  turned_z.SetRotation({0, 0, 90});
  // The step is taken along the object's own axes: after a quarter turn about z, local x points
  // along world y.
  turned_z.MoveLocal({1, 0, 0});
  ExpectVec(turned_z.GetPosition(), {0, 1, 0});

  qor::CTransform turned_y;
  turned_y.SetRotation({0, 90, 0});
  turned_y.MoveLocal({1, 0, 0});
  // A quarter turn about y sends local x to -z, so one unit of movement is z -1, which is R -0.01.
  EXPECT_NEAR(turned_y.getQorR(), -0.01f, 1e-5f);
  qor::CTransform camera;
  // The camera flag reverses that turn for local moves, so the same step ends at R +0.01.
  camera.SetIsCamera(true);
  camera.SetRotation({0, 90, 0});
  camera.MoveLocal({1, 0, 0});
  EXPECT_NEAR(camera.getQorR(), 0.01f, 1e-5f);
}

TEST_F(TransformTest, WorldMatricesFollowTheParentChain) {
  Line(1);
  auto a = MakeEmpty(L"a");
  auto b = MakeEmpty(L"b");
  auto c = MakeEmpty(L"c");
  PushedNode(*a).AddChild(b);
  PushedNode(*b).AddChild(c);
  TransformOf(*a).SetPosition({100, 0, 0});
  TransformOf(*a).SetRotation({0, 0, 90});
  TransformOf(*b).SetPosition({5, 0, 0});
  TransformOf(*b).SetScale({200, 200, 100});
  TransformOf(*c).SetPosition({1, 2, 3});

  // Traced for c's corner: (1, 2, 3) is doubled in x and y by b and shifted by 5 to (7, 4, 3). The
  // quarter turn of a makes it (-4, 7, 3), and a's position brings it to (96, 7, 3).
  const glm::mat4 la = Expected({100, 0, 0}, {0, 0, 90}, {1, 1, 1}, {}, {});
  const glm::mat4 lb = Expected({5, 0, 0}, {}, {2, 2, 1}, {}, {});
  const glm::mat4 lc = Expected({1, 2, 3}, {}, {1, 1, 1}, {}, {});
  ExpectNear(TransformOf(*c).GetWorldMatrix(), la * lb * lc, "three deep");
  ExpectNear(TransformOf(*b).GetWorldMatrix(), la * lb, "two deep");

  // A child at (5, 0, 0) of a parent at (100, 0, 0) has its corner at world x 105.
  auto p = MakeEmpty(L"p");
  auto q = MakeEmpty(L"q");
  PushedNode(*p).AddChild(q);
  TransformOf(*p).SetPosition({100, 0, 0});
  TransformOf(*q).SetPosition({5, 0, 0});
  EXPECT_FLOAT_EQ(TransformOf(*q).GetWorldMatrix()[3][0], 105);

  // A child that does not run has no parent: its world is its local matrix.
  q->Destroy();
  EXPECT_FLOAT_EQ(q->GetState().GetComponent<qor::CTransform>().GetWorldMatrix()[3][0], 5);
}

TEST_F(TransformTest, WorldLockHoldsFromTheLastPassToTheNextFrame) {
  Line(1);
  auto parent = MakeEmpty(L"parent");
  auto child = MakeEmpty(L"child");
  PushedNode(*parent).AddChild(child);
  qor::CTransform& pt = TransformOf(*parent);
  qor::CTransform& ct = TransformOf(*child);
  pt.SetPosition({10, 0, 0});
  parent->DoUpdate_First();
  parent->DoUpdate();
  parent->DoUpdate_Last();
  // The passes were called on the parent alone, so a locked child shows that they travel down the
  // tree.
  ASSERT_TRUE(ct.IsWorldLocked());
  EXPECT_FLOAT_EQ(ct.GetWorldMatrix()[3][0], 10);

  pt.SetPosition({50, 0, 0});
  ct.SetPosition({1, 0, 0});
  EXPECT_FLOAT_EQ(ct.GetWorldMatrix()[3][0], 10) << "locked: unchanged";
  // Releases the child's lock and leaves the parent's. The child's new x of 1 is added to the
  // parent's held 10, not to its new 50.
  ct.ClearWorldLock();
  EXPECT_FLOAT_EQ(ct.GetWorldMatrix()[3][0], 11) << "the parent's own lock still holds its answer";
  // The first pass of the next frame releases the parent as well, so the read gives 50 + 1.
  parent->DoUpdate_First();
  EXPECT_FLOAT_EQ(ct.GetWorldMatrix()[3][0], 51);
}

TEST_F(TransformTest, WorldMatrixIsRecomputedOnlyAfterAChange) {
  Line(1);
  auto a = MakeEmpty(L"a");
  auto b = MakeEmpty(L"b");
  auto c = MakeEmpty(L"c");
  PushedNode(*a).AddChild(b);
  PushedNode(*b).AddChild(c);
  qor::CTransform& ta = TransformOf(*a);
  qor::CTransform& tc = TransformOf(*c);
  // Returns how many recomputations happened since its previous call. The counter is shared by the
  // whole class, so differences are compared, and each call starts a new interval.
  auto recomputed = [before = qor::CTransform::WorldRecomputations()]() mutable {
    const uint64_t now = qor::CTransform::WorldRecomputations();
    const uint64_t count = now - before;
    before = now;
    return count;
  };
  tc.GetWorldMatrix();
  EXPECT_EQ(recomputed(), 3u) << "first read builds the chain";
  tc.GetWorldMatrix();
  EXPECT_EQ(recomputed(), 0u);
  // The position is already (0, 0, 0), so this set must not mark the chain as changed.
  ta.SetPosition({0, 0, 0});
  tc.GetWorldMatrix();
  EXPECT_EQ(recomputed(), 0u) << "setting the value it has changes nothing";
  tc.SetPosition({1, 0, 0});
  tc.GetWorldMatrix();
  EXPECT_EQ(recomputed(), 1u) << "only the changed one";
  ta.SetRotation({0, 0, 10});
  tc.GetWorldMatrix();
  EXPECT_EQ(recomputed(), 3u) << "an ancestor changed: the whole chain below it";

  // A full frame of passes over an unchanged tree recomputes nothing.
  a->DoUpdate_First();
  a->DoUpdate();
  a->DoUpdate_Last();
  // Drops whatever the first frame counted, so the check below measures the second frame alone.
  recomputed();
  a->DoUpdate_First();
  a->DoUpdate();
  a->DoUpdate_Last();
  EXPECT_EQ(recomputed(), 0u);
}

// A read remembers which transform is the parent's; every change of the tree, the run states, the current line
// or the parent's state leads the next read to the right one.
TEST_F(TransformTest, WorldMatricesFollowEveryChangeOfTheParentLink) {
  const glm::mat4 at100 = Expected({100, 0, 0}, {}, {1, 1, 1}, {}, {});
  const glm::mat4 at200 = Expected({200, 0, 0}, {}, {1, 1, 1}, {}, {});
  const glm::mat4 at300 = Expected({300, 0, 0}, {}, {1, 1, 1}, {}, {});
  const glm::mat4 local = Expected({5, 0, 0}, {}, {1, 1, 1}, {}, {});
  struct Objects {
    std::shared_ptr<qor::NEmpty> parent, other, child;
  };
  struct Case {
    const char* what;
    std::function<void(Objects&)> change;
    glm::mat4 expected;
  };
  // Each row changes the tree after a first read. In x the expected results are 105 for the old
  // parent, 205 for the other one, 305 for the moved or replaced transform, and 5 where no parent
  // is left.
  const std::vector<Case> cases = {
      {"nothing changes", [](Objects&) {}, at100 * local},
      {"moved to another parent", [](Objects& o) { PushedNode(*o.other).AddChild(o.child); }, at200 * local},
      {"the child is destroyed", [](Objects& o) { o.child->Destroy(); }, local},
      {"taken off the parent's list",
       [](Objects& o) {
         PushedNode(*o.parent).RemoveChildrenIf([](const std::shared_ptr<qor::NObj>&) { return true; });
       },
       local},
      {"stepping back before the child was attached", [](Objects&) { Line(2); }, local},
      {"the parent's state copied at a later line and moved there",
       [](Objects& o) {
         Line(7);
         TransformOf(*o.parent).SetPosition({300, 0, 0});
       },
       at300 * local},
      {"the parent's transform replaced",
       [](Objects& o) {
         o.parent->ChangeState(qor::NStateGetMethod::PUSH).AddComponent<qor::CTransform>().SetPosition({300, 0, 0});
       },
       at300 * local},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Line(1);
    Objects o{MakeEmpty(L"parent"), MakeEmpty(L"other"), MakeEmpty(L"child")};
    TransformOf(*o.parent).SetPosition({100, 0, 0});
    TransformOf(*o.other).SetPosition({200, 0, 0});
    // Held from line 1: its parent is looked up through the child's current state, whichever line that is.
    qor::CTransform& held = TransformOf(*o.child);
    held.SetPosition({5, 0, 0});
    Line(5);
    PushedNode(*o.parent).AddChild(o.child);
    // This read is needed as well as checked: it makes the transform remember its parent, so a
    // link that is not renewed would show up in the reads after the change.
    ExpectNear(held.GetWorldMatrix(), at100 * local, "before");
    c.change(o);
    ExpectNear(held.GetWorldMatrix(), c.expected, "after, the transform held");
    ExpectNear(o.child->GetState().GetComponent<qor::CTransform>().GetWorldMatrix(), c.expected, "after, the current");
  }
}

TEST_F(TransformTest, SaveAndLoadKeepTheScriptValues) {
  qor::CTransform t;
  t.setQorPositionXYR({12, -3, 1.5f});
  t.SetRotation({10, 20, 30});
  t.SetBoundsCentred({40, 20});
  t.SetScaleMultiplier(100);
  t.SetScale({50, 60, 70});
  t.SetIsCamera(true);
  // Locks the world matrix before saving. Together with the camera flag set above, this lets the
  // checks below show that neither flag comes back from the node.
  t.Update_Last();
  pugi::xml_document doc;
  t.SaveToData(doc.append_child("components"));
  const std::unique_ptr<qor::CTransform> loaded =
      qor::CTransform::CreateFromData(doc.child("components").child("CTransform"));
  ASSERT_NE(loaded, nullptr);
  ExpectVec(loaded->getQorPositionTLXYR(), {12, -3, 1.5f}, 1e-5f);
  ExpectVec(loaded->GetRotation(), {10, 20, 30}, 1e-4f);
  ExpectVec(loaded->GetBounds(), {40, 20, 0}, 0);
  ExpectVec(loaded->GetOrigin(), {0.5f, 0.5f, 0}, 0);
  EXPECT_FLOAT_EQ(loaded->GetScaleMultiplier(), 100);
  ExpectVec(loaded->GetScale(), {50, 60, 70}, 1e-3f);
  EXPECT_FALSE(loaded->IsWorldLocked());
  EXPECT_FALSE(loaded->IsCamera());

  // Without the multiplier attribute the multiplier is 1, not a division by zero.
  doc.child("components").child("CTransform").remove_attribute("_scale_multiplier");
  // The scale still reads (50, 60, 70), so the node holds the script's percentages. The stored
  // product of 50 for x would have read as 5000 with a multiplier of 1.
  const auto without = qor::CTransform::CreateFromData(doc.child("components").child("CTransform"));
  EXPECT_FLOAT_EQ(without->GetScaleMultiplier(), 1);
  ExpectVec(without->GetScale(), {50, 60, 70}, 1e-3f);

  // A node of another name gives no transform and records one failed check, whose exact text is
  // compared next.
  EXPECT_EQ(qor::CTransform::CreateFromData(doc.child("components")), nullptr);
  EXPECT_EQ(FailedChecks(), std::vector<std::string>{"tstring(component_node.name()) == L\"CTransform\""});
}

}  // namespace
}  // namespace obj_checks
