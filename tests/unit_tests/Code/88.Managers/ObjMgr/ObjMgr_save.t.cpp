// The scene tree's save and load: which objects are written, the element layout, the round trip of empty
// objects with their components, and damaged or hostile save trees.
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <sstream>

#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Empty/Empty.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "Code/88.Managers/ObjMgr/ObjMgrTestSupport.h"

namespace objmgr_checks {
namespace {

using qor::NType;

// Checks the save and load of the scene tree by driving the manager's SaveToData and
// CreateFromData on pugixml documents. Trees come either from AddEmpty or from hand-written XML
// passed to Load, and Tree flattens the result into one string, so a single comparison covers
// names, nesting and sibling order. Log text and failed checks gather in buffers that a read
// empties, so a test drains them before the step it wants to measure.
class ObjSaveTest : public ObjMgrFixture {
 protected:
  // Without a parent the object is registered through the manager; with one it is added straight
  // to that parent's pushed node. A refused add fails the test but still returns the object.
  static std::shared_ptr<qor::NEmpty> AddEmpty(const tstring& name, qor::NObj* parent = nullptr) {
    auto obj = qor::NEmpty::Create(name);
    if (parent == nullptr) {
      EXPECT_TRUE(Mgr().AddToEntities(obj));
    } else {
      EXPECT_TRUE(obj_checks::PushedNode(*parent).AddChild(obj));
    }
    return obj;
  }
  // The tree under the root as "name(child child ...)".
  static std::string Tree(qor::NObj& obj) {
    // Recursion writes a childless object as its bare name, so "vn_root" alone means an empty
    // tree, and "group(inner(leaf)) second" shows two siblings of which only the first has
    // children.
    std::string text = NHelper::ws2s(obj.GetName());
    const auto& children = obj_checks::ChildrenOf(obj);
    if (children.empty()) return text;
    text += "(";
    for (size_t i = 0; i < children.size(); ++i) text += (i ? " " : "") + Tree(*children[i]);
    return text + ")";
  }
  // Returns void because ASSERT_TRUE needs it; a parse failure leaves only this helper, and the
  // calling test goes on. The document itself is passed on, with Entities as its child, just as
  // SaveToData fills it.
  static void Load(const std::string& xml) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    Mgr().CreateFromData(doc);
  }
};

TEST_F(ObjSaveTest, ATreeOfEmptiesRoundTrips) {
  Gameplay(true);
  auto group = AddEmpty(L"group");
  auto inner = AddEmpty(L"inner", group.get());
  AddEmpty(L"leaf", inner.get());
  AddEmpty(L"second");
  inner->ChangeState(qor::NStateGetMethod::PUSH).GetComponent<qor::CTransform>().SetPosition({12.f, 34.f, 0.f});
  ASSERT_EQ(Tree(Root()), "vn_root(group(inner(leaf)) second)");

  pugi::xml_document doc;
  ASSERT_TRUE(Mgr().SaveToData(doc));
  const pugi::xml_node root_obj = doc.child("Entities").child("obj");
  EXPECT_STREQ(root_obj.attribute("name").value(), "vn_root");
  // These numbers are part of the save format: the hand-written XML in the later tests also uses 2
  // for the root and 4 for empties.
  EXPECT_EQ(root_obj.attribute("nType").as_int(), 2);
  const pugi::xml_node group_obj = root_obj.child("children").child("obj");
  EXPECT_STREQ(group_obj.attribute("name").value(), "group");
  EXPECT_EQ(group_obj.attribute("nType").as_int(), 4);
  std::vector<std::string> order;
  for (const pugi::xml_node child : group_obj.children()) order.push_back(child.name());
  EXPECT_EQ(order, (std::vector<std::string>{"components", "obj_properties", "children"}));
  EXPECT_TRUE(group_obj.child("components").child("CTransform"));

  // The old tree must be gone before loading, or the look-up by name below could find the original
  // objects.
  Mgr().RemoveEntities();
  Mgr().RemoveDead();
  ASSERT_EQ(Tree(Root()), "vn_root");
  Mgr().CreateFromData(doc);
  EXPECT_EQ(Tree(Root()), "vn_root(group(inner(leaf)) second)");
  const auto loaded_inner = qor::CObjHelper::getObjWithName(L"inner");
  ASSERT_TRUE(loaded_inner);
  // The test still holds the original, so its address cannot be reused and differing pointers
  // prove that a new object was built.
  EXPECT_NE(loaded_inner, inner);
  EXPECT_EQ(loaded_inner->GetNType(), NType::empty);
  const auto position = loaded_inner->GetAbstractState().GetComponent<qor::CTransform>().GetPositionXY();
  EXPECT_FLOAT_EQ(position.x, 12.f);
  EXPECT_FLOAT_EQ(position.y, 34.f);
  EXPECT_EQ(loaded_inner->GetScreenSpaceInfo().name, L"vn_screen_space_main");
}

TEST_F(ObjSaveTest, OnlyRunningSaveTargetsAreWritten) {
  Gameplay(false);
  Line(2);
  auto hidden = AddEmpty(L"tmp_hidden");
  AddEmpty(L"under_hidden", hidden.get());
  auto kept = AddEmpty(L"tmp_kept");
  kept->ChangeState(qor::NStateGetMethod::PUSH).AddComponent<qor::CNonDestroyable>();
  auto dying = AddEmpty(L"dying");
  AddEmpty(L"plain");
  Line(3);
  dying->Destroy();
  // The pattern matches both tmp_ objects, so tmp_kept can appear in the save only because of its
  // CNonDestroyable component.
  qor::CoreHelper::SysVars().noSaveRange.getCurValToModify() = L"tmp_.*";

  pugi::xml_document doc;
  ASSERT_TRUE(Mgr().SaveToData(doc));
  std::vector<std::string> names;
  // Only direct children of the root are read, so under_hidden would show up here only if it had
  // been moved up in place of its skipped parent.
  for (const pugi::xml_node obj : doc.child("Entities").child("obj").child("children").children("obj"))
    names.push_back(obj.attribute("name").value());
  EXPECT_EQ(names, (std::vector<std::string>{"tmp_kept", "plain"}));

  // A null node handle makes the save return false and report one failed check.
  EXPECT_FALSE(Mgr().SaveToData(pugi::xml_node()));
  EXPECT_EQ(FailedChecks(), (std::vector<std::string>{"parent_node"}));
}

TEST_F(ObjSaveTest, DamagedSavesLoadWhatTheyCan) {
  auto old_obj = AddEmpty(L"old");
  struct Row {
    std::string label;
    std::string xml;
    std::string tree;
    std::vector<std::string> checks;
    std::string logged;
  };
  const std::string head = R"(<Entities><obj name="vn_root" nType="2"><children>)";
  const std::string tail = R"(</children></obj></Entities>)";
  // A non-numeric nType such as "abc" reads as 0, so it ends in the same single "false" check as a
  // missing one, while the bad index "zz" adds no check and its object still loads.
  const std::vector<Row> rows = {
      {"no Entities", "<Other/>", "vn_root(old)", {"node"}, ""},
      {"no children", R"(<Entities><obj name="vn_root" nType="2"/></Entities>)", "vn_root", {}, ""},
      {"a type without loader is skipped with its children, siblings load",
       head +
           R"(<obj name="filter" nType="1"><children><obj name="c" nType="4"/></children></obj><obj name="e" nType="4"/>)" +
           tail,
       "vn_root(e)",
       {"false"},
       ""},
      {"missing nType reads 0", head + R"(<obj name="x"/>)" + tail, "vn_root", {"false"}, ""},
      {"nType out of range", head + R"(<obj name="x" nType="9999"/>)" + tail, "vn_root", {"false"}, ""},
      {"unknown component",
       head + R"(<obj name="e" nType="4"><components><CFoo/></components></obj>)" + tail,
       "vn_root(e)",
       {},
       "not loading component: CFoo for object: e"},
      {"garbage attributes",
       head +
           R"(<obj name="" nType="abc"/><obj name="e" nType="4"><obj_properties _screen_space_info.index="zz"/></obj>)" +
           tail,
       "vn_root(e)",
       {"false"},
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The first row keeps "old" in place to show that a document without Entities leaves the
    // existing tree alone. It has to stay first, since the later rows clear the tree.
    if (row.label != "no Entities") {
      Mgr().RemoveEntities();
      Mgr().RemoveDead();
    }
    // Both calls discard what the clearing and earlier rows reported, so the comparisons below see
    // the load alone.
    FailedChecks();
    Logged();
    Load(row.xml);
    EXPECT_EQ(Tree(Root()), row.tree);
    EXPECT_EQ(FailedChecks(), row.checks);
    // An empty expectation means the log is not checked, not that it must be empty.
    if (!row.logged.empty()) {
      EXPECT_NE(Logged().find(row.logged), std::string::npos);
    }
  }
}

TEST_F(ObjSaveTest, PropertiesAndRepeatedComponents) {
  Load(R"(<Entities><obj name="vn_root" nType="2"><children>
      <obj name="e" nType="4"><components>
        <CTransform _scale_multiplier="1"><xyr x="1" y="2" r="0"/></CTransform>
        <CTransform _scale_multiplier="1"><xyr x="5" y="6" r="0"/></CTransform>
      </components><obj_properties _screen_space_info.name="menu"/></obj>
      </children></obj></Entities>)");
  const auto obj = qor::CObjHelper::getObjWithName(L"e");
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj->GetScreenSpaceInfo().name, L"menu");
  EXPECT_EQ(obj->GetScreenSpaceInfo().index, 0) << "a missing index reads 0";
  EXPECT_FLOAT_EQ(obj->GetAbstractState().GetComponent<qor::CTransform>().GetPositionXY().x, 5.f) << "the second wins";
}

// Objects d0 to d4999 are nested one inside the other. Counting from d0 below the root, d255 is
// the 256th level and the last one loaded; d256 is cut off, yet everything above it is kept.
TEST_F(ObjSaveTest, AHostileDeepTreeStopsAtTheDepthLimit) {
  std::ostringstream xml;
  xml << R"(<Entities><obj name="vn_root" nType="2"><children>)";
  constexpr int kLevels = 5000;
  for (int i = 0; i < kLevels; ++i) xml << R"(<obj name="d)" << i << R"(" nType="4"><children>)";
  // The closing tags must match the opening loop's count, or the document would not parse and the
  // depth limit would never be reached.
  for (int i = 0; i < kLevels; ++i) xml << "</children></obj>";
  xml << "</children></obj></Entities>";
  Logged();
  Load(xml.str());
  EXPECT_NE(Logged().find("saved object tree deeper than 256 levels"), std::string::npos);
  EXPECT_TRUE(qor::CObjHelper::getObjWithName(L"d255"));
  EXPECT_FALSE(qor::CObjHelper::getObjWithName(L"d256"));
}

}  // namespace
}  // namespace objmgr_checks
