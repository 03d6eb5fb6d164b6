// Checks of the collision commands: the forms of the collider commands and the objects they make, refused lines,
// collision checks registered by script lines and the commands they run, face-check words, raw group words of
// removeCollisionChecks, clearing a target's colliders, the physics switches and the tile commands without a
// walk area.
#include "87.CmdHandlers/CmdHandlerPhysics.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/StateObj.h"
#include "80.Obj/Physics/NColliderRect.h"
#include "81.Components/Collider/Collider.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "Utilities/88.ManagersOverride/ColliderMgr/ColliderMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using namespace qor;

// Drives the collision commands as script text. Run hands one line to the script parser, and a
// test then looks up the named object, its collider data, the collision manager or the system
// variables to see what the line did. State builds up inside a test: later lines refer to objects,
// groups and checks that earlier lines made, so their order matters. Collisions are found only
// when a test calls Update on the manager, and the commands that fire are then read from
// _collision_cmds.
class CmdHandlerPhysicsTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    // Set after the base SetUp, so nothing done there can overwrite it before the test body runs.
    CoreHelper::CoreVars().gameplaymode = true;
  }
  static CommandResult Run(const tstring& line) {
    return ParseHandler::ParseScriptLine(line, 1, CommandResult::success);
  }
  // The cast is not checked at run time. It holds only while the singleton is the test override,
  // which is what gives the tests access to _collision_cmds.
  static qortests::CColliderMgr& Mgr() { return static_cast<qortests::CColliderMgr&>(CColliderMgr::GetInstance()); }
  static std::shared_ptr<NObj> Obj(const tstring& name) { return CObjHelper::getObjWithName(name); }
  // Gives null both for a name with no object and for an object without a collider. The pointer
  // refers to data inside the component, so read it before a command changes or removes that
  // object.
  static const CCollider::Data* ColliderOf(const tstring& name) {
    const std::shared_ptr<NObj> obj = Obj(name);
    const CCollider* collider = obj ? obj->GetAbstractState().FindComponent<CCollider>() : nullptr;
    return collider ? &collider->GetData() : nullptr;
  }
  // Dereferences the object without a null check, so callers must first make sure that the name
  // exists, as ColliderObjects does by asserting on ColliderOf.
  static CoreMath::Vector3 PositionOf(const tstring& name) {
    return Obj(name)->GetAbstractState().GetComponent<CTransform>().getQorPositionTLXYR();
  }
  // An empty result means no parent at all. A free collider does have one, the object vn_root, so
  // the two cases can be told apart.
  static tstring ParentOf(const tstring& name) {
    NObj* parent = Obj(name)->ChangeAbstractStateInPlace().GetComponent<CNode>().GetParent();
    return parent ? parent->GetName() : L"";
  }
};

// The number of words before the numbers decides the names. With only a parent, the collider is
// called objA_collider and its group objA; one more word is the group (id0_g), and two more are
// the collider name and then the group (ball, balls). The rows share one scene, so every row needs
// a collider name of its own.
TEST_F(CmdHandlerPhysicsTest, ColliderObjects) {
  ASSERT_EQ(Run(L"empty objA 0 0 0"), CommandResult::success);
  // This parent stands at 10, 20, yet its collider is expected at 0, 0: the position read back
  // does not include the parent's offset.
  ASSERT_EQ(Run(L"empty idR 10 20 0"), CommandResult::success);
  struct Case {
    const wchar_t* line;
    const wchar_t* collider;
    const wchar_t* parent;  // empty: a free collider
    const wchar_t* group;
    ColliderType shape;
    CoreMath::Vector2<int> size;
    float radius;
    CoreMath::Vector3 position;  // x, y, r
    bool prevent_entry;
  };
  // Sizes and radii lose their fraction while positions keep it: radius 12.7 becomes 12 and height
  // 10.9 becomes 10, but x stays 100.5. The preventEntry word counts with or without quotes.
  const Case cases[] = {
      {L"addColliderRect objA 0 0 270 270",
       L"objA_collider",
       L"objA",
       L"objA",
       ColliderType::rect,
       {270, 270},
       0,
       {0, 0, 0},
       false},
      {L"addColliderRect idR \"id0_g\" 0 0 300 65 \"preventEntry\"",
       L"idR_collider",
       L"idR",
       L"id0_g",
       ColliderType::rect,
       {300, 65},
       0,
       {0, 0, 0},
       true},
      {L"addColliderSphere objA ball balls 5 6 7 12.7",
       L"ball",
       L"objA",
       L"balls",
       ColliderType::sphere,
       {0, 0},
       12,
       {5, 6, 7},
       false},
      {L"colliderRect door 100.5 200 40 10.9",
       L"door",
       L"",
       L"door",
       ColliderType::rect,
       {40, 10},
       0,
       {100.5f, 200, 0},
       false},
      {L"colliderRect wall walls 1 2 3 4 preventEntry",
       L"wall",
       L"",
       L"walls",
       ColliderType::rect,
       {3, 4},
       0,
       {1, 2, 0},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.line));
    ASSERT_EQ(Run(c.line), CommandResult::success);
    const CCollider::Data* data = ColliderOf(c.collider);
    // Has to be an ASSERT: the lines below read through this pointer, and ParentOf and PositionOf
    // dereference the object itself.
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(ParentOf(c.collider), c.parent[0] ? tstring(c.parent) : tstring(L"vn_root"));
    // The collider stores a numeric group id, so the expected group name goes through the manager
    // before the two are compared.
    EXPECT_EQ(data->group_id, static_cast<uint32_t>(Mgr().GetCollisionGroupId(c.group)));
    EXPECT_EQ(data->shape, c.shape);
    EXPECT_EQ(data->size, c.size);
    EXPECT_FLOAT_EQ(data->radius, c.radius);
    EXPECT_EQ(data->prevent_entry, c.prevent_entry);
    EXPECT_EQ(PositionOf(c.collider), c.position);
  }
}

// The two objects made first occupy one name each, door as a collider and objA as another type, so
// that a name clash can be shown for both kinds.
TEST_F(CmdHandlerPhysicsTest, RefusedColliderLines) {
  ASSERT_EQ(Run(L"empty objA 0 0 0"), CommandResult::success);
  ASSERT_EQ(Run(L"colliderRect door 0 0 10 10"), CommandResult::success);
  corvane_test::ConsoleLog log;
  struct Case {
    const wchar_t* line;
    CommandResult result;
    const char* log;
  };
  // The first line has three numbers where four are needed. It is refused for its words although
  // the object p does not exist either. In the third line door is taken by a free collider, which
  // blocks the name under objA too, so collider names are not separate per parent.
  const Case cases[] = {
      {L"addColliderRect p g 5 6 7", CommandResult::failure_invalid_tokens, ""},
      {L"addColliderRect nobody 0 0 10 10", CommandResult::failure_error_handled, "parent: nobody does not exist"},
      {L"addColliderRect objA door g 0 0 10 10", CommandResult::failure_error_handled,
       "collider with name: door already exists."},
      {L"colliderRect door 0 0 10 10", CommandResult::failure_error_handled,
       "collider with name: door already exists."},
      {L"colliderRect objA 0 0 10 10", CommandResult::failure_error_handled, "is being used by different ntype"},
      {L"colliderRect x 0 0 10 wide", CommandResult::failure_invalid_tokens, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.line));
    EXPECT_EQ(Run(c.line), c.result);
    const std::string logged = log.Take();
    // An empty expected text means that the log is not checked for that row, not that it has to be
    // empty.
    if (c.log[0]) {
      EXPECT_NE(logged.find(c.log), std::string::npos) << logged;
    }
  }
  // p_collider is the default name the first refused line would have used, so a half-made object
  // would show up here.
  EXPECT_EQ(Obj(L"p_collider"), nullptr);
  EXPECT_EQ(Obj(L"x"), nullptr);
}

TEST_F(CmdHandlerPhysicsTest, ChecksRunTheirCommands) {
  ASSERT_EQ(Run(L"empty objA 0 0 0"), CommandResult::success);
  ASSERT_EQ(Run(L"empty objB 0 0 0"), CommandResult::success);
  ASSERT_EQ(Run(L"addColliderRect objA 0 0 270 270"), CommandResult::success);
  ASSERT_EQ(Run(L"addColliderRect objB 0 0 270 270"), CommandResult::success);
  ASSERT_EQ(Run(L"onCollisionStart objA objB \"random_command {} {}\""), CommandResult::success);
  // Both rectangles have the same size and stand at the same place, so a single update is enough
  // to find the start of the collision.
  Mgr().Update();
  // The exchange empties the recorded list, so the next comparison sees only the commands of its
  // own update.
  EXPECT_EQ(std::exchange(Mgr()._collision_cmds, {}),
            (std::vector<tstring>{L"random_command \"objA_collider\" \"objB_collider\""}));
  // The colliders do not move after this, yet the newly registered check fires again, with the two
  // names in the order of its own groups.
  ASSERT_EQ(Run(L"clearCollisionChecks"), CommandResult::success);
  ASSERT_EQ(Run(L"onCollisionStart objB objA \"random_command {} {}\""), CommandResult::success);
  Mgr().Update();
  EXPECT_EQ(std::exchange(Mgr()._collision_cmds, {}),
            (std::vector<tstring>{L"random_command \"objB_collider\" \"objA_collider\""}));

  corvane_test::ConsoleLog log;
  // A group cannot be checked against itself. The refused line registers nothing, which the count
  // of three below depends on.
  EXPECT_EQ(Run(L"onCollisionExit objA objA bye"), CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("invalid parameters"));
  ASSERT_EQ(Run(L"onCollisionCont objA objB stay"), CommandResult::success);
  ASSERT_EQ(Run(L"onCollisionExit objA objB bye"), CommandResult::success);
  // The three are the start check on (objB, objA) and the two new ones on (objA, objB).
  EXPECT_EQ(Mgr().GetCollisionChecks().size(), 3u);

  // The raw words of removeCollisionChecks: a quoted word names a group with the quotes.
  ASSERT_EQ(Run(L"removeCollisionChecks \"objA\" objB"), CommandResult::success);
  // A pair that matches no check still reports success and leaves the list as it was.
  EXPECT_EQ(Mgr().GetCollisionChecks().size(), 3u);
  // One call drops both the stay and the exit check of the pair. Only the order of the groups
  // saves the remaining check.
  ASSERT_EQ(Run(L"removeCollisionChecks objA objB"), CommandResult::success);
  EXPECT_EQ(Mgr().GetCollisionChecks().size(), 1u) << "the (objB, objA) start check stays";
}

TEST_F(CmdHandlerPhysicsTest, FaceCheckWords) {
  struct Case {
    const wchar_t* line;
    CommandResult result;
    std::unordered_set<int32_t> directions;
    const wchar_t* condition;
    const wchar_t* command;
  };
  // After right, the word left is no longer read as a direction but begins the command, while up
  // after left is accepted and gives {1, 3}. A quoted word is the condition only if more words
  // follow; alone, as "only", it is the command. At least one direction is required.
  const Case cases[] = {
      {L"onFaceCollision a b right left do_this", CommandResult::success, {2}, L"", L"left do_this"},
      {L"onFaceCollision a b left up \"1 == 1\" do_this", CommandResult::success, {1, 3}, L"1 == 1", L"do_this"},
      {L"onFaceCollision a b left \"only\"", CommandResult::success, {1}, L"", L"only"},
      {L"onFaceCollision a b do_this", CommandResult::failure_invalid_tokens, {}, L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.line));
    // Keeps index 0 below pointing at the check of this row, and makes the empty list after a
    // refused line meaningful.
    Mgr().ClearCollisionChecks();
    ASSERT_EQ(Run(c.line), c.result);
    if (c.result != CommandResult::success) {
      EXPECT_TRUE(Mgr().GetCollisionChecks().empty());
      continue;
    }
    ASSERT_EQ(Mgr().GetCollisionChecks().size(), 1u);
    const CollisionCheck& check = Mgr().GetCollisionChecks()[0];
    EXPECT_EQ(check.type, CollisionType::face_collision);
    EXPECT_EQ(check.restrict_to_directions, c.directions);
    EXPECT_EQ(check.trigger_condition, c.condition);
    EXPECT_EQ(check.command, c.command);
  }
}

TEST_F(CmdHandlerPhysicsTest, ClearChildColliders) {
  ASSERT_EQ(Run(L"colliderRect holder 0 0 10 10"), CommandResult::success);
  ASSERT_EQ(Run(L"addColliderRect holder child g 0 0 5 5"), CommandResult::success);
  ASSERT_EQ(Run(L"empty plain 0 0 0"), CommandResult::success);
  // An ordinary object is put under holder by hand, to show that the clearing picks out colliders
  // and does not remove every child.
  ASSERT_TRUE(Obj(L"holder")->ChangeAbstractState(NStateGetMethod::PUSH).GetComponent<CNode>().AddChild(Obj(L"plain")));
  ASSERT_EQ(Run(L"colliderRect elsewhere 0 0 10 10"), CommandResult::success);

  ASSERT_EQ(Run(L"clearChildColliders holder"), CommandResult::success);
  EXPECT_EQ(Obj(L"child"), nullptr);
  EXPECT_NE(Obj(L"plain"), nullptr);
  // The target itself stays. Its own collider is switched off, whereas the child collider object
  // is gone.
  EXPECT_FALSE(ColliderOf(L"holder")->active);
  EXPECT_TRUE(ColliderOf(L"elsewhere")->active);

  corvane_test::ConsoleLog log;
  EXPECT_EQ(Run(L"clearChildColliders nobody"), CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("target: nobody does not exist"));
}

TEST_F(CmdHandlerPhysicsTest, SwitchesAndTileCommandsWithoutAWalkArea) {
  SysVars& vars = CoreHelper::SysVars();
  // The switch words are case sensitive, so True is refused.
  EXPECT_EQ(Run(L"runPhysics True"), CommandResult::failure_invalid_tokens);
  // Switched off before it is switched on, so the true read afterwards cannot be a leftover
  // starting value.
  ASSERT_EQ(Run(L"runPhysics false"), CommandResult::success);
  EXPECT_FALSE(vars.run_physics.getCurVal());
  ASSERT_EQ(Run(L"runPhysics true"), CommandResult::success);
  EXPECT_TRUE(vars.run_physics.getCurVal());
  ASSERT_EQ(Run(L"intersectAllowance 2.9"), CommandResult::success);
  // The allowance is kept as a whole number and the fraction is cut, not rounded: 2.9 gives 2.
  EXPECT_EQ(vars.physics_intersect_allowance.getCurVal(), 2);
  EXPECT_EQ(Run(L"intersectAllowance lots"), CommandResult::failure_invalid_tokens);

  corvane_test::ConsoleLog log;
  EXPECT_EQ(Run(L"colliderTile a g x 2"), CommandResult::failure_invalid_tokens);
  // These words are well formed, so the command gets as far as looking for the walk area. The line
  // before has x in place of a number and fails earlier.
  EXPECT_EQ(Run(L"colliderTile a 3 2"), CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("walk area does not exist"));
  EXPECT_EQ(Run(L"addColliderTile hero"), CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("name: hero does not exist or is not a tilemap_cg"));
  EXPECT_EQ(Run(L"addColliderTileLayer walls c"), CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("name: walls does not exist or is not a tilemap_layer"));
  EXPECT_EQ(Obj(L"a"), nullptr);
}

}  // namespace
