// The component container: one component per exact class, clone-on-copy, the assignment that keeps what the
// source lacks, and the order of the passes.
#include "81.Components/Container.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <set>

#include "Code/80.Obj/00/ObjTestSupport.h"

namespace obj_checks {
namespace {

using CA = CProbe<0>;
using CB = CProbe<1>;
class CDerivedA : public CA {
 public:
  std::unique_ptr<qor::CComponent> Clone() const override { return std::make_unique<CDerivedA>(*this); }
};

class ContainerTest : public ObjFixture {};

TEST_F(ContainerTest, OneComponentPerExactClass) {
  qor::CComponentContainer container;
  CA& first = container.AddComponent<CA>("first");
  EXPECT_EQ(first.GetContainer(), &container);
  CA& second = container.AddComponent<CA>("second");
  EXPECT_EQ(container.GetComponents().size(), 1u) << "the second replaces the first";
  EXPECT_EQ(container.GetComponent<CA>().label, "second");
  EXPECT_EQ(&container.GetComponent<CA>(), &second);

  qor::CComponentContainer derived_only;
  derived_only.AddComponent<CDerivedA>();
  EXPECT_FALSE(derived_only.HasComponent<CA>()) << "found only under the class it was made as";
  EXPECT_TRUE(derived_only.HasComponent<CDerivedA>());
  EXPECT_TRUE(FailedChecks().empty());

  // A missing component is a failed check, and what comes back belongs to nobody.
  CB& missing = derived_only.GetComponent<CB>();
  missing.value = 5;
  EXPECT_FALSE(missing.HasContainer());
  EXPECT_EQ(FailedChecks(), std::vector<std::string>{"false"});
  EXPECT_EQ(derived_only.GetComponent<CB>().value, 0) << "each miss gets a fresh stand-in";
}

// Misses never share a stand-in: what is written to one is not seen through another, nor wiped by a later miss,
// whether the misses come from one container or from two.
TEST_F(ContainerTest, TwoMissesNeverShareWhatTheyWrite) {
  qor::CComponentContainer a;
  qor::CComponentContainer b;
  CB& first = a.GetComponent<CB>();
  first.value = 5;
  CB& other_container = b.GetComponent<CB>();
  CB& same_container = a.GetComponent<CB>();
  EXPECT_EQ(first.value, 5);
  EXPECT_EQ(other_container.value, 0);
  EXPECT_EQ(same_container.value, 0);
  other_container.value = 7;
  same_container.value = 9;
  EXPECT_EQ(first.value, 5);
  EXPECT_EQ(other_container.value, 7);
  EXPECT_EQ(FailedChecks().size(), 3u);

  // A moved container keeps its misses' stand-ins alive.
  qor::CComponentContainer moved(std::move(a));
  first.value = 6;
  EXPECT_EQ(first.value, 6);
  EXPECT_FALSE(moved.HasComponent<CB>());
}

// A miss repeated at one place (every frame, say) reuses that place's stand-in, set back to a default each time,
// so the container does not grow with the misses.
TEST_F(ContainerTest, AMissRepeatedAtOnePlaceTakesNothingNew) {
  qor::CComponentContainer container;
  std::set<const CB*> handed_out;
  for (int frame = 0; frame < 100; ++frame) {
    CB& missing = container.GetComponent<CB>();
    EXPECT_EQ(missing.value, 0) << "frame " << frame;
    missing.value = frame + 1;
    handed_out.insert(&missing);
  }
  EXPECT_EQ(handed_out.size(), 1u);
  EXPECT_EQ(FailedChecks().size(), 100u);
}

TEST_F(ContainerTest, EmplaceRefusesNothingAndPlacedComponents) {
  qor::CComponentContainer a;
  qor::CComponentContainer b;
  std::unique_ptr<qor::CComponent> none;
  EXPECT_EQ(a.EmplaceComponent(none), nullptr);

  std::unique_ptr<qor::CComponent> component = std::make_unique<CA>("x");
  qor::CComponent* placed = a.EmplaceComponent(component);
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(component, nullptr) << "ownership passed to the container";

  // A copy still names a's container, so b refuses it and the caller keeps it.
  std::unique_ptr<qor::CComponent> copy = placed->Clone();
  EXPECT_EQ(b.EmplaceComponent(copy), nullptr);
  EXPECT_NE(copy, nullptr);
  EXPECT_FALSE(b.HasComponent<CA>());
  EXPECT_EQ(FailedChecks().size(), 2u);
}

TEST_F(ContainerTest, CopyClonesAndAssignmentKeepsWhatTheSourceLacks) {
  NProbe owner(L"owner");
  qor::CComponentContainer source;
  source.SetOwnerObj(&owner);
  source.AddComponent<CA>("a").value = 1;

  qor::CComponentContainer copy(source);
  EXPECT_EQ(copy.GetOwnerObj(), &owner);
  copy.GetComponent<CA>().value = 2;
  EXPECT_EQ(source.GetComponent<CA>().value, 1) << "the copy's component is its own";
  EXPECT_EQ(copy.GetComponent<CA>().GetContainer(), &copy);

  qor::CComponentContainer target;
  target.AddComponent<CA>("old a").value = 7;
  target.AddComponent<CB>("target b");
  target = source;
  EXPECT_EQ(target.GetComponent<CA>().label, "a") << "same class: replaced by a clone";
  EXPECT_EQ(target.GetComponent<CA>().value, 1);
  EXPECT_EQ(target.GetComponent<CA>().GetContainer(), &target);
  EXPECT_EQ(target.GetComponent<CB>().label, "target b") << "a class the source lacks stays";
  EXPECT_EQ(target.GetOwnerObj(), &owner);

  CA* before = &target.GetComponent<CA>();
  const qor::CComponentContainer& same = target;
  target = same;
  EXPECT_EQ(&target.GetComponent<CA>(), before) << "assigning itself changes nothing";
  EXPECT_TRUE(FailedChecks().empty());
}

TEST_F(ContainerTest, PassesVisitComponentsInPlacingOrder) {
  qor::CComponentContainer container;
  container.AddComponent<CB>("b");
  container.AddComponent<CA>("a");
  container.Update_First();
  container.Update();
  container.Update_Fixed();
  container.Update_Last();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"b.first", "a.first", "b.update", "b.input", "a.update", "a.input",
                                               "b.fixed", "a.fixed", "b.last", "a.last"}));

  qor::CNonDestroyable base;
  EXPECT_FALSE(base.UpdateInput());
  EXPECT_TRUE(base.PostInitFromData(pugi::xml_node()));
  EXPECT_FALSE(container.ExtraQuery());
}

}  // namespace
}  // namespace obj_checks
