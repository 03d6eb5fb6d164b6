// The system variables in save data: the round trip of every member, the element and attribute order, damaged
// elements that load what they can, and the global variables file (missing, clashing, damaged, unreadable).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/Xml/SavedNumbers.h"
#include "Code/00.Core/VNState/SysVarsChecks.h"
#include "Utilities/FileOpens.h"

namespace corvane_sysvars_test {
namespace {

using qor::SysVars;

class SysVarsSaveTest : public SysVarsCoreFixture {
 protected:
  // The record rebuilt from what `source` saves.
  static std::shared_ptr<SysVars> RoundTrip(SysVars& source) {
    // Works through a document in memory. EXPECT is used because ASSERT needs a void function, so
    // after a failed save the load still runs on whatever was written. Both calls take the parent
    // of the SysVars element, not the element itself.
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("root");
    EXPECT_TRUE(source.SaveToData(root));
    return SysVars::CreateFromData(root);
  }

  // The full path on disk, for the plain streams and std::filesystem calls. The NHelperXML load
  // and save calls take the shorter GetGlobalSaveFilepath() and must not be given this one.
  std::filesystem::path StoredGlobalFile() const {
    return WriteDir() / NHelper::ws2s(NHelperXML::GetSaveFilepath(NHelperXML::GetGlobalSaveFilepath()));
  }

  // Writes each variable with VNVar's own writer, so the file starts in the engine's form and a
  // test damages it afterwards. A failed ASSERT leaves this helper alone; the calling test goes
  // on.
  void WriteGlobalVars(const std::vector<std::pair<tstring, qor::VNVar>>& vars) const {
    pugi::xml_document doc;
    pugi::xml_node global = doc.append_child("GlobalVars");
    for (const auto& [name, var] : vars) var.SaveObjToData(global, name);
    // A second top-level element beside GlobalVars, so that tests can see whether a global save
    // leaves the rest of the file in place.
    doc.append_child("ReadTracker").append_child("Script").append_attribute("name").set_value("start");
    ASSERT_TRUE(NHelperXML::SaveFile(doc, NHelperXML::GetGlobalSaveFilepath()));
  }
};

// Every member a save carries comes back; those it does not carry start from their defaults.
TEST_F(SysVarsSaveTest, RoundTripKeepsEveryMemberChangedFromItsDefault) {
  // A member that still had its default value would pass even if it were not saved at all, so a
  // new saved member needs a line in ChangeEveryMember as well as a comparison here.
  SysVars source;
  ChangeEveryMember(source);
  const std::shared_ptr<SysVars> loaded = RoundTrip(source);
  ASSERT_TRUE(loaded);
  SysVars& s = *loaded;

  // Values are compared with the source, not with literals, so ChangeEveryMember stays the one
  // place that sets them. The comparison covers the current value of a member, not what it held
  // before the push.
  EXPECT_EQ(s.sysVoicePlayType.getCurVal(), source.sysVoicePlayType.getCurVal());
  EXPECT_EQ(s.title_suffix.getCurVal(), source.title_suffix.getCurVal());
  EXPECT_EQ(s.sysMsgboxScript.getCurVal(), source.sysMsgboxScript.getCurVal());
  EXPECT_EQ(s.errorOnNoCommandMatch.getCurVal(), source.errorOnNoCommandMatch.getCurVal());
  EXPECT_EQ(s.allow_render.getCurVal(), source.allow_render.getCurVal());
  EXPECT_EQ(s.use_depth_test.getCurVal(), source.use_depth_test.getCurVal());
  EXPECT_EQ(s.object_sort_by_camera_z.getCurVal(), source.object_sort_by_camera_z.getCurVal());
  EXPECT_EQ(s.light_mode.getCurVal(), source.light_mode.getCurVal());
  EXPECT_EQ(s.render_filter_from_obj.getCurVal(), source.render_filter_from_obj.getCurVal());
  EXPECT_EQ(s.collision_filter_from_obj.getCurVal(), source.collision_filter_from_obj.getCurVal());
  EXPECT_EQ(s.run_physics.getCurVal(), source.run_physics.getCurVal());
  EXPECT_EQ(s.physics_intersect_allowance.getCurVal(), source.physics_intersect_allowance.getCurVal());
  EXPECT_EQ(s.screenSpaceStack.getCurVal(), source.screenSpaceStack.getCurVal());
  EXPECT_EQ(s.prevent_scripts_under_unique_id.getCurVal(), source.prevent_scripts_under_unique_id.getCurVal());
  EXPECT_EQ(s.save_text_method.getCurVal(), source.save_text_method.getCurVal());
  EXPECT_EQ(s.keyTriggers.getCurVal(), source.keyTriggers.getCurVal());
  EXPECT_EQ(s.scripts_to_prevent_load.getCurVal(), source.scripts_to_prevent_load.getCurVal());
  EXPECT_EQ(s.input_locked_screenspaces.getCurVal(), source.input_locked_screenspaces.getCurVal());
  EXPECT_EQ(s.keyTriggersActive.getCurVal(), source.keyTriggersActive.getCurVal());
  EXPECT_EQ(s.btn_wait_group_prefixes.getCurVal(), source.btn_wait_group_prefixes.getCurVal());
  EXPECT_EQ(s.touchFilterRange.getCurVal(), source.touchFilterRange.getCurVal());
  EXPECT_EQ(s.customTextures.getCurVal(), source.customTextures.getCurVal());
  EXPECT_EQ(s.animationRes.getCurVal(), source.animationRes.getCurVal());
  EXPECT_EQ(s.macros.getCurVal(), source.macros.getCurVal());
  EXPECT_EQ(s.commandMacros.getCurVal(), source.commandMacros.getCurVal());
  EXPECT_EQ(s.stringMacros.getCurVal(), source.stringMacros.getCurVal());
  EXPECT_EQ(s.voiceAutoRes.getCurVal(), source.voiceAutoRes.getCurVal());
  EXPECT_EQ(s.resources.getCurVal(), source.resources.getCurVal());
  EXPECT_EQ(s.backlog_current_speaker.getCurVal(), source.backlog_current_speaker.getCurVal());
  EXPECT_EQ(s.backlog_new_page_prefix.getCurVal(), source.backlog_new_page_prefix.getCurVal());
  EXPECT_EQ(s.backlog_voice_button_offset.getCurVal(), source.backlog_voice_button_offset.getCurVal());
  EXPECT_EQ(s.backlog_overwrite_playing_voices.getCurVal(), source.backlog_overwrite_playing_voices.getCurVal());
  EXPECT_EQ(s.windowClearColour.getCurVal(), source.windowClearColour.getCurVal());
  EXPECT_EQ(s.clear.getCurVal(), source.clear.getCurVal());
  EXPECT_EQ(s.curBacklogUseTextboxName.getCurVal(), source.curBacklogUseTextboxName.getCurVal());
  EXPECT_EQ(s.curUseTextboxName.getCurVal(), source.curUseTextboxName.getCurVal());
  EXPECT_EQ(s.autoApplyMask.getCurVal(), source.autoApplyMask.getCurVal());
  EXPECT_EQ(s.textAutoWait.getCurVal(), source.textAutoWait.getCurVal());
  EXPECT_EQ(s.textAutoNewline.getCurVal(), source.textAutoNewline.getCurVal());
  EXPECT_EQ(s.restoreReadOnContinue.getCurVal(), source.restoreReadOnContinue.getCurVal());
  EXPECT_EQ(s.imageDefaultQuality.getCurVal(), source.imageDefaultQuality.getCurVal());
  EXPECT_EQ(s.bgmAutoContinue.getCurVal(), source.bgmAutoContinue.getCurVal());
  EXPECT_EQ(s.logAmplitude.getCurVal(), source.logAmplitude.getCurVal());
  EXPECT_EQ(s.default_walk_speed_ms_per_unit.getCurVal(), source.default_walk_speed_ms_per_unit.getCurVal());
  EXPECT_EQ(s.events.getCurVal(), source.events.getCurVal());
  EXPECT_EQ(s.noSaveRange.getCurVal(), source.noSaveRange.getCurVal());
  EXPECT_EQ(s.noSaveScreenshotRange.getCurVal(), source.noSaveScreenshotRange.getCurVal());
  EXPECT_EQ(s.releaseUnusedMemoryAutoBound.getCurVal(), source.releaseUnusedMemoryAutoBound.getCurVal());

  // Only the DATA variables travel in a slot.
  qor::VNVarTable data_vars = source.user_vars.getCurVal().el;
  // Leaves coins and name as the expected table. The tables are compared whole, so an extra
  // variable in the loaded record fails just as a lost one does.
  data_vars.erase(L"temp");
  EXPECT_EQ(s.user_vars.getCurVal().el, data_vars);

  // Not carried: the read method starts normal, the rest from their defaults.
  const SysVars fresh;
  // The source was set to read_skip, so this shows a loaded game does not go on skipping.
  EXPECT_EQ(s.sysTextReadMethod, qor::TextReadMethod::normal);
  EXPECT_EQ(s.sysTextSkipMethod, fresh.sysTextSkipMethod);
  EXPECT_EQ(s.lastVoice, fresh.lastVoice);
  EXPECT_FALSE(s.backlogShowing.getCurVal());
  EXPECT_TRUE(s.btnsActiveStack.getCurVal().empty()) << "written, but never read back";
}

// Uses an untouched record, so it also shows that the sections and settings are written when they
// hold their defaults. Vectors compare length and order: an added, dropped or moved entry fails.
TEST_F(SysVarsSaveTest, ElementsAndSettingsAttributesComeInTheirOrder) {
  SysVars source;
  pugi::xml_document doc;
  ASSERT_TRUE(source.SaveToData(doc.append_child("root")));
  const pugi::xml_node sysvars = doc.child("root").child("SysVars");

  std::vector<std::string> children;
  for (pugi::xml_node child : sysvars.children()) children.emplace_back(child.name());
  EXPECT_EQ(children, std::vector<std::string>({"Settings", "EntityRelated", "Animations", "CustomTextures",
                                                "voiceAutoRes", "Macros", "CommandMacros", "StringMacros",
                                                "InputTriggers", "Events", "Variables"}));

  std::vector<std::string> attributes;
  for (pugi::xml_attribute attr : sysvars.child("Settings").attributes()) attributes.emplace_back(attr.name());
  // Structured members are flattened into dotted names, such as clear.r to clear.a. Lists such as
  // screenSpaceStack and btn_wait_group_prefixes are child elements of Settings and so do not show
  // up among its attributes.
  EXPECT_EQ(attributes, std::vector<std::string>({"sysVoicePlayType",
                                                  "title_suffix",
                                                  "sysMsgboxScript",
                                                  "errorOnNoCommandMatch",
                                                  "allow_render",
                                                  "use_depth_test",
                                                  "object_sort_by_camera_z",
                                                  "light_mode",
                                                  "render_filter_from_obj.name",
                                                  "render_filter_from_obj.distance_squared",
                                                  "render_filter_from_obj.includes_z",
                                                  "collision_filter_from_obj.name",
                                                  "collision_filter_from_obj.distance_squared",
                                                  "collision_filter_from_obj.includes_z",
                                                  "run_physics",
                                                  "physics_intersect_allowance",
                                                  "prevent_scripts_under_unique_id",
                                                  "save_text_method",
                                                  "windowClearColour.r",
                                                  "windowClearColour.g",
                                                  "windowClearColour.b",
                                                  "windowClearColour.a",
                                                  "clear.r",
                                                  "clear.g",
                                                  "clear.b",
                                                  "clear.a",
                                                  "imageDefaultQuality",
                                                  "bgmAutoContinue",
                                                  "logAmplitude",
                                                  "default_walk_speed_ms_per_unit",
                                                  "noSaveRange",
                                                  "noSaveScreenshotRange",
                                                  "resources.image_untouched",
                                                  "resources.image_touched",
                                                  "resources.image_clicked",
                                                  "resources.sound_touched",
                                                  "resources.sound_clicked",
                                                  "resources.image_highlighted",
                                                  "resources.image_disabled",
                                                  "backlog_current_speaker",
                                                  "backlog_new_page_prefix",
                                                  "backlog_voice_button_offset.x",
                                                  "backlog_voice_button_offset.y",
                                                  "backlog_overwrite_playing_voices",
                                                  "autoApplyMask.use",
                                                  "autoApplyMask.mask_name",
                                                  "autoApplyMask.mask_inverse",
                                                  "releaseUnusedMemoryAutoBound"}));
  // A missing attribute comes back from pugixml as an empty handle that converts to false, so this
  // tests that the attribute is there, whatever its value, an empty one included.
  EXPECT_TRUE(sysvars.child("EntityRelated").attribute("curUseTextareaName"));
  EXPECT_FALSE(sysvars.child("Settings").child("shader_auto_applied")) << "written only while a shader is applied";
}

// The slot's variables are its DATA variables only, in the order of their names' characters.
TEST_F(SysVarsSaveTest, SavedVariablesComeInNameOrder) {
  SysVars source;
  qor::VNVarTable& vars = source.user_vars.getCurValToModify().el;
  // Put in out of order, so neither the order of insertion nor a grouping by length or letter case
  // gives the expected result by chance.
  for (const wchar_t* name : {L"b", L"a10", L"\u00e4", L"a9", L"a", L"B", L"a1"})
    vars[name] = qor::VNVar(1.0f, qor::VNVarRange::DATA);
  // Both names would sort between a10 and a9, in the middle of the expected list, if their ranges
  // were let through.
  vars[L"a5"] = qor::VNVar(1.0f, qor::VNVarRange::GLOBAL);
  vars[L"a6"] = qor::VNVar(1.0f, qor::VNVarRange::SYSTEM);
  pugi::xml_document doc;
  ASSERT_TRUE(source.SaveToData(doc.append_child("root")));
  std::vector<std::string> names;
  for (pugi::xml_node var : doc.child("root").child("SysVars").child("Variables").children("vnvar"))
    names.emplace_back(var.attribute("name").value());
  // Plain character order, not natural or alphabetical order: B (0x42) comes before a (0x61), a10
  // before a9 because 1 is less than 9, and U+00E4 after b. The last name is spelled as its two
  // UTF-8 bytes.
  EXPECT_EQ(names, std::vector<std::string>({"B", "a", "a1", "a10", "a9", "b", "\xc3\xa4"}));
}

// The "Variables" element as the writer wrote it while it sorted the variables at every save and converted every
// text on its own: the form a slot must keep byte for byte.
void WritePlainValue(const Calc::Token& value, pugi::xml_node parent) {
  // Recurses through lists and maps. The order type, literal, number is part of the expected
  // bytes, so moving one of these lines breaks the comparison even though the data would be the
  // same.
  pugi::xml_node node = parent.append_child("value");
  node.append_attribute("type").set_value(static_cast<int>(value.type));
  // c_str() hands over a C string, so the text ends at its first NUL: "before\0after" is written
  // as "before".
  node.append_attribute("literal").set_value(NHelper::ws2s(value.literal).c_str());
  NHelperXML::SetSavedNumber(node.append_attribute("number"), value.number);
  // The casts below rest on the type tag alone, so a token tagged LIST or HASH_MAP has to be an
  // object of that class.
  if (value.type == Calc::TokenType::LIST) {
    pugi::xml_node content = node.append_child("list_content");
    // Elements are dereferenced without a test for null, so a table with a missing value must not
    // be given to this writer; the test for missing values uses SaveObjToData as its reference
    // instead.
    for (const auto& element : static_cast<const Calc::ListToken&>(value)._content) WritePlainValue(*element, content);
  } else if (value.type == Calc::TokenType::HASH_MAP) {
    pugi::xml_node content = node.append_child("hashmap_content");
    // Pairs come in the iteration order of the map itself, not sorted. The bytes can match only
    // while the real writer walks the same container in the same way.
    for (const auto& [name, element] : static_cast<const Calc::HashMapToken&>(value)._content) {
      pugi::xml_node pair = content.append_child("pair");
      pair.append_attribute("name").set_value(NHelper::ws2s(name).c_str());
      WritePlainValue(*element, pair);
    }
  }
}

// The views and pointers gathered here refer into the table, which therefore must not change until
// the text is built. Sorting these small pairs avoids copying names and values.
std::string PlainVariablesText(const qor::VNVarTable& vars) {
  std::vector<std::pair<std::wstring_view, const qor::VNVar*>> named;
  for (const auto& [name, var] : vars)
    if (var.range == qor::VNVarRange::DATA) named.emplace_back(name, &var);
  // Names are unique keys, so no two entries tie and the result does not depend on std::sort being
  // unstable.
  std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  pugi::xml_document doc;
  pugi::xml_node variables = doc.append_child("Variables");
  for (const auto& [name, var] : named) {
    pugi::xml_node node = variables.append_child("vnvar");
    // The sort used the whole name, but the written one is cut at a NUL: "nul\0tail" takes its
    // place by all eight characters and is written as "nul".
    node.append_attribute("name").set_value(NHelper::ws2s(tstring(name)).c_str());
    node.append_attribute("range").set_value(static_cast<int>(var->range));
    WritePlainValue(*var->value, node);
  }
  std::ostringstream text;
  // print() starts at depth 0 whatever the node's place in its document, so this top-level element
  // and the nested one in SavedVariablesText are indented alike.
  variables.print(text, "\t");
  return text.str();
}

// Makes a full save and cuts out the Variables element, printed with the same indent as
// PlainVariablesText so that the two strings can be compared byte for byte.
std::string SavedVariablesText(SysVars& source) {
  pugi::xml_document doc;
  EXPECT_TRUE(source.SaveToData(doc.append_child("root")));
  std::ostringstream text;
  doc.child("root").child("SysVars").child("Variables").print(text, "\t");
  return text.str();
}

// Takes a ready token instead of a plain value, which allows lists, maps and a null pointer; the
// test for missing values relies on the last. The token is shared with the caller, not copied.
qor::VNVar VarOf(std::shared_ptr<Calc::Token> value, qor::VNVarRange range = qor::VNVarRange::DATA) {
  qor::VNVar var;
  var.range = range;
  var.value = std::move(value);
  return var;
}

// Every kind of value and name a slot holds: texts with characters of one to four bytes, values that are no code
// point, a NUL (the text ends there, as it always has), a long text; numbers of every form; nested lists and maps.
void FillWithEveryKindOfVariable(qor::VNVarTable& vars) {
  using Calc::Token;
  const auto text = [](const tstring& literal) { return std::make_shared<Token>(literal); };
  const auto number = [](double value) { return std::make_shared<Token>(value); };
  // Numbers sit at the edges: 5e-324 is the smallest positive double, and 16777217 (2^24 + 1) is
  // the first whole number a 32-bit float cannot hold. 0xD800 is half of a surrogate pair and
  // 0x110000 is one past the last code point. The two texts with a NUL pass their lengths, 3 + 1 +
  // 4 = 8 and 6 + 1 + 5 = 12, since a constructor given the pointer alone would stop at the NUL.
  const std::pair<tstring, std::shared_ptr<Token>> values[] = {
      {L"b", number(1)},
      {L"a10", number(-0.0)},
      {L"\u00e4", text(L"\u00e4\u3042\U0001F600")},
      {L"a9", number(0.1)},
      {L"a", number(1e300)},
      {L"B", number(5e-324)},
      {L"a1", number(std::numeric_limits<double>::quiet_NaN())},
      {L"inf", number(-std::numeric_limits<double>::infinity())},
      {L"big", number(16777217)},
      {L"\U0001F600", text(L"")},
      {tstring(1, wchar_t(0xD800)), text(tstring(1, wchar_t(0x110000)) + L"x")},
      {tstring(L"nul\0tail", 8), text(tstring(L"before\0after", 12))},
      {L"long", text(tstring(300, L'\u00e9'))},
      {L"quotes", text(L"<a href=\"x\">&amp;</a>\t\n")},
      {L"flag", std::make_shared<Token>(true)},
      {L"plain", std::make_shared<Token>(Calc::TokenType::INTEGER, 42.0)},
  };
  for (const auto& [name, value] : values) vars[name] = VarOf(value);
  auto list = std::make_shared<Calc::ListToken>();
  // A number, a text and an empty list, so that a list_content element without children is written
  // too.
  list->_content = {number(1), text(L"\u3044"), std::make_shared<Calc::ListToken>()};
  auto map = std::make_shared<Calc::HashMapToken>();
  // The inner entry is the same list object that is stored under "list" below, so changing that
  // list in place would show in both variables.
  map->_content = {{L"\u540d\u524d", text(L"v")}, {L"n", number(2.5)}, {L"inner", list}};
  vars[L"list"] = VarOf(list);
  vars[L"map"] = VarOf(map);
  // These two stay out of the slot through their range. One of the later steps turns kept_global
  // into DATA, and it then has to appear without any name being added.
  vars[L"kept_global"] = VarOf(number(3), qor::VNVarRange::GLOBAL);
  vars[L"kept_system"] = VarOf(number(4), qor::VNVarRange::SYSTEM);
  // Even numbers get a text and odd ones a number, so var0 holds the text that a later step edits,
  // while var7 and var8 are there to be removed and renamed. In character order they run var0,
  // var1, var10, var100, which differs from the order of insertion.
  for (int i = 0; i < 200; ++i)
    vars[L"var" + std::to_wstring(i)] = VarOf(i % 2 ? number(i) : text(L"text " + std::to_wstring(i)));
}

// A slot's variables are the bytes the plain writer wrote, after every kind of change to the table between two
// saves; the table's name order is kept from one save to the next while no variable is made or removed (its list
// is the same one then; a sort made anew is moved in while the old list still lives).
TEST_F(SysVarsSaveTest, SavedVariablesAreThePlainWritersBytesAfterEveryChange) {
  // The reference is taken once and used for every change and save below, so the steps reach the
  // table just as code holding a reference does.
  SysVars source;
  qor::VNVarTable& vars = VarsToModify(source);
  FillWithEveryKindOfVariable(vars);
  using Table = qor::VNVarTable;
  // The steps build on each other: each one changes the table the earlier ones left, so rows
  // cannot be reordered without checking that their names still exist. order_kept is true where
  // the set of names and the entries stay the same.
  const struct {
    const char* what;
    std::function<void(Table&)> change;
    bool order_kept;
  } steps[] = {
      {"nothing", [](Table&) {}, true},
      {"a value changed in place", [](Table& t) { t.at(L"a").value = std::make_shared<Calc::Token>(L"now text"); },
       true},
      {"a text changed in place", [](Table& t) { t.at(L"var0").value->literal = L"\"\u00fc\""; }, true},
      {"a range made GLOBAL in place", [](Table& t) { t.at(L"b").range = qor::VNVarRange::GLOBAL; }, true},
      {"a range made DATA in place", [](Table& t) { t.at(L"kept_global").range = qor::VNVarRange::DATA; }, true},
      {"a variable assigned", [](Table& t) { t[L"a9"] = qor::VNVar(2.0f, qor::VNVarRange::DATA); }, true},
      {"a variable made", [](Table& t) { t[L"a0"] = qor::VNVar(3.0f, qor::VNVarRange::DATA); }, false},
      {"a variable removed", [](Table& t) { t.erase(L"var7"); }, false},
      {"a node taken and put in renamed",
       [](Table& t) {
         // One name goes and one comes, so the number of variables is the same as before. An order
         // judged by the count alone would keep var8 in its old place instead of zz at its new
         // one.
         Table::node_type node = t.TakeNode(L"var8");
         node.key() = L"zz";
         t.InsertOrAssignNode(std::move(node));
       },
       false},
      {"assigned a copy",
       [](Table& t) {
         // The names are the same afterwards, but the entries have been assigned anew. The sorted
         // list points to entries, so it is expected to be made again.
         const Table copy = t;
         t = copy;
       },
       false},
      {"rehashed", [](Table& t) { t.reserve(5000); }, true},
      {"cleared and filled again",
       [](Table& t) {
         // Brings back the first set of names: var7 and var8 return, a0 and zz are gone. The new
         // entries are different objects even where the names agree.
         t.clear();
         FillWithEveryKindOfVariable(t);
       },
       false},
  };
  // This first save also makes the name order, so the step that changes nothing already has a list
  // to keep. It is an ASSERT because the steps mean little if the starting bytes differ.
  ASSERT_EQ(SavedVariablesText(source), PlainVariablesText(vars));
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    // Only the address is kept. The list behind it may be replaced by the step or the save, so the
    // pointer is compared below and must not be read through.
    const auto* order_before = vars.EntriesByName().data();
    step.change(vars);
    // The save comes before the order is asked for again, so it is the save itself that has to
    // notice a stale list; asking first would refresh the order for it.
    EXPECT_EQ(SavedVariablesText(source), PlainVariablesText(vars));
    // (The checking mode sorts at every save.)
    if (!qor::CRenderMgr::check_unchanged_frames) {
      // An expected false matters as much as a true: it shows that a new list was made for changed
      // names, and a true that a save without such a change did not sort again.
      EXPECT_EQ(vars.EntriesByName().data() == order_before, step.order_kept);
    }
  }
}

// A table filled in the order of the names (as a load fills it, from a copy of an empty table) and one with
// entries put in out of that order, before and after its order was asked for: each gives every entry in name order.
TEST_F(SysVarsSaveTest, ATableFilledInOrderAndOutOfItGivesItsEntriesByName) {
  // Builds the expected order independently, by sorting copies of the names. The vectors are
  // compared whole, so an entry that is missing, doubled or left over after an erase fails too.
  const auto expect_by_name = [](const qor::VNVarTable& table) {
    std::vector<std::wstring> names;
    for (const auto& entry : table) names.push_back(entry.first);
    std::sort(names.begin(), names.end());
    std::vector<std::wstring> given;
    for (const auto* entry : table.EntriesByName()) given.push_back(entry->first);
    EXPECT_EQ(given, names);
  };
  const qor::VNVarTable empty;
  qor::VNVarTable table = empty;
  // Already in character order, where b10 comes before b2, so each new entry belongs at the end.
  for (const wchar_t* name : {L"a", L"b1", L"b10", L"b2", L"c"}) table[name] = qor::VNVar(1.0f, qor::VNVarRange::DATA);
  expect_by_name(table);
  // The order has been asked for by now. z still belongs at the end, but a0, b11 and 0 do not; the
  // result has to be 0, a, a0, b1, b10, b11, b2, c, z.
  for (const wchar_t* name : {L"z", L"a0", L"b11", L"0"}) table[name] = qor::VNVar(2.0f, qor::VNVarRange::DATA);
  expect_by_name(table);
  // One removed and one added leaves nine entries as before, so the count does not give the change
  // away; a list kept from before would still point to the erased b2.
  table.erase(L"b2");
  table[L"b3"] = qor::VNVar(3.0f, qor::VNVarRange::DATA);
  expect_by_name(table);
  // The entries change owner here, and aa then has to land between a0 and b1. The order must
  // follow the entries into the new table, or be made again there.
  qor::VNVarTable moved = std::move(table);
  moved[L"aa"] = qor::VNVar(4.0f, qor::VNVarRange::DATA);
  expect_by_name(moved);
}

// A variable whose value (or a value within it) is missing fails the save, with the failed checks the variable's
// own element writer reports and the save's own line after them.
TEST_F(SysVarsSaveTest, AVariableWithAMissingValueFailsTheSaveWithTheChecksOfItsWriter) {
  // Pulls the condition out of each message that reports a failed check, in the order logged. It
  // reads all the messages of the host each time, so callers remember a count and compare what
  // came after it.
  const auto failed_checks = [this] {
    std::vector<std::string> conditions;
    for (const std::string& message : _host->Messages()) {
      const std::string head = "FAILED CHECK: ";
      const size_t at = message.find(head);
      // The text runs from behind the 14 characters of the head to the next space and line break.
      // Without that ending, find() gives npos and substr() takes the rest of the message.
      if (at != std::string::npos)
        conditions.push_back(message.substr(at + head.size(), message.find(" \n", at) - at - head.size()));
    }
    return conditions;
  };
  const auto number = [](double value) { return std::make_shared<Calc::Token>(value); };
  auto in_list = std::make_shared<Calc::ListToken>();
  // The missing element stands between two good ones, so the writer meets it after it has already
  // written something.
  in_list->_content = {number(1), nullptr, number(3)};
  auto in_map = std::make_shared<Calc::HashMapToken>();
  in_map->_content = {{L"k", nullptr}};
  auto in_nested = std::make_shared<Calc::ListToken>();
  in_nested->_content = {in_map};
  const struct {
    const char* what;
    std::shared_ptr<Calc::Token> value;
  } rows[] = {{"no value", nullptr}, {"in a list", in_list}, {"in a map", in_map}, {"in a map in a list", in_nested}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    SysVars source;
    qor::VNVarTable& vars = VarsToModify(source);
    // a sorts before the damaged m and z after it, so the failure falls in the middle of the save
    // and not at its first or last variable.
    vars[L"a"] = VarOf(number(1));
    vars[L"m"] = VarOf(row.value);
    vars[L"z"] = VarOf(number(2));
    const size_t before = failed_checks().size();
    pugi::xml_document plain;
    // The reference run: the variable's own writer is called alone, and the checks it reports
    // become the start of what the full save has to report.
    EXPECT_FALSE(vars.at(L"m").SaveObjToData(plain.append_child("Variables"), L"m"));
    const std::vector<std::string> after_plain = failed_checks();
    std::vector<std::string> expected(after_plain.begin() + static_cast<std::ptrdiff_t>(before), after_plain.end());
    // Guards the comparison: if the lone writer reported nothing, the test would no longer show
    // that the save passes on the same checks.
    ASSERT_FALSE(expected.empty());
    // Compared to the character, so it has to be kept in step with the condition that the save
    // logs, the names varPair and varsNode included.
    expected.emplace_back("varPair.second.SaveObjToData(varsNode, varPair.first.c_str())");
    const size_t plain_checks = after_plain.size();
    pugi::xml_document doc;
    EXPECT_FALSE(source.SaveToData(doc.append_child("root")));
    const std::vector<std::string> all = failed_checks();
    // Only the checks logged after the reference run count. For a list with a missing element
    // these are the writer's checks again, then the line added above, and nothing more for z.
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(plain_checks), all.end()), expected);
  }
}

TEST_F(SysVarsSaveTest, ValuesReadAsTheirSaveFormDefines) {
  SysVars source;
  // The fraction is the point: 12.5 has to come back as 12, cut off to a whole number.
  source.windowClearColour.PushNewVal({12.5f, 0.f, 255.f, 255.f});
  // A group whose one name is empty: saved and loaded again, it has to end with no names at all,
  // not with one empty name.
  source.btn_wait_group_prefixes.PushNewVal({{L"g_", {L"g_", true, {L""}}}});
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("root");
  ASSERT_TRUE(source.SaveToData(root));
  pugi::xml_node macros = root.child("SysVars").child("Macros");
  // Both entries are appended behind what the save wrote and share the key ^x, so the loaded map
  // can keep one result.
  for (const char* result : {"first", "second"}) {
    pugi::xml_node info = macros.append_child("info");
    info.append_attribute("regex").set_value("^x");
    info.append_attribute("result").set_value(result);
  }

  const std::shared_ptr<SysVars> loaded = SysVars::CreateFromData(root);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->windowClearColour.getCurVal(), CoreMath::Colour(12.f, 0.f, 255.f, 255.f));
  const pugi::xml_node names =
      root.child("SysVars").child("Settings").child("btn_wait_group_prefixes").first_child().child("names");
  // The names element itself still has to be there: a group without one makes the whole record
  // fail to load, as a row of the damage test shows.
  EXPECT_TRUE(names && !names.first_child()) << "empty names are not written";
  ASSERT_TRUE(loaded->btn_wait_group_prefixes.getCurVal().contains(L"g_"));
  EXPECT_TRUE(loaded->btn_wait_group_prefixes.getCurVal().at(L"g_").names.empty());
  EXPECT_EQ(loaded->macros.getCurVal().at(L"^x"), L"second") << "a later entry with the same key wins";
}

// One case of damage. The damage function gets the SysVars element of a fresh save. An empty
// logged text means the log is not looked at, not that nothing may be logged, and check may be
// null or is skipped when no record was loaded.
struct DamageRow {
  const char* name;
  std::function<void(pugi::xml_node sysvars)> damage;
  bool loads;
  std::string logged;
  std::function<void(SysVars& loaded)> check;
};

// The path is relative to the node, with slashes between names. A path that does not exist gives a
// null node, on which pugixml's appends and sets do nothing, so a mistyped path leaves the save
// undamaged.
pugi::xml_node ChildAt(pugi::xml_node node, const char* path) { return node.first_element_by_path(path); }

// Three rows give no record at all: a missing SysVars element and two malformed button groups. In
// the others the damage costs one section, entry or value, and the rest of the record has to load.
TEST_F(SysVarsSaveTest, DamagedElementsLoadWhatTheyCanAndLogTheRest) {
  const std::vector<DamageRow> rows = {
      {"no SysVars element", [](pugi::xml_node s) { s.parent().remove_child(s); }, false, "", nullptr},
      {"a button group under another name",
       [](pugi::xml_node s) { ChildAt(s, "Settings/btn_wait_group_prefixes").append_child("group"); }, false, "",
       nullptr},
      {"a button group without names",
       [](pugi::xml_node s) { ChildAt(s, "Settings/btn_wait_group_prefixes").append_child("btn_wait_group_prefix"); },
       false, "", nullptr},
      {"no Settings: its values keep their defaults", [](pugi::xml_node s) { s.remove_child("Settings"); }, true,
       "element 'Settings' missing",
       [](SysVars& l) {
         // The source saved false, 7 and 62.5 for these three, so true, -1 and 100 can only be the
         // defaults of the record.
         EXPECT_TRUE(l.allow_render.getCurVal());
         EXPECT_EQ(l.prevent_scripts_under_unique_id.getCurVal(), -1);
         EXPECT_EQ(l.default_walk_speed_ms_per_unit.getCurVal(), 100.0f);
         EXPECT_EQ(l.curUseTextboxName.getCurVal(), L"main_box") << "the other sections still load";
       }},
      {"text where a number belongs",
       [](pugi::xml_node s) { ChildAt(s, "Settings").attribute("light_mode").set_value("bright"); }, true,
       "light_mode = 'bright' is not a number; a saved game holding it is not loaded",
       [](SysVars& l) {
         // The source had 3, so 0 shows the fallback to the default. The neighbouring attribute
         // keeps its saved -4, so one bad value does not stop the reading of the others.
         EXPECT_EQ(l.light_mode.getCurVal(), 0);
         EXPECT_EQ(l.physics_intersect_allowance.getCurVal(), -4);
       }},
      {"a boolean that is none",
       [](pugi::xml_node s) { ChildAt(s, "Settings").attribute("run_physics").set_value("maybe"); }, true,
       "run_physics = 'maybe' is not a boolean", [](SysVars& l) { EXPECT_FALSE(l.run_physics.getCurVal()); }},
      {"list entries under unknown element names are taken",
       [](pugi::xml_node s) {
         // The element is called sheet, yet it is read by its attributes. The tokens text
         // "hand.png 2" is split at the space into two tokens.
         pugi::xml_node odd = ChildAt(s, "Animations").append_child("sheet");
         odd.append_attribute("name").set_value("wave");
         odd.append_attribute("type").set_value(4);
         odd.append_attribute("tokens").set_value("hand.png 2");
       },
       true, "",
       [](SysVars& l) {
         EXPECT_EQ(l.animationRes.getCurVal().el.at(L"wave"), SysVars::AnimRes({4, {L"hand.png", L"2"}}));
       }},
      {"a line macro that is no regular expression is left out",
       [](pugi::xml_node s) {
         // The bad macro is appended after a good one, and the check looks at both, so leaving out
         // the whole section would fail as well.
         pugi::xml_node bad = ChildAt(s, "Macros").append_child("info");
         bad.append_attribute("regex").set_value("([unclosed");
         bad.append_attribute("result").set_value("x");
       },
       true, "is not a valid regular expression",
       [](SysVars& l) {
         EXPECT_FALSE(l.macros.getCurVal().contains(L"([unclosed"));
         EXPECT_TRUE(l.macros.getCurVal().contains(L"^@(\\w+)"));
       }},
      {"an empty screen-space stack keeps the main screen space",
       [](pugi::xml_node s) {
         // Empties the element but leaves it in place, so this is the case of an empty stack and
         // not of a missing one.
         pugi::xml_node stack = ChildAt(s, "Settings/screenSpaceStack");
         while (stack.first_child()) stack.remove_child(stack.first_child());
       },
       true, "screenSpaceStack holds no screen space",
       [](SysVars& l) {
         // The source had three screen spaces. After the load there has to be at least the main
         // one, here with false as its flag.
         EXPECT_EQ(l.screenSpaceStack.getCurVal(), SysVars::ScreenSpaceStack({{L"vn_screen_space_main", false}}));
       }},
      {"no InputTriggers", [](pugi::xml_node s) { s.remove_child("InputTriggers"); }, true,
       "element 'InputTriggers' missing",
       [](SysVars& l) {
         // The source saved false, so true is the default: the flag is lost together with the
         // triggers when their section is missing.
         EXPECT_TRUE(l.keyTriggersActive.getCurVal());
         EXPECT_TRUE(l.keyTriggers.getCurVal().empty());
       }},
      {"no Variables", [](pugi::xml_node s) { s.remove_child("Variables"); }, true, "element 'Variables' missing",
       [](SysVars& l) { EXPECT_TRUE(l.user_vars.getCurVal().el.empty()); }},
      {"a variable without a name is left out",
       [](pugi::xml_node s) { ChildAt(s, "Variables").first_child().remove_attribute("name"); }, true,
       "saved variable has no name", [](SysVars& l) { EXPECT_EQ(l.user_vars.getCurVal().el.size(), 1u); }},
      {"unknown attributes and elements are passed over",
       [](pugi::xml_node s) {
         // Lets a save with additions the reader does not know still load; the known light_mode
         // keeps its 3 beside them.
         ChildAt(s, "Settings").append_attribute("future_setting").set_value("1");
         s.append_child("FutureSection");
       },
       true, "", [](SysVars& l) { EXPECT_EQ(l.light_mode.getCurVal(), 3); }},
  };

  // One source serves every row, but it is saved into a new document each time, so the damage of
  // one row does not carry over to the next.
  SysVars source;
  ChangeEveryMember(source);
  for (const DamageRow& row : rows) {
    SCOPED_TRACE(row.name);
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("root");
    ASSERT_TRUE(source.SaveToData(root));
    row.damage(root.child("SysVars"));

    // Capturing starts after the save and the damage, so the text searched below comes from the
    // load alone.
    LogCapture log;
    const std::shared_ptr<SysVars> loaded = SysVars::CreateFromData(root);
    const std::string logged = log.Take();
    // Not an ASSERT, so the log is still checked for a row whose load came out otherwise than
    // expected; the last line therefore tests the pointer again.
    EXPECT_EQ(loaded != nullptr, row.loads);
    if (!row.logged.empty()) {
      EXPECT_NE(logged.find(row.logged), std::string::npos) << logged;
    }
    if (loaded && row.check) row.check(*loaded);
  }
}

// The write directory is new for the test and nothing has written the file, as on a first start.
// That counts as success, so callers do not have to treat it as an error.
TEST_F(SysVarsSaveTest, MissingGlobalFileIsFine) {
  LogCapture log;
  EXPECT_TRUE(Current().LoadGlobalVars());
  EXPECT_NE(log.Take().find("(CVNLayerMgr::LoadSettings) 'SaveData/test_global0.xml' not found. This is fine."),
            std::string::npos);
}

TEST_F(SysVarsSaveTest, LoadingTheSettingsBringsInTheGlobalVariables) {
  // The file has to be on disk before LoadSettings() runs, and the layer manager has to be created
  // before GetInstance() is used. The variable then arrives in the core's record without a direct
  // call of LoadGlobalVars().
  WriteGlobalVars({{L"seen_ending", qor::VNVar(true, qor::VNVarRange::GLOBAL)}});
  qor::CVNLayerMgr::CreateInstance();
  ASSERT_TRUE(qor::CVNLayerMgr::GetInstance().LoadSettings());
  EXPECT_EQ(Current().user_vars.getCurVal().el.at(L"seen_ending"), qor::VNVar(true, qor::VNVarRange::GLOBAL));
}

TEST_F(SysVarsSaveTest, GlobalVariablesJoinTheLoadedOnesWithoutReplacingThem) {
  WriteGlobalVars({{L"seen_ending", qor::VNVar(true, qor::VNVarRange::GLOBAL)},
                   {L"coins", qor::VNVar(500.0f, qor::VNVarRange::GLOBAL)}});
  // The same name with another value and another range: 3 as DATA in memory against 500 as GLOBAL
  // in the file. The one in memory wins in both respects, and the clash is logged without making
  // the load fail.
  VarsToModify(Current())[L"coins"] = qor::VNVar(3.0f, qor::VNVarRange::DATA);

  LogCapture log;
  EXPECT_TRUE(Current().LoadGlobalVars());
  const qor::VNVarTable& vars = Current().user_vars.getCurVal().el;
  EXPECT_EQ(vars.at(L"seen_ending"), qor::VNVar(true, qor::VNVarRange::GLOBAL));
  EXPECT_EQ(vars.at(L"coins"), qor::VNVar(3.0f, qor::VNVarRange::DATA));
  EXPECT_NE(log.Take().find("attempting to load global var: 'coins' that is already loaded"), std::string::npos);
}

TEST_F(SysVarsSaveTest, DamagedGlobalVariableIsSkippedAndTheRestStillLoad) {
  WriteGlobalVars({{L"first", qor::VNVar(1.0f, qor::VNVarRange::GLOBAL)},
                   {L"broken", qor::VNVar(2.0f, qor::VNVarRange::GLOBAL)},
                   {L"last", qor::VNVar(3.0f, qor::VNVarRange::GLOBAL)}});
  pugi::xml_document doc;
  ASSERT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(doc, NHelperXML::GetGlobalSaveFilepath()));
  // Leaves an element with a name and a range but no value, between two good ones, so the load has
  // to go on past it.
  doc.child("GlobalVars").find_child_by_attribute("vnvar", "name", "broken").remove_child("value");
  ASSERT_TRUE(NHelperXML::SaveFile(doc, NHelperXML::GetGlobalSaveFilepath()));

  // False means that at least one variable was lost, not that nothing was loaded: first and last
  // are in the table all the same.
  EXPECT_FALSE(Current().LoadGlobalVars());
  const qor::VNVarTable& vars = Current().user_vars.getCurVal().el;
  EXPECT_TRUE(vars.contains(L"first"));
  EXPECT_FALSE(vars.contains(L"broken"));
  EXPECT_TRUE(vars.contains(L"last"));
}

// A file that parses but holds a damaged variable (here one element of a list) is kept whole as .bak before the
// next save writes only what was loaded; later saves make no further copy.
TEST_F(SysVarsSaveTest, PartlyReadGlobalFileIsKeptAsBakBeforeItIsWrittenOver) {
  WriteGlobalVars({{L"first", qor::VNVar(1.0f, qor::VNVarRange::GLOBAL)}});
  pugi::xml_document doc;
  ASSERT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(doc, NHelperXML::GetGlobalSaveFilepath()));
  // Built by hand as a list of two elements, the first a good BTRUE value and the second with an
  // element name that is not read as a value. The file stays well-formed XML, so it is the
  // variable that fails and not the parsing.
  pugi::xml_node list = doc.child("GlobalVars").append_child("vnvar");
  list.append_attribute("name").set_value("endings");
  list.append_attribute("range").set_value(static_cast<int>(qor::VNVarRange::GLOBAL));
  pugi::xml_node value = list.append_child("value");
  value.append_attribute("type").set_value(static_cast<int>(Calc::TokenType::LIST));
  pugi::xml_node content = value.append_child("list_content");
  content.append_child("value").append_attribute("type").set_value(static_cast<int>(Calc::TokenType::BTRUE));
  content.append_child("broken");
  ASSERT_TRUE(NHelperXML::SaveFile(doc, NHelperXML::GetGlobalSaveFilepath()));
  // The bytes are read before the load and in binary mode, so the copy can be compared exactly,
  // line ends included.
  std::ifstream stored_file(StoredGlobalFile(), std::ios::binary);
  const std::string stored{std::istreambuf_iterator<char>(stored_file), {}};

  LogCapture log;
  EXPECT_FALSE(Current().LoadGlobalVars());
  EXPECT_NE(log.Take().find("a global variable could not be loaded; the file is kept as .bak before it is next "
                            "written"),
            std::string::npos);
  // One bad element drops the whole list; it is not loaded with the good element alone.
  EXPECT_FALSE(Current().user_vars.getCurVal().el.contains(L"endings"));
  // The first save makes the copy. The second one has to leave it alone, since the file on disk by
  // then lacks the damaged variable; the copy is therefore compared after both saves.
  ASSERT_TRUE(Current().SaveGlobalVars());
  ASSERT_TRUE(Current().SaveGlobalVars());

  std::ifstream bak(StoredGlobalFile().string() + ".bak", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(bak), {}), stored);
  EXPECT_FALSE(std::filesystem::exists(StoredGlobalFile().string() + ".bak2"));
}

// A variable the next save would drop (not GLOBAL) or write back changed (a type, number or repeated hash-map name
// the engine cannot hold) keeps the file as it was beside it as .bak; a file the engine wrote itself makes none.
TEST_F(SysVarsSaveTest, GlobalFileWhoseVariablesWouldBeDroppedOrRewrittenIsKeptAsBak) {
  // kept_aside stands for two results at once: the load returns false, and the next save leaves a
  // .bak.
  struct Row {
    const char* name;
    std::function<void(pugi::xml_node vnvar)> damage;
    bool kept_aside;
  };
  // Turns the value into a list with a single FLOAT element of 2.5 and returns that element, so a
  // row can damage it further or leave it as it is.
  const auto list_of_two = [](pugi::xml_node vnvar) {
    pugi::xml_node value = vnvar.child("value");
    value.attribute("type").set_value(static_cast<int>(Calc::TokenType::LIST));
    pugi::xml_node content = value.append_child("list_content");
    pugi::xml_node element = content.append_child("value");
    element.append_attribute("type").set_value(static_cast<int>(Calc::TokenType::FLOAT));
    element.append_attribute("literal").set_value("");
    element.append_attribute("number").set_value("2.5");
    return element;
  };
  // The rows come in contrasts: 0.1 put in by hand still reads as a number and makes no copy,
  // while abc does; a list of a known element type makes none, while the same list with type -3
  // does.
  const Row rows[] = {
      {"written by the engine", [](pugi::xml_node) {}, false},
      {"hand-written number", [](pugi::xml_node v) { v.child("value").attribute("number").set_value("0.1"); }, false},
      {"range of no kind", [](pugi::xml_node v) { v.attribute("range").set_value("99"); }, true},
      {"range of a slot variable",
       [](pugi::xml_node v) { v.attribute("range").set_value(static_cast<int>(qor::VNVarRange::DATA)); }, true},
      {"type of no kind", [](pugi::xml_node v) { v.child("value").attribute("type").set_value("999"); }, true},
      {"number that is no number", [](pugi::xml_node v) { v.child("value").attribute("number").set_value("abc"); },
       true},
      {"list element of no kind", [&](pugi::xml_node v) { list_of_two(v).attribute("type").set_value("-3"); }, true},
      {"list of known elements", [&](pugi::xml_node v) { list_of_two(v); }, false},
      {"hash map with a repeated name",
       [](pugi::xml_node v) {
         // Two pairs named key with the numbers 1 and 2. A map keeps one value for a name, so the
         // next save could not write both back.
         pugi::xml_node value = v.child("value");
         value.attribute("type").set_value(static_cast<int>(Calc::TokenType::HASH_MAP));
         pugi::xml_node pairs = value.append_child("hashmap_content");
         for (const char* number : {"1", "2"}) {
           pugi::xml_node pair = pairs.append_child("pair");
           pair.append_attribute("name").set_value("key");
           pugi::xml_node inner = pair.append_child("value");
           inner.append_attribute("type").set_value(static_cast<int>(Calc::TokenType::FLOAT));
           inner.append_attribute("number").set_value(number);
         }
       },
       true},
  };
  const std::string bak = StoredGlobalFile().string() + ".bak";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one core and one write directory, so a copy left by the row before would be
    // taken for this row's. Removing a file that does not exist is no error here.
    std::filesystem::remove(bak);
    // Loading does not replace variables already in memory, so a leftover odd from the row before
    // would hide the one now in the file.
    VarsToModify(Current()).clear();
    WriteGlobalVars(
        {{L"first", qor::VNVar(1.0f, qor::VNVarRange::GLOBAL)}, {L"odd", qor::VNVar(2.0f, qor::VNVarRange::GLOBAL)}});
    pugi::xml_document doc;
    ASSERT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(doc, NHelperXML::GetGlobalSaveFilepath()));
    // Damages odd alone; first stays whole in each row and shows that the rest of the file is
    // loaded.
    row.damage(doc.child("GlobalVars").find_child_by_attribute("vnvar", "name", "odd"));
    ASSERT_TRUE(NHelperXML::SaveFile(doc, NHelperXML::GetGlobalSaveFilepath()));
    std::ifstream stored_file(StoredGlobalFile(), std::ios::binary);
    // Read after the damaged document has been written, so these are the exact bytes the save
    // finds and has to keep.
    const std::string stored{std::istreambuf_iterator<char>(stored_file), {}};

    LogCapture log;
    // Here false does not mean a lost variable: odd is loaded and usable, but writing it again
    // would not give back what the file holds.
    EXPECT_EQ(Current().LoadGlobalVars(), !row.kept_aside);
    EXPECT_TRUE(Current().user_vars.getCurVal().el.contains(L"first"));
    EXPECT_TRUE(Current().user_vars.getCurVal().el.contains(L"odd")) << "still readable during the run";
    // The load only notes that a copy is needed; it is this save, the first to write over the
    // file, that has to make it.
    ASSERT_TRUE(Current().SaveGlobalVars());
    ASSERT_EQ(std::filesystem::exists(bak), row.kept_aside);
    if (row.kept_aside) {
      std::ifstream kept(bak, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), stored);
      EXPECT_NE(log.Take().find("global variable 'odd' is not stored as this engine writes it"), std::string::npos);
    }
  }
  std::filesystem::remove(bak);
}

TEST_F(SysVarsSaveTest, UnreadableGlobalFileIsKeptAsBakBeforeItIsWrittenOver) {
  const std::string damaged = "\x01\x02 not a document";
  // The temporary stream is closed at the end of this statement, so the bytes are on disk before
  // the load opens the file.
  std::ofstream(StoredGlobalFile(), std::ios::binary) << damaged;
  VarsToModify(Current())[L"unlocked"] = qor::VNVar(true, qor::VNVarRange::GLOBAL);

  LogCapture log;
  // A file that cannot be parsed at all is logged but counts as success, unlike one that parses
  // and holds a damaged variable.
  EXPECT_TRUE(Current().LoadGlobalVars());
  EXPECT_NE(log.Take().find("could not be read"), std::string::npos);
  ASSERT_TRUE(Current().SaveGlobalVars());

  std::ifstream bak(StoredGlobalFile().string() + ".bak", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(bak), {}), damaged);
  pugi::xml_document doc;
  ASSERT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(doc, NHelperXML::GetGlobalSaveFilepath()));
  // Shows that the save went through after the copy was made: the file is a readable document
  // again and holds the variable from memory.
  EXPECT_TRUE(doc.child("GlobalVars").find_child_by_attribute("vnvar", "name", "unlocked"));
}

TEST_F(SysVarsSaveTest, SavingGlobalVariablesRewritesOnlyTheirElement) {
  // old is on disk but not loaded into memory. Its absence afterwards shows that the GlobalVars
  // element is written from the table and not merged, so variables have to be loaded before a save
  // that should keep them.
  WriteGlobalVars({{L"old", qor::VNVar(1.0f, qor::VNVarRange::GLOBAL)}});
  VarsToModify(Current())[L"new"] = qor::VNVar(2.0f, qor::VNVarRange::GLOBAL);
  VarsToModify(Current())[L"slot_only"] = qor::VNVar(3.0f, qor::VNVarRange::DATA);
  ASSERT_TRUE(Current().SaveGlobalVars());

  pugi::xml_document doc;
  ASSERT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(doc, NHelperXML::GetGlobalSaveFilepath()));
  std::vector<std::string> names;
  for (pugi::xml_node var : doc.child("GlobalVars").children()) names.emplace_back(var.attribute("name").value());
  // Of the three names, old was not in memory and slot_only has the DATA range, which leaves new.
  EXPECT_EQ(names, std::vector<std::string>({"new"}));
  EXPECT_TRUE(doc.child("ReadTracker").child("Script")) << "the rest of the file is kept";
}

// The file is read once for the save: what it holds is kept and compared from that one read.
TEST_F(SysVarsSaveTest, SavingGlobalVariablesReadsTheFileOnce) {
  WriteGlobalVars({{L"old", qor::VNVar(1.0f, qor::VNVarRange::GLOBAL)}});
  VarsToModify(Current())[L"new"] = qor::VNVar(2.0f, qor::VNVarRange::GLOBAL);
  // The watch starts after the file has been written, so the opens made by WriteGlobalVars are not
  // counted.
  corvane_test::FileOpens opens(StoredGlobalFile().parent_path());
  // Without a working watch the count below would say nothing about the save, so the test stops
  // here.
  ASSERT_TRUE(opens.Watching());
  ASSERT_TRUE(Current().SaveGlobalVars());
  // Counted right after the save: the load further down opens the file again and would add to it.
  EXPECT_EQ(opens.Of(StoredGlobalFile().filename().string()), 1u);

  pugi::xml_document doc;
  ASSERT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(doc, NHelperXML::GetGlobalSaveFilepath()));
  EXPECT_TRUE(doc.child("GlobalVars").find_child_by_attribute("vnvar", "name", "new"));
  EXPECT_TRUE(doc.child("ReadTracker").child("Script")) << "the rest of the file is kept";
}

}  // namespace
}  // namespace corvane_sysvars_test
