// SysVars: the running game's system variables (switches, the screen-space stack, input and event bindings,
// macros, resource tables and the script variables), held per game-state snapshot, nearly all per script line.
// Reached through CoreHelper::SysVars; saved into every save slot (SysVars_save.cpp).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "88.Managers/ParserMgr/ParserBinding.h"
#include "88.Managers/VarParserMgr/VNVar.h"
#include "90.Utility/LineTrackVar/LineTrackVar.h"
#include "90.Utility/Math/Colour.h"
#include "90.Utility/Math/Vector.h"
#include "Common.h"

namespace pugi {
class xml_node;
}

namespace qor {

class NShader;

// Stored values; each kept in one byte.
// 0: voices stop when a waiting parser is let read on; any other value lets them play on.
using VoicePlayMethod = uint8_t;
// 0: a save's Info text has its newlines turned into spaces; any other value keeps them.
using SaveTextMethod = uint8_t;
// When a dialogue line makes its parser wait (in gameplay mode); a byte, and any other value waits as 0 does.
enum TextAutoWaitMethod : uint8_t {
  kTextWaitMarkedOnly = 0,  // only a line holding "\w" waits
  kTextWaitEveryLine = 1,   // every line with text waits unless it holds "\c"; a line holding "\w" always waits
  kTextWaitEmptyLine = 2,   // a script line of the prefix alone waits; other lines only with "\w"
};
// 1: textures drawn smooth; any other value: pixelated.
using ImageQuality = uint8_t;

// Default images and sounds of interface objects.
struct UIBasicRes {
  tstring image_untouched;
  tstring image_touched;
  tstring image_clicked;
  tstring sound_touched;
  tstring sound_clicked;
  tstring image_highlighted;
  tstring image_disabled;
  bool operator==(const UIBasicRes&) const = default;

  // The record of the parent's "UIBasicRes" child (a missing attribute reads as empty); none without that child.
  static std::optional<UIBasicRes> CreateFromData(const pugi::xml_node& parent);
  // Appends the "UIBasicRes" child with the seven names in their order.
  void SaveToData(pugi::xml_node& parent) const;
};

class SysVars {
 public:
  // Distance filter around a named object (render pass, collision pass).
  struct DistanceFilterObj {
    tstring name;
    int32_t distance_squared = 0;
    bool includes_z = false;
    bool operator==(const DistanceFilterObj&) const = default;
  };

  struct ScreenSpaceInfo {
    tstring name;
    bool can_ignore_on_return_to_main = false;
    bool operator==(const ScreenSpaceInfo&) const = default;
  };
  using ScreenSpaceStack = std::vector<ScreenSpaceInfo>;

  struct KeyTrigger {
    int32_t triggerLine = 0;
    // The command text run when the key reaches the state.
    tstring trigger_function;
    // The script that bound the key: the command runs for it (for the main script once it has ended).
    ParserBinding bound_parser;
    bool operator==(const KeyTrigger&) const = default;
  };
  // Screen space -> engine key name -> key state (the input manager's) -> trigger.
  using KeyTriggerMap =
      std::unordered_map<tstring, std::unordered_map<tstring, std::unordered_map<uint8_t, KeyTrigger>>>;

  struct ButtonWaitGroup {
    tstring prefix;
    bool one_clicked = false;
    std::unordered_set<tstring> names;
    bool operator==(const ButtonWaitGroup&) const = default;
  };
  // Group prefix -> group.
  using ButtonWaitGroupStates = std::unordered_map<tstring, ButtonWaitGroup>;

  struct TouchFilterRange {
    int32_t range = 0;
    bool operator==(const TouchFilterRange&) const = default;
  };
  // Screen space -> range.
  using TouchFilterRangeStates = std::unordered_map<tstring, TouchFilterRange>;

  // The last voice recorded in the backlog, for `voiceReplay`.
  struct LastVoice {
    tstring voiceFile;
    tstring volumeVar;
    tstring onVar;
    bool operator==(const LastVoice&) const = default;
  };

  // Texture name -> the argument tokens that define it.
  using CustomTextures = std::unordered_map<tstring, std::vector<tstring>>;

  struct AnimRes {
    int32_t type = 0;
    std::vector<tstring> tokens;
    bool operator==(const AnimRes&) const = default;
  };
  struct AnimResCache {
    std::unordered_map<tstring, AnimRes> el;
    bool operator==(const AnimResCache&) const = default;
  };

  // Pattern (a regular expression; for command macros the registered command word) -> result text.
  using MacroRes = std::unordered_map<tstring, tstring>;

  struct VoiceAuto {
    tstring format;
    int32_t next_number = 0;
    tstring volume_var;
    bool operator==(const VoiceAuto&) const = default;
  };
  using VoiceAutoRes = std::unordered_map<tstring, VoiceAuto>;

  // A shader applied automatically to a range of layers; the shader is shared between copies.
  struct AutoShader {
    int32_t layer_min = -1;
    int32_t layer_max = -1;
    std::shared_ptr<NShader> shader;
    bool operator==(const AutoShader&) const = default;
  };

  // The mask given automatically to new objects.
  struct AutoApplyMask {
    bool use = false;
    tstring mask_name;
    bool mask_inverse = false;
    bool operator==(const AutoApplyMask&) const = default;
  };

  // A registered event's command line and the script that registered it: the line runs for that script (for the
  // main script once it has ended).
  struct EventLine {
    EventLine() = default;
    EventLine(tstring text, ParserBinding bound = {}) : line(std::move(text)), bound_parser(std::move(bound)) {}
    tstring line;
    ParserBinding bound_parser;
    bool operator==(const EventLine&) const = default;
  };
  // Event name -> trigger type (0, or 1 for "after") -> command line.
  using Events = std::unordered_map<tstring, std::unordered_map<int32_t, EventLine>>;

  // The game's named script variables; each carries its own range.
  struct UserVars {
    VNVarTable el;
    bool operator==(const UserVars&) const = default;
  };

  // Every member takes its default; copies are deep (every history with its own values), only the
  // automatically applied shader is shared.
  SysVars() = default;
  SysVars(const SysVars&) = default;
  SysVars& operator=(const SysVars&) = default;
  ~SysVars() = default;

  // Once per update frame: back to the current line, bindings of screen spaces no longer on the stack
  // dropped, and the text-read method, text-skip method and voice play type republished as variables.
  void SyncSystemVars();

  // Appends the "SysVars" element to the parent; false when a variable could not be written. With
  // `variables_text`, its "Variables" element is left empty and the text of the elements it holds is given there
  // instead (for AppendVariablesText, by the writer of the document).
  bool SaveToData(pugi::xml_node parent, std::string* variables_text = nullptr);
  // A new record from the parent's "SysVars" element; empty when the element is missing or damaged
  // beyond reading. The variables are built in nodes taken from `spare` where it has them (a table a load
  // released: CreateVarInSpareNode); in the checking mode each one so built is compared with the plain read and a
  // difference reported through CRenderMgr::ReportFrameCheck.
  static std::shared_ptr<SysVars> CreateFromData(pugi::xml_node parent, VNVarTable* spare = nullptr);
  // Adds the global variables of the global save file to the current user variables; false when a
  // variable's value could not be read (the ones after it are not loaded).
  bool LoadGlobalVars();
  // Rewrites the "GlobalVars" element of the global save file with the GLOBAL variables of the current
  // user variables, keeping the rest of the file; false when a variable or the file could not be written.
  bool SaveGlobalVars();

  // The name of the text box that receives script text, and of the one the backlog records: entries after the
  // current line are dropped first, then the newest one (or the initial value) is given: the first as it is
  // stored (valid until the name is next set), the second copied out.
  const tstring& GetCurUseTextareaName();
  tstring GetCurBacklogUseTextboxName();

  // ---- plain values ----
  TextReadMethod sysTextReadMethod = TextReadMethod::normal;
  // 0 lets skipping run on through unread lines; any other value stops it at the first unread line.
  int8_t sysTextSkipMethod = 1;

  // ---- per line ----
  LineTrackVar<VoicePlayMethod> sysVoicePlayType{0};
  // Follows the novel title in the window title; set by `setTitleSuffix`.
  LineTrackVar<tstring> title_suffix;
  // The script the system message box runs, by name below "Scripts/"; empty: none.
  LineTrackVar<tstring> sysMsgboxScript;
  // An unmatched script line is an error (true) or a warning that counts as done (false).
  LineTrackVar<bool> errorOnNoCommandMatch{true};
  LineTrackVar<bool> allow_render{true};
  LineTrackVar<bool> use_depth_test{true};
  LineTrackVar<bool> object_sort_by_camera_z{false};
  LineTrackVar<int32_t> light_mode{0};
  LineTrackVar<DistanceFilterObj> render_filter_from_obj;
  LineTrackVar<DistanceFilterObj> collision_filter_from_obj;
  LineTrackVar<bool> run_physics{true};
  LineTrackVar<int32_t> physics_intersect_allowance{0};
  // Bottom first; the bottom entry is always the main screen space.
  LineTrackVar<ScreenSpaceStack> screenSpaceStack{ScreenSpaceStack{{L"vn_screen_space_main", false}}};
  // Parsers from this unique id upward run, those below pause; -1: all run.
  LineTrackVar<int32_t> prevent_scripts_under_unique_id{-1};
  LineTrackVar<SaveTextMethod> save_text_method{0};
  LineTrackVar<KeyTriggerMap> keyTriggers;
  LineTrackVar<std::unordered_set<tstring>> scripts_to_prevent_load;
  LineTrackVar<std::unordered_set<tstring>> input_locked_screenspaces;
  LineTrackVar<bool> keyTriggersActive{true};
  LineTrackVar<std::deque<tstring>> btnsActiveStack;
  LineTrackVar<ButtonWaitGroupStates> btn_wait_group_prefixes;
  LineTrackVar<TouchFilterRangeStates> touchFilterRange;

  // ---- plain value ----
  LastVoice lastVoice;

  // ---- per line ----
  LineTrackVar<CustomTextures> customTextures;
  LineTrackVar<AnimResCache> animationRes;
  LineTrackVar<MacroRes> macros;
  LineTrackVar<MacroRes> commandMacros;
  LineTrackVar<MacroRes> stringMacros;
  LineTrackVar<VoiceAutoRes> voiceAutoRes;
  LineTrackVar<UIBasicRes> resources;
  LineTrackVar<AutoShader> shader_auto_applied;
  LineTrackVar<bool> backlogShowing{false};
  LineTrackVar<tstring> backlog_current_speaker;
  LineTrackVar<tstring> backlog_new_page_prefix;
  LineTrackVar<CoreMath::Vector2<int>> backlog_voice_button_offset;
  LineTrackVar<bool> backlog_overwrite_playing_voices{true};
  LineTrackVar<CoreMath::Colour> windowClearColour{CoreMath::Colour::Black};
  LineTrackVar<CoreMath::Colour> clear{CoreMath::Colour::Black};
  LineTrackVar<tstring> curBacklogUseTextboxName;
  // The text box that receives script text (saved as "curUseTextareaName").
  LineTrackVar<tstring> curUseTextboxName;
  LineTrackVar<AutoApplyMask> autoApplyMask;
  LineTrackVar<TextAutoWaitMethod> textAutoWait{kTextWaitMarkedOnly};
  LineTrackVar<bool> textAutoNewline{false};
  LineTrackVar<bool> restoreReadOnContinue{true};
  LineTrackVar<ImageQuality> imageDefaultQuality{1};
  LineTrackVar<bool> bgmAutoContinue{false};
  LineTrackVar<bool> logAmplitude{false};
  LineTrackVar<float> default_walk_speed_ms_per_unit{100.0f};
  LineTrackVar<Events> events;
  // Name pattern of objects that are not saved.
  LineTrackVar<tstring> noSaveRange;
  // Name pattern of objects left out of save screenshots.
  LineTrackVar<tstring> noSaveScreenshotRange;
  LineTrackVar<UserVars> user_vars;
  // Bytes of resource memory above which unused resources are released; 0: off.
  LineTrackVar<uint64_t> releaseUnusedMemoryAutoBound{0};
};

}  // namespace qor
