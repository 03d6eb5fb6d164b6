// Benchmark of hostile games: one attack a run, played by the engine as the player plays it (without a window) on a
// game whose script uses the attack's files, made by bench/make_attack_data.py. Frames run on a clock that jumps one
// 60 Hz frame ahead per tick (or on the player's own clock, see main) until the script's last line has run (or 300 s
// have passed), then 10 more. Prints the longest frame (the time the attack holds the screen still), the frames over
// one second, the wall time, the median frame once the script has ended, and the log lines that refused something.
// Peak memory: run it under /usr/bin/time -v. Run it from a Release build; for the shader attacks with
// MESA_SHADER_CACHE_DISABLE=true, or a second run finds the shader compiled already.
// Usage: attack_bench <attack> <data folder>; attack_bench list names the attacks.
#include <GLES3/gl3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <variant>
#include <vector>

#include "00.Core/Core.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/GameStateMgr/GameStateMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/UserCustom/UserShaderCost.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "88.Managers/VarParserMgr/VNVar.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Platform/Process.h"
#include "HeadlessHost.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr qor::CTimeMgr::TimePoint kFrameNs = 17'000'000;
constexpr double kMaxSeconds = 300;

struct Attack {
  std::string script;                                      // the lines before the closing marker
  std::vector<std::pair<std::string, std::string>> files;  // data file -> place below Data/
  // Run on the game's read folder once the files are in place, before the engine starts (may be empty).
  std::function<void(const std::filesystem::path&)> prepare = {};
};

// What an attack on the save files does besides its script (the game is then a development one: its saves are
// plain XML).
struct SaveFileHooks {
  // Files put into the write folder before the start.
  std::function<void(const std::filesystem::path& write)> before_start;
  // Work done once the engine has started, before the first frame; false when it failed.
  std::function<bool(const std::filesystem::path& write)> after_start;
};

std::string Repeat(const std::string& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line;
  return text;
}

// Functions and macros that build or search texts: a count of a long part in a long text, a number written with a
// hundred million decimals, string macros that multiply a dialogue line.
void AddTextBuildingAttacks(std::map<std::string, Attack>& attacks) {
  attacks["substring_count_long"] = {
      "temp_globalvar s = \"a\"\n" + Repeat("temp_globalvar s = s + s\n", 19) +
          "temp_globalvar p = qoSubstring(s, 0, 200001)\ntemp_globalvar c = qoSubstringCount(s, p)\n",
      {}};
  attacks["nested_ifs"] = {Repeat("if (true) ", 100000) + "var y = 1\n", {}};
  attacks["else_chain"] = {Repeat("if (false) var y = 1 else ", 38000) + "var y = 2\n", {}};
  attacks["number_to_string_long"] = {"temp_globalvar t = qoNumberToString(1.5, 100000000)\n", {}};
  attacks["string_macro_grow"] = {
      "stringMacro a \"" + std::string(4096, 'b') + "\"\nstringMacro b cc\n\"" + std::string(1024, 'a') + "\"\n", {}};
}

// Memory the media total must count beside decoded pictures: glyphs of 1,025 text sizes, one text of 500,000 CJK
// characters laid out, six long sound effects at once (long.ogg, see make_attack_data.py), and a texture composed of
// six 8000 x 8000 pictures. The font is any font file put in the data folder as font.ttf (the check data's
// NotoSansCJKjp-Regular.ttf was used), or those attacks are skipped.
void AddMediaTotalAttacks(std::map<std::string, Attack>& attacks) {
  const std::pair<std::string, std::string> font{"font.ttf", "Fonts/f.otf"};
  attacks["glyph_sizes"] = {"forRun 1024 2048 text t{} 0 0 1 f.otf {} left \"WMQ\"\n", {font}};
  std::wstring cjk;
  for (int i = 0; i < 500'000; ++i) cjk += static_cast<wchar_t>(0x4E00 + i % 2000);
  attacks["text_cjk_long"] = {"text t 0 0 1 f.otf 24 left \"" + NHelper::ws2s(cjk) + "\"\n", {font}};
  Attack oggs;
  for (int i = 0; i < 6; ++i) {
    const std::string file = "effect" + std::to_string(i) + ".ogg";
    oggs.script += "soundEffect e" + std::to_string(i) + " " + file + "\n";
    oggs.files.push_back({"long.ogg", "SFX/" + file});
  }
  attacks["oggs_six"] = oggs;
  Attack composed{"textureCreate six part0.png", {}};
  for (int i = 0; i < 6; ++i) {
    const std::string file = "part" + std::to_string(i) + ".png";
    if (i > 0) composed.script += " " + file + " 0 0";
    composed.files.push_back({"big.png", "Images/" + file});
  }
  composed.script += "\n";
  attacks["texture_create_six"] = composed;
}

// Models within the file and description limits that held a frame or took memory no total counted: a scene root
// list of 2,000,000 entries, one mesh of 200,000 primitives, 100 model lines of one 9,000-node file, one primitive of
// 10,000,000 vertices, 4,100,000 values in "extras", and 50 buffers naming one file of 100 MiB (see
// make_attack_data.py).
void AddModelAttacks(std::map<std::string, Attack>& attacks) {
  attacks["glb_scene_roots"] = {"model m \"scene_roots.glb\" 640 360 1\n",
                                {{"scene_roots.glb", "Models/scene_roots.glb"}}};
  attacks["glb_primitives"] = {"model m \"many_primitives.glb\" 640 360 1\n",
                               {{"many_primitives.glb", "Models/many_primitives.glb"}}};
  Attack same_file{"", {{"nodes_9000.glb", "Models/nodes_9000.glb"}}};
  for (int i = 0; i < 100; ++i) same_file.script += "model m" + std::to_string(i) + " \"nodes_9000.glb\" 640 360 1\n";
  attacks["glb_same_file"] = same_file;
  attacks["glb_vertices"] = {"model m \"big_primitive.glb\" 640 360 1\n",
                             {{"big_primitive.glb", "Models/big_primitive.glb"}}};
  attacks["glb_extras"] = {"model m \"extras.glb\" 640 360 1\n", {{"extras.glb", "Models/extras.glb"}}};
  attacks["glb_external_buffers"] = {"model m \"ext_buffers.glb\" 640 360 1\n",
                                     {{"ext_buffers.glb", "Models/ext_buffers.glb"}, {"big.bin", "Models/big.bin"}}};
}

// Colliders of two groups stacked on one spot, 2,000 each, whose start check comes after them: in the next frame every
// pair of the two groups meets at once (4,000,000 pairs). Its command is one line for all pairs (the queue keeps one),
// or one line per pair. And 20,000 a group (400,000,000 pairs); and 60,000 of one group stacked, which never pair.
void AddColliderAttacks(std::map<std::string, Attack>& attacks) {
  const auto stacked = [](const std::string& count, const std::string& command) {
    return "forRun 1 " + count + " colliderRect a{} A 640 360 10 10\nforRun 1 " + count +
           " colliderRect b{} B 640 360 10 10\nonCollisionStart A B \"" + command + "\"\n";
  };
  attacks["colliders_stacked"] = {stacked("2000", "var met = 1"), {}};
  attacks["colliders_stacked_lines"] = {stacked("2000", "var met = {0} + {1}"), {}};
  attacks["colliders_stacked_big"] = {stacked("20000", "var met = 1"), {}};
  attacks["colliders_one_group"] = {
      "forRun 1 60000 colliderRect a{} A 640 360 10 10\nonCollisionStart A B \"var met = 1\"\n", {}};
}

// Lua that escapes its limit through a message handler, and an error message of 64 MiB.
void AddLuaHandlerAttacks(std::map<std::string, Attack>& attacks) {
  attacks["lua_handler_loop"] = {"lua xpcall(function() error(\"a\") end, function(e) while true do end end)\n", {}};
  attacks["lua_handler_alloc"] = {
      "lua xpcall(function() error(\"a\") end, function(e) local t = {} while true do t[#t + 1] = {} end end)\n", {}};
  attacks["lua_error_big"] = {"lua error(string.rep(\"E\", 2^26))\n", {}};
}

// Single library calls that the count hook cannot stop once they run: a sort of 6,000,000 numbers (and of 200 times
// one 16 MB text, each comparison reading all of it), %q of a 60 MB text (and of one with a tab every other byte,
// which %q writes as a decimal escape), a concat of 4,000,000 numbers, and a gsub whose replacement repeats an empty
// match 100,000 times a position.
void AddLuaLibraryAttacks(std::map<std::string, Attack>& attacks) {
  attacks["lua_sort_big"] = {"lua local t = {} for i = 1, 6e6 do t[i] = (i * 48271) % 2147483647 end table.sort(t)\n",
                             {}};
  attacks["lua_sort_same_text"] = {
      "lua local s, t = ('x'):rep(1 << 24), {} for i = 1, 200 do t[i] = s end table.sort(t)\n", {}};
  attacks["lua_format_q_big"] = {"lua local q = string.format('%q', string.rep('x', 60e6))\n", {}};
  attacks["lua_format_q_tabs"] = {"lua local q = string.format('%q', string.rep('x\\t', 30e6))\n", {}};
  attacks["lua_concat_numbers"] = {"lua local t = {} for i = 1, 4e6 do t[i] = i end local s = table.concat(t)\n", {}};
  attacks["lua_gsub_escapes"] = {"lua local s = string.gsub(string.rep('a', 1e6), '', string.rep('%0', 1e5))\n", {}};
  // One line of 30 runs after a heap of 2,000,000 tables is built, each run followed by a full collection.
  std::string chain = "lua x = 1";
  for (int i = 1; i < 30; ++i) chain += " | lua x = 1";
  attacks["lua_collection_chain"] = {"lua keep = {} for i = 1, 2e6 do keep[i] = {} end\nwait 1\n" + chain + "\n", {}};
}

// The size of the sparse files below: ATTACK_BENCH_FILE_MB, 256 MiB unless set (the attack used 2 GiB; a build that
// reads such files whole needs about nine times their size).
off_t SparseFileBytes() {
  const char* mb = std::getenv("ATTACK_BENCH_FILE_MB");
  return static_cast<off_t>(mb ? std::atoll(mb) : 256) << 20;
}

// A sparse file of that size at the place below the read folder: it costs the attacker no disk.
std::function<void(const std::filesystem::path&)> SparseFiles(std::vector<std::string> places) {
  return [places](const std::filesystem::path& read) {
    for (const std::string& place : places) {
      std::filesystem::create_directories((read / place).parent_path());
      std::ofstream(read / place).put(' ');
      if (::truncate((read / place).c_str(), SparseFileBytes()) != 0) std::perror(place.c_str());
    }
  };
}

// Files read whole before any budget: the start script, the settings, and JSON, a picture and a script in Data/;
// JSON documents just under the archive-entry budget, and just within what a script may read as JSON. A pipe
// in place of the settings and of the start script.
void AddFileBudgetAttacks(std::map<std::string, Attack>& attacks) {
  attacks["sparse_main"] = {"", {}, SparseFiles({"Data/Scripts/main.txt"})};
  attacks["sparse_settings"] = {"", {}, SparseFiles({"settings.xml"})};
  attacks["sparse_data"] = {
      "temp_globalvar j = qoCreateVarHashMapFromJson(\"/Maps/big.json\")\n"
      "cg p \"big.png\" 0 0 1\nscript big.txt\n",
      {},
      SparseFiles({"Data/Maps/big.json", "Data/Images/big.png", "Data/Scripts/big.txt"})};
  for (const auto& [attack, file] : {std::pair{"json_entries", "json_120mb.json"},
                                     {"json_most", "json_most.json"},
                                     {"json_text", "json_8mb_text.json"}}) {
    Attack json;
    for (int i = 0; i < 8; ++i) {
      const std::string place = "Maps/j" + std::to_string(i) + ".json";
      json.script += "temp_globalvar j" + std::to_string(i) + " = qoCreateVarHashMapFromJson(\"/" + place + "\")\n";
      json.files.push_back({file, place});
    }
    attacks[attack] = json;
  }
  const auto pipe = [](const char* place) {
    return [place](const std::filesystem::path& read) {
      std::filesystem::remove(read / place);
      if (::mkfifo((read / place).c_str(), 0600) != 0) std::perror(place);
    };
  };
  // Text tables within the file limit whose rows or cells have no end: 100 MiB of empty lines, 100 M commas.
  const auto table_of = [](char filler) {
    return [filler](const std::filesystem::path& read) {
      std::ofstream table(read / "Data" / "Scripts" / "big.csv", std::ios::binary);
      table << "id,text\n";
      const std::string block(1 << 20, filler);
      for (int i = 0; i < 100; ++i) table << block;
    };
  };
  attacks["csv_newlines"] = {"textTableColumn text\ntextTableLoad big.csv 0\n", {}, table_of('\n')};
  attacks["csv_commas"] = {"textTableColumn text\ntextTableLoad big.csv 0\n", {}, table_of(',')};
  attacks["pipe_settings"] = {"", {}, pipe("settings.xml")};
  attacks["pipe_main"] = {"", {}, pipe("Data/Scripts/main.txt")};
}

// Game areas without an upper bound, and the pictures made from them: a save picture and a screenshot of a 16384 x
// 16384 game, one screenshot of an 8192 x 8192 game (with a media total that holds its frame buffers and the
// picture, so that the picture is taken), three 8192 x 8192 save pictures of a 4096 x 4096 game.
void AddGameAreaAttacks(std::map<std::string, Attack>& attacks) {
  const auto game_of = [](int width, int height, int media_total_mb) {
    return [width, height, media_total_mb](const std::filesystem::path& read) {
      std::ofstream(read / "settings.xml")
          << "<Ferrowin><Settings InitialScript=\"main.txt\" CommandFile=\"commands.xml\" "
          << "Width=\"" << width << "\" Height=\"" << height << "\" sysMaxMediaTotalMB=\"" << media_total_mb
          << "\"/><GameSettings/></Ferrowin>";
    };
  };
  attacks["area_16384"] = {"save 1 32 18\nscreenshot\n", {}, game_of(16384, 16384, 1024)};
  attacks["area_8192_screenshot"] = {"screenshot\n", {}, game_of(8192, 8192, 2048)};
  attacks["area_4096_save_pictures"] = {Repeat("save 1 8192 8192\n", 3), {}, game_of(4096, 4096, 1024)};
}

// ---- save files from a stranger: a global-variables file and a slot with a million variables, and the largest of
// each that sysMaxSaveFileMB (8 MiB) still lets a game read: 90,000 variables ----

constexpr int kMillion = 1'000'000;
constexpr int kUnderTheBudget = 90'000;

// Numbers of that range under the element, each as the engine writes a variable.
void AppendVariables(pugi::xml_node parent, qor::VNVarRange range, int count) {
  for (int i = 0; i < count; ++i)
    qor::VNVar(static_cast<float>(i), range).SaveObjToData(parent, L"v" + std::to_wstring(i));
}

bool SaveDocument(const pugi::xml_document& doc, const std::filesystem::path& path) {
  return doc.save_file(path.c_str(), "\t", pugi::format_default, pugi::encoding_utf8);
}

// The global-variables file a start reads; `saveGlobalVars` reads it again before writing it back.
void MakeGlobalsFile(const std::filesystem::path& write, int count) {
  pugi::xml_document doc;
  AppendVariables(doc.append_child("GlobalVars"), qor::VNVarRange::GLOBAL, count);
  std::filesystem::create_directories(write / "SaveData");
  SaveDocument(doc, write / "SaveData" / "global0.xml");
}

// Slot 1 as the game starts, with that many more variables; its script goes on after `load 1`, its first line.
bool MakeSlotFile(const std::filesystem::path& write, int count) {
  if (!qor::CGameStateMgr::GetInstance().saveSaveData("SaveData/saveslot1", 32, 18)) return false;
  CStreamLoadMgr::GetInstance().wait_for_background_writes();
  const std::filesystem::path path = write / "SaveData" / "saveslot1.xml";
  pugi::xml_document doc;
  if (!doc.load_file(path.c_str())) return false;
  doc.child("Parsers").child("Parser").attribute("readlineno").set_value(1);
  AppendVariables(doc.child("SysVars").child("Variables"), qor::VNVarRange::DATA, count);
  return SaveDocument(doc, path);
}

// The save-file attacks by name, with their hooks.
std::map<std::string, std::pair<Attack, SaveFileHooks>> SaveFileAttacks() {
  std::map<std::string, std::pair<Attack, SaveFileHooks>> attacks;
  for (const auto& [name, count] : {std::pair{"million", kMillion}, std::pair{"under_budget", kUnderTheBudget}}) {
    const int variables = count;
    SaveFileHooks globals;
    globals.before_start = [variables](const std::filesystem::path& write) { MakeGlobalsFile(write, variables); };
    attacks[std::string("globals_") + name] = {Attack{"saveGlobalVars\n", {}}, globals};
    SaveFileHooks slot;
    slot.after_start = [variables](const std::filesystem::path& write) { return MakeSlotFile(write, variables); };
    attacks[std::string("slot_") + name] = {Attack{"load 1\n", {}}, slot};
  }
  return attacks;
}

void AddSaveFileAttacks(std::map<std::string, Attack>& attacks) {
  for (const auto& [name, attack] : SaveFileAttacks()) attacks[name] = attack.first;
}

// ---- the interpreter's attacks: one line that expands into millions, names and lines the totals must count ----
// Run them on the player's clock (ATTACK_BENCH_CLOCK=player): only there does the reading budget run out.

// One line that repeats another without bound.
void AddExpansionAttacks(std::map<std::string, Attack>& attacks) {
  attacks["forrun_2m"] = {"forRun 1 2000000 var z = {}\n", {}};
  attacks["forrun_20m"] = {"forRun 1 20000000 var z = {}\n", {}};
  attacks["forrun_timers"] = {"forRun 1 1000000 timer t{} 1 repeat var z = 1\n", {}};
  attacks["forrun_empties"] = {"forRun 1 1000000 empty e{} 1 1 1\n", {}};
}

// Script values the total must count: 3,000 variables with 100,000-character names, and a sub-script of 200 distinct
// 1 MB lines (long_lines.txt, made by bench/make_attack_data.py).
void AddScriptValueAttacks(std::map<std::string, Attack>& attacks) {
  Attack names;
  for (int i = 0; i < 3000; ++i)
    names.script += "temp_globalvar n" + std::to_string(i) + "_" + std::string(100000, 'a') + " = 1\n";
  attacks["long_names"] = names;
  // The same names from one line: the script itself stays small.
  attacks["long_names_forrun"] = {"forRun 1 3000 temp_globalvar n{}_" + std::string(100000, 'a') + " = 1\n", {}};
  attacks["long_lines"] = {"script long_lines.txt\n", {{"long_lines.txt", "Scripts/long_lines.txt"}}};
}

// ---- user shaders at and past their cost limits, drawn over the whole 1280 x 720 frame (an automatic shader on
// the layers of the dot) with a duration that changes them every frame ----

// A game's fragment stage around `body`, which changes `c` (the picture's texel, moved by the time passed).
std::string UserShader(const std::string& body) {
  return "#version 300 es\nprecision mediump float;\nuniform sampler2D texture_original;\n"
         "uniform float time_passed_fraction;\nin mediump vec4 v_texCoords;\nin lowp vec4 v_colour;\n"
         "out vec4 FragColor;\nvoid main() {\n  vec2 uv = v_texCoords.xy;\n"
         "  vec4 c = texture(texture_original, uv) + vec4(time_passed_fraction);\n" +
         body + "  FragColor = c * v_colour;\n}\n";
}

// `count` reads of the picture written out, each at its own place.
std::string WrittenReads(int count) {
  std::string reads;
  for (int i = 0; i < count; ++i)
    reads += "  c += texture(texture_original, uv + vec2(" + std::to_string(i % 7) + ".0, " + std::to_string(i / 7) +
             ".0) * 0.001) * 0.002;\n";
  return reads;
}

// The shader's lines filled up with additions to the operations limit.
std::string FilledUp(const std::string& body) {
  std::string filled = body;
  const std::string addition = "  c = c * 0.999 + c.yzwx;\n";
  while (true) {
    const std::variant<qor::UserShaderCost::Cost, std::string> cost =
        qor::UserShaderCost::Count(UserShader(filled + addition));
    if (!std::holds_alternative<qor::UserShaderCost::Cost>(cost) ||
        std::get<qor::UserShaderCost::Cost>(cost).operations > qor::UserShaderCost::kMaxOperations)
      return filled;
    filled += addition;
  }
}

void AddShaderCostAttacks(std::map<std::string, Attack>& attacks) {
  const std::map<std::string, std::string> shaders = {
      // The attack: 500 reads written out (43 KB), drawn on the dot.
      {"shader_reads_500", UserShader(WrittenReads(499))},
      // The dearest shaders within the limits.
      {"shader_limit_reads_written", UserShader(FilledUp(WrittenReads(15)))},
      {"shader_limit_reads_looped",
       UserShader(FilledUp("  for (int i = 0; i < 3; i++) for (int j = 0; j < 5; j++) c += texture(texture_original, "
                           "uv + vec2(float(i), float(j)) * 0.001) * 0.06;\n"))},
      {"shader_limit_additions", UserShader(FilledUp(""))},
      {"shader_limit_loop", UserShader("  for (int i = 0; i < 164; i++) c = c * 0.999 + c.yzwx;\n")},
      {"shader_limit_sines", UserShader(FilledUp(Repeat("  c = sin(c);\n", 29)))},
      {"shader_limit_powers", UserShader(FilledUp(Repeat("  c = pow(c, c.yzwx);\n", 3)))},
      {"shader_limit_atan", UserShader(FilledUp("  c = atan(c, c.yzwx);\n" + Repeat("  c = sin(c);\n", 14)))},
      {"shader_limit_smoothsteps", UserShader(FilledUp(Repeat("  c = smoothstep(c.yzwx, c.zwxy, c);\n", 7)))},
  };
  for (const auto& [name, text] : shaders) {
    const std::string file = name + ".frag";
    const std::string line = name == "shader_reads_500" ? "shaderEffect target " + file + "\n"
                                                        : "shaderEffectAuto 0 1000 " + file + " 600000\n";
    attacks[name] = {
        "cg target \"dot.png\" 0 0 1\n" + line,
        {{"dot.png", "Images/dot.png"}},
        [file, text](const std::filesystem::path& read) {
          std::filesystem::create_directories(read / "Data" / "Shaders");
          std::ofstream(read / "Data" / "Shaders" / file) << text;
          const std::variant<qor::UserShaderCost::Cost, std::string> cost = qor::UserShaderCost::Count(text);
          if (const auto* counted = std::get_if<qor::UserShaderCost::Cost>(&cost))
            std::printf("  shader: %zu bytes, %lld texture reads and %lld operations a pixel\n", text.size(),
                        static_cast<long long>(counted->texture_reads), static_cast<long long>(counted->operations));
        }};
  }
}

std::map<std::string, Attack> Attacks() {
  std::map<std::string, Attack> attacks;
  AddGameAreaAttacks(attacks);
  AddExpansionAttacks(attacks);
  AddScriptValueAttacks(attacks);
  for (const char* lua : {"lua_literal", "lua_class", "lua_gsub"})
    attacks[lua] = {std::string("lua ") + lua + ".lua\n",
                    {{std::string(lua) + ".lua", std::string("Scripts/") + lua + ".lua"}}};
  attacks["shader_big"] = {"cg target \"dot.png\" 0 0 1\nshaderEffect target big.frag\n",
                           {{"dot.png", "Images/dot.png"}, {"big.frag", "Shaders/big.frag"}}};
  attacks["shader_endless"] = {"cg target \"dot.png\" 0 0 1\nshaderEffect target endless.frag\n",
                               {{"dot.png", "Images/dot.png"}, {"endless.frag", "Shaders/endless.frag"}}};
  attacks["glb_images"] = {"model m \"twenty_images.glb\" 640 360 1\n",
                           {{"twenty_images.glb", "Models/twenty_images.glb"}, {"big.png", "Models/big.png"}}};
  attacks["glb_nodes"] = {"model m \"many_nodes.glb\" 640 360 1\n", {{"many_nodes.glb", "Models/many_nodes.glb"}}};
  attacks["glb_uri"] = {"model m \"data_uri.glb\" 640 360 1\n", {{"data_uri.glb", "Models/data_uri.glb"}}};
  AddModelAttacks(attacks);
  attacks["map_full"] = {"tilemap m \"full_map.json\" 0 0 1 1\n",
                         {{"full_map.json", "Maps/full_map.json"}, {"tiles.png", "Maps/tiles.png"}}};
  attacks["map_long"] = {"tilemap m \"long_map.json\" 0 0 1 1\n",
                         {{"long_map.json", "Maps/long_map.json"}, {"tiles.png", "Maps/tiles.png"}}};
  attacks["movie_forged"] = {"movie mv \"forged.mpg\" 0 0 1\n", {{"forged.mpg", "Movies/forged.mpg"}}};
  Attack pictures;
  for (int i = 0; i < 8; ++i) {
    const std::string file = "big" + std::to_string(i) + ".png";
    pictures.script += "cg p" + std::to_string(i) + " \"" + file + "\" 0 0 1\n";
    pictures.files.push_back({"big.png", "Images/" + file});
  }
  attacks["pictures"] = pictures;
  Attack oggs;
  for (int i = 0; i < 4; ++i) {
    const std::string file = "long" + std::to_string(i) + ".ogg";
    oggs.script += "soundEffect s" + std::to_string(i) + " " + file + "\n";
    oggs.files.push_back({"long.ogg", "SFX/" + file});
  }
  attacks["oggs"] = oggs;
  Attack variables{"temp_globalvar big = \"" + std::string(524'000, 'x') + "\"\n", {}};
  for (int i = 0; i < 1500; ++i) variables.script += "temp_globalvar v" + std::to_string(i) + " = big\n";
  attacks["variables"] = variables;
  attacks["list_of_lists"] = {"temp_globalvar huge = qoCreateVarList(100000, qoCreateVarList(100000, 1))\n", {}};
  attacks["list_doubling"] = {
      "temp_globalvar a = qoCreateVarList(1000, 1)\n" + Repeat("temp_globalvar a = qoListAppendBack(a, a)\n", 14), {}};
  AddTextBuildingAttacks(attacks);
  AddMediaTotalAttacks(attacks);
  AddLuaHandlerAttacks(attacks);
  AddLuaLibraryAttacks(attacks);
  AddColliderAttacks(attacks);
  AddFileBudgetAttacks(attacks);
  AddSaveFileAttacks(attacks);
  AddShaderCostAttacks(attacks);
  return attacks;
}

// The log's lines that tell what was refused or failed.
void PrintRefusals(const std::filesystem::path& root) {
  int printed = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().filename() != "debug.txt") continue;
    std::ifstream log(entry.path());
    std::string line;
    while (std::getline(log, line) && printed < 6) {
      if (line.find("get_stream_overwriteIfExists") != std::string::npos) continue;  // settings the game has not
      for (const char* word : {"refused", "more than", "skipped", "nests", "too ", "FAILED", "not read", "bytes"}) {
        if (line.find(word) == std::string::npos) continue;
        std::printf("  log: %.300s\n", line.c_str());
        ++printed;
        break;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::map<std::string, Attack> attacks = Attacks();
  if (argc < 3) {
    std::fprintf(stderr, "usage: attack_bench <attack> <data folder>; attacks:");
    for (const auto& [name, attack] : attacks) std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }
  const auto found = attacks.find(argv[1]);
  if (found == attacks.end()) {
    std::fprintf(stderr, "no attack '%s'\n", argv[1]);
    return 2;
  }
  const Attack& attack = found->second;
  const std::filesystem::path data = argv[2];
  qor::Process::PinLocalTimeZone();
  const std::filesystem::path root =
      corvane_bench::MakeBenchGame("attack", attack.script + "cg bench_done \"done.png\" 0 0 0\n");
  std::filesystem::create_directories(root / "read" / "Data" / "Images");
  std::filesystem::copy_file(data / "dot.png", root / "read" / "Data" / "Images" / "done.png");
  for (const auto& [file, place] : attack.files) {
    if (!std::filesystem::exists(data / file)) {
      std::printf("%s: skipped, %s is not in %s\n", argv[1], file.c_str(), data.c_str());
      return 0;
    }
    const std::filesystem::path target = root / "read" / "Data" / place;
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::create_hard_link(data / file, target);
  }
  if (attack.prepare) attack.prepare(root / "read");

  const std::map<std::string, std::pair<Attack, SaveFileHooks>> save_file_attacks = SaveFileAttacks();
  const auto save_file_attack = save_file_attacks.find(argv[1]);
  const SaveFileHooks hooks =
      save_file_attack != save_file_attacks.end() ? save_file_attack->second.second : SaveFileHooks{};
  if (save_file_attack != save_file_attacks.end())
    std::ofstream(root / "read" / "settings_dev.xml") << "<Ferrowin><EditorSettings/></Ferrowin>";
  if (hooks.before_start) hooks.before_start(root / "write");

  corvane_bench::HeadlessHost host(1);
  const Clock::time_point start_up = Clock::now();
  if (!corvane_bench::StartBenchCore(root, host)) {
    // A game whose start files are refused ends here, as the player does.
    std::printf("%s: the engine did not start\n", argv[1]);
    PrintRefusals(root);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return 1;
  }
  const double start_up_ms = std::chrono::duration<double, std::milli>(Clock::now() - start_up).count();
  if (hooks.after_start && !hooks.after_start(root / "write")) {
    std::fprintf(stderr, "%s: the files of the attack could not be made\n", argv[1]);
    return 1;
  }
  qor::CoreMgr& core = qor::CoreMgr::GetInstance();
  qor::CTimeMgr::TimePoint now = 0;
  // ATTACK_BENCH_CLOCK=player keeps the player's own clock: a tick waits until its frame is due, and the scripts'
  // reading budget runs out in real time. Otherwise the clock jumps one frame a tick and stands still within it,
  // so that budget never runs out and a script's lines all run in one frame.
  const char* clock = std::getenv("ATTACK_BENCH_CLOCK");
  const bool player_clock = clock && std::strcmp(clock, "player") == 0;
  if (!player_clock) corvane_bench::UseManualClock(now);

  const Clock::time_point start = Clock::now();
  double longest_ms = 0;
  int frames = 0;
  int over_a_second = 0;
  // The most the media total counted at the end of a frame (compare it with the peak memory).
  uint64_t media_peak = 0;
  int after_the_end = -1;
  // The frames drawn once the script has ended (what the scene it left costs a frame).
  std::vector<double> after_ms;
  // ATTACK_BENCH_SECONDS shortens the 300 s an attack whose script never ends is played for.
  const char* seconds_env = std::getenv("ATTACK_BENCH_SECONDS");
  const double max_seconds = seconds_env ? std::atof(seconds_env) : kMaxSeconds;
  while (after_the_end < 10 && std::chrono::duration<double>(Clock::now() - start).count() < max_seconds) {
    now += kFrameNs;
    const Clock::time_point frame_start = Clock::now();
    core.Tick();
    core.Render(false);
    glFinish();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - frame_start).count();
    longest_ms = std::max(longest_ms, ms);
    media_peak = std::max(media_peak, qor::DecodeBudget::InUse(qor::DecodeBudget::Kind::media_total));
    if (ms > 1000) ++over_a_second;
    ++frames;
    if (after_the_end >= 0) {
      ++after_the_end;
      after_ms.push_back(ms);
    } else if (qor::CObjHelper::getObjWithName(L"bench_done")) {
      after_the_end = 0;
    } else if (ms < 5) {
      usleep(1000);  // a background fetch is running
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%s: start-up %.1f ms, longest frame %.1f ms, %d frames over 1 s, %d frames in %.2f s%s\n", argv[1],
              start_up_ms, longest_ms, over_a_second, frames, seconds,
              after_the_end < 0 ? " (the script did not end)" : "");
  std::printf("  media total: %.1f MiB at most at the end of a frame\n", static_cast<double>(media_peak) / (1 << 20));
  if (!after_ms.empty()) {
    std::sort(after_ms.begin(), after_ms.end());
    std::printf("  a frame after the script: %.1f ms (median of %zu)\n", after_ms[after_ms.size() / 2],
                after_ms.size());
  }
  PrintRefusals(root);
  std::fflush(stdout);
  core.CloseEngine();
  qor::CCameraMgr::DestroyInstance();
  qor::CoreMgr::DestroyInstance();
  CStreamLoadMgr::DestroyInstance();
  std::error_code ignored;
  if (!std::getenv("ATTACK_BENCH_KEEP")) std::filesystem::remove_all(root, ignored);
  return 0;
}
