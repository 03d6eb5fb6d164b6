// What the system-variable checks share: a core in check mode on a throw-away write directory, a capture of
// what is logged, and a record with every member changed from its default.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "90.Utility/Platform/DebugStream.h"
#include "Code/00.Core/CoreTestHost.h"
#include "Code/88.Managers/ResourceMgrs/00/TempProject.h"

namespace corvane_sysvars_test {

// Everything logged while it lives, through the console fallback.
using LogCapture = corvane_test::ConsoleLog;

// A check-mode core (gameplay mode off, the main parser at line 0) with a stream manager on fresh directories.
class SysVarsCoreFixture : public corvane_core_test::CoreFixture {
 protected:
  // The base fixture is set up first and the stream manager is made before Init() runs.
  // ASSERT_TRUE is a fatal failure here, and GoogleTest skips the test body after one in SetUp, so
  // no test runs on a core whose Init() returned false.
  void SetUp() override {
    CoreFixture::SetUp();
    MakeStreamMgr();
    ASSERT_TRUE(MakeCore(NConstants::kCheckRunMode).Init());
  }

  // Hands out the core's own record by reference, so a change made through one call is seen by the
  // next. The global-file tests work on this record, while the slot tests build a SysVars of their
  // own.
  static qor::SysVars& Current() { return qor::CoreHelper::SysVars(); }
};

// Gives the live table of the current value: edits through the reference need no PushNewVal, and a
// caller may hold it across several saves.
inline qor::VNVarTable& VarsToModify(qor::SysVars& sysvars) { return sysvars.user_vars.getCurValToModify().el; }

// Every member that a save carries, changed from its default; the unsaved ones changed too.
inline void ChangeEveryMember(qor::SysVars& s) {
  using qor::SysVars;
  // These two are plain members without PushNewVal. The round trip expects them back as normal and
  // as the default, which proves something because they differ here.
  s.sysTextReadMethod = qor::TextReadMethod::read_skip;
  s.sysTextSkipMethod = 0;
  s.sysVoicePlayType.PushNewVal(2);
  // Holds <, > and & as well as quotes, which have to be escaped inside an XML attribute.
  s.title_suffix.PushNewVal(L" - chapter <2> & \"more\"");
  s.sysMsgboxScript.PushNewVal(L"system/msgbox.txt");
  s.errorOnNoCommandMatch.PushNewVal(false);
  s.allow_render.PushNewVal(false);
  s.use_depth_test.PushNewVal(false);
  s.object_sort_by_camera_z.PushNewVal(true);
  s.light_mode.PushNewVal(3);
  s.render_filter_from_obj.PushNewVal({L"hero", 400, true});
  // A name outside ASCII and a negative number check the text conversion and the sign together.
  s.collision_filter_from_obj.PushNewVal({L"ジョン", -9, true});
  s.run_physics.PushNewVal(false);
  s.physics_intersect_allowance.PushNewVal(-4);
  s.screenSpaceStack.PushNewVal({{L"vn_screen_space_main", false}, {L"menu", true}, {L"dialog", false}});
  s.prevent_scripts_under_unique_id.PushNewVal(7);
  s.save_text_method.PushNewVal(1);
  // One innermost pair is filled and two are left empty, so both forms go through the save.
  s.keyTriggers.PushNewVal(
      {{L"menu", {{L"enter", {{1, {12, L"jump menu_ok", {1, L"Scripts/menu.txt"}}}, {3, {13, L"sfx click.ogg", {}}}}}}},
       {L"vn_screen_space_main", {{L"l.click", {{2, {-1, L"continueRead", {}}}}}}}});
  s.scripts_to_prevent_load.PushNewVal({L"A", L"Scripts/debug"});
  s.input_locked_screenspaces.PushNewVal({L"menu"});
  s.keyTriggersActive.PushNewVal(false);
  s.btnsActiveStack.PushNewVal({L"menu_", L"dialog_"});
  s.btn_wait_group_prefixes.PushNewVal({{L"choice_", {L"choice_", true, {L"choice_a", L"choice_b"}}}});
  s.touchFilterRange.PushNewVal({{L"menu", {5}}, {L"vn_screen_space_main", {-2}}});
  s.lastVoice = {L"v001.ogg", L"vol", L"on"};
  s.customTextures.PushNewVal({{L"white_box", {L"100", L"50", L"#ffffff"}}});
  // The last token has a space within quotes; splitting the saved tokens at spaces alone would
  // turn three tokens into four.
  s.animationRes.PushNewVal({{{L"blink", {2, {L"eyes.png", L"4", L"\"quoted text\""}}}}});
  s.macros.PushNewVal({{L"^@(\\w+)", L"text $1"}});
  s.commandMacros.PushNewVal({{L"UC_Pos", L"datavar pos ="}});
  s.stringMacros.PushNewVal({{L"\\{name\\}", L"Rin"}});
  s.voiceAutoRes.PushNewVal({{L"rin", {L"rin_{:03}.ogg", 12, L"rin_volume"}}});
  s.resources.PushNewVal({L"u.png", L"t.png", L"c.png", L"t.ogg", L"c.ogg", L"h.png", L"d.png"});
  s.backlogShowing.PushNewVal(true);
  s.backlog_current_speaker.PushNewVal(L"Rin");
  s.backlog_new_page_prefix.PushNewVal(L"＊");
  s.backlog_voice_button_offset.PushNewVal({-3, 8});
  s.backlog_overwrite_playing_voices.PushNewVal(false);
  // Whole numbers on purpose: a part such as 12.5 is loaded as 12 and would not compare equal.
  s.windowClearColour.PushNewVal({12.f, 34.f, 56.f, 78.f});
  s.clear.PushNewVal({255.f, 128.f, 0.f, 200.f});
  s.curBacklogUseTextboxName.PushNewVal(L"backlog_box");
  s.curUseTextboxName.PushNewVal(L"main_box");
  s.autoApplyMask.PushNewVal({true, L"mask_round", true});
  s.textAutoWait.PushNewVal(qor::kTextWaitEmptyLine);
  s.textAutoNewline.PushNewVal(true);
  s.restoreReadOnContinue.PushNewVal(false);
  s.imageDefaultQuality.PushNewVal(0);
  s.bgmAutoContinue.PushNewVal(true);
  s.logAmplitude.PushNewVal(true);
  s.default_walk_speed_ms_per_unit.PushNewVal(62.5f);
  s.events.PushNewVal({{L"load", {{1, {L"jump after_load"}}}}, {L"close_signal", {{0, {L"script close.txt"}}}}});
  s.noSaveRange.PushNewVal(L"^tmp_");
  s.noSaveScreenshotRange.PushNewVal(L"^ui_");
  // Two DATA variables and one TEMP_LOCAL: a slot carries two, and the damage row that strips one
  // name counts on exactly one being left.
  qor::VNVarTable& vars = VarsToModify(s);
  vars[L"coins"] = qor::VNVar(12.0f, qor::VNVarRange::DATA);
  vars[L"name"] = qor::VNVar(tstring(L"Rin"), qor::VNVarRange::DATA);
  vars[L"temp"] = qor::VNVar(true, qor::VNVarRange::TEMP_LOCAL);
  // Above 4,294,967,295, the largest unsigned 32-bit number, so a save or load that went through
  // 32 bits would change it.
  s.releaseUnusedMemoryAutoBound.PushNewVal(5'000'000'000ULL);
}

}  // namespace corvane_sysvars_test
