// SysVars in save data: the "SysVars" element of a save slot (Settings, EntityRelated, the resource and macro
// lists, InputTriggers, Events, the DATA variables) and the GLOBAL variables of the global save file.
// Used by the slot save and load and by the settings layer's LoadSettings.
#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/Text/Utf8.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

namespace {

using NHelperXML::ToTString;
using NHelperXML::ToXmlText;

// ---- writing ----

void PutText(pugi::xml_node node, const char* key, const tstring& value) {
  node.append_attribute(key).set_value(ToXmlText(value).c_str());
}
void PutBool(pugi::xml_node node, const char* key, bool value) { node.append_attribute(key).set_value(value); }
void PutInt(pugi::xml_node node, const char* key, long long value) { node.append_attribute(key).set_value(value); }
void PutFloat(pugi::xml_node node, const char* key, float value) {
  NHelperXML::SetSavedNumber(node.append_attribute(key), value);
}

std::string Key(const char* prefix, const char* member) { return std::string(prefix) + "." + member; }

// ---- reading ----

// Reads attributes through pugixml's conversions (a missing or empty attribute reads as 0, false or empty
// text). A boolean that is none is logged and converted all the same; a number that is none damages the slot being
// checked, which is then refused whole, and the line says so.
class AttributeReader {
 public:
  explicit AttributeReader(pugi::xml_node node) : _node(node) {}

  tstring Text(const std::string& key) const { return ToTString(_node.attribute(key.c_str()).value()); }
  bool Bool(const std::string& key) const {
    const pugi::xml_attribute attr = _node.attribute(key.c_str());
    if (!IsBoolText(attr.value())) ReportBadValue(key, attr.value(), "boolean");
    return attr.as_bool();
  }
  int32_t Int(const std::string& key) const { return Numeric(key).as_int(); }
  long long LongLong(const std::string& key) const { return Numeric(key).as_llong(); }
  unsigned UInt(const std::string& key) const { return Numeric(key).as_uint(); }
  unsigned long long ULongLong(const std::string& key) const { return Numeric(key).as_ullong(); }
  float Float(const std::string& key) const { return Numeric(key).as_float(); }

 private:
  static bool IsBoolText(std::string_view text) {
    return text.empty() || text == "true" || text == "false" || text == "1" || text == "0";
  }
  static bool IsNumberText(const char* text) {
    if (*text == '\0') return true;
    char* end = nullptr;
    std::strtod(text, &end);
    return end != text && *end == '\0';
  }
  pugi::xml_attribute Numeric(const std::string& key) const {
    const pugi::xml_attribute attr = _node.attribute(key.c_str());
    if (!IsNumberText(attr.value())) {
      LogOrConsole(kLogError,
                   fmt::format("SysVars: {}.{} = '{}' is not a number; a saved game holding it is not loaded",
                               _node.name(), key, attr.value()));
      NHelperXML::NoteDamagedSavedNumber();
    }
    return attr;
  }
  void ReportBadValue(const std::string& key, const char* text, const char* kind) const {
    LogOrConsole(kLogWarning, fmt::format("SysVars: {}.{} = '{}' is not a {}; the value it converts to is used",
                                          _node.name(), key, text, kind));
  }

  pugi::xml_node _node;
};

// The element, or an empty node with a log line when the save data lacks it.
pugi::xml_node RequiredChild(pugi::xml_node parent, const char* name) {
  pugi::xml_node child = parent.child(name);
  if (!child) {
    LogOrConsole(kLogWarning, fmt::format("SysVars: element '{}' missing under '{}'; its values keep their defaults",
                                          name, parent.name()));
  }
  return child;
}

std::vector<tstring> SplitTokens(const tstring& text) { return ParseHandler::Line2QorTokens(text); }

// ---- the attributes of Settings and EntityRelated, one row per saved value in the order written ----

// Visits every attribute row with its member; the writer and the reader walk the same rows.
template <class Io>
void VisitSettingsAttributes(SysVars& s, Io& io) {
  io.Int("sysVoicePlayType", s.sysVoicePlayType);
  io.Text("title_suffix", s.title_suffix);
  io.Text("sysMsgboxScript", s.sysMsgboxScript);
  io.Bool("errorOnNoCommandMatch", s.errorOnNoCommandMatch);
  io.Bool("allow_render", s.allow_render);
  io.Bool("use_depth_test", s.use_depth_test);
  io.Bool("object_sort_by_camera_z", s.object_sort_by_camera_z);
  io.Int("light_mode", s.light_mode);
  io.DistanceFilter("render_filter_from_obj", s.render_filter_from_obj);
  io.DistanceFilter("collision_filter_from_obj", s.collision_filter_from_obj);
  io.Bool("run_physics", s.run_physics);
  io.Int("physics_intersect_allowance", s.physics_intersect_allowance);
  io.LongInt("prevent_scripts_under_unique_id", s.prevent_scripts_under_unique_id);
  io.Int("save_text_method", s.save_text_method);
  io.Colour("windowClearColour", s.windowClearColour);
  io.Colour("clear", s.clear);
  io.Int("imageDefaultQuality", s.imageDefaultQuality);
  io.Bool("bgmAutoContinue", s.bgmAutoContinue);
  io.Bool("logAmplitude", s.logAmplitude);
  io.Float("default_walk_speed_ms_per_unit", s.default_walk_speed_ms_per_unit);
  io.Text("noSaveRange", s.noSaveRange);
  io.Text("noSaveScreenshotRange", s.noSaveScreenshotRange);
  io.Resources("resources", s.resources);
  io.Text("backlog_current_speaker", s.backlog_current_speaker);
  io.Text("backlog_new_page_prefix", s.backlog_new_page_prefix);
  io.Offset("backlog_voice_button_offset", s.backlog_voice_button_offset);
  io.Bool("backlog_overwrite_playing_voices", s.backlog_overwrite_playing_voices);
  io.Mask("autoApplyMask", s.autoApplyMask);
  io.ULongLong("releaseUnusedMemoryAutoBound", s.releaseUnusedMemoryAutoBound);
}

template <class Io>
void VisitEntityRelatedAttributes(SysVars& s, Io& io) {
  io.Text("curBacklogUseTextboxName", s.curBacklogUseTextboxName);
  io.Text("curUseTextareaName", s.curUseTextboxName);
  io.Int("textAutoWait", s.textAutoWait);
  io.Bool("textAutoNewline", s.textAutoNewline);
  io.Bool("restoreReadOnContinue", s.restoreReadOnContinue);
}

// Writes each row's value at the current line.
struct AttributeWriter {
  pugi::xml_node node;

  void Text(const char* key, LineTrackVar<tstring>& var) { PutText(node, key, var.getCurVal(true)); }
  void Bool(const char* key, LineTrackVar<bool>& var) { PutBool(node, key, var.getCurVal(true)); }
  template <class T>
  void Int(const char* key, LineTrackVar<T>& var) {
    PutInt(node, key, static_cast<long long>(var.getCurVal(true)));
  }
  void LongInt(const char* key, LineTrackVar<int32_t>& var) { Int(key, var); }
  void Float(const char* key, LineTrackVar<float>& var) { PutFloat(node, key, var.getCurVal(true)); }
  void ULongLong(const char* key, LineTrackVar<uint64_t>& var) {
    node.append_attribute(key).set_value(static_cast<unsigned long long>(var.getCurVal(true)));
  }
  void DistanceFilter(const char* key, LineTrackVar<SysVars::DistanceFilterObj>& var) {
    const SysVars::DistanceFilterObj& filter = var.getCurVal(true);
    PutText(node, Key(key, "name").c_str(), filter.name);
    PutInt(node, Key(key, "distance_squared").c_str(), filter.distance_squared);
    PutBool(node, Key(key, "includes_z").c_str(), filter.includes_z);
  }
  void Colour(const char* key, LineTrackVar<CoreMath::Colour>& var) {
    const CoreMath::Colour& colour = var.getCurVal(true);
    PutFloat(node, Key(key, "r").c_str(), colour.r);
    PutFloat(node, Key(key, "g").c_str(), colour.g);
    PutFloat(node, Key(key, "b").c_str(), colour.b);
    PutFloat(node, Key(key, "a").c_str(), colour.a);
  }
  void Resources(const char* key, LineTrackVar<UIBasicRes>& var) {
    const UIBasicRes& res = var.getCurVal(true);
    PutText(node, Key(key, "image_untouched").c_str(), res.image_untouched);
    PutText(node, Key(key, "image_touched").c_str(), res.image_touched);
    PutText(node, Key(key, "image_clicked").c_str(), res.image_clicked);
    PutText(node, Key(key, "sound_touched").c_str(), res.sound_touched);
    PutText(node, Key(key, "sound_clicked").c_str(), res.sound_clicked);
    PutText(node, Key(key, "image_highlighted").c_str(), res.image_highlighted);
    PutText(node, Key(key, "image_disabled").c_str(), res.image_disabled);
  }
  void Offset(const char* key, LineTrackVar<CoreMath::Vector2<int>>& var) {
    const CoreMath::Vector2<int>& offset = var.getCurVal(true);
    PutInt(node, Key(key, "x").c_str(), offset.x);
    PutInt(node, Key(key, "y").c_str(), offset.y);
  }
  void Mask(const char* key, LineTrackVar<SysVars::AutoApplyMask>& var) {
    const SysVars::AutoApplyMask& mask = var.getCurVal(true);
    PutBool(node, Key(key, "use").c_str(), mask.use);
    PutText(node, Key(key, "mask_name").c_str(), mask.mask_name);
    PutBool(node, Key(key, "mask_inverse").c_str(), mask.mask_inverse);
  }
};

// Records each row's value at the current line of the new record.
struct AttributeLoader {
  AttributeReader in;

  void Text(const char* key, LineTrackVar<tstring>& var) { var.PushNewVal(in.Text(key)); }
  void Bool(const char* key, LineTrackVar<bool>& var) { var.PushNewVal(in.Bool(key)); }
  template <class T>
  void Int(const char* key, LineTrackVar<T>& var) {
    var.PushNewVal(static_cast<T>(in.Int(key)));
  }
  // Written as a 32-bit integer, read as a 64-bit one.
  void LongInt(const char* key, LineTrackVar<int32_t>& var) { var.PushNewVal(static_cast<int32_t>(in.LongLong(key))); }
  void Float(const char* key, LineTrackVar<float>& var) { var.PushNewVal(in.Float(key)); }
  void ULongLong(const char* key, LineTrackVar<uint64_t>& var) { var.PushNewVal(in.ULongLong(key)); }
  void DistanceFilter(const char* key, LineTrackVar<SysVars::DistanceFilterObj>& var) {
    var.PushNewVal({in.Text(Key(key, "name")), in.Int(Key(key, "distance_squared")), in.Bool(Key(key, "includes_z"))});
  }
  // Written as floating-point numbers, read as unsigned integers: a fractional part is lost.
  void Colour(const char* key, LineTrackVar<CoreMath::Colour>& var) {
    var.PushNewVal(
        CoreMath::Colour(static_cast<float>(in.UInt(Key(key, "r"))), static_cast<float>(in.UInt(Key(key, "g"))),
                         static_cast<float>(in.UInt(Key(key, "b"))), static_cast<float>(in.UInt(Key(key, "a")))));
  }
  void Resources(const char* key, LineTrackVar<UIBasicRes>& var) {
    var.PushNewVal({in.Text(Key(key, "image_untouched")), in.Text(Key(key, "image_touched")),
                    in.Text(Key(key, "image_clicked")), in.Text(Key(key, "sound_touched")),
                    in.Text(Key(key, "sound_clicked")), in.Text(Key(key, "image_highlighted")),
                    in.Text(Key(key, "image_disabled"))});
  }
  void Offset(const char* key, LineTrackVar<CoreMath::Vector2<int>>& var) {
    var.PushNewVal({in.Int(Key(key, "x")), in.Int(Key(key, "y"))});
  }
  void Mask(const char* key, LineTrackVar<SysVars::AutoApplyMask>& var) {
    var.PushNewVal({in.Bool(Key(key, "use")), in.Text(Key(key, "mask_name")), in.Bool(Key(key, "mask_inverse"))});
  }
};

// ---- the children of Settings ----

void WriteSettingsChildren(SysVars& s, pugi::xml_node settings) {
  pugi::xml_node stack = settings.append_child("screenSpaceStack");
  for (const SysVars::ScreenSpaceInfo& info : s.screenSpaceStack.getCurVal(true)) {
    pugi::xml_node entry = stack.append_child("screenSpace");
    PutText(entry, "name", info.name);
    PutBool(entry, "can_ignore_on_return_to_main", info.can_ignore_on_return_to_main);
  }

  pugi::xml_node ranges = settings.append_child("touchFilterRange");
  for (const auto& [screenspace, range] : s.touchFilterRange.getCurVal(true)) {
    pugi::xml_node info = ranges.append_child("info");
    PutText(info, "screenspace", screenspace);
    PutInt(info, "range", range.range);
  }

  pugi::xml_node groups = settings.append_child("btn_wait_group_prefixes");
  for (const auto& [key, group] : s.btn_wait_group_prefixes.getCurVal(true)) {
    pugi::xml_node group_node = groups.append_child("btn_wait_group_prefix");
    PutText(group_node, "prefix", group.prefix);
    PutBool(group_node, "one_clicked", group.one_clicked);
    pugi::xml_node names = group_node.append_child("names");
    for (const tstring& name : group.names)
      if (!name.empty()) PutText(names.append_child("name"), "name", name);
  }

  pugi::xml_node prevented = settings.append_child("scripts_to_prevent_load");
  for (const tstring& pattern : s.scripts_to_prevent_load.getCurVal(true))
    PutText(prevented.append_child("name"), "name", pattern);

  const SysVars::AutoShader& auto_shader = s.shader_auto_applied.getCurVal(true);
  if (auto_shader.shader) {
    pugi::xml_node shader = settings.append_child("shader_auto_applied");
    PutInt(shader, "shader_auto_applied.layer_min", auto_shader.layer_min);
    PutInt(shader, "shader_auto_applied.layer_max", auto_shader.layer_max);
    auto_shader.shader->SaveToData(shader);
  }

  // Written for reference only: a rebuilt record starts with the default stack.
  pugi::xml_node buttons = settings.append_child("btnsActiveStack");
  for (const tstring& prefix : s.btnsActiveStack.getCurVal(true))
    PutText(buttons.append_child("val"), "prefix", prefix);
}

// False when the button-wait groups are damaged, which fails the whole read.
bool ReadSettingsChildren(SysVars& s, pugi::xml_node settings) {
  SysVars::ScreenSpaceStack stack;
  for (pugi::xml_node entry : RequiredChild(settings, "screenSpaceStack").children()) {
    const AttributeReader in(entry);
    stack.push_back({in.Text("name"), in.Bool("can_ignore_on_return_to_main")});
  }
  if (stack.empty()) {
    // The main screen space is always at the bottom; a stack without it would leave objects no depth.
    LogOrConsole(kLogWarning,
                 std::string("SysVars: screenSpaceStack holds no screen space; the main screen space is kept"));
  } else {
    s.screenSpaceStack.PushNewVal(std::move(stack));
  }

  SysVars::TouchFilterRangeStates ranges;
  for (pugi::xml_node info : RequiredChild(settings, "touchFilterRange").children()) {
    const AttributeReader in(info);
    ranges[in.Text("screenspace")] = {in.Int("range")};
  }
  s.touchFilterRange.PushNewVal(std::move(ranges));

  if (const pugi::xml_node groups = settings.child("btn_wait_group_prefixes")) {
    SysVars::ButtonWaitGroupStates states;
    for (pugi::xml_node group_node : groups.children()) {
      if (std::string_view(group_node.name()) != "btn_wait_group_prefix") {
        TECORE_REPORT_FAILED("tstring(btnWaitGroupNode.name()) == L\"btn_wait_group_prefix\"");
        return false;
      }
      const pugi::xml_node names_node = group_node.child("names");
      if (!names_node) {
        TECORE_REPORT_FAILED("names_node");
        return false;
      }
      const AttributeReader in(group_node);
      const tstring prefix = in.Text("prefix");
      SysVars::ButtonWaitGroup group{prefix, in.Bool("one_clicked"), {}};
      for (pugi::xml_node name : names_node.children()) {
        tstring text = AttributeReader(name).Text("name");
        if (!text.empty()) group.names.insert(std::move(text));
      }
      states[prefix] = std::move(group);
    }
    s.btn_wait_group_prefixes.PushNewVal(std::move(states));
  }

  std::unordered_set<tstring> prevented;
  for (pugi::xml_node name : RequiredChild(settings, "scripts_to_prevent_load").children())
    prevented.insert(AttributeReader(name).Text("name"));
  s.scripts_to_prevent_load.PushNewVal(std::move(prevented));

  if (const pugi::xml_node shader = settings.child("shader_auto_applied")) {
    const AttributeReader in(shader);
    std::shared_ptr<NShader> applied;
    if (shader.first_child()) applied = NShader::CreateFromData(shader.first_child());
    s.shader_auto_applied.PushNewVal(
        {in.Int("shader_auto_applied.layer_min"), in.Int("shader_auto_applied.layer_max"), std::move(applied)});
  }
  return true;
}

// ---- the lists ----

void WriteLists(SysVars& s, pugi::xml_node sysvars) {
  pugi::xml_node animations = sysvars.append_child("Animations");
  for (const auto& [name, anim] : s.animationRes.getCurVal(true).el) {
    pugi::xml_node node = animations.append_child("animRes");
    PutText(node, "name", name);
    PutInt(node, "type", anim.type);
    PutText(node, "tokens", NHelper::joinTokens(anim.tokens, 0));
  }

  pugi::xml_node textures = sysvars.append_child("CustomTextures");
  for (const auto& [name, tokens] : s.customTextures.getCurVal(true)) {
    pugi::xml_node node = textures.append_child("texture");
    PutText(node, "name", name);
    PutText(node, "tokens", NHelper::joinTokens(tokens, 0));
  }

  pugi::xml_node voices = sysvars.append_child("voiceAutoRes");
  for (const auto& [name, voice] : s.voiceAutoRes.getCurVal(true)) {
    pugi::xml_node node = voices.append_child("info");
    PutText(node, "name", name);
    PutText(node, "format", voice.format);
    PutInt(node, "next_number", voice.next_number);
    PutText(node, "volume_var", voice.volume_var);
  }

  const auto write_macros = [&sysvars](const char* element, const char* key, const SysVars::MacroRes& table) {
    pugi::xml_node macros = sysvars.append_child(element);
    for (const auto& [pattern, result] : table) {
      pugi::xml_node node = macros.append_child("info");
      PutText(node, key, pattern);
      PutText(node, "result", result);
    }
  };
  write_macros("Macros", "regex", s.macros.getCurVal(true));
  write_macros("CommandMacros", "registered_command", s.commandMacros.getCurVal(true));
  write_macros("StringMacros", "regex", s.stringMacros.getCurVal(true));

  pugi::xml_node input = sysvars.append_child("InputTriggers");
  PutBool(input, "keyTriggersActive", s.keyTriggersActive.getCurVal(true));
  pugi::xml_node triggers = input.append_child("KeyTriggers");
  for (const auto& [screenspace, keys] : s.keyTriggers.getCurVal(true)) {
    for (const auto& [key, states] : keys) {
      for (const auto& [keystate, trigger] : states) {
        pugi::xml_node node = triggers.append_child("KeyTrigger");
        PutText(node, "screenspace", screenspace);
        PutText(node, "key", key);
        PutInt(node, "keystate", keystate);
        PutInt(node, "triggerLine", trigger.triggerLine);
        PutText(node, "trigger_function", trigger.trigger_function);
        trigger.bound_parser.SaveToData(node);
      }
    }
  }
  pugi::xml_node locks = input.append_child("input_locked_screenspaces");
  for (const tstring& name : s.input_locked_screenspaces.getCurVal(true))
    PutText(locks.append_child("name"), "name", name);

  pugi::xml_node events = sysvars.append_child("Events");
  for (const auto& [event, triggers_by_type] : s.events.getCurVal(true)) {
    for (const auto& [trigger_on, cmd] : triggers_by_type) {
      pugi::xml_node node = events.append_child("Trigger");
      PutText(node, "event", event);
      PutInt(node, "trigger_on", trigger_on);
      PutText(node, "cmd", cmd.line);
      cmd.bound_parser.SaveToData(node);
    }
  }
}

// Line macros and string macros are regular expressions applied to script text; one that does not compile
// is left out rather than kept to fail on every line.
SysVars::MacroRes ReadMacros(pugi::xml_node macros, const char* key, bool patterns_are_regex) {
  SysVars::MacroRes table;
  for (pugi::xml_node node : macros.children()) {
    const AttributeReader in(node);
    tstring pattern = in.Text(key);
    if (patterns_are_regex && !NHelper::isValidRegex(pattern)) {
      LogOrConsole(kLogWarning,
                   fmt::format(L"SysVars: {} pattern '{}' is not a valid regular expression; it is left out",
                               ToTString(macros.name()), pattern));
      continue;
    }
    table[std::move(pattern)] = in.Text("result");
  }
  return table;
}

void ReadInputTriggers(SysVars& s, pugi::xml_node input) {
  s.keyTriggersActive.PushNewVal(AttributeReader(input).Bool("keyTriggersActive"));
  SysVars::KeyTriggerMap triggers;
  for (pugi::xml_node node : RequiredChild(input, "KeyTriggers").children()) {
    const AttributeReader in(node);
    triggers[in.Text("screenspace")][in.Text("key")][static_cast<uint8_t>(in.Int("keystate"))] = {
        in.Int("triggerLine"), in.Text("trigger_function"), ParserBinding::FromData(node)};
  }
  s.keyTriggers.PushNewVal(std::move(triggers));
  std::unordered_set<tstring> locks;
  for (pugi::xml_node node : RequiredChild(input, "input_locked_screenspaces").children())
    locks.insert(AttributeReader(node).Text("name"));
  s.input_locked_screenspaces.PushNewVal(std::move(locks));
}

void ReadLists(SysVars& s, pugi::xml_node sysvars) {
  SysVars::AnimResCache animations;
  for (pugi::xml_node node : RequiredChild(sysvars, "Animations").children()) {
    const AttributeReader in(node);
    animations.el[in.Text("name")] = {in.Int("type"), SplitTokens(in.Text("tokens"))};
  }
  s.animationRes.PushNewVal(std::move(animations));

  SysVars::CustomTextures textures;
  for (pugi::xml_node node : RequiredChild(sysvars, "CustomTextures").children()) {
    const AttributeReader in(node);
    textures[in.Text("name")] = SplitTokens(in.Text("tokens"));
  }
  s.customTextures.PushNewVal(std::move(textures));

  SysVars::VoiceAutoRes voices;
  for (pugi::xml_node node : RequiredChild(sysvars, "voiceAutoRes").children()) {
    const AttributeReader in(node);
    voices[in.Text("name")] = {in.Text("format"), in.Int("next_number"), in.Text("volume_var")};
  }
  s.voiceAutoRes.PushNewVal(std::move(voices));

  s.macros.PushNewVal(ReadMacros(RequiredChild(sysvars, "Macros"), "regex", true));
  s.commandMacros.PushNewVal(ReadMacros(RequiredChild(sysvars, "CommandMacros"), "registered_command", false));
  s.stringMacros.PushNewVal(ReadMacros(RequiredChild(sysvars, "StringMacros"), "regex", true));

  if (const pugi::xml_node input = RequiredChild(sysvars, "InputTriggers")) ReadInputTriggers(s, input);

  SysVars::Events events;
  for (pugi::xml_node node : RequiredChild(sysvars, "Events").children()) {
    const AttributeReader in(node);
    events[in.Text("event")][in.Int("trigger_on")] = {in.Text("cmd"), ParserBinding::FromData(node)};
  }
  s.events.PushNewVal(std::move(events));
}

// ---- variables ----

// Writes the variables of one range, by name, so a file reads the same from save to save, as the text of their
// elements (VNVar::AppendXmlText); false at the first that could not be written. The order is the table's kept
// one: it is sorted again only once a variable was made or removed.
//
// The variables lie wherever they were made, and a save comes after frames that leave little of them in the
// caches: the walk asks ahead for the entries it reads next (the entry, then the name and value it points to, then
// the value's text), so that it does not wait for each of them in turn.
// The variables of two ranges in one walk: DATA into `data`, GLOBAL into `global` when it is given. False (and
// `global_written` false) at the first variable of either that could not be written: a DATA one ends the walk, a
// GLOBAL one only its range's text.
struct RangeTexts {
  std::string* data = nullptr;
  std::string* global = nullptr;
  bool global_written = true;
};

bool SaveVarsOfRanges(const VNVarTable& vars, RangeTexts& texts) {
  constexpr size_t kEntryAhead = 12;
  constexpr size_t kValueAhead = 6;
  constexpr size_t kLiteralAhead = 3;
  const auto written = [&texts](VNVarRange range) {
    return (range == VNVarRange::DATA && texts.data != nullptr) ||
           (range == VNVarRange::GLOBAL && texts.global != nullptr && texts.global_written);
  };
  const std::vector<const VNVarTable::value_type*>& entries = vars.EntriesByName();
  const size_t count = entries.size();
  if (texts.data != nullptr) texts.data->reserve(texts.data->size() + count * 96);
  for (size_t i = 0; i < count; ++i) {
    if (i + kEntryAhead < count) {
      __builtin_prefetch(entries[i + kEntryAhead]);
      __builtin_prefetch(reinterpret_cast<const char*>(entries[i + kEntryAhead]) + 64);
    }
    if (i + kValueAhead < count) {
      const VNVarTable::value_type* ahead = entries[i + kValueAhead];
      if (written(ahead->second.range)) {
        __builtin_prefetch(ahead->first.data());
        __builtin_prefetch(ahead->second.value.get());
      }
    }
    if (i + kLiteralAhead < count) {
      const VNVarTable::value_type* ahead = entries[i + kLiteralAhead];
      if (written(ahead->second.range) && ahead->second.value) __builtin_prefetch(ahead->second.value->literal.data());
    }
    const VNVarTable::value_type* var = entries[i];
    const VNVarRange range = var->second.range;
    if (!written(range)) continue;
    if (range == VNVarRange::DATA) {
      if (!var->second.AppendXmlText(*texts.data, var->first)) return false;
    } else if (!var->second.AppendXmlText(*texts.global, var->first)) {
      texts.global_written = false;
    }
  }
  return true;
}

// Writes the variables of one range, by name, so a file reads the same from save to save, as the text of their
// elements (VNVar::AppendXmlText); false at the first that could not be written. The order is the table's kept
// one: it is sorted again only once a variable was made or removed.
//
// The variables lie wherever they were made, and a save comes after frames that leave little of them in the
// caches: the walk asks ahead for the entries it reads next (the entry, then the name and value it points to, then
// the value's text), so that it does not wait for each of them in turn.
bool SaveVarsOfRange(const VNVarTable& vars, VNVarRange range, std::string& text) {
  RangeTexts texts;
  if (range == VNVarRange::DATA) {
    texts.data = &text;
    return SaveVarsOfRanges(vars, texts);
  }
  texts.global = &text;
  return SaveVarsOfRanges(vars, texts) && texts.global_written;
}

bool HasValue(const VNVar& var) { return var.value && var.value->type != Calc::TokenType::undefined; }

// A value type the engine defines; any other number is not kept when the value is written again.
bool IsKnownValueType(int type) {
  return (type >= static_cast<int>(Calc::TokenType::undefined) &&
          type <= static_cast<int>(Calc::TokenType::PREFIX_NOT)) ||
         (type >= static_cast<int>(Calc::TokenType::LESS) && type <= static_cast<int>(Calc::TokenType::PAREN_CLOSE)) ||
         (type >= static_cast<int>(Calc::TokenType::BRACKET_OPEN) && type <= static_cast<int>(Calc::TokenType::BFALSE));
}

// True when the attribute is missing or holds exactly one number of that kind.
template <typename Number>
bool HoldsNumberOrNothing(pugi::xml_attribute attribute) {
  if (!attribute) return true;
  const std::string_view text = attribute.value();
  Number number{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size();
}

// True when writing the loaded value back gives what the stored "value" element says: a type the engine knows,
// a number that reads whole, and hash-map names that are not repeated (a repeated one is dropped on load).
bool ValueKeptAsStored(pugi::xml_node value_node) {
  const pugi::xml_attribute type = value_node.attribute("type");
  if (!HoldsNumberOrNothing<int>(type) || !IsKnownValueType(type.as_int(0))) return false;
  if (!HoldsNumberOrNothing<double>(value_node.attribute("number"))) return false;
  for (pugi::xml_node element : value_node.child("list_content").children("value"))
    if (!ValueKeptAsStored(element)) return false;
  const pugi::xml_node pairs = value_node.child("hashmap_content");
  if (!pairs) return true;
  std::unordered_set<std::string_view> names;
  for (pugi::xml_node pair : pairs.children("pair")) {
    if (!names.insert(pair.attribute("name").value()).second) return false;
    if (!ValueKeptAsStored(pair.child("value"))) return false;
  }
  return true;
}

// The GLOBAL variables of the table as the text of the elements the global file's "GlobalVars" element holds.
// None when a value cannot be written.
void ReportGlobalVarsNotWritten() {
  TECORE_REPORT_FAILED("varPair.second.SaveObjToData(globalVarsNode, varPair.first.c_str())");
}

std::optional<std::string> GlobalVarsText(const VNVarTable& vars) {
  std::string text;
  if (!SaveVarsOfRange(vars, VNVarRange::GLOBAL, text)) {
    ReportGlobalVarsNotWritten();
    return std::nullopt;
  }
  return text;
}

// Merges the variables (GlobalVarsText) into the global file at `filepath`: its "GlobalVars" element is replaced
// by theirs and the rest of the file is kept. The save command calls it directly, a slot save on the writer
// thread (with the path taken on the main thread, which owns the run's settings).
bool MergeIntoGlobalFile(const std::string& values, const tstring& filepath) {
  pugi::xml_document doc;
  // A missing (or unreadable) file starts empty; SaveFile keeps an unreadable one as .bak. Read once: the save
  // compares with these bytes.
  std::string stored;
  NHelperXML::LoadFile_FromWriteDirectory(doc, filepath, stored);
  pugi::xml_node global_vars = NHelperXML::getOrAddChild(doc, "GlobalVars");
  while (pugi::xml_node child = global_vars.first_child()) global_vars.remove_child(child);
  if (!AppendVariablesText(global_vars, values)) return false;
  return NHelperXML::SaveFile(doc, filepath, stored);
}

// The global variables as they are now, merged into the global file by the writer thread after the writes queued
// before it (an earlier save's picture among them), so that a slot save never waits for those. False when a value
// cannot be written; nothing is queued then.
bool SaveGlobalVarsInBackground(std::string values) {
  // The text is the variables as they are now: what a later line changes is not in it.
  CStreamLoadMgr::GetInstance().write_in_background(
      [values = std::move(values), filepath = NHelperXML::GetGlobalSaveFilepath()] {
        MergeIntoGlobalFile(values, filepath);
      });
  return true;
}

}  // namespace

bool SysVars::SaveToData(pugi::xml_node parent, std::string* variables_text) {
  pugi::xml_node sysvars = parent.append_child("SysVars");
  pugi::xml_node settings = sysvars.append_child("Settings");
  AttributeWriter settings_writer{settings};
  VisitSettingsAttributes(*this, settings_writer);
  WriteSettingsChildren(*this, settings);
  AttributeWriter entity_writer{sysvars.append_child("EntityRelated")};
  VisitEntityRelatedAttributes(*this, entity_writer);
  WriteLists(*this, sysvars);

  pugi::xml_node variables = sysvars.append_child("Variables");
  std::string own_text;
  std::string& text = variables_text != nullptr ? *variables_text : own_text;
  text.clear();
  // Every slot save also rewrites the global variables (only while playing, as the command does), on the writer
  // thread: their text is made in the same walk.
  const bool globals = LineTrackHelper::IsGameplayMode();
  const bool globals_in_background = globals && CStreamLoadMgr::Exists();
  std::string global_text;
  RangeTexts texts{&text, globals_in_background ? &global_text : nullptr};
  const VNVarTable& vars = user_vars.getCurVal(true).el;
  if (!SaveVarsOfRanges(vars, texts)) {
    TECORE_REPORT_FAILED("varPair.second.SaveObjToData(varsNode, varPair.first.c_str())");
    return false;
  }
  if (variables_text == nullptr && !AppendVariablesText(variables, text)) return false;

  if (globals_in_background) {
    if (texts.global_written)
      SaveGlobalVarsInBackground(std::move(global_text));
    else
      ReportGlobalVarsNotWritten();
  } else if (globals) {
    SaveGlobalVars();
  }
  return true;
}

std::shared_ptr<SysVars> SysVars::CreateFromData(pugi::xml_node parent, VNVarTable* spare) {
  auto sysvars = std::make_shared<SysVars>();
  const pugi::xml_node sysVarsNode = parent.child("SysVars");
  if (!sysVarsNode) {
    TECORE_REPORT_FAILED("sysVarsNode");
    return nullptr;
  }

  // A missing section keeps its defaults rather than reading every value as 0 or false.
  if (const pugi::xml_node settings = RequiredChild(sysVarsNode, "Settings")) {
    AttributeLoader settings_loader{AttributeReader(settings)};
    VisitSettingsAttributes(*sysvars, settings_loader);
    if (!ReadSettingsChildren(*sysvars, settings)) return nullptr;
  }
  sysvars->sysTextReadMethod = TextReadMethod::normal;
  if (const pugi::xml_node entity_related = RequiredChild(sysVarsNode, "EntityRelated")) {
    AttributeLoader entity_loader{AttributeReader(entity_related)};
    VisitEntityRelatedAttributes(*sysvars, entity_loader);
  }
  ReadLists(*sysvars, sysVarsNode);

  VNVarTable& vars = sysvars->user_vars.getCurValToModify().el;
  const pugi::xml_node saved_vars = RequiredChild(sysVarsNode, "Variables");
  // Room for them all at once: the table is not rebuilt again and again as it grows.
  size_t saved_count = 0;
  for (pugi::xml_node var_node = saved_vars.first_child(); var_node; var_node = var_node.next_sibling()) ++saved_count;
  vars.reserve(vars.size() + saved_count);
  tstring spare_name;
  for (pugi::xml_node var_node : saved_vars.children()) {
    // Built in the nodes of the table a load released, where it has any: no allocation for what they hold.
    if (const char* stored_name = var_node.attribute("name").value(); spare != nullptr && *stored_name != '\0') {
      Utf8::DecodeInto(stored_name, spare_name);
      if (VNVarTable::node_type node = CreateVarInSpareNode(var_node, spare_name, *spare)) {
        if (CRenderMgr::check_unchanged_frames) {
          if (const std::optional<std::string> difference = DifferenceFromPlainRead(node, var_node))
            CRenderMgr::ReportFrameCheck(*difference);
        }
        vars.InsertOrAssignNode(std::move(node));
        continue;
      }
    }
    tstring name = ToTString(var_node.attribute("name").value());
    if (name.empty()) {
      LogOrConsole(kLogWarning, std::string("SysVars: a saved variable has no name; it is left out"));
      continue;
    }
    vars.insert_or_assign(std::move(name), VNVar::CreateFromData(var_node));
  }
  return sysvars;
}

bool SysVars::LoadGlobalVars() {
  const tstring filepath = NHelperXML::GetGlobalSaveFilepath();
  pugi::xml_document doc;
  if (!NHelperXML::LoadFile_FromWriteDirectory(doc, filepath)) {
    const bool stored = CStreamLoadMgr::Exists() &&
                        !CStreamLoadMgr::GetInstance()
                             .read(NHelperXML::GetSaveFilepath(filepath), CStreamLoadMgr::GetPath::write_dir)
                             .empty();
    if (stored) {
      LogOrConsole(kLogError, fmt::format(L"(CVNLayerMgr::LoadSettings) '{}' could not be read; no global variable is "
                                          L"loaded and the file is kept as .bak before it is next written",
                                          filepath));
    } else {
      LogOrConsole(kLogInfo, fmt::format(L"(CVNLayerMgr::LoadSettings) '{}' not found. This is fine.", filepath));
    }
    return true;
  }

  // A damaged variable is skipped and the rest still load: the next save of the global variables writes
  // only what is loaded, so stopping here would lose every variable after it.
  bool all_read = true;
  // The newest table at the current line, changed where it is kept (as the settings layer does with the same
  // table).
  user_vars.DiscardFutureEntries();
  VNVarTable& vars = user_vars.ChangeNewestInPlace().el;
  for (pugi::xml_node var_node : doc.child("GlobalVars").children()) {
    if (var_node.type() != pugi::node_element) continue;
    const tstring name = ToTString(var_node.attribute("name").value());
    if (vars.contains(name)) {
      LogOrConsole(kLogError, fmt::format(L"attempting to load global var: '{}' that is already loaded", name));
      continue;
    }
    VNVar var = VNVar::CreateFromData(var_node);
    if (!HasValue(var)) {
      TECORE_REPORT_FAILED("var.value");
      all_read = false;
      continue;
    }
    // A variable that is not GLOBAL is not written back, nor is what its value could not hold.
    if (var.range != VNVarRange::GLOBAL || !ValueKeptAsStored(var_node.child("value"))) {
      LogOrConsole(kLogError,
                   fmt::format(L"global variable '{}' is not stored as this engine writes it; it is loaded as far as "
                               L"it can be",
                               name));
      all_read = false;
    }
    vars.emplace(name, std::move(var));
  }
  // The next save writes only what was loaded: the file as it is now is kept beside it first.
  if (!all_read) {
    LogOrConsole(kLogError,
                 fmt::format(L"'{}': a global variable could not be loaded; the file is kept as .bak before it is "
                             L"next written",
                             filepath));
    NHelperXML::KeepAsideBeforeNextSave(filepath);
  }
  return all_read;
}

bool SysVars::SaveGlobalVars() {
  const std::optional<std::string> values = GlobalVarsText(user_vars.getCurVal(true).el);
  return values && MergeIntoGlobalFile(*values, NHelperXML::GetGlobalSaveFilepath());
}

}  // namespace qor
