// The system variables: their defaults, deep copies and the per-frame synchronisation (screen-space pruning,
// the three republished variables, history kept or dropped by gameplay mode).
#include "00.Core/VNState/SysVars.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <unordered_set>

#include "00.Core/CoreHelper.h"
#include "Code/00.Core/VNState/SysVarsChecks.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace corvane_sysvars_test {
namespace {

using corvane_core_test::TestParserLine;
using qor::SysVars;

// Checks the record of system variables in three ways: as a plain value with defaults and deep
// copies, through SyncSystemVars, and through a save to XML and back. The sync tests set up a
// screen-space stack or a parser line, push values that no longer fit it, call SyncSystemVars once
// and look at what is left. Most members are histories keyed by the parser's line, so the line and
// the gameplay mode in force at a push or a sync decide the result. Some tests use a record of
// their own, others the current one of the game state.
class SysVarsSyncTest : public SysVarsCoreFixture {};

TEST_F(SysVarsSyncTest, FreshRecordHoldsTheDefaults) {
  // Nothing has been pushed yet: getCurVal falls back to the default, and a default is not counted
  // as a history entry.
  SysVars s;
  EXPECT_EQ(s.screenSpaceStack.getCurVal(), SysVars::ScreenSpaceStack({{L"vn_screen_space_main", false}}));
  for (qor::LineTrackVar<bool>* on :
       {&s.allow_render, &s.use_depth_test, &s.errorOnNoCommandMatch, &s.run_physics, &s.keyTriggersActive,
        &s.backlog_overwrite_playing_voices, &s.restoreReadOnContinue})
    EXPECT_TRUE(on->getCurVal());
  for (qor::LineTrackVar<bool>* off :
       {&s.object_sort_by_camera_z, &s.backlogShowing, &s.textAutoNewline, &s.bgmAutoContinue, &s.logAmplitude})
    EXPECT_FALSE(off->getCurVal());
  EXPECT_EQ(s.prevent_scripts_under_unique_id.getCurVal(), -1);
  EXPECT_EQ(s.shader_auto_applied.getCurVal(), SysVars::AutoShader({-1, -1, nullptr}));
  EXPECT_EQ(s.imageDefaultQuality.getCurVal(), 1);
  EXPECT_EQ(s.default_walk_speed_ms_per_unit.getCurVal(), 100.0f);
  EXPECT_EQ(s.windowClearColour.getCurVal(), CoreMath::Colour(0.f, 0.f, 0.f, 255.f));
  EXPECT_EQ(s.clear.getCurVal(), CoreMath::Colour(0.f, 0.f, 0.f, 255.f));
  // This member and the next are plain values without a per-line history, so moving the parser's
  // line back does not bring back an earlier setting.
  EXPECT_EQ(s.sysTextSkipMethod, 1);
  EXPECT_EQ(s.sysTextReadMethod, qor::TextReadMethod::normal);
  EXPECT_EQ(s.sysVoicePlayType.getCurVal(), 0);
  EXPECT_EQ(s.light_mode.getCurVal(), 0);
  EXPECT_EQ(s.releaseUnusedMemoryAutoBound.getCurVal(), 0u);
  EXPECT_EQ(s.render_filter_from_obj.getCurVal(), SysVars::DistanceFilterObj{});
  EXPECT_EQ(s.autoApplyMask.getCurVal(), SysVars::AutoApplyMask{});
  EXPECT_TRUE(s.title_suffix.getCurVal().empty());
  EXPECT_TRUE(s.keyTriggers.getCurVal().empty());
  EXPECT_TRUE(s.events.getCurVal().empty());
  EXPECT_TRUE(s.user_vars.getCurVal().el.empty());
}

TEST_F(SysVarsSyncTest, CopyIsDeep) {
  SysVars source;
  ChangeEveryMember(source);
  SysVars copy(source);
  // A variable reaches its value through a pointer. A copy that duplicated the table but shared
  // those pointers could let this 99 through to the source, which must still read 12.
  VarsToModify(copy)[L"coins"].SetFromNum(99.0f);
  VarsToModify(copy)[L"added"] = qor::VNVar(true, qor::VNVarRange::DATA);
  // Grows the copy's stack from 3 entries to 4; the source must stay at 3.
  copy.screenSpaceStack.getCurValToModify().push_back({L"extra", false});
  copy.keyTriggers.getCurValToModify()[L"menu"][L"enter"][1].trigger_function = L"changed";

  EXPECT_EQ(source.user_vars.getCurVal().el.at(L"coins").GetNumber(), 12.0);
  EXPECT_FALSE(source.user_vars.getCurVal().el.contains(L"added"));
  EXPECT_EQ(source.screenSpaceStack.getCurVal().size(), 3u);
  EXPECT_EQ(source.keyTriggers.getCurVal().at(L"menu").at(L"enter").at(1).trigger_function, L"jump menu_ok");
}

TEST_F(SysVarsSyncTest, RepublishesReadSkipAndVoiceMethodsAsFixedSystemVariables) {
  SysVars& s = Current();
  s.sysTextSkipMethod = 0;
  s.sysTextReadMethod = qor::TextReadMethod::read_continue;
  s.sysVoicePlayType.PushNewVal(3);
  // Plants a string with a modifiable range under a published name. The sync has to replace both
  // value and range; one that only added missing names would leave the string here and fail.
  VarsToModify(s)[L"vn_sysVoicePlayType"] = qor::VNVar(tstring(L"overwritten"), qor::VNVarRange::DATA);
  s.SyncSystemVars();

  const qor::VNVarTable& vars = s.user_vars.getCurVal().el;
  const std::pair<const wchar_t*, double> expected[] = {
      {L"vn_sysTextSkipMethod", 0.0}, {L"vn_sysTextReadMethod", 1.0}, {L"vn_sysVoicePlayType", 3.0}};
  for (const auto& [name, number] : expected) {
    SCOPED_TRACE(NHelper::ws2s(name));
    ASSERT_TRUE(vars.contains(name));
    // Stops at a leftover string before it is read as a number.
    ASSERT_TRUE(vars.at(name).value->IsNumber());
    EXPECT_EQ(vars.at(name).GetNumber(), number);
    EXPECT_EQ(vars.at(name).range, qor::VNVarRange::SYSTEM_NON_MODIFABLE);
  }
}

// The method the engine sets is the game state's own: it is published, and copies and reverts carry it.
TEST_F(SysVarsSyncTest, TextReadMethodLivesInTheGameState) {
  qor::CoreHelper::SetTextReadMethod(qor::TextReadMethod::read_skip);
  EXPECT_EQ(Current().sysTextReadMethod, qor::TextReadMethod::read_skip);
  Current().SyncSystemVars();
  EXPECT_EQ(Current().user_vars.getCurVal().el.at(L"vn_sysTextReadMethod").GetNumber(), 2.0);

  // The copy starts with read_skip, and read_continue is then set on the copy alone. Reverting
  // returns to the state from before the push, which still has read_skip; a method kept outside
  // the game state would stay at read_continue.
  qor::CoreHelper::PushVNStateCopy();
  EXPECT_EQ(qor::CoreHelper::GetTextReadMethod(), qor::TextReadMethod::read_skip);
  qor::CoreHelper::SetTextReadMethod(qor::TextReadMethod::read_continue);
  qor::CoreHelper::RevertVNState();
  EXPECT_EQ(qor::CoreHelper::GetTextReadMethod(), qor::TextReadMethod::read_skip);

  // Writes the member directly, past the setter: the getter must read the state itself and not a
  // value remembered by SetTextReadMethod.
  Current().sysTextReadMethod = qor::TextReadMethod::normal;  // as a load sets it
  EXPECT_EQ(qor::CoreHelper::GetTextReadMethod(), qor::TextReadMethod::normal);
}

TEST_F(SysVarsSyncTest, KeyTriggersAndInputLocksOfPoppedScreenSpacesGo) {
  SysVars& s = Current();
  s.screenSpaceStack.PushNewVal({{L"vn_screen_space_main", false}, {L"menu", false}});
  // The nesting is screen space, key, number, trigger. Only the outermost name is matched against
  // the stack, so "popped" loses its whole branch at once.
  s.keyTriggers.PushNewVal(
      {{L"vn_screen_space_main", {{L"enter", {{1, {1, L"a", {}}}}}}}, {L"popped", {{L"enter", {{1, {2, L"b", {}}}}}}}});
  s.input_locked_screenspaces.PushNewVal({L"menu", L"popped"});
  s.SyncSystemVars();

  EXPECT_TRUE(s.keyTriggers.getCurVal().contains(L"vn_screen_space_main"));
  EXPECT_FALSE(s.keyTriggers.getCurVal().contains(L"popped"));
  EXPECT_EQ(s.input_locked_screenspaces.getCurVal(), std::unordered_set<tstring>({L"menu"}));
}

// Touch ranges by screen space, before and after one sync against a stack of two, main and menu.
struct TouchRangeRow {
  const char* name;
  SysVars::TouchFilterRangeStates before;
  SysVars::TouchFilterRangeStates after;
};

// The count alone triggers the pruning. With 2 ranges for 2 screen spaces the names are not
// compared, so "popped" stays although "menu" has no range; with 1 or 3 ranges the counts differ
// and each name missing from the stack goes.
TEST_F(SysVarsSyncTest, TouchRangesArePrunedOnlyWhenTheirCountDiffersFromTheStack) {
  const std::vector<TouchRangeRow> rows = {
      {"as many ranges as screen spaces: kept, a popped one too",
       {{L"vn_screen_space_main", {1}}, {L"popped", {2}}},
       {{L"vn_screen_space_main", {1}}, {L"popped", {2}}}},
      {"fewer ranges: only those on the stack", {{L"popped", {2}}}, {}},
      {"more ranges: only those on the stack",
       {{L"vn_screen_space_main", {1}}, {L"menu", {3}}, {L"popped", {2}}},
       {{L"vn_screen_space_main", {1}}, {L"menu", {3}}}},
  };
  for (const TouchRangeRow& row : rows) {
    SCOPED_TRACE(row.name);
    // A new record for each row, so no range or history of the row before can change the counts.
    SysVars s;
    s.screenSpaceStack.PushNewVal({{L"vn_screen_space_main", false}, {L"menu", false}});
    s.touchFilterRange.PushNewVal(row.before);
    s.SyncSystemVars();
    EXPECT_EQ(s.touchFilterRange.getCurVal(), row.after);
  }
}

TEST_F(SysVarsSyncTest, ButtonGroupsWithoutNamesGo) {
  SysVars& s = Current();
  // "a_" lists one button, "b_" none. The flag set on "b_" does not save it: the empty list
  // decides.
  s.btn_wait_group_prefixes.PushNewVal({{L"a_", {L"a_", false, {L"a_1"}}}, {L"b_", {L"b_", true, {}}}});
  s.SyncSystemVars();
  EXPECT_TRUE(s.btn_wait_group_prefixes.getCurVal().contains(L"a_"));
  EXPECT_FALSE(s.btn_wait_group_prefixes.getCurVal().contains(L"b_"));
}

TEST_F(SysVarsSyncTest, LaterLinesAreDroppedOutsideGameplayModeOnly) {
  for (const bool gameplay : {false, true}) {
    SCOPED_TRACE(gameplay ? "gameplay mode" : "editing");
    qor::CoreHelper::CoreVars().gameplaymode = gameplay;
    SysVars s;
    TestParserLine() = 10;
    s.title_suffix.PushNewVal(L"at 10");
    s.events.PushNewVal({{L"load", {{1, {L"at 10"}}}}});
    s.releaseUnusedMemoryAutoBound.PushNewVal(10);
    // The parser steps back from 10 to 4 before the sync, which puts the entries in its future:
    // editing forgets them, gameplay keeps them.
    TestParserLine() = 4;
    s.SyncSystemVars();
    qor::CoreHelper::CoreVars().gameplaymode = true;  // read without dropping anything more
    EXPECT_EQ(s.title_suffix.getNumEntries(), gameplay ? 1u : 0u);
    EXPECT_EQ(s.events.getNumEntries(), gameplay ? 1u : 0u);
    EXPECT_EQ(s.releaseUnusedMemoryAutoBound.getNumEntries(), gameplay ? 1u : 0u);
    TestParserLine() = 0;
  }
}

}  // namespace
}  // namespace corvane_sysvars_test

namespace corvane_sysvars_test {
namespace {

class SysVarsTest : public SysVarsFixture {};

TEST_F(SysVarsTest, Basic) {
  pugi::xml_document doc;
  // A node is only a handle into the document, so doc has to live until the record has been read
  // back.
  pugi::xml_node root_node = doc.append_child("root");
  qor::CoreHelper::CoreVars().gameplaymode = true;

  qor::SysVars& source_sysvars = qor::CoreHelper::SysVars();
  qor::VNVarTable& user_vars = source_sysvars.user_vars.getCurValToModify().el;
  std::unordered_set<tstring>& scripts = source_sysvars.scripts_to_prevent_load.getCurValToModify();
  // This is the game state's own record, not a new one, so the sets are emptied first to give them
  // known contents.
  scripts.clear();
  scripts.insert({L"A", L"B", L"D"});
  std::unordered_set<tstring>& locked = source_sysvars.input_locked_screenspaces.getCurValToModify();
  locked.clear();
  locked.insert({L"A", L"B", L"D"});
  // One variable of each of two ranges, so the comparison at the end covers DATA as well as
  // GLOBAL.
  user_vars[L"fufu"] = qor::VNVar(true, qor::VNVarRange::DATA);
  user_vars[L"haha"] = qor::VNVar(true, qor::VNVarRange::GLOBAL);

  ASSERT_TRUE(source_sysvars.SaveToData(root_node));
  const std::shared_ptr<qor::SysVars> sysvars2 = qor::SysVars::CreateFromData(root_node);
  ASSERT_TRUE(sysvars2 != nullptr);
  // Has to come before the comparison of the tables, by which time the GLOBAL variable must be in
  // the new record too.
  sysvars2->LoadGlobalVars();

  // Equality of unordered sets ignores order, so the order in which the names were saved does not
  // matter.
  ASSERT_EQ(source_sysvars.scripts_to_prevent_load.getCurVal(true), sysvars2->scripts_to_prevent_load.getCurVal(true));
  ASSERT_EQ(source_sysvars.input_locked_screenspaces.getCurVal(true),
            sysvars2->input_locked_screenspaces.getCurVal(true));
  // The tables are compared whole, so this name has to be in the source as well. Setting it by
  // hand overrides whatever was loaded, which leaves this one variable out of what the round trip
  // proves.
  sysvars2->user_vars.getCurValToModify().el[L"vn_sysTextSkipOn"] = qor::VNVar(false, qor::VNVarRange::TEMP_LOCAL);
  ASSERT_EQ(source_sysvars.user_vars.getCurVal(true).el, sysvars2->user_vars.getCurVal(true).el);
}

}  // namespace
}  // namespace corvane_sysvars_test
