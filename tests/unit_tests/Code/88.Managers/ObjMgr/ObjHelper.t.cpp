// The object look-ups: names (quoted, user variables, dying subtrees), types, searches over a type range,
// name patterns (malformed ones included), the name rules, new names, the tween wait and the type labels.
#include "88.Managers/ObjMgr/ObjHelper.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <pugixml.hpp>

#include "00.Core/VNState/SysVars.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/ObjMgr/ObjNameIndex.h"
#include "88.Managers/ObjMgr/SystemEntities.h"
#include "Code/88.Managers/ObjMgr/ObjMgrTestSupport.h"

namespace objmgr_checks {
namespace {

using qor::NRunState;
using qor::NType;
namespace CObjHelper = qor::CObjHelper;

// Names reduces a result list to its names, so a comparison checks the order of the results as
// well as their content, and a mismatch prints readable names instead of pointers.
class ObjHelperTest : public ObjMgrFixture {
 protected:
  static std::vector<tstring> Names(const qor::ObjList& objs) {
    std::vector<tstring> names;
    for (const auto& obj : objs) names.push_back(obj->GetName());
    return names;
  }
};

TEST_F(ObjHelperTest, NameLookUpSeesRunningObjectsAndUserVariables) {
  Gameplay(false);
  Line(2);
  auto hero = Add(L"hero", NType::cg);
  auto group = Add(L"group");
  ASSERT_TRUE(hero && group);
  auto child = Hang(*group, L"child");

  EXPECT_EQ(CObjHelper::getObjWithName(L"hero"), hero);
  EXPECT_EQ(CObjHelper::getObjWithName(L"\"hero\""), hero) << "quotes are removed";
  EXPECT_EQ(CObjHelper::getObjWithName(L"child"), child);
  EXPECT_EQ(CObjHelper::getObjWithName(L"vn_root"), qor::CoreHelper::Entities().pRoot);
  EXPECT_EQ(CObjHelper::getObjWithName(L""), nullptr);
  EXPECT_EQ(CObjHelper::getObjWithName(L"Hero"), nullptr) << "case-sensitive";

  // A user variable's name answers the placeholder, even when an object bears it too.
  Hang(Root(), L"vn_sysTextSkipOn");
  // Hang puts the object straight under the root, since AddToEntities refuses the name of a user
  // variable. The answer is of type variable and has an empty name, which tells it apart from the
  // object just hung.
  const std::shared_ptr<qor::NObj> variable = CObjHelper::getObjWithName(L"vn_sysTextSkipOn");
  ASSERT_TRUE(variable);
  EXPECT_EQ(variable->GetNType(), NType::variable);
  EXPECT_TRUE(variable->GetName().empty());
  EXPECT_EQ(CObjHelper::getObjWithName(L"\"vn_sysTextSkipOn\""), variable) << "one shared placeholder";

  // A dying object hides its running descendants.
  Line(3);
  group->Destroy();
  // The child is set to running by hand, so the failed look-up of it below can come only from its
  // dying parent and not from a state of its own.
  child->setRunState(NRunState::running);
  EXPECT_EQ(CObjHelper::getObjWithName(L"group"), nullptr);
  EXPECT_EQ(CObjHelper::getObjWithName(L"child"), nullptr);

  EXPECT_EQ(CObjHelper::getObjWithNType(NType::cg), hero);
  EXPECT_EQ(CObjHelper::getObjWithNType(NType::root), qor::CoreHelper::Entities().pRoot);
  EXPECT_EQ(CObjHelper::getObjWithNType(NType::textbox), nullptr);
}

// The pre-order walk that the name index must agree with: the camera, then the running objects of the tree.
void WalkNamed(const std::shared_ptr<qor::NObj>& obj, const tstring& name, qor::ObjList& found) {
  // Returning before the children are visited cuts off the whole subtree of an object that is not
  // running, even where a descendant still says it runs.
  if (obj->GetRunState() != NRunState::running) return;
  // The parent is tested before its children, so the first entry found is the first in tree order.
  // The checks below rely on this when they take front() as the expected answer.
  if (obj->GetName() == name) found.push_back(obj);
  for (const auto& child : obj_checks::ChildrenOf(*obj))
    if (child) WalkNamed(child, name, found);
}

// The walk starts at the root itself, so vn_root can be found by name. The camera and the mouse
// cursor are not collected here; the check that uses this adds them on its own.
qor::ObjList WalkedTreeNamed(const tstring& name) {
  qor::ObjList found;
  WalkNamed(qor::CoreHelper::Entities().pRoot, name, found);
  return found;
}

// The steps build on one another: each one changes the scene the previous one left, and after each
// step every name is looked up again. Reordering or removing a step changes what the later ones
// test.
TEST_F(ObjHelperTest, NameIndexAgreesWithTheTreeWalkThroughEveryChange) {
  Gameplay(true);
  std::map<tstring, std::shared_ptr<qor::NObj>> objs;
  // The map keys an object by the name it had when kept, so objs[L"b"] still reaches it after the
  // rename. It also keeps a killed and buried object alive, so the index has to stop answering
  // with it although it was not destructed.
  const auto keep = [&objs](const std::shared_ptr<NProbe>& obj) {
    ASSERT_TRUE(obj);
    objs[obj->GetName()] = obj;
  };
  struct Step {
    const char* what;
    std::function<void()> run;
  };
  const std::vector<Step> steps = {
      {"nothing added", [] {}},
      {"added under the root",
       [&] {
         keep(Add(L"a"));
         keep(Add(L"b"));
       }},
      {"hung below", [&] { keep(Hang(*objs[L"a"], L"c")); }},
      {"a twin in each subtree (the first in tree order answers)",
       [&] {
         // The twin under b is hung first, yet the one under c must answer: c hangs below a, and a
         // comes before b in the root. A look-up that went by age instead of by place in the tree
         // would give the wrong twin.
         Hang(*objs[L"b"], L"twin");
         Hang(*objs[L"c"], L"twin");
       }},
      {"moved to another parent", [&] { obj_checks::PushedNode(*objs[L"b"]).AddChild(objs[L"c"]); }},
      {"renamed", [&] { objs[L"b"]->SetName(L"renamed"); }},
      {"renamed back", [&] { objs[L"b"]->SetName(L"b"); }},
      {"a parent killed", [&] { objs[L"b"]->Destroy(); }},
      {"the dead buried", [&] { Mgr().RemoveDead(); }},
      {"a name used again after its holder died",
       [&] {
         // Keeping the new b replaces the map's reference to the old one, which until here was
         // still held though buried.
         keep(Add(L"b"));
         keep(Add(L"c"));
       }},
      {"the scene cleared", [&] { Mgr().RemoveEntities(); }},
      {"the scene built again",
       [&] {
         keep(Add(L"a"));
         keep(Hang(*objs[L"a"], L"twin"));
       }},
  };
  // Besides the names the steps use, the list has the root, the camera and a name no step gives to
  // an object. A name such as "renamed" is asked for before, during and after its use, so a stale
  // entry shows up as well as a lost one.
  const std::vector<tstring> names = {L"a", L"b", L"c", L"twin", L"renamed", L"vn_root", L"vn_sys_camera", L"nobody"};
  for (const Step& step : steps) {
    step.run();
    for (const tstring& name : names) {
      SCOPED_TRACE(std::string(step.what) + ": " + NHelper::ws2s(name));
      const qor::ObjList tree = WalkedTreeNamed(name);
      qor::Entities& entities = qor::CoreHelper::Entities();
      const std::shared_ptr<qor::NObj> camera = qor::SystemEntities::Camera(entities);
      const std::shared_ptr<qor::NObj> cursor = qor::SystemEntities::MouseCursor(entities);
      const bool camera_named = camera && camera->GetName() == name;
      // The camera answers ahead of the tree; otherwise it is the first match of the walk, or null
      // when the walk found nothing.
      EXPECT_EQ(CObjHelper::getObjWithName(name), camera_named ? camera : tree.empty() ? nullptr : tree.front());
      // The pattern search returns all matches in a fixed order: the camera, the mouse cursor,
      // then the tree in pre-order. The lists are compared element by element, so a change of
      // order fails too.
      qor::ObjList pattern_targets;
      if (camera_named) pattern_targets.push_back(camera);
      if (cursor && cursor->GetName() == name) pattern_targets.push_back(cursor);
      pattern_targets.insert(pattern_targets.end(), tree.begin(), tree.end());
      EXPECT_EQ(CObjHelper::getObjsWithNameRegex(name, true), pattern_targets) << "a plain name as a pattern";
    }
  }
}

TEST_F(ObjHelperTest, TheNameIndexLetsGoOfDestroyedObjects) {
  Gameplay(true);
  // The index may already hold entries from the set-up, so the check compares with this count and
  // not with zero. The added objects are not stored in a variable, so the test itself does not
  // keep them alive.
  const size_t before = qor::ObjNameIndex::Size();
  for (const wchar_t* name : {L"a", L"b", L"c"}) ASSERT_TRUE(Add(name));
  EXPECT_EQ(qor::ObjNameIndex::Size(), before + 3);
  Mgr().RemoveEntities();
  Mgr().RemoveDead();
  EXPECT_EQ(qor::ObjNameIndex::Size(), before);
  EXPECT_EQ(CObjHelper::getObjWithName(L"a"), nullptr);
}

// Searches by type skip the tree walk for types no object ever held, so every way an object gets its type must
// make it findable: built with it, or given it by a loaded "obj" element.
TEST_F(ObjHelperTest, TypeSearchesFindObjectsWhateverGaveThemTheirType) {
  Gameplay(true);
  struct Case {
    const char* how;
    NType type;
    // A function rather than a ready object, so each object is added when its own row runs and the
    // first search for its type comes right after.
    std::function<std::shared_ptr<qor::NObj>()> make;
  };
  const std::vector<Case> cases = {
      {"built", NType::sysSkybox, [] { return Add(L"built", NType::sysSkybox); }},
      {"loaded", NType::tilemap_layer,
       [] {
         // Built as empty, so the change to tilemap_layer comes from the loaded nType attribute
         // alone. If loading did not make the new type known, the searches below would skip the
         // walk and miss the probe.
         auto probe = Add(L"loaded", NType::empty);
         pugi::xml_document doc;
         pugi::xml_node obj = doc.append_child("obj");
         obj.append_attribute("nType").set_value(static_cast<int>(NType::tilemap_layer));
         EXPECT_TRUE(probe->InitFromData(obj));
         return probe;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const std::shared_ptr<qor::NObj> obj = c.make();
    ASSERT_TRUE(obj);
    ASSERT_EQ(obj->GetNType(), c.type);
    EXPECT_EQ(CObjHelper::getObjWithNType(c.type), obj);
    EXPECT_EQ(CObjHelper::getObjsWithNType(c.type), qor::ObjList{obj});
    EXPECT_EQ(CObjHelper::getObjsWithNTypes({c.type, NType::undefined}), qor::ObjList{obj});
  }
  EXPECT_EQ(CObjHelper::getObjWithNType(NType::undefined), nullptr);
  EXPECT_TRUE(CObjHelper::getObjsWithNTypes({NType::undefined}).empty());
}

TEST_F(ObjHelperTest, SearchOverATypeRange) {
  auto hero = Add(L"hero", NType::cg);
  ASSERT_TRUE(hero);
  // Drops what the set-up logged, so that the first row is judged by its own messages.
  Logged();
  struct Row {
    tstring name;
    qor::NTypeSet range;
    bool log;
    bool found;
    // Not the same as found: "nobody" in {cg} finds nothing yet is a valid search. It is false
    // when the name belongs to an object outside the range, and for an empty name or an empty
    // range.
    bool valid;
    std::string logged;
  };
  // NType::all is no wildcard in this search: hero is a cg and still falls outside {all}, unlike
  // in getObjsWithNTypes. A user variable's name is judged by its placeholder's type, so {cg}
  // refuses it and {variable} finds it.
  const std::vector<Row> rows = {
      {L"hero",
       {NType::textbox},
       true,
       false,
       false,
       "name:'hero' is being used by different ntype! (actual: cg) (search_range: textbox)"},
      {L"hero", {NType::textbox}, false, false, false, ""},
      {L"hero", {NType::cg, NType::bg}, true, true, true, ""},
      {L"\"hero\"", {NType::cg}, true, true, true, ""},
      {L"hero", {NType::all}, true, false, false, "(actual: cg)"},
      {L"nobody", {NType::cg}, true, false, true, ""},
      {L"", {NType::cg}, true, false, false, ""},
      {L"hero", {}, true, false, false, ""},
      {L"vn_sysTextSkipOn", {NType::cg}, true, false, false, "(actual: variable) (search_range: cg)"},
      {L"vn_sysTextSkipOn", {NType::variable}, true, true, true, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(NHelper::ws2s(row.name));
    const qor::ObjSearchResult result = CObjHelper::searchObjWithName(row.name, row.range, row.log);
    EXPECT_EQ(result.foundEntity != nullptr, row.found);
    EXPECT_EQ(result.is_valid_search, row.valid);
    const std::string log = Logged();
    // An empty expectation rules out just the type mismatch message; other log lines may be
    // present.
    if (row.logged.empty()) {
      EXPECT_EQ(log.find("different ntype"), std::string::npos) << log;
    } else {
      EXPECT_NE(log.find(row.logged), std::string::npos) << log;
    }
  }
}

TEST_F(ObjHelperTest, TypeSearchesLeaveOutBacklogEntriesAndNonRunningObjects) {
  auto a = Add(L"a", NType::cg);
  auto b = Add(L"b", NType::bg);
  ASSERT_TRUE(a && b);
  Hang(*a, L"a_text", NType::text);
  Hang(Root(), L"~vn_backlog_0", NType::text);
  auto gone = Add(L"gone", NType::cg);
  // The test still holds a reference to this object, so its absence from the results comes from
  // its run state and not from its destruction.
  gone->Destroy();

  // The wildcard also finds the running camera.
  EXPECT_EQ(Names(CObjHelper::getObjsWithNTypes({NType::all})),
            (std::vector<tstring>{L"vn_sys_camera", L"vn_root", L"a", L"a_text", L"b"}));
  EXPECT_EQ(Names(CObjHelper::getObjsWithNTypes({NType::text, NType::bg})), (std::vector<tstring>{L"a_text", L"b"}));
  EXPECT_EQ(Names(CObjHelper::getObjsWithNType(NType::cg)), (std::vector<tstring>{L"a"}));
  // The condition search does not leave out backlog entries: the same text type that gave a_text
  // alone above gives both texts here. Callers that want none must filter them out themselves.
  EXPECT_EQ(Names(CObjHelper::getObjsWithCondition([](qor::NObj& obj) { return obj.GetNType() == NType::text; })),
            (std::vector<tstring>{L"a_text", L"~vn_backlog_0"}));

  // Collected into a list that held other objects (more, fewer, the same): what the search finds, in its order, of
  // those the filter keeps; the list holds no object it no longer names.
  const auto all_but_b = [](qor::NObj& obj) { return obj.GetName() != L"b"; };
  // Eight old entries against four results, so the first round has to shorten the list. The second
  // and third rounds start from a list that already holds the right answer and must leave it
  // equal.
  qor::ObjList collected{a, a, a, a, a, a, a, a};
  for (int round = 0; round < 3; ++round) {
    CObjHelper::collectObjsWithNTypes({NType::all}, all_but_b, collected);
    EXPECT_EQ(Names(collected), (std::vector<tstring>{L"vn_sys_camera", L"vn_root", L"a", L"a_text"}));
  }
  // Counted while the list does not hold b. After b is put in and the search has replaced it with
  // a_text, the count must be back at this value, or a leftover slot would keep b alive.
  const long b_holders = b.use_count();
  collected = {b};
  CObjHelper::collectObjsWithNTypes({NType::text, NType::bg}, all_but_b, collected);
  EXPECT_EQ(Names(collected), (std::vector<tstring>{L"a_text"}));
  EXPECT_EQ(b.use_count(), b_holders);
  // A filter that refuses everything must still empty the list, so a_text from the previous search
  // may not remain.
  CObjHelper::collectObjsWithNTypes(
      {NType::cg}, [](qor::NObj&) { return false; }, collected);
  EXPECT_TRUE(collected.empty());
}

TEST_F(ObjHelperTest, NamePatternsMatchWholeNamesAndRefuseMalformedOnes) {
  for (const wchar_t* name : {L"a", L"ab", L"btn_ok", L"btn_no", L"x1"}) ASSERT_TRUE(Add(name, NType::button));
  Logged();
  struct Row {
    tstring pattern;
    std::vector<tstring> names;
    bool error;
  };
  // A pattern has to cover the whole name: "a" finds a but not ab, while "a.*" finds both. An
  // empty pattern finds nothing and is no error. The refused ones include an unclosed bracket, a
  // repeat with nothing before it, the reversed bounds {2,1} and a lone backslash.
  const std::vector<Row> rows = {
      {L"a", {L"a"}, false},
      {L"a.*", {L"a", L"ab"}, false},
      {L"\"btn_.*\"", {L"btn_ok", L"btn_no"}, false},
      {L"btn_(ok|cancel)", {L"btn_ok"}, false},
      {L"[a-z]\\d", {L"x1"}, false},
      {L"", {}, false},
      {L"a[", {}, true},
      {L"a(b", {}, true},
      {L"*a", {}, true},
      {L"(?<name", {}, true},
      {L"a{2,1}", {}, true},
      {L"\\", {}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(NHelper::ws2s(row.pattern));
    EXPECT_EQ(Names(CObjHelper::getObjsWithNameRegex(row.pattern, true)), row.names);
    const std::string log = Logged();
    if (row.error) {
      EXPECT_NE(log.find("[getObjsWithNameRegex] regex error: " + NHelper::ws2s(row.pattern)), std::string::npos)
          << log;
      // The second argument controls the report alone: a malformed pattern gives an empty list
      // either way.
      EXPECT_TRUE(CObjHelper::getObjsWithNameRegex(row.pattern, false).empty());
      EXPECT_EQ(Logged().find("regex error"), std::string::npos) << "quiet without log";
    } else {
      EXPECT_EQ(log.find("regex error"), std::string::npos) << log;
    }
  }
  // The pattern may come from a variable.
  qor::CoreHelper::SysVars().user_vars.getCurValToModify().el[L"pat"] =
      qor::VNVar(tstring(L"btn_n."), qor::VNVarRange::TEMP_LOCAL);
  // The variable is put in before the pattern is read: {{pat}} becomes "btn_n.", whose dot takes
  // one character, so btn_no fits and btn_ok does not.
  EXPECT_EQ(Names(CObjHelper::getObjsWithNameRegex(L"{{pat}}", true)), (std::vector<tstring>{L"btn_no"}));

  EXPECT_EQ(Names(CObjHelper::getObjsWithNameRegexAndNTypes(L"a.*", {NType::button})),
            (std::vector<tstring>{L"a", L"ab"}));
  EXPECT_TRUE(CObjHelper::getObjsWithNameRegexAndNTypes(L"a.*", {NType::cg}).empty());
  // This search takes no log flag and stays quiet about a malformed pattern, as the next check
  // confirms.
  EXPECT_TRUE(CObjHelper::getObjsWithNameRegexAndNTypes(L"a(", {NType::button}).empty());
  EXPECT_EQ(Logged().find("regex error"), std::string::npos);
}

TEST_F(ObjHelperTest, ARunawayPatternCountsAsNoMatch) {
  // Nested repeats can split 5000 letters in a vast number of ways before the missing b makes the
  // match fail. The search must come back with an empty list, and the simple "a+" below shows that
  // the name itself can be found.
  const tstring long_name(5000, L'a');
  Hang(Root(), long_name);
  EXPECT_TRUE(CObjHelper::getObjsWithNameRegex(L"(a+)+b", true).empty());
  EXPECT_EQ(CObjHelper::getObjsWithNameRegex(L"a+", true).size(), 1u);
}

TEST_F(ObjHelperTest, NameRules) {
  struct Row {
    tstring name;
    bool valid;
  };
  // Only the lower-case words true and false are refused, so "True" and "FALSE" pass. A digit may
  // not come first but may follow, as in "a_9"; dots and slashes are refused, and so are type
  // words and the names of user variables.
  const std::vector<Row> rows = {
      {L"hero", true},   {L"True", true}, {L"FALSE", true},   {L"a_9", true}, {L"", false},
      {L"cg", false},    {L"bg", false},  {L"9lives", false}, {L"0", false},  {L"true", false},
      {L"false", false}, {L"a.b", false}, {L"a/b", false},    {L".", false},  {L"vn_sysTextSkipOn", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(NHelper::ws2s(row.name));
    EXPECT_EQ(CObjHelper::isValidObjNameFormat(row.name), row.valid);
  }
  Logged();
  CObjHelper::isValidObjNameFormat(L"vn_sysTextSkipOn");
  EXPECT_NE(Logged().find("(isValidObjNameFormat) name: 'vn_sysTextSkipOn', is an already existing user var name."),
            std::string::npos);
  // A type word is said to be one, so that `cg bg ...` tells the author why.
  CObjHelper::isValidObjNameFormat(L"bg");
  EXPECT_NE(Logged().find("(isValidObjNameFormat) name: 'bg', is a type word (it names every object of a type)."),
            std::string::npos);
}

TEST_F(ObjHelperTest, NewNamesTakeTheFirstFreeNumber) {
  EXPECT_EQ(CObjHelper::getRandomObjName(L"btn"), L"btn0");
  ASSERT_TRUE(Add(L"btn1"));
  // With btn1 taken and btn0 free the answer is still btn0: the lowest gap is used, not the
  // highest number plus one. Asking reserves nothing, so the same name comes back until an object
  // takes it.
  EXPECT_EQ(CObjHelper::getRandomObjName(L"btn"), L"btn0");
  ASSERT_TRUE(Add(L"btn0"));
  EXPECT_EQ(CObjHelper::getRandomObjName(L"\"btn\""), L"btn2");
  // Characters special in patterns are taken as themselves: the names in use are seen.
  Hang(Root(), L"[x]0");
  Hang(Root(), L"a(b0");
  Logged();
  // Read as a pattern, "[x]" would mean the single letter x and miss the object "[x]0", so number
  // 0 would be handed out twice. "a(b" would not even be a valid pattern.
  EXPECT_EQ(CObjHelper::getRandomObjName(L"[x]"), L"[x]1");
  EXPECT_EQ(CObjHelper::getRandomObjName(L"a(b"), L"a(b1");
  EXPECT_EQ(Logged().find("regex error"), std::string::npos);
}

TEST_F(ObjHelperTest, TweenWaitLooksAtNamedObjectsBelowTheRoot) {
  auto group = Add(L"group");
  ASSERT_TRUE(group);
  auto mover = Hang(*group, L"mover");
  qor::CTweenCtrl& tweens = mover->ChangeState(qor::NStateGetMethod::PUSH).AddComponent<qor::CTweenCtrl>();
  EXPECT_TRUE(CObjHelper::areObjTweensFinished({L"mover"})) << "no tween";

  // A pending timed command is enough to hold the wait, although it moves nothing.
  ASSERT_TRUE(tweens.PushTimedCommand({500.0f, L"wait 1"}));
  EXPECT_FALSE(CObjHelper::areObjTweensFinished({L"mover"})) << "a grandchild of the root still has work that ends";
  // A name that no object bears counts as finished, so waiting for it cannot block. In a list, one
  // unfinished object is enough to make the whole answer false.
  EXPECT_TRUE(CObjHelper::areObjTweensFinished({L"other"}));
  EXPECT_FALSE(CObjHelper::areObjTweensFinished({L"other", L"mover"}));

  group->Destroy();
  EXPECT_TRUE(CObjHelper::areObjTweensFinished({L"mover"})) << "a killed parent hides its children";
}

TEST_F(ObjHelperTest, RefreshingACachedReference) {
  auto walk = Add(L"walk");
  auto other = Add(L"other");
  ASSERT_TRUE(walk && other);
  std::shared_ptr<qor::NObj> cached;
  EXPECT_TRUE(CObjHelper::RefreshObjRefByName(cached, L"walk"));
  EXPECT_EQ(cached, walk);
  EXPECT_TRUE(CObjHelper::RefreshObjRefByName(cached, L"walk"));
  EXPECT_TRUE(CObjHelper::RefreshObjRefByName(cached, L"other"));
  EXPECT_EQ(cached, other);
  // A failed refresh clears the reference instead of leaving the old object in it, so the result
  // and the pointer agree. The empty name below does the same, even though walk is still running.
  EXPECT_FALSE(CObjHelper::RefreshObjRefByName(cached, L"nobody"));
  EXPECT_EQ(cached, nullptr);
  cached = walk;
  EXPECT_FALSE(CObjHelper::RefreshObjRefByName(cached, L""));
  EXPECT_EQ(cached, nullptr);
}

TEST_F(ObjHelperTest, TypeLabels) {
  const std::vector<std::pair<NType, tstring>> rows = {
      {NType::undefined, L"undefined"},
      {NType::all, L"all"},
      {NType::cg, L"cg"},
      {NType::var_checker, L"var_checker"},
      {NType::state_loop, L"state_loop"},
      {NType::sysCamera, L"sysCamera"},
      {NType::sysBackgroundMusic, L"sysBackgroundMusic"},
      {NType::variable, L"variable"},
  };
  for (const auto& [type, label] : rows) EXPECT_EQ(qor::ntype2str(type), label);
  // Takes away the messages collected so far, so the count of exactly one below belongs to the
  // next call.
  FailedChecks();
  // A value without a label fails a check that names the number, and the call still returns
  // "undefined", so the caller gets a usable string.
  EXPECT_EQ(qor::ntype2str(static_cast<NType>(42)), L"undefined");
  const std::vector<std::string> messages = _app.TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("FAILED CHECK: false"), std::string::npos);
  EXPECT_NE(messages[0].find("missing ntype: 42"), std::string::npos);
}

}  // namespace
}  // namespace objmgr_checks
